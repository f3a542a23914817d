# Installs the converter and the engine as a library another C++ project can
# use: static libraries under lib/velmora, the public headers (only those the
# two entry headers reach) under include/velmora, a CMake package
# (find_package(Velmora) -> Velmora::Converter, Velmora::Engine) and two
# pkg-config files (velmora-converter, velmora-engine).
include(CMakePackageConfigHelpers)

set(VELMORA_VERSION 0.1.0)
set(velmora_converter_stages
  vm_text vm_support vm_rules vm_network_rules vm_cosmetic_rules vm_foreign_syntax
  vm_rule_factory vm_entries vm_compilation vm_pipeline ContentBlockerConverter)
set_target_properties(ContentBlockerConverter PROPERTIES EXPORT_NAME Converter)
set_target_properties(ContentBlockerEngine PROPERTIES EXPORT_NAME Engine)

set(velmora_public_headers
  Text/Memory.h
  ContentBlockerConverter/ContentBlockerConverter.h
  ContentBlockerConverter/AdvancedBlockingFormat.h
  ContentBlockerConverter/Compilation/CompilationResult.h
  ContentBlockerConverter/Compilation/EntryCategory.h
  ContentBlockerConverter/Compilation/ConversionResult.h
  ContentBlockerConverter/Pipeline/ConversionClient.h
  ContentBlockerConverter/Pipeline/ConversionExecutor.h
  ContentBlockerConverter/Pipeline/ConversionOptions.h
  ContentBlockerConverter/Entries/EntryActionType.h
  ContentBlockerConverter/Entries/BlockerEntry.h
  ContentBlockerConverter/Entries/BlockerEntryEncoder.h
  ContentBlockerConverter/Entries/EncodedEntries.h
  ContentBlockerConverter/Entries/DomainList.h
  ContentBlockerConverter/Support/Cancellation.h
  ContentBlockerConverter/Support/SpillFile.h
  ContentBlockerConverter/Support/SafariVersion.h
  ContentBlockerConverter/Support/TrustedLines.h
  ContentBlockerEngine/ContentBlockerEngine.h
  ContentBlockerEngine/AnswerCache.h
  ContentBlockerEngine/ArrayStore.h
  ContentBlockerEngine/BlockerData.h
  ContentBlockerEngine/BlockerRule.h
  ContentBlockerEngine/ContentBlockerContainer.h
  ContentBlockerEngine/EngineImage.h
  ContentBlockerEngine/HostPatternSet.h
  ContentBlockerEngine/LazyBlocks.h
  ContentBlockerEngine/EngineErrors.h
  ContentBlockerEngine/NetworkEngine.h
  ContentBlockerEngine/PositionTable.h
  ContentBlockerEngine/U32Map.h
  ContentBlockerEngine/Url.h)
foreach(header IN LISTS velmora_public_headers)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
    DESTINATION include/velmora/${folder} COMPONENT development)
endforeach()

install(TARGETS ${velmora_converter_stages} ContentBlockerEngine
  EXPORT VelmoraTargets
  ARCHIVE DESTINATION lib/velmora COMPONENT development)
install(EXPORT VelmoraTargets NAMESPACE Velmora::
  DESTINATION lib/cmake/Velmora COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelmoraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelmoraConfig.cmake
  INSTALL_DESTINATION lib/cmake/Velmora)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelmoraConfigVersion.cmake
  VERSION ${VELMORA_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelmoraConfig.cmake ${PROJECT_BINARY_DIR}/VelmoraConfigVersion.cmake
  DESTINATION lib/cmake/Velmora COMPONENT development)

foreach(pc velmora-converter velmora-engine)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
    DESTINATION lib/pkgconfig COMPONENT development)
endforeach()

# A consumer project builds against the installed package, through CMake and
# through pkg-config.
if(VELMORA_BUILD_TESTS)
  add_test(NAME install.package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/package-check/check.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/tools/package-check ${PROJECT_BINARY_DIR}/package-check)
  set_tests_properties(install.package PROPERTIES LABELS install)
endif()

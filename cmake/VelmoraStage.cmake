# velmora_stage(<name> DIR <folder> [DEPS <targets>...])
#
# One folder is one stage: its *.cpp files (minus *_test.cpp) become the
# static library <name>; its *_test.cpp files become the test executable
# <name>_tests, registered with ctest under the label `unit` (or LABELS). Headers are included by their path
# from the repository root, e.g. "ContentBlockerConverter/Rules/Rule.h".
function(velmora_stage name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;TEST_DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:include/velmora>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(VELMORA_BUILD_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${ARG_LABELS}" ${VELMORA_TEST_ENVIRONMENT})
  endif()
endfunction()

# The Debian package: `cpack -G DEB` in the build folder makes
# velmora_<version>_<arch>.deb with the app, the browser, the command line and
# their files under /usr (launchers, icons, AppStream metadata, settings
# schema, string tables, the systemd user timer). The libraries and headers
# for other projects (component `development`) stay out. The package's
# dependencies are read off the programs (dpkg-shlibdeps); the programs find
# their files beside themselves, so the build's own prefix does not matter.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${VELMORA_APP_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <support@velmora.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velmora.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ad and tracker blocker for WebKit browsers")
set(CPACK_PACKAGE_DESCRIPTION "Velmora keeps ads, trackers and other unwanted page content out of
WebKit browsers: it downloads the filter lists you choose, converts them
into WebKit content blockers and keeps them fresh. It blocks in GNOME Web
and in its own browser, Velmora Browser.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "epiphany-browser")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON) # the debug information stays in the build
set(CPACK_THREADS 0)
include(CPack)

# Built, installed with apt, started, removed (label `package`): needs root
# and apt, and changes this machine's /usr while it runs, so one at a time.
if(VELMORA_BUILD_TESTS)
  add_test(NAME package.deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/debian-package/check.sh ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/debian-package)
  set_tests_properties(package.deb PROPERTIES LABELS package SKIP_RETURN_CODE 77 TIMEOUT 900
    RESOURCE_LOCK "dpkg;velmora-app")
endif()

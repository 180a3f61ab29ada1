# What `cmake --install` puts where (GNUInstallDirs), and the .deb that
# CPack makes of it:
#   bin/gazeflight
#   share/gazeflight/assets/...          scenes; found from the binary's place
#   share/gazeflight/fonts/DejaVuSans.ttf and its licence
#   share/applications/org.gazeflight.Gazeflight.desktop
#   share/icons/hicolor/scalable/apps/org.gazeflight.Gazeflight.svg
#   share/metainfo/org.gazeflight.Gazeflight.metainfo.xml
# The game looks for its data relative to its own binary, so a prefix can be
# moved or copied whole. GAZEFLIGHT_ASSETS and GAZEFLIGHT_FONT still override.
set(GF_APP_ID "org.gazeflight.Gazeflight")

install(TARGETS gazeflight RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/gazeflight/assets)
# The UI font travels with the game rather than being looked up: a copied
# prefix then needs nothing of the machine's fonts.
install(FILES "${GF_FONT_FILE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/gazeflight/fonts RENAME DejaVuSans.ttf)
set(GF_FONT_LICENSE "/usr/share/doc/fonts-dejavu-core/copyright" CACHE FILEPATH "Licence of the UI font")
if(EXISTS "${GF_FONT_LICENSE}")
  install(FILES "${GF_FONT_LICENSE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/gazeflight/fonts RENAME DejaVuSans.LICENSE)
endif()

configure_file(packaging/${GF_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${GF_APP_ID}.metainfo.xml @ONLY)
install(FILES packaging/${GF_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${GF_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/${GF_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME gazeflight)
set(CPACK_PACKAGE_VENDOR "The Gazeflight developers")
set(CPACK_PACKAGE_CONTACT "The Gazeflight developers <gazeflight@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Thrust where you look, collect everything, beat the clock")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_STRIP_FILES ON)  # the debug info stays in the build tree
# The shared libraries the binary links are read off it (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)

if(BUILD_TESTING)
  add_test(NAME Packaging.DesktopEntryValidates
    COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/validate.sh desktop ${CMAKE_SOURCE_DIR}/packaging/${GF_APP_ID}.desktop)
  add_test(NAME Packaging.MetainfoValidates
    COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/validate.sh metainfo ${CMAKE_BINARY_DIR}/${GF_APP_ID}.metainfo.xml)
  set_tests_properties(Packaging.DesktopEntryValidates Packaging.MetainfoValidates PROPERTIES
    LABELS packaging SKIP_RETURN_CODE 77)
  # The package is what the optimised build packs. A sanitizer's build would
  # pack the same install rules around a binary the sanitizer already runs
  # in every other test, alone on the machine for a minute (RUN_SERIAL).
  if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize=")
    add_test(NAME Packaging.DebInstallsIntoAScratchRootAndRuns
      COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/deb.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/tests/fixtures/engine_headless.json)
    # cpack and the package's own runs are in the tens of seconds.
    set_tests_properties(Packaging.DebInstallsIntoAScratchRootAndRuns PROPERTIES
      LABELS "packaging;slow" SKIP_RETURN_CODE 77 RUN_SERIAL ON TIMEOUT 600
      ENVIRONMENT "${GF_TEST_ENV}")
  endif()
endif()

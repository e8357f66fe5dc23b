# Installation (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set_target_properties(kv330-vivido-vizid PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS kv330-vivido-vizid kv330-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kv330 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES app/kv330-vivido-vizid.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES assets/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
  RENAME kv330-vivido-vizid.png)
install(FILES assets/icon-48.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
  RENAME kv330-vivido-vizid.png)
install(FILES assets/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME kv330-vivido-vizid.svg)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kv330-vivido-vizid)
install(FILES README.md DESTINATION ${doc_dir})
# The package's copyright file, in Debian's machine-readable form, made from LICENSE so
# the two never differ.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX REPLACE "^.*\nCopyright \\(c\\) ([^\n]*)\n\n(Permission.*)$" "\\2" license_terms "${license_text}")
string(REGEX REPLACE "^.*\nCopyright \\(c\\) ([^\n]*)\n.*$" "\\1" license_holder "${license_text}")
string(STRIP "${license_terms}" license_terms)
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " license_terms "${license_terms}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: kv330-vivido-vizid\n\n"
  "Files: *\nCopyright: ${license_holder}\nLicense: Expat\n\n"
  "License: Expat\n ${license_terms}\n")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${doc_dir})
install(FILES tools/simulator/README.md DESTINATION ${doc_dir} RENAME simulator.md)
install(FILES tools/simulator/examples/relay-takeover.txt DESTINATION ${doc_dir}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kv330-vivido-vizid)
set(CPACK_PACKAGE_VENDOR "KV330 Vivido Vizid developers")
set(CPACK_PACKAGE_CONTACT "KV330 Vivido Vizid developers <kv330-vivido-vizid@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Timing of swimming starts and relay takeovers with the KV330 controller")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-qpa-plugins")
# The program's own controller library sits in the package's library folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
include(CPack)

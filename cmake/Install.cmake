# Installation (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

# libkv330.so is the program's own, not a system library: it sits in a private folder
# that the programs find through their RUNPATH, so no ldconfig is involved.
set(kv_private_libdir lib/kv330-vivido-vizid)
set_target_properties(kv330-vivido-vizid PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${kv_private_libdir}")
# The windows' module sits beside the controller library, in the folder the program's RUNPATH
# names, and the program loads it from there (its path from the program's folder is built in);
# the module's own RUNPATH finds the controller library beside it.
set_target_properties(windowsmodule PROPERTIES INSTALL_RPATH "$ORIGIN")
target_compile_definitions(kv330-vivido-vizid PRIVATE
  KV_WINDOWS_MODULE="../${kv_private_libdir}/$<TARGET_FILE_NAME:windowsmodule>")
# The build folder has the same layout, so the programs are linked with their installed
# RUNPATH. Otherwise the build's own is padded with empty elements for the install to
# rewrite, and an empty element makes the loader search the current folder.
set_target_properties(kv330 windowsmodule PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${kv_private_libdir})
set_target_properties(kv330-vivido-vizid kv330-sim windowsmodule PROPERTIES
  BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS kv330-vivido-vizid kv330-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kv330 windowsmodule LIBRARY DESTINATION ${kv_private_libdir})
install(FILES app/kv330-vivido-vizid.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/example.kv330_vivido_vizid.kv330_vivido_vizid.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES assets/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
  RENAME kv330-vivido-vizid.png)
install(FILES assets/icon-48.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
  RENAME kv330-vivido-vizid.png)
install(FILES assets/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME kv330-vivido-vizid.svg)

# Manual pages and the Debian changelog, compressed as Debian wants them: the most, and
# without a name or time stamp so that the same sources give the same package.
set(kv_gzipped)
foreach(source IN ITEMS kv330-vivido-vizid.1 kv330-sim.1 changelog)
  set(copy ${CMAKE_BINARY_DIR}/packaging/${source})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${source}
    VERBATIM)
  list(APPEND kv_gzipped ${copy}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${kv_gzipped})
install(FILES ${CMAKE_BINARY_DIR}/packaging/kv330-vivido-vizid.1.gz
  ${CMAKE_BINARY_DIR}/packaging/kv330-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
# Where the installed README links to it.
install(FILES tools/simulator/README.md DESTINATION ${doc_dir}/tools/simulator)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${doc_dir}
  RENAME changelog.Debian.gz)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME kv330-vivido-vizid)
# Where the installed README links to them.
install(FILES docs/hardware.md docs/sample-startlist.lef DESTINATION ${doc_dir}/docs)
install(FILES docs/screenshots/main-demo-step-1.png docs/screenshots/readout-acceptable.png
  docs/screenshots/readout-early.png docs/screenshots/timeline.png docs/screenshots/history.png
  DESTINATION ${doc_dir}/docs/screenshots)
install(FILES tools/simulator/examples/relay-takeover.txt
  tools/simulator/examples/relay-heat.txt packaging/kv330.conf
  packaging/70-kv330.rules DESTINATION ${doc_dir}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kv330-vivido-vizid)
set(CPACK_PACKAGE_VENDOR "KV330 Vivido Vizid developers")
set(CPACK_PACKAGE_CONTACT "KV330 Vivido Vizid developers <developers@kv330-vivido-vizid.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timer for swimming starts and relay takeovers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "KV330 Vivido Vizid measures the time between the two inputs of a KV330
timing controller: a relay takeover, a start reaction time or a backstroke
start reaction time. Each input carries a touchpad, a starting block, a
start system or a push button.

The differential appears in a large, always-on-top readout: lime green
when it is acceptable, red when the outgoing swimmer left early. Every
press and release is logged and kept in a daily journal.

The keys A and B stand in for the controller, and the companion simulator
kv330-sim plays it. Two switches on a serial port or two keys of a USB
button box can serve as the inputs.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian revision: the package's own changes count apart from the program's.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/cpack)
include(CPack)

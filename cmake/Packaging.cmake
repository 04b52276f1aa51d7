# Installation and the Debian package: `cpack -G DEB` in the build folder makes welvarin_<version>_<arch>.deb.
# The program finds its shipped files in ../share/welvarin beside its bin folder (app/MainModule.cpp).
set(WELVARIN_SHARE share/welvarin)
set(pkg ${CMAKE_BINARY_DIR}/packaging)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

install(TARGETS welvarin RUNTIME DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/Dravik.mdb DESTINATION ${WELVARIN_SHARE})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/ DESTINATION ${WELVARIN_SHARE})
install(FILES packaging/welvarin.desktop DESTINATION share/applications)
install(FILES packaging/welvarin.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES packaging/copyright DESTINATION share/doc/welvarin)

# Files made at build time: the icon's PNG sizes, the versioned metainfo, and the compressed
# changelog and manual page Debian asks for.
configure_file(packaging/welvarin.metainfo.xml ${pkg}/welvarin.metainfo.xml @ONLY)
configure_file(packaging/changelog ${pkg}/changelog @ONLY)
configure_file(packaging/welvarin.1 ${pkg}/welvarin.1 @ONLY)
install(FILES ${pkg}/welvarin.metainfo.xml DESTINATION share/metainfo)
set(package_files)
foreach(size 16 24 32 48 64 128 256)
  set(png ${pkg}/icons/${size}x${size}/welvarin.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/packaging/welvarin.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/welvarin.svg VERBATIM)
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  list(APPEND package_files ${png})
endforeach()
foreach(doc changelog welvarin.1)
  add_custom_command(OUTPUT ${pkg}/${doc}.gz
    COMMAND ${GZIP} -9nkf ${pkg}/${doc}
    DEPENDS ${pkg}/${doc} VERBATIM)
  list(APPEND package_files ${pkg}/${doc}.gz)
endforeach()
install(FILES ${pkg}/changelog.gz DESTINATION share/doc/welvarin)
install(FILES ${pkg}/welvarin.1.gz DESTINATION share/man/man1)
add_custom_target(package-files ALL DEPENDS ${package_files})

# The same PNGs inside the program, for the windows' icon where no icon theme holds ours (a run from the
# build folder, a desktop without the hicolor theme).
set(icon_pngs)
foreach(size 16 32 48 256)
  list(APPEND icon_pngs ${pkg}/icons/${size}x${size}/welvarin.png)
endforeach()
qt_add_resources(welvarin program_icon PREFIX /icons BASE ${pkg}/icons FILES ${icon_pngs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME welvarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Welvarin maintainers")
set(CPACK_PACKAGE_CONTACT "Welvarin maintainers <maintainers@welvarin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collect, maintain, print and report information about experts")
set(CPACK_PACKAGE_DESCRIPTION "Welvarin keeps a local database of a unit, the units below it and the experts
they recommend. Its staff enter each expert's record, print the expert's
eight-page collection form, and report their experts upward in a package file
that the superior unit's installation imports. The user interface is Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not found through the shared libraries: the fonts the forms are printed in (fonts-hanazono for the rare
# characters of CJK Extensions A and B), and a print system.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fonts-arphic-ukai, fonts-wqy-microhei, fonts-hanazono")
# Qt's own texts in Chinese, emoji in colour on screen.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, qt6-translations-l10n, fonts-noto-color-emoji")
include(CPack)

# The package test: builds the package and checks what it installs (tests/packaging).
add_test(NAME debian_package
  COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check-package.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(debian_package PROPERTIES ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8" TIMEOUT 300)

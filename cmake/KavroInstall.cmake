# Installation on Linux (`cmake --install build --prefix P`) and the Debian package (`cpack -G DEB`).
# The program finds its engine and its shipped data relative to its own folder (kg_install.h),
# so a prefix can be anywhere.

install(TARGETS kavro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS isource LIBRARY DESTINATION ${KG_INSTALL_ENGINEDIR})
# The camera-raw decoder process: only the program runs it, so it goes with the programs that
# other programs run (libexec), where the program looks for it.
install(TARGETS kavro-raw-decoder RUNTIME DESTINATION ${KG_INSTALL_HELPERDIR})

# The shipped, read-only data: what the program reads itself, and the starter content it copies
# into a new user's folders.
install(DIRECTORY resources/Web_Repository resources/Wizards resources/skins resources/cursors resources/icons resources/help
                  resources/starter
        DESTINATION ${KG_INSTALL_DATADIR} PATTERN "*.sh" EXCLUDE)

# Desktop integration: menu entry, themed icons, the program's own file types.
install(FILES packaging/${KG_PACKAGE_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${KG_PACKAGE_NAME}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/${KG_PACKAGE_NAME}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${KG_PACKAGE_NAME}.png)
endforeach()

# The package's documents: the copyright, the changelog and the manual page, compressed as Debian
# keeps them (gzip -9n: no name or time inside, so the package is reproducible).
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(kg_docs_built ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/kavro.1.gz)
add_custom_command(OUTPUT ${kg_docs_built}
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${CMAKE_BINARY_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/packaging/kavro.1 ${CMAKE_BINARY_DIR}/packaging/kavro.1.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog ${CMAKE_SOURCE_DIR}/packaging/kavro.1 VERBATIM)
add_custom_target(kavro_package_docs ALL DEPENDS ${kg_docs_built})
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KG_PACKAGE_NAME})
install(FILES ${CMAKE_BINARY_DIR}/packaging/kavro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${KG_PACKAGE_NAME})

set(CPACK_PACKAGE_NAME ${KG_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Varnhold software")
set(CPACK_PACKAGE_CONTACT "Varnhold software <support@varnhold.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Photo editor with layers, filters, batch processing and web albums")
set(CPACK_PACKAGE_DESCRIPTION "A raster photo editor: layers, selections, canvas tools and a pressure
brush, about a hundred filters and corrections, undo, project files, batch
scripts, web albums, a thumbnails browser with a database cache, printing,
mail, scanning, screen capture and filter plug-ins.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${KG_PACKAGE_NAME})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run-time needs no library names: the desktop tools the program runs (mail, file associations).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
set(CPACK_STRIP_FILES ON)
include(CPack)

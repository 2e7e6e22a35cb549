# Installation on Linux (`cmake --install build --prefix P`) and the Debian package (`cpack -G DEB`).
# The program finds its engine and its shipped data relative to its own folder (kg_install.h),
# so a prefix can be anywhere.

install(TARGETS kavro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS isource LIBRARY DESTINATION ${KG_INSTALL_ENGINEDIR})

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

set(CPACK_PACKAGE_NAME ${KG_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Varnhold software")
set(CPACK_PACKAGE_CONTACT "Varnhold software <support@varnhold.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Photo editor with layers, filters, batch processing and web albums")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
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

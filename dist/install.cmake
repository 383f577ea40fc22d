# Installation (cmake --install) and the Debian package (cpack -G DEB), included by the top
# CMakeLists.txt. GNUInstallDirs places everything under CMAKE_INSTALL_PREFIX (/usr in the
# package): the three programs in bin/, the desktop entry, the AppStream metainfo, the icons of
# the hicolor theme, the manual pages and the shell completions under share/.
include(GNUInstallDirs)

set(QITONG_DESKTOP_ID cn.qitong.disk)
set(QITONG_DIST ${CMAKE_SOURCE_DIR}/dist)
# The documentation folder is named after the package, not after the CMake project.
set(QITONG_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/qitong-disk)
# Stripping (--strip, CPack) also drops the .comment section, as Debian's own packages do.
if(CMAKE_STRIP)
  set(CMAKE_STRIP ${QITONG_DIST}/strip-for-package)
endif()

foreach(program qitong-disk qitong qitong-devserver)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET qitong-disk)
  # The program finds the installed layout by its desktop entry in ../share/applications/ and
  # then keeps its files in the XDG places (core/places.h).
  install(FILES ${QITONG_DIST}/${QITONG_DESKTOP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${QITONG_DIST}/${QITONG_DESKTOP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${QITONG_DIST}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# Manual pages and the Debian changelog are installed compressed, as Debian policy wants them
# (gzip -9n: no name or time stamp inside, so the package is the same at every build).
find_program(QITONG_GZIP gzip)
set(qitong_compressed)
foreach(file man/qitong-disk.1 man/qitong.1 man/qitong-devserver.1 changelog)
  get_filename_component(name ${file} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/dist/${name}.gz)
  list(APPEND qitong_compressed ${compressed})
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
    COMMAND ${QITONG_GZIP} -9n -c ${QITONG_DIST}/${file} > ${compressed}
    DEPENDS ${QITONG_DIST}/${file}
    VERBATIM)
  if(file MATCHES "^man/")
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${compressed} DESTINATION ${QITONG_DOCDIR})
  endif()
endforeach()
add_custom_target(qitong_dist_files ALL DEPENDS ${qitong_compressed})

install(FILES ${QITONG_DIST}/completion/qitong.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qitong)
install(FILES ${QITONG_DIST}/completion/_qitong
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${QITONG_DIST}/copyright DESTINATION ${QITONG_DOCDIR})

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qitong-disk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The qitong-disk developers")
set(CPACK_PACKAGE_CONTACT
    "The qitong-disk developers <maintainers@users.noreply.c-seed-190e3c6c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Qitong cloud disk")
# CPack writes the summary as the synopsis and this text, indented, as the extended description.
set(CPACK_PACKAGE_DESCRIPTION
    "栖桐云盘 logs in to a Qitong cloud-disk account, shows its folders and
files, uploads local files, resolves share links and downloads through a
resumable queue whose lists survive restarts.

The package holds the window program qitong-disk, the command-line client
qitong on the same configuration, and qitong-devserver, a local emulator of
the service with a demo account for trying the client without an account.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries' packages come from dpkg-shlibdeps; the font and the certificate store
# are used at run time without being linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring | kwalletmanager, qt6-translations-l10n, xdg-user-dirs")
# No maintainer scripts: the desktop database, the icon cache and the manual page index are
# updated by the file triggers of desktop-file-utils, hicolor-icon-theme and man-db.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

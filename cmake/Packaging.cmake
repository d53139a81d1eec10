# Installation.
#
#   bin/                                      tessaline, tessaline-cli
#   share/applications/                       org.tessaline.Tessaline.desktop
#   share/icons/hicolor/{scalable,48x48,256x256}/apps/org.tessaline.Tessaline.{svg,png}
#   share/man/man1/                           tessaline-cli.1.gz
#   share/doc/tessaline/                      copyright (the MIT licence), README.md,
#                                             examples/battery4.txt
#
# Only what is named here is installed: the layers' static libraries, the test
# suites and the benchmarks have no install rules, so neither `cmake --install`
# nor the package carries them.
include(GNUInstallDirs)

set(TESSALINE_APP_ID org.tessaline.Tessaline)
set(TESSALINE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessaline)

# Directories the install creates are 0755 whatever the umask, as Debian's
# packages have them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tessaline-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TESSALINE_BUILD_GUI)
  install(TARGETS tessaline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The desktop entry and the icon share the application's id, by which
  # desktop environments match the one to the other.
  install(FILES ${PROJECT_SOURCE_DIR}/data/${TESSALINE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${TESSALINE_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  # The PNGs are renderings of the SVG, committed beside it:
  #   rsvg-convert -w 256 -h 256 data/org.tessaline.Tessaline.svg \
  #     -o data/icons/256x256/org.tessaline.Tessaline.png   (and 48 for 48x48)
  foreach(size 48x48 256x256)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${size}/${TESSALINE_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}/apps)
  endforeach()
endif()

# The manual page carries the project's version; gzip -n leaves out the name
# and time stamp, so the same sources give the same compressed page.
configure_file(${PROJECT_SOURCE_DIR}/data/tessaline-cli.1.in ${PROJECT_BINARY_DIR}/man/tessaline-cli.1 @ONLY)
find_program(GZIP_EXECUTABLE gzip)
if(GZIP_EXECUTABLE)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/tessaline-cli.1.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -k -f tessaline-cli.1
    DEPENDS ${PROJECT_BINARY_DIR}/man/tessaline-cli.1
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
    VERBATIM)
  add_custom_target(manpages ALL DEPENDS ${PROJECT_BINARY_DIR}/man/tessaline-cli.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/tessaline-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${PROJECT_BINARY_DIR}/man/tessaline-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TESSALINE_DOCDIR} RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TESSALINE_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/battery4.txt DESTINATION ${TESSALINE_DOCDIR}/examples)

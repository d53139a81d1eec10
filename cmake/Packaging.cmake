# Installation and the Debian package.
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

# `cpack` (or the `package` target) in the build folder writes
# tessaline_<version>_<arch>.deb. dpkg-shlibdeps (package dpkg-dev) turns the
# libraries the programs link, Qt's among them, into the Depends field.
set(TESSALINE_PACKAGE_MAINTAINER "The Tessaline developers"
    CACHE STRING "The Maintainer field of the Debian package: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaline)
set(CPACK_PACKAGE_VENDOR "The Tessaline developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "base rates of abnormal scores on batteries of standardized tests")
# The long description: one paragraph per blank line, lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
Tessaline tells how common an abnormal profile is in the normal population.
For a battery of 2 to 20 standardized tests with a known correlation matrix
and a chosen criterion of abnormality, it simulates one million individuals
and estimates the percentage with j or more abnormally low scores, j or more
abnormally large deviations from the individual's own mean, and j or more
abnormally large differences between pairs of tests. The simulation starts
from fixed seeds, so the same inputs always give the same numbers.

The package holds the windowed program, tessaline, and the command-line
front end, tessaline-cli, for batch and scripted use.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESSALINE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are laid out for Liberation Sans and Liberation Mono (Arial's and
# Courier New's metrics); with DejaVu Sans, the fallback of a bare system,
# labels such as "User's Notes:" are cut off. CPack adds this to what
# dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

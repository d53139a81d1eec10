# Installation and the Debian package.
#
#   bin/                                      tessaline, tessaline-cli
#   lib/<triplet>/tessaline/                  tessaline-png.so, the module that draws
#                                             tessaline-cli's PNG charts (lib/... where
#                                             the system has no triplet)
#   share/applications/                       org.tessaline.Tessaline.desktop
#   share/icons/hicolor/{scalable,48x48,256x256}/apps/org.tessaline.Tessaline.{svg,png}
#   share/bash-completion/completions/       tessaline-cli
#   share/zsh/vendor-completions/             _tessaline-cli
#   share/metainfo/                           org.tessaline.Tessaline.metainfo.xml (AppStream)
#   share/man/man1/                           tessaline.1.gz, tessaline-cli.1.gz
#   share/tessaline/                          METHOD.md (the method, which the windows'
#                                             menu opens), tessaline-output.schema.json
#   share/doc/tessaline/                      copyright (the MIT licence), changelog.gz,
#                                             README.md, examples/battery4.txt
#
# Only what is named here is installed: the layers' static libraries, the test
# suites and the benchmarks have no install rules, so neither `cmake --install`
# nor the package carries them.
#
# What is named here is the component Runtime, the package's whole content.
# The library for other programs (api/: lib/libtessaline.so.1,
# include/tessaline/, lib/cmake/Tessaline/) is the component Development,
# which `cmake --install build --component Development` installs and the
# package does not carry.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME Runtime)

set(TESSALINE_APP_ID org.tessaline.Tessaline)
set(TESSALINE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessaline)
# What the programs and other programs read: Debian lets administrators strip
# share/doc, so these live in share/tessaline.
set(TESSALINE_DATADIR ${CMAKE_INSTALL_DATAROOTDIR}/tessaline)

# Directories the install creates are 0755 whatever the umask, as Debian's
# packages have them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tessaline-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Completion of tessaline-cli's options and their values in bash and zsh.
install(FILES ${PROJECT_SOURCE_DIR}/data/completion/tessaline-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME tessaline-cli)
install(FILES ${PROJECT_SOURCE_DIR}/data/completion/_tessaline-cli
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)

if(TESSALINE_BUILD_GUI)
  install(TARGETS tessaline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A module is read, never run: 0644, as Debian's shared libraries are.
  install(TARGETS tessaline-png LIBRARY DESTINATION ${TESSALINE_PNG_MODULE_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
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
  # What software centres show; scripts/check-package validates it.
  install(FILES ${PROJECT_SOURCE_DIR}/data/${TESSALINE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
endif()

# The manual pages carry the project's version; gzip -n leaves out the name
# and time stamp, so the same sources give the same compressed files. The
# Debian changelog of the package (data/changelog) is compressed alike.
set(TESSALINE_MANPAGES tessaline-cli)
if(TESSALINE_BUILD_GUI)
  list(APPEND TESSALINE_MANPAGES tessaline)
endif()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/data/changelog ${PROJECT_BINARY_DIR}/doc/changelog COPYONLY)
set(TESSALINE_COMPRESSED ${PROJECT_BINARY_DIR}/doc/changelog)
# tessaline-cli's options as its table of options documents them
# (scripts/generate-cli-docs writes the file from the table).
file(READ ${PROJECT_SOURCE_DIR}/data/tessaline-cli.options.man TESSALINE_CLI_OPTIONS)
foreach(page IN LISTS TESSALINE_MANPAGES)
  configure_file(${PROJECT_SOURCE_DIR}/data/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  list(APPEND TESSALINE_COMPRESSED ${PROJECT_BINARY_DIR}/man/${page}.1)
endforeach()
find_program(GZIP_EXECUTABLE gzip)
if(GZIP_EXECUTABLE)
  set(outputs)
  foreach(file IN LISTS TESSALINE_COMPRESSED)
    get_filename_component(folder ${file} DIRECTORY)
    get_filename_component(name ${file} NAME)
    add_custom_command(
      OUTPUT ${file}.gz
      COMMAND ${GZIP_EXECUTABLE} -9 -n -k -f ${name}
      DEPENDS ${file}
      WORKING_DIRECTORY ${folder}
      VERBATIM)
    list(APPEND outputs ${file}.gz)
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${outputs})
  foreach(page IN LISTS TESSALINE_MANPAGES)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${TESSALINE_DOCDIR})
else()
  foreach(page IN LISTS TESSALINE_MANPAGES)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES ${PROJECT_BINARY_DIR}/doc/changelog DESTINATION ${TESSALINE_DOCDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TESSALINE_DOCDIR} RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TESSALINE_DOCDIR})
# The accompanying paper the reports refer to.
install(FILES ${PROJECT_SOURCE_DIR}/docs/METHOD.md DESTINATION ${TESSALINE_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/battery4.txt DESTINATION ${TESSALINE_DOCDIR}/examples)
# The JSON Schema of tessaline-cli --format json, for programs that read it.
install(FILES ${PROJECT_SOURCE_DIR}/data/tessaline-output.schema.json DESTINATION ${TESSALINE_DATADIR})

# `cpack` (or the `package` target) in the build folder writes
# tessaline_<version>_<arch>.deb. dpkg-shlibdeps (package dpkg-dev) turns the
# libraries the programs link, Qt's among them, into the Depends field.
set(TESSALINE_PACKAGE_MAINTAINER "Tessaline developers <developers@tessaline.org>"
    CACHE STRING "The Maintainer field of the Debian package: Name <address>")

set(CPACK_GENERATOR DEB)
# The package holds the component Runtime alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Runtime;/")
set(CPACK_PACKAGE_NAME tessaline)
set(CPACK_PACKAGE_VENDOR "The Tessaline developers")
# The package's version is the program's (cmake/Version.cmake), read when
# cpack runs from what the last build generated, in Debian's spelling:
# "1.2.0~dev+g0123456789" sorts before the release "1.2.0".
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_TESSALINE_VERSION_FILE ${TESSALINE_GENERATED_DIR}/version.txt)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackVersion.cmake)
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
# The spreadsheet reader opens libzip when it first reads a workbook, so
# dpkg-shlibdeps, which reads what the programs link, does not see it.
if(TESSALINE_SPREADSHEETS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libzip4")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

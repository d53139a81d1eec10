# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the package's version is the one
# the last build generated (cmake/Version.cmake), so a package made after a
# new commit names that commit without configuring again. Debian sorts "~"
# before anything, so a development version precedes its release.
file(STRINGS "${CPACK_TESSALINE_VERSION_FILE}" tessaline_version LIMIT_COUNT 1)
string(REPLACE "-dev" "~dev" tessaline_version "${tessaline_version}")
set(CPACK_PACKAGE_VERSION "${tessaline_version}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${tessaline_version}")

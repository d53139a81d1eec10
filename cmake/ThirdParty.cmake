# The libraries the core builds on, as two targets every layer links alike:
#   tessaline::highway  Highway (the fast engine's vector kernels; natively its
#                       headers and third_party/highway/targets.cc, no libhwy)
#   tessaline::eigen    Eigen (the nearest correlation matrix)
#   tessaline::json     nlohmann/json (the command line's JSON), header only
# Natively they are Debian's packages. A cross build (scripts/cross) takes the
# same headers from the build machine: both are header libraries there, Highway
# with static dispatch (HWY_COMPILE_ONLY_STATIC: the kernels for the target's
# baseline instruction set, no run-time choice, no libhwy), since Debian ships
# no Highway library for the target.
add_library(tessaline_highway INTERFACE)
add_library(tessaline::highway ALIAS tessaline_highway)
add_library(tessaline_eigen INTERFACE)
add_library(tessaline::eigen ALIAS tessaline_eigen)
add_library(tessaline_json INTERFACE)
add_library(tessaline::json ALIAS tessaline_json)

if(CMAKE_CROSSCOMPILING)
  set(headers "${CMAKE_BINARY_DIR}/third-party")
  file(MAKE_DIRECTORY "${headers}")
  foreach(link hwy=/usr/include/hwy Eigen=/usr/include/eigen3/Eigen nlohmann=/usr/include/nlohmann)
    string(REPLACE "=" ";" pair "${link}")
    list(GET pair 0 name)
    list(GET pair 1 target)
    if(NOT EXISTS "${target}")
      message(FATAL_ERROR "${target} is missing: scripts/setup installs libhwy-dev, libeigen3-dev and nlohmann-json3-dev")
    endif()
    if(NOT EXISTS "${headers}/${name}")
      file(CREATE_LINK "${target}" "${headers}/${name}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(tessaline_highway SYSTEM INTERFACE "${headers}")
  target_compile_definitions(tessaline_highway INTERFACE HWY_COMPILE_ONLY_STATIC)
  target_include_directories(tessaline_eigen SYSTEM INTERFACE "${headers}")
  target_include_directories(tessaline_json SYSTEM INTERFACE "${headers}")
  set(TESSALINE_STATIC_HIGHWAY ON)
else()
  find_package(hwy REQUIRED)
  find_package(Eigen3 3.3 REQUIRED NO_MODULE)
  find_package(nlohmann_json 3.9 REQUIRED)
  # Highway's headers from Debian, and its run-time choice of instruction set
  # (hwy::SupportedTargets, GetChosenTarget: third_party/highway/targets.cc,
  # from the same release as the headers) built in: libhwy itself is not
  # linked, so no program pays at start for the timer libhwy calibrates as it
  # loads (about 5 ms), and the kernels' dispatch is the same as libhwy's.
  if(NOT hwy_VERSION VERSION_EQUAL 1.0.3)
    message(FATAL_ERROR "third_party/highway/targets.cc is Highway 1.0.3's; the headers found are ${hwy_VERSION}")
  endif()
  add_library(tessaline_highway_targets STATIC ${PROJECT_SOURCE_DIR}/third_party/highway/targets.cc)
  # Highway's own source, built as its authors wrote it.
  target_compile_options(tessaline_highway_targets PRIVATE -w)
  target_link_libraries(tessaline_highway INTERFACE tessaline_highway_targets)
  target_link_libraries(tessaline_eigen INTERFACE Eigen3::Eigen)
  target_link_libraries(tessaline_json INTERFACE nlohmann_json::nlohmann_json)
  set(TESSALINE_STATIC_HIGHWAY OFF)
endif()

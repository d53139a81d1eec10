# The sanitizer configuration (TESSALINE_SANITIZE): every target of the build
# with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, and
# every finding fatal. scripts/test builds it with clang in build-sanitize/
# and runs the whole suite there too.
#
# -ffp-contract=off and the other floating-point options of the top-level
# CMakeLists.txt stay in force: the sanitized build computes the same bits.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)

# The runtime options, compiled into every executable so that they hold
# however it is started (ctest, the tests' discovery at build time, by hand).
add_library(sanitizer_options OBJECT ${PROJECT_SOURCE_DIR}/tests/sanitizer/sanitizer_options.cpp)
target_compile_definitions(sanitizer_options PRIVATE
  TESSALINE_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan.supp")

# Adds the runtime options to every executable defined in `dir` and below.
function(tessaline_add_sanitizer_options dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:sanitizer_options>)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tessaline_add_sanitizer_options(${subdir})
  endforeach()
endfunction()

# Each layer is one folder and one library, and a layer's headers are seen
# only by the libraries that link it: the library gets an include root of its
# own (build/layers/<folder>/) holding nothing but a link to its folder, so
# "#include "engine/run.h"" from a layer below engine/ does not build.
function(tessaline_layer target)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(root "${CMAKE_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${root}/${folder}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

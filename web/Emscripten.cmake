# The WebAssembly build (emcmake, scripts/build-web): the core as on any other
# computer, with the software extended type, exceptions as WebAssembly's own
# (the core and the command line catch what they throw), and the parts of
# the C++20 library that libc++ 13 lacks (web/libcxx_compat.h).
set(TESSALINE_SOFT_EXTENDED ON CACHE BOOL "" FORCE)
add_compile_options(-fwasm-exceptions "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/libcxx_compat.h")
add_link_options(-fwasm-exceptions -sALLOW_MEMORY_GROWTH=1)

# The page's second core, for a page served with the headers that give it
# shared memory (cross-origin isolation): the same code with threads
# (WebAssembly threads and atomics), one Web Worker each.
option(TESSALINE_WEB_THREADS "Build the page's core with threads" OFF)
if(TESSALINE_WEB_THREADS)
  add_compile_options(-pthread)
  add_link_options(-pthread)
endif()

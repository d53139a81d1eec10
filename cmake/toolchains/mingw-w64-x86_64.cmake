# 64-bit Windows with Debian's MinGW-w64 cross compiler (the POSIX thread
# model, for std::thread); the programs run here under wine64. Linked
# statically, so that tessaline-cli.exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# GCC 12 warns falsely of overlapping copies inside std::string at -O3
# (-Wrestrict): that one stays a warning, every other warning is an error.
set(CMAKE_CXX_FLAGS_INIT "-Wno-error=restrict")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

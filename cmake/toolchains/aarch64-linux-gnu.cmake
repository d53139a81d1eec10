# ARM64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu); the
# programs run here under qemu-user: qemu-aarch64 -L /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Highway 1.0.3 with GCC 12 needs the crypto extension named for its NEON
# target. GCC 12 warns falsely of overlapping copies inside std::string at -O3
# (-Wrestrict): that one stays a warning, every other warning is an error.
set(CMAKE_CXX_FLAGS_INIT "-march=armv8-a+crypto -Wno-error=restrict")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/usr/aarch64-linux-gnu)

# Cross build for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake && cmake --build build-win -j
# The -posix compilers carry the C++ threads the runtime library needs; every program is
# linked statically, so that it needs no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KQ57_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KQ57_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KQ57_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KQ57_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KQ57_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Cross build for 32-bit Windows with Debian's MinGW-w64 (the posix thread
# model, g++-mingw-w64-i686-posix):
#
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# As cmake/mingw-w64.cmake, for the other processor. There the driver's
# __stdcall decorates its names (_OpenMorvane@20); the simulator's
# CMakeLists.txt exports them undecorated, as the maker's 32-bit DLL does.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MINGW_TRIPLET i686-w64-mingw32)

# Doubles in SSE2 registers, as on 64-bit and as Microsoft's compiler makes
# 32-bit programs by default: the x87's wider registers would round the
# fitted constants differently from one build to the next.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLET}-gcc-posix)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres)

# Headers and libraries come from the MinGW-w64 tree only, never from the
# build machine; programs (Python, Wine) still come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

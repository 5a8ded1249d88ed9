# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The project's CMakeLists.txt adds what the Windows files need of the
# compiler (static runtimes, a conforming printf); this file only says which
# compiler and which system libraries to use.

set(CMAKE_SYSTEM_NAME Windows)
# cmake/mingw-w64-i686.cmake sets i686 before it includes this file.
if(NOT VANTREL_WINDOWS_PROCESSOR)
  set(VANTREL_WINDOWS_PROCESSOR x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${VANTREL_WINDOWS_PROCESSOR})

set(MINGW_TRIPLET ${VANTREL_WINDOWS_PROCESSOR}-w64-mingw32)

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

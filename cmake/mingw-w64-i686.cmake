# Cross build for 32-bit Windows with Debian's MinGW-w64 (the posix thread
# model, g++-mingw-w64-i686-posix):
#
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# As cmake/mingw-w64.cmake, for the other processor. There the driver's
# __stdcall decorates its names (_OpenMorvane@20); the simulator's
# CMakeLists.txt exports them undecorated, as the maker's 32-bit DLL does.

set(VANTREL_WINDOWS_PROCESSOR i686)

# Doubles in SSE2 registers, as on 64-bit and as Microsoft's compiler makes
# 32-bit programs by default: the x87's wider registers would round the
# fitted constants differently from one build to the next.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

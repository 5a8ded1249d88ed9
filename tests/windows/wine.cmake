# The Windows build's tests run from Linux, under Wine, in the build's own
# Wine prefix (BUILD/wine, made on first use by BUILD/wine-run), with
# GoogleTest built from its sources by the cross compiler. Sets
# VANTREL_WINE_RUN to BUILD/wine-run, or leaves it empty when the tests
# cannot run here.
set(VANTREL_WINE_RUN "")
if(NOT CMAKE_CROSSCOMPILING)
  message(STATUS "The Windows tests run from Linux, under Wine: none here")
  return()
endif()
find_program(VANTREL_WINE wine)
find_program(VANTREL_WINESERVER wineserver)
if(NOT VANTREL_WINE OR NOT VANTREL_WINESERVER)
  message(WARNING "Wine not found: the Windows build has no tests to run here")
  return()
endif()

set(VANTREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
set(VANTREL_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${VANTREL_WINE_RUN} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# vantrel-sim meter-server is POSIX only: the Windows programs' instrument
# tests read a Linux one over tcp on the loopback (scripts/test-windows
# builds it; without it those tests skip).
set(VANTREL_METER_SERVER "" CACHE FILEPATH "A Linux vantrel-sim whose meter-server the Windows programs read")

# Test programs, and GoogleTest's discovery of their cases, run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_WINE_RUN})

# GoogleTest from the sources that Debian's libgtest-dev installs.
set(VANTREL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for the Windows unit tests")
if(NOT EXISTS ${VANTREL_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${VANTREL_GTEST_SOURCE} (Debian: libgtest-dev)")
endif()
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_GMOCK OFF)
set(INSTALL_GTEST OFF)
add_subdirectory(${VANTREL_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)

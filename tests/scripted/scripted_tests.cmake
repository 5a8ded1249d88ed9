# The measuring routines and the calibration run against a scripted driver
# in place of the simulator. Used by the native and the Windows test builds;
# GTEST_MAIN names the GoogleTest main target of the build.
add_executable(scripted_tests
  ${CMAKE_SOURCE_DIR}/tests/scripted/measure_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/scripted/run_calibration_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/scripted/scripted_driver.cpp
  ${VANTREL_PROGRAM_SOURCES})
target_include_directories(scripted_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(scripted_tests PRIVATE MORVANEIO_STATIC)
target_link_libraries(scripted_tests PRIVATE ${GTEST_MAIN})

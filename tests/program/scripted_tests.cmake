# The program's unit tests: the console reader, the line fit, the measuring
# routines and the calibration run, against a scripted driver in place of
# the simulator. Used by the native and the Windows test builds;
# GTEST_MAIN names the GoogleTest main target of the build.
add_executable(scripted_tests
  ${CMAKE_SOURCE_DIR}/tests/program/console_input_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/program/fit_line_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/program/measure_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/program/driver_layer_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/program/run_calibration_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/program/scripted_driver.cpp)
target_include_directories(scripted_tests PRIVATE ${CMAKE_SOURCE_DIR})
# The scripted driver defines the seven operations itself.
target_compile_definitions(scripted_tests PRIVATE MORVANEIO_NO_DLLIMPORT)
target_link_libraries(scripted_tests PRIVATE vantrel_program ${GTEST_MAIN})

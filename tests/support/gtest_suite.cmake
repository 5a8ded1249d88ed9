# add_gtest_suite(NAME LABEL SOURCES... [LIBRARIES LIBS...]): a GoogleTest
# program from SOURCES, linked with LIBS and GoogleTest's main, each of its
# cases a CTest test labelled LABEL. In the Windows build it is built for
# Windows, run under Wine and labelled windows, and put beside
# morvaneio.dll, which Windows looks for in the program's folder.
include(GoogleTest)

function(add_gtest_suite name label)
  cmake_parse_arguments(PARSE_ARGV 2 suite "" "" "LIBRARIES")
  add_executable(${name} ${suite_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(WIN32)
    target_link_libraries(${name} PRIVATE ${suite_LIBRARIES} gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS windows)
  else()
    target_link_libraries(${name} PRIVATE ${suite_LIBRARIES} GTest::gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${label})
  endif()
endfunction()

# add_python_test(NAME LABEL MODULE ARGS...): runs python3 -m MODULE from
# the source root, where tests/ and bench/ are packages, so that a harness
# imports tests.support.harness without touching its search path. No
# bytecode is written into the source tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(add_python_test name label module)
  add_test(NAME ${name} COMMAND Python3::Interpreter -m ${module} ${ARGN}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS ${label} ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endfunction()

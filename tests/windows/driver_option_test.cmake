# Builds vantrel-cal.exe (and vantrel-device.exe) as a user with the maker's
# driver does, with VANTREL_DRIVER_IMPORT_LIB and VANTREL_DRIVER_DLL, and
# checks the result. The stand-in for the maker's driver is the simulator's
# DLL with an import library made from DEF_FILE, which lists only the seven
# operations of driver/morvaneio.h: the link fails if the program needs
# anything else. FORMAT says which tool makes that library:
#   gnu        GNU dlltool, as MinGW-w64 import libraries are made;
#   microsoft  llvm-dlltool, in Microsoft's short import format, as the
#              maker's SDK ships morvaneio.lib.
# On 32-bit Windows DEF_FILE lists the decorated __stdcall names and both
# tools map them to the DLL's undecorated exports (KILL_AT).
#
# cmake -DFORMAT= -DSOURCE_DIR= -DWORK_DIR= -DTOOLCHAIN_FILE= -DDEF_FILE=
#       -DDLLTOOL= -DLLVM_DLLTOOL= -DMACHINE= -DKILL_AT= -DOBJDUMP= -DDRIVER_DLL=
#       -DPYTHON= -DSIM= -DWINE_RUN= -DWERROR= -DVERSION= -P driver_option_test.cmake

cmake_minimum_required(VERSION 3.25)

# Runs a command; its output is in OUTPUT afterwards.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${output}")
  endif()
  set(OUTPUT "${output}" PARENT_SCOPE)
endfunction()

# The names a program imports from morvaneio.dll, sorted, in the variable
# named by out.
function(imported_names program out)
  run(${OBJDUMP} -p ${program})
  string(REGEX MATCH "DLL Name: morvaneio\\.dll\n[^\n]*\n(([^\n]+\n)*)" block "${OUTPUT}")
  string(REGEX MATCHALL "[^ \t\n]+\n" names "${CMAKE_MATCH_1}")
  list(TRANSFORM names STRIP)
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(operations AddRequest ErrorToString GetDriverVersion GoOne OpenMorvane eGet ePut)
list(SORT operations)

file(REMOVE_RECURSE ${WORK_DIR})
set(maker ${WORK_DIR}/maker)
file(MAKE_DIRECTORY ${maker})
file(COPY_FILE ${DRIVER_DLL} ${maker}/morvaneio.dll)

# The stand-in exports the seven operations undecorated, as the maker's does
# on either processor.
run(${OBJDUMP} -p ${maker}/morvaneio.dll)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([^\n]+\n)*)" exports "${OUTPUT}")
set(exports "${CMAKE_MATCH_1}")
foreach(operation ${operations})
  if(NOT exports MATCHES "\\] ${operation}\n")
    message(FATAL_ERROR "the simulator's morvaneio.dll does not export ${operation} undecorated:\n${exports}")
  endif()
endforeach()

set(kill_at)
if(KILL_AT)
  set(kill_at --kill-at)
endif()
if(FORMAT STREQUAL "gnu")
  run(${DLLTOOL} ${kill_at} --input-def ${DEF_FILE} --dllname morvaneio.dll --output-lib ${maker}/morvaneio.lib)
elseif(FORMAT STREQUAL "microsoft")
  if(NOT LLVM_DLLTOOL)
    if("$ENV{VANTREL_REQUIRE_WINDOWS}" STREQUAL "1")
      message(FATAL_ERROR "llvm-dlltool not found (Debian: apt-get install llvm), and VANTREL_REQUIRE_WINDOWS=1")
    endif()
    message("llvm-dlltool not found (Debian: apt-get install llvm): skipped")
    cmake_language(EXIT 77)
  endif()
  if(kill_at)
    set(kill_at -k)
  endif()
  run(${LLVM_DLLTOOL} -m ${MACHINE} ${kill_at} -d ${DEF_FILE} -D morvaneio.dll -l ${maker}/morvaneio.lib)
else()
  message(FATAL_ERROR "FORMAT is gnu or microsoft, not '${FORMAT}'")
endif()
run(${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/import_library.py ${maker}/morvaneio.lib ${FORMAT})
message(STATUS "${OUTPUT}")

if(FORMAT STREQUAL "gnu")
  # A driver file that is not there stops the configuration, naming the file.
  foreach(bad IMPORT_LIB DLL)
    set(options -DVANTREL_DRIVER_IMPORT_LIB=${maker}/morvaneio.lib -DVANTREL_DRIVER_DLL=${maker}/morvaneio.dll)
    string(REPLACE "VANTREL_DRIVER_${bad}=${maker}/morvaneio" "VANTREL_DRIVER_${bad}=${maker}/absent" options "${options}")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/absent-${bad}
                            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} ${options}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(status EQUAL 0 OR NOT output MATCHES "VANTREL_DRIVER_${bad}: no such file:[ \n]*[^ \n]*/absent")
      message(FATAL_ERROR "configured with an absent VANTREL_DRIVER_${bad} (${status}):\n${output}")
    endif()
  endforeach()
endif()

set(build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DVANTREL_WERROR=${WERROR}
    -DVANTREL_DRIVER_IMPORT_LIB=${maker}/morvaneio.lib -DVANTREL_DRIVER_DLL=${maker}/morvaneio.dll)
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
run(${CMAKE_COMMAND} --build ${build} --parallel ${jobs})

# The driver replaces the simulator, which is not built.
foreach(file vantrel-sim.exe simulator)
  if(EXISTS ${build}/${file})
    message(FATAL_ERROR "${file} was built along with the maker's driver")
  endif()
endforeach()

# The driver's DLL lies beside the program, where Windows looks first.
file(SHA256 ${maker}/morvaneio.dll wanted)
file(SHA256 ${build}/morvaneio.dll copied)
if(NOT copied STREQUAL wanted)
  message(FATAL_ERROR "${build}/morvaneio.dll is not the driver's DLL")
endif()

# Each program imports exactly the seven operations from morvaneio.dll.
set(programs vantrel-cal)
if(EXISTS ${SOURCE_DIR}/vantrel-device/CMakeLists.txt)
  list(APPEND programs vantrel-device)
endif()
foreach(program ${programs})
  imported_names(${build}/${program}.exe names)
  if(NOT names STREQUAL operations)
    message(FATAL_ERROR "${program}.exe imports from morvaneio.dll: '${names}', not the seven operations '${operations}'")
  endif()
endforeach()

# And they behave as those built with the simulator do.
set(device)
if("vantrel-device" IN_LIST programs)
  set(device --program vantrel-device=${build}/vantrel-device.exe)
endif()
run(${PYTHON} -B -m tests.sessions.run_sessions --cal ${build}/vantrel-cal.exe --sim ${SIM} ${device}
    --wrapper ${WINE_RUN} --crlf --wine-paths ${SOURCE_DIR}/tests/sessions)
string(REGEX MATCH "[0-9]+ passed, 0 failed" summary "${OUTPUT}")
message(STATUS "${programs} with a ${FORMAT} import library; sessions: ${summary}")

# The package of this edition: no DLL in it, and sessions from the unpacked
# folder with the driver where an installer would have put it.
if(FORMAT STREQUAL "gnu")
  set(device)
  set(device_session)
  if("vantrel-device" IN_LIST programs)
    set(device --device)
    set(device_session ${SOURCE_DIR}/tests/sessions/device_restore_answer_y.session)
  endif()
  run(${PYTHON} -B -m tests.packages.package_test --build ${build} --edition driver
      --version ${VERSION} --wine-run ${WINE_RUN} --sim ${SIM} --driver-folder ${maker} ${device}
      ${SOURCE_DIR}/tests/sessions/factory_all_improve.session ${device_session})
  message(STATUS "${OUTPUT}")
endif()

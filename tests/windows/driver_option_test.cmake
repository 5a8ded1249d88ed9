# Builds vantrel-cal.exe and vantrel-device.exe as a user with the maker's driver does, with
# VANTREL_DRIVER_IMPORT_LIB and VANTREL_DRIVER_DLL, and checks the result.
# The stand-in for the maker's driver is the simulator's DLL with an import
# library made from driver/morvaneio.def, which lists only the seven operations of
# driver/morvaneio.h: the link fails if the program needs anything else.
#
# cmake -DSOURCE_DIR= -DWORK_DIR= -DTOOLCHAIN_FILE= -DDEF_FILE= -DDLLTOOL=
#       -DOBJDUMP= -DDRIVER_DLL= -DPYTHON= -DSIM= -DWINE_RUN= -P driver_option_test.cmake

# Runs a command from the source root; its output is in OUTPUT afterwards.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${output}")
  endif()
  set(OUTPUT "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(maker ${WORK_DIR}/maker)
file(MAKE_DIRECTORY ${maker})
file(COPY_FILE ${DRIVER_DLL} ${maker}/morvaneio.dll)
run(${DLLTOOL} --input-def ${DEF_FILE} --dllname morvaneio.dll --output-lib ${maker}/morvaneio.lib)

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

set(build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}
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

# The program and the device tool import the seven operations from morvaneio.dll.
foreach(program vantrel-cal vantrel-device)
  run(${OBJDUMP} -p ${build}/${program}.exe)
  string(REGEX MATCH "DLL Name: morvaneio\\.dll\n[^\n]*\n(([^\n]+\n)*)" imports "${OUTPUT}")
  set(imports "${CMAKE_MATCH_1}")
  if(NOT imports)
    message(FATAL_ERROR "${program}.exe does not import from morvaneio.dll:\n${OUTPUT}")
  endif()
  foreach(operation GetDriverVersion OpenMorvane AddRequest GoOne ePut eGet ErrorToString)
    if(NOT imports MATCHES "[ \t]${operation}\n")
      message(FATAL_ERROR "${program}.exe does not import ${operation} from morvaneio.dll:\n${imports}")
    endif()
  endforeach()
endforeach()

# And they behave as those built with the simulator do.
run(${PYTHON} -B -m tests.sessions.run_sessions --cal ${build}/vantrel-cal.exe --sim ${SIM}
    --program vantrel-device=${build}/vantrel-device.exe
    --wrapper ${WINE_RUN} --crlf --wine-paths ${SOURCE_DIR}/tests/sessions)
string(REGEX MATCH "[0-9]+ passed, 0 failed" summary "${OUTPUT}")
message(STATUS "sessions with the driver built in by VANTREL_DRIVER_IMPORT_LIB: ${summary}")

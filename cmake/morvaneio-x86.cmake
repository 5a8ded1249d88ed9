# The simulated morvaneio.dll on 32-bit Windows, made as the maker's is: it
# exports the operations undecorated (OpenMorvane), while the program's
# objects ask for the decorated __stdcall names (_OpenMorvane@20). The
# linker's own import library would lose the decorations along with the
# exports, so dlltool's --kill-at makes it from the list of decorated names
# and takes its place.
if(NOT (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4))
  return()
endif()
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "32-bit Windows: no dlltool, which makes the driver's import library")
endif()
target_link_options(morvaneio PRIVATE -Wl,--kill-at)
# The maker's seven operations, and the simulator's own reset for the tests.
file(READ ${CMAKE_SOURCE_DIR}/driver/morvaneio-x86.def VANTREL_X86_DEF)
set(VANTREL_SIM_X86_DEF ${CMAKE_CURRENT_BINARY_DIR}/morvaneio-sim-x86.def)
file(CONFIGURE OUTPUT ${VANTREL_SIM_X86_DEF} CONTENT "${VANTREL_X86_DEF}  VantrelSimReset\n" @ONLY)
add_custom_command(TARGET morvaneio POST_BUILD
  COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${VANTREL_SIM_X86_DEF} --dllname morvaneio.dll
          --output-lib $<TARGET_LINKER_FILE:morvaneio>
  VERBATIM)
set_property(TARGET morvaneio APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/driver/morvaneio-x86.def)

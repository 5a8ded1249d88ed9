# Installation and the packages a technician downloads.
#
#   cmake --install BUILD --prefix DIR   the programs in DIR/bin, the package's
#                                        README (doc/package-README.md) and
#                                        doc/ in DIR/share/doc/vantrel-cal
#   cd BUILD && cpack                    the package of this build
#
# Built with the maker's driver (VANTREL_DRIVER_IMPORT_LIB) the package is
# vantrel-cal-VERSION-win64.zip (win32 on 32-bit Windows): the programs and
# a guide, never a morvaneio.dll, since a DLL beside the programs would
# silently stand in for the driver the maker's installer put in place.
# Built with the simulator it is vantrel-cal-VERSION-simulator-win64.zip
# (win32), or vantrel-cal-VERSION-simulator-linux-PROCESSOR.tar.gz: the
# programs, the simulated driver and the tool, with the simulator's guide.
# The version is the project's, from the project() line.

include(GNUInstallDirs)
set(VANTREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantrel-cal)

if(VANTREL_DRIVER_IMPORT_LIB)
  set(VANTREL_EDITION "")
else()
  set(VANTREL_EDITION "-simulator")
endif()
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(VANTREL_ARCH win32)
    set(VANTREL_BITS 32)
  else()
    set(VANTREL_ARCH win64)
    set(VANTREL_BITS 64)
  endif()
  set(VANTREL_EXE .exe)
  set(VANTREL_SEP "\\")
  set(VANTREL_RUN "")
else()
  set(VANTREL_ARCH linux-${CMAKE_SYSTEM_PROCESSOR})
  set(VANTREL_EXE "")
  set(VANTREL_SEP /)
  # A shell runs a program of the current folder only by its path.
  set(VANTREL_RUN ./)
endif()
set(VANTREL_VERSION ${PROJECT_VERSION})

set(VANTREL_INSTALLED_PROGRAMS vantrel-cal)
if(TARGET vantrel-device)
  list(APPEND VANTREL_INSTALLED_PROGRAMS vantrel-device)
endif()
if(TARGET vantrel-sim)
  list(APPEND VANTREL_INSTALLED_PROGRAMS vantrel-sim)
endif()
install(TARGETS ${VANTREL_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The simulated driver beside the programs, where Windows looks first; its
# import library is for building only. The maker's DLL is never installed.
if(WIN32 AND NOT VANTREL_DRIVER_IMPORT_LIB)
  install(PROGRAMS $<TARGET_FILE:morvaneio> DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The package's README is its own: the source tree's names folders and
# commands that a package does not have.
install(FILES ${CMAKE_SOURCE_DIR}/doc/package-README.md DESTINATION ${VANTREL_DOC_DIR} RENAME README.md)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/ DESTINATION ${VANTREL_DOC_DIR}/doc
        PATTERN "guide-*.txt" EXCLUDE PATTERN "package-README.md" EXCLUDE)
if(TARGET vantrel_device_verbs)
  # vantrel-device --help names where its guide is in a package.
  target_compile_definitions(vantrel_device_verbs PRIVATE VANTREL_DEVICE_GUIDE="${VANTREL_DOC_DIR}/doc/vantrel-device.md")
endif()
if(NOT VANTREL_DRIVER_IMPORT_LIB)
  install(FILES ${CMAKE_SOURCE_DIR}/simulator/README.md DESTINATION ${VANTREL_DOC_DIR}/simulator)
endif()

# The guide: plain text with Windows line ends for Notepad, at the top of
# the folder there; under share/doc elsewhere.
if(VANTREL_DRIVER_IMPORT_LIB)
  set(VANTREL_GUIDE_SOURCE ${CMAKE_SOURCE_DIR}/doc/guide-windows.txt)
  set(VANTREL_GUIDE README-Windows.txt)
else()
  set(VANTREL_GUIDE_SOURCE ${CMAKE_SOURCE_DIR}/doc/guide-simulator.txt)
  set(VANTREL_GUIDE README-Simulator.txt)
  if(WIN32)
    set(VANTREL_SIM_DLL_LINE "  bin\\morvaneio.dll       the simulated driver, only for these programs")
  else()
    set(VANTREL_SIM_DLL_LINE "  (the simulated driver is built into the programs)")
  endif()
endif()
if(WIN32)
  configure_file(${VANTREL_GUIDE_SOURCE} ${CMAKE_BINARY_DIR}/${VANTREL_GUIDE} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/${VANTREL_GUIDE} DESTINATION .)
else()
  configure_file(${VANTREL_GUIDE_SOURCE} ${CMAKE_BINARY_DIR}/${VANTREL_GUIDE} @ONLY NEWLINE_STYLE LF)
  install(FILES ${CMAKE_BINARY_DIR}/${VANTREL_GUIDE} DESTINATION ${VANTREL_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME vantrel-cal)
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vantrel User Calibration Program")
set(CPACK_PACKAGE_VERSION ${VANTREL_VERSION})
set(CPACK_PACKAGE_FILE_NAME vantrel-cal-${VANTREL_VERSION}${VANTREL_EDITION}-${VANTREL_ARCH})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
include(CPack)

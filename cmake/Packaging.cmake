# Installation and packages: `cpack` makes a .deb on Linux (programs, desktop entry, icon) and a
# zip of the command line and the simulator on Windows.
include(GNUInstallDirs)

foreach(program vexlor vexlor-cli vexlor-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(CPACK_PACKAGE_NAME vexlor)
set(CPACK_PACKAGE_VENDOR "Vexlor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Maintenance tool for network video devices: search, IP settings, firmware, identities")
set(CPACK_PACKAGE_CONTACT "Vexlor developers <dev@vexlor.invalid>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The installer, vexlor-<version>-setup.exe, from packaging/windows/vexlor.nsi (Debian's nsis).
  find_program(VEXLOR_MAKENSIS makensis)
  if(VEXLOR_MAKENSIS AND TARGET vexlor)
    set(setup ${CMAKE_BINARY_DIR}/vexlor-${PROJECT_VERSION}-setup.exe)
    add_custom_command(
      OUTPUT ${setup}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/installer-files
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vexlor> $<TARGET_FILE:vexlor-cli>
              $<TARGET_FILE:vexlor-sim> ${CMAKE_BINARY_DIR}/installer-files
      COMMAND ${CMAKE_STRIP} ${CMAKE_BINARY_DIR}/installer-files/vexlor.exe
              ${CMAKE_BINARY_DIR}/installer-files/vexlor-cli.exe
              ${CMAKE_BINARY_DIR}/installer-files/vexlor-sim.exe
      COMMAND ${VEXLOR_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION}
              -DBINDIR=${CMAKE_BINARY_DIR}/installer-files -DOUTFILE=${setup}
              ${PROJECT_SOURCE_DIR}/packaging/windows/vexlor.nsi
      DEPENDS vexlor vexlor-cli vexlor-sim ${PROJECT_SOURCE_DIR}/packaging/windows/vexlor.nsi
      VERBATIM)
    add_custom_target(installer ALL DEPENDS ${setup})
  endif()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vexlor.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vexlor.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "iproute2")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)

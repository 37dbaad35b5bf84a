# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts where, and the Debian package built from it
# (scripts/package.sh). Paths follow GNUInstallDirs; the package installs
# under /usr.
set(KEL_PACKAGE_NAME nimbus-evm)
include(GNUInstallDirs)
# The documentation folder carries the package's name, not the project's.
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KEL_PACKAGE_NAME})

set(KEL_APP_ID org.nimbusevm.NimbusEvm)
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)

# Programs: the evaluation program, the simulated module (demos, users' own
# scripts) and the recorder without a window (built without the GUI too).
set(_programs nimbus-evm-sim nimbus-evm-record)
if(KEL_BUILD_GUI)
  list(PREPEND _programs nimbus-evm)
endif()
kel_require_targets("the installation" ${_programs})
# The installed programs would look for our shared libraries in the build tree.
if(KEL_SHARED_LIBS)
  install(CODE "message(FATAL_ERROR \"Install and package from a tree configured with KEL_SHARED_LIBS=OFF\")"
          COMPONENT runtime)
endif()
install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# Man pages carry the version from project() and are installed compressed,
# as man-db and Debian expect.
find_program(KEL_GZIP gzip REQUIRED)
foreach(_program IN LISTS _programs)
  set(_page ${PROJECT_BINARY_DIR}/man/${_program}.1)
  configure_file(${_pkg}/man/${_program}.1.in ${_page} @ONLY)
  execute_process(COMMAND ${KEL_GZIP} -9nf -k ${_page} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/registermaps
  DESTINATION ${CMAKE_INSTALL_DATADIR}/${KEL_PACKAGE_NAME} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT runtime)
install(FILES ${_pkg}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# udev looks in /usr/lib/udev/rules.d (merged /usr) for packaged rules; a
# local prefix gets the same relative place.
install(FILES ${_pkg}/70-nimbus-evm.rules DESTINATION lib/udev/rules.d COMPONENT runtime)

if(KEL_BUILD_GUI)
  install(FILES ${_pkg}/${KEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
  # The release entry carries the version from project().
  set(KEL_RELEASE_DATE 2026-12-13)
  configure_file(${_pkg}/${KEL_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${KEL_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${KEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT runtime)
  foreach(_size 16 24 32 48 64 128 256)
    install(FILES ${_pkg}/icons/${_size}/nimbus-evm.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps COMPONENT runtime)
  endforeach()
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "NIMBUS EVM developers")
set(CPACK_PACKAGE_CONTACT "NIMBUS EVM developers <nimbus-evm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Evaluation program for the NIMBUS time-of-flight sensors")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${_pkg}/debian/description)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies come from the linked shared libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug information stays in the build tree; the package carries stripped programs.
set(CPACK_STRIP_FILES ON)
# The GL driver the 3D view needs on machines without a vendor driver is
# loaded at run time, so no library dependency names it; udev applies the
# rule that lets a normal user open the module.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_pkg}/debian/postinst;${_pkg}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

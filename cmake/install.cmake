# Where `cmake --install` puts the service, its systemd unit and its documents, and the Debian
# package that CPack builds from them.
include(GNUInstallDirs)

set(TARNWATCH_DOC_DIR "${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/tarnwatch")
set(TARNWATCH_SERVICE_PATH "${CMAKE_INSTALL_FULL_SBINDIR}/TarnwatchService")
# systemd reads package units from /lib/systemd/system (Debian 12) and /usr/local/lib/... alike.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(TARNWATCH_UNIT_DIR "/lib/systemd/system" CACHE PATH "Where the systemd unit is installed")
else()
  set(TARNWATCH_UNIT_DIR "${CMAKE_INSTALL_LIBDIR}/systemd/system" CACHE PATH "Where the systemd unit is installed")
endif()

configure_file(${PROJECT_SOURCE_DIR}/packaging/tarnwatch.service.in
  ${PROJECT_BINARY_DIR}/packaging/tarnwatch.service @ONLY)
# Debian keeps the change log compressed, byte for byte the same on every build.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(tarnwatch_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)

install(TARGETS TarnwatchService RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
# The administrator's console, its command-line front end and the service configurator.
install(TARGETS TarnwatchAdmin tarnwatch-status TwServConfig RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/tarnwatch.service DESTINATION ${TARNWATCH_UNIT_DIR})
install(FILES README.md packaging/copyright DESTINATION ${TARNWATCH_DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${TARNWATCH_DOC_DIR})
file(GLOB TARNWATCH_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${TARNWATCH_DOCS} DESTINATION ${TARNWATCH_DOC_DIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarnwatch developers <tarnwatch@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk health monitoring service, console and configurator")
set(CPACK_PACKAGE_DESCRIPTION
  "Watches the S.M.A.R.T. attributes and temperatures of the computer's\n\
drives, judges each drive OK, WARNING or ALARM, logs temperatures, runs\n\
surface scans, and answers a scrambled line protocol on TCP port 5000\n\
and on a local socket. The package also holds the administrator's\n\
console TarnwatchAdmin, the command-line poll tarnwatch-status and the\n\
service configurator TwServConfig.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; adduser makes the local channel's group and
# init-system-helpers enables and starts the unit.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, init-system-helpers (>= 1.54~)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/prerm
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

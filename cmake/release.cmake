# What `cmake --install` puts where, and the archive CPack makes of it (`make dist`).
#
# Linux: the usual tree under the prefix: both programs in bin/, the manual page in
# share/man/man1/, the README, the changes, docs/ and the example ship in
# share/doc/keelwright/; packed as keelwright-VERSION-linux-x86_64.tar.gz.
# Windows (the mingw-w64 cross build): one folder to unzip and work in: both programs with
# the example ship beside them, so that a double-click opens the menu where the ship is, and
# the README, the changes and the manual as text files with CRLF line ends; packed as
# keelwright-VERSION-windows-x64.zip.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS keelwright-program keelwright-early RUNTIME DESTINATION .)
  # The example ship comes from the Linux build (its generator is a host program) and the
  # manual's text from groff; both are only needed here, when installing.
  install(CODE "set(KW_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")")
  install(SCRIPT cmake/windows-files.cmake)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME keelwright-${PROJECT_VERSION}-windows-x64)
else()
  install(TARGETS keelwright-program keelwright-early RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/keelwright.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs PATTERN keelwright.1 EXCLUDE)
  install(FILES ${CMAKE_SOURCE_DIR}/examples/ship.lwo DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "linux-${CMAKE_SYSTEM_PROCESSOR}" KW_PLATFORM_NAME)
  set(CPACK_PACKAGE_FILE_NAME keelwright-${PROJECT_VERSION}-${KW_PLATFORM_NAME})
endif()

# The archives land in dist/ of the source tree; CPack's staging stays in the build tree.
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_SOURCE_DIR}/dist)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)

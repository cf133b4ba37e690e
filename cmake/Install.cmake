# Where the programs, their manual pages and the documentation go, and the Debian package made
# from the same rules. `cmake --install BUILD --prefix P` gives:
#   P/bin/callstat, P/bin/usermark
#   P/share/man/man1/callstat.1, P/share/man/man1/usermark.1
#   P/share/doc/callstat/README.md, its picture, and the example board with its runner in
#   examples/demo/
include(GNUInstallDirs)

install(TARGETS callstat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/callstat.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The status editor is built from its own sources; its page goes with it.
if(TARGET usermark)
  install(TARGETS usermark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/usermark.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows the picture by its path under docs/; keep that path valid beside it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/colour-bulletin.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(
  FILES ${PROJECT_SOURCE_DIR}/examples/demo/callstat.cfg ${PROJECT_SOURCE_DIR}/examples/demo/users.dat
        ${PROJECT_SOURCE_DIR}/examples/demo/master.usr ${PROJECT_SOURCE_DIR}/examples/demo/calls.log
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/demo)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/demo/run-demo.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/demo)

# The Debian package: `cpack -G DEB` in the build directory. Binaries are stripped; the tests are
# not part of the install, so the package holds exactly the files listed above under /usr.
set(CPACK_PACKAGE_NAME callstat)
set(CPACK_PACKAGE_VENDOR "callstat developers")
set(CPACK_PACKAGE_CONTACT "callstat developers <callstat@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "call-history bulletin and caller status editor for a bulletin board")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "call-history bulletin and caller status editor for a bulletin board\n"
    " callstat reads the call log and user list of the WharfLINE/KQ host and writes\n"
    " a bulletin of the last days' calls: a usage chart in 20-minute slots and the\n"
    " callers ranked by time on line, as plain text and as an ANSI colour copy.\n"
    " usermark lets the operator give each user a status letter.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Library dependencies are read off the binaries where the Debian tool for it is installed
# (dpkg-dev); without it the package names the libraries every C++ program here links.
find_program(CALLSTAT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CALLSTAT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)

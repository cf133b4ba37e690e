# Where the programs, their manual pages and the documentation go, and the Debian package made
# from the same rules. `cmake --install BUILD --prefix P` gives:
#   P/bin/callstat, P/bin/usermark
#   P/share/man/man1/callstat.1.gz, P/share/man/man1/usermark.1.gz
#   P/share/doc/callstat/README.md, its picture, copyright, changelog.gz, the example board
#   with its runner in examples/demo/, and the nightly run's systemd units in examples/systemd/
# The manual pages carry the project's version in their footer; they are written into
# BUILD/man/ (also for the Windows build, whose zip shows them as HTML).
include(GNUInstallDirs)

set(CALLSTAT_MAINTAINER "callstat developers <maintainers@callstat.example.org>")

# NEWS is the package's changelog; its newest entry must be the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS callstat_news_top LIMIT_COUNT 1)
if(NOT callstat_news_top MATCHES "^callstat \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "NEWS begins with \"${callstat_news_top}\", not with version ${PROJECT_VERSION}")
endif()

foreach(page callstat usermark)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()

if(WIN32)
  # Windows operators get a zip instead (cmake/windows-zip.cmake).
  add_custom_target(windows_zip
                    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DVERSION=${PROJECT_VERSION}
                            -P ${PROJECT_SOURCE_DIR}/cmake/windows-zip.cmake
                    DEPENDS callstat usermark VERBATIM)
  return()
endif()

# Debian's machine-readable copyright file, its licence text taken from LICENSE (each line
# indented, an empty one as " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE callstat_license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${callstat_license_text}")
set(callstat_copyright_line "${CMAKE_MATCH_1}")
string(STRIP "${callstat_license_text}" callstat_license_text)
string(REPLACE "\n\n" "\n.\n" callstat_license_text "${callstat_license_text}")
string(REPLACE "\n" "\n " callstat_license_text " ${callstat_license_text}")
file(WRITE ${CMAKE_BINARY_DIR}/doc/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: callstat\n"
     "Upstream-Contact: ${CALLSTAT_MAINTAINER}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${callstat_copyright_line}\n"
     "License: Expat\n"
     "${callstat_license_text}\n")

# Manual pages and the changelog go compressed, as Debian keeps them; -n keeps the name and time
# out of the archive so that the same sources give the same bytes.
find_program(CALLSTAT_GZIP gzip REQUIRED)
set(callstat_compressed)
foreach(page callstat.1 usermark.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
                     COMMAND ${CALLSTAT_GZIP} -9nkf ${CMAKE_BINARY_DIR}/man/${page}
                     DEPENDS ${CMAKE_BINARY_DIR}/man/${page} VERBATIM)
  list(APPEND callstat_compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/NEWS
                           ${CMAKE_BINARY_DIR}/doc/changelog
                   COMMAND ${CALLSTAT_GZIP} -9nf ${CMAKE_BINARY_DIR}/doc/changelog
                   DEPENDS ${PROJECT_SOURCE_DIR}/NEWS VERBATIM)
list(APPEND callstat_compressed ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${callstat_compressed})

install(TARGETS callstat usermark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compiler's notes, which no one needs at run
# time.
foreach(program callstat usermark)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/man/callstat.1.gz ${CMAKE_BINARY_DIR}/man/usermark.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/doc/copyright
              ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows the pictures by their paths under docs/; keep those paths valid beside it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/colour-bulletin.png ${PROJECT_SOURCE_DIR}/docs/web-page.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(
  FILES ${PROJECT_SOURCE_DIR}/examples/demo/callstat.cfg ${PROJECT_SOURCE_DIR}/examples/demo/users.dat
        ${PROJECT_SOURCE_DIR}/examples/demo/master.usr ${PROJECT_SOURCE_DIR}/examples/demo/calls.log
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/demo)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/demo/run-demo.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/demo)
install(FILES ${PROJECT_SOURCE_DIR}/examples/systemd/callstat@.service
              ${PROJECT_SOURCE_DIR}/examples/systemd/callstat@.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/systemd)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME callstat)

# The Debian package: `cpack -G DEB` in the build directory. Binaries are stripped; the tests are
# not part of the install, so the package holds exactly the files listed above under /usr.
set(CPACK_PACKAGE_NAME callstat)
set(CPACK_PACKAGE_VENDOR "callstat developers")
set(CPACK_PACKAGE_CONTACT "${CALLSTAT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "call-history bulletin and caller status editor for a BBS")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "callstat reads the call log and user list of a WharfLINE/KQ bulletin-board host\n"
    "and writes a bulletin of the last three days' calls for the board's callers: a\n"
    "usage chart in 20-minute slots, in which each slot holds the letter of the\n"
    "caller who was on line then, and the callers ranked by their time on line,\n"
    "each with a status letter. It writes the bulletin as plain text and as an ANSI\n"
    "colour copy, keeps the board's roster file up to date and runs unattended, for\n"
    "example nightly from cron.\n"
    "\n"
    "usermark is run by the operator at the console to give each new user of the\n"
    "roster a status letter: sysop, co-sysop, subscriber, non-subscriber or\n"
    "visiting sysop.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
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

# The zip for Windows operators, made by the Windows build's target `windows_zip`
# (`cmake --build build-win --target windows_zip`), which gives BUILD_DIR and VERSION:
# BUILD_DIR/callstat-VERSION-win64.zip holds one folder callstat-VERSION-win64 with
#   callstat.exe, usermark.exe (stripped of their debug sections), callstat.1.html and
#   usermark.1.html (the manual pages, made with mandoc), README.md, LICENSE, and demo\ with the
#   demo board and run-demo.cmd.
foreach(variable BUILD_DIR VERSION)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} must be given")
  endif()
endforeach()
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
get_filename_component(BUILD_DIR "${BUILD_DIR}" ABSOLUTE)

set(name "callstat-${VERSION}-win64")
set(stage "${BUILD_DIR}/zip")
set(folder "${stage}/${name}")

file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${folder}/demo")
find_program(strip NAMES x86_64-w64-mingw32-strip)
foreach(program callstat usermark)
  set(exe "${BUILD_DIR}/bin/${program}.exe")
  if(NOT EXISTS "${exe}")
    message(FATAL_ERROR "${exe} is not built")
  endif()
  file(COPY "${exe}" DESTINATION "${folder}")
  if(strip)
    execute_process(COMMAND "${strip}" "${folder}/${program}.exe" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

# The pages as configured by the build, so that their footer names this version.
find_program(mandoc mandoc REQUIRED)
foreach(page callstat.1 usermark.1)
  execute_process(COMMAND "${mandoc}" -T html "${BUILD_DIR}/man/${page}"
                  OUTPUT_FILE "${folder}/${page}.html" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(COPY "${source}/README.md" "${source}/LICENSE" DESTINATION "${folder}")
foreach(file callstat.cfg users.dat master.usr calls.log run-demo.cmd)
  file(COPY "${source}/examples/demo/${file}" DESTINATION "${folder}/demo")
endforeach()

file(REMOVE "${BUILD_DIR}/${name}.zip")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${BUILD_DIR}/${name}.zip" --format=zip "${name}"
                WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "${BUILD_DIR}/${name}.zip")

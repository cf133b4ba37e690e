# The zip for Windows operators: callstat.exe and usermark.exe, the README and the demo board,
# in one folder named after the version.
#   cmake -DBUILD_DIR=build-win -P cmake/windows-zip.cmake
# gives BUILD_DIR/callstat-VERSION-win64.zip. The programs are stripped of their debug sections.
if(NOT BUILD_DIR)
  message(FATAL_ERROR "BUILD_DIR must name the Windows build directory")
endif()
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
get_filename_component(BUILD_DIR "${BUILD_DIR}" ABSOLUTE)

file(READ "${source}/CMakeLists.txt" top)
string(REGEX MATCH "project\\(callstat VERSION ([0-9.]+)" _ "${top}")
set(name "callstat-${CMAKE_MATCH_1}-win64")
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
file(COPY "${source}/README.md" DESTINATION "${folder}")
foreach(file callstat.cfg users.dat master.usr calls.log)
  file(COPY "${source}/examples/demo/${file}" DESTINATION "${folder}/demo")
endforeach()

file(REMOVE "${BUILD_DIR}/${name}.zip")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${BUILD_DIR}/${name}.zip" --format=zip "${name}"
                WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "${BUILD_DIR}/${name}.zip")

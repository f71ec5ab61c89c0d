# Debian's hardening build flags (stack protector, fortify, relro, bindnow, PIE)
# from dpkg-buildflags, on everything this project builds for Linux: so a package
# made exactly as the README says carries them, and a benchmark's baseline is
# built the same way as the program. Optimisation, debug and path-mapping flags
# stay the build type's own. -DKORVEL_HARDENING=OFF leaves them out.
option(KORVEL_HARDENING "Build with dpkg-buildflags' hardening flags" ON)
# Off for the fuzzers: clang's sanitizers check memory themselves.
if(NOT KORVEL_HARDENING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING OR KORVEL_BUILD_FUZZERS)
  return()
endif()
find_program(KORVEL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KORVEL_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found (Debian package dpkg-dev): built without Debian's hardening flags")
  return()
endif()

function(korvel_buildflags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${KORVEL_DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-O|^-g|^-f(file|debug|macro)-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

korvel_buildflags(CPPFLAGS korvel_cppflags)
korvel_buildflags(CFLAGS korvel_cflags)
korvel_buildflags(CXXFLAGS korvel_cxxflags)
korvel_buildflags(LDFLAGS korvel_ldflags)
add_compile_options(${korvel_cppflags})
foreach(flag IN LISTS korvel_cflags)
  add_compile_options("$<$<COMPILE_LANGUAGE:C>:${flag}>")
endforeach()
foreach(flag IN LISTS korvel_cxxflags)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${flag}>")
endforeach()
add_link_options(${korvel_ldflags})
message(STATUS "Hardening flags from dpkg-buildflags: ${korvel_cppflags} ${korvel_cxxflags} ${korvel_ldflags}")

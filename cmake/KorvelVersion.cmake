# The program's version as compiled into it: a header generated from
# KORVEL_VERSION (set once, in the top CMakeLists.txt) and the date of the
# build (SOURCE_DATE_EPOCH when set, so a package builds reproducibly).
# korvel_version_header(<folder>) writes <folder>/korvel_version.h.
function(korvel_version_header folder)
  if(NOT KORVEL_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "KORVEL_VERSION '${KORVEL_VERSION}' is not major.minor.patch")
  endif()
  set(KORVEL_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(KORVEL_VERSION_MINOR ${CMAKE_MATCH_2})
  set(KORVEL_VERSION_PATCH ${CMAKE_MATCH_3})
  string(TIMESTAMP KORVEL_BUILD_DATE "%Y-%m-%d" UTC)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../app/korvel_version.h.in ${folder}/korvel_version.h @ONLY)
endfunction()

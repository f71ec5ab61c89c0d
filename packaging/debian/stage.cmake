# Run by cpack after the install into the staging folder, before the .deb is made.
# udev rules from a package belong in /usr/lib/udev/rules.d; /etc/udev/rules.d is
# the administrator's. A Debian package also carries its copyright and changelog.
file(GLOB_RECURSE korvel_staged_rules "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.rules")
list(FILTER korvel_staged_rules INCLUDE REGEX "/etc/udev/rules.d/[^/]+$")
if(NOT korvel_staged_rules)
  message(FATAL_ERROR "No udev rule staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(rule IN LISTS korvel_staged_rules)
  get_filename_component(stage "${rule}" DIRECTORY)
  get_filename_component(stage "${stage}/../../.." ABSOLUTE)
  get_filename_component(name "${rule}" NAME)
  file(MAKE_DIRECTORY "${stage}/usr/lib/udev/rules.d")
  file(RENAME "${rule}" "${stage}/usr/lib/udev/rules.d/${name}")
  file(REMOVE_RECURSE "${stage}/etc/udev")
  set(docs "${stage}/usr/share/doc/korvel-scanner")
  file(MAKE_DIRECTORY "${docs}")
  get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
  file(COPY "${here}/copyright" DESTINATION "${docs}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  configure_file("${here}/changelog" "${stage}/../korvel-changelog" @ONLY)
  execute_process(COMMAND gzip -9n -c "${stage}/../korvel-changelog"
                  OUTPUT_FILE "${docs}/changelog.gz")
endforeach()

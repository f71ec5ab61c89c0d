# Run by cpack after the install into the staging folder, before the .debs are made,
# once for every package's stage (<...>/product, <...>/demo).
# udev rules from a package belong in /usr/lib/udev/rules.d; /etc/udev/rules.d is
# the administrator's. Manual pages are compressed. A Debian package also carries
# its copyright and changelog.
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
file(GLOB_RECURSE korvel_dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER korvel_dirs INCLUDE REGEX "/usr$")
list(FILTER korvel_dirs EXCLUDE REGEX "/usr/.*/usr$")
if(NOT korvel_dirs)
  message(FATAL_ERROR "Nothing staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(usr IN LISTS korvel_dirs)
  get_filename_component(stage "${usr}" DIRECTORY)
  get_filename_component(component "${stage}" NAME)
  if(component STREQUAL "demo")
    set(package korvel-scanner-demo)
  else()
    set(package korvel-scanner)
  endif()

  file(GLOB rules "${stage}/etc/udev/rules.d/*.rules")
  foreach(rule IN LISTS rules)
    get_filename_component(name "${rule}" NAME)
    file(MAKE_DIRECTORY "${stage}/usr/lib/udev/rules.d")
    file(RENAME "${rule}" "${stage}/usr/lib/udev/rules.d/${name}")
  endforeach()
  file(REMOVE_RECURSE "${stage}/etc/udev")

  # a package built as another version (cpack -D CPACK_PACKAGE_VERSION=...) says so everywhere
  file(GLOB_RECURSE pages "${stage}/usr/share/man/*.1")
  file(GLOB metainfo "${stage}/usr/share/metainfo/*.xml")
  foreach(versioned IN LISTS pages metainfo)
    file(READ "${versioned}" text)
    string(REPLACE "\"Korvel Scanner ${CPACK_KORVEL_VERSION}\"" "\"Korvel Scanner ${CPACK_PACKAGE_VERSION}\"" text "${text}")
    string(REPLACE "<release version=\"${CPACK_KORVEL_VERSION}\"" "<release version=\"${CPACK_PACKAGE_VERSION}\"" text "${text}")
    file(WRITE "${versioned}" "${text}")
  endforeach()
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9n "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${page} failed")
    endif()
  endforeach()

  set(docs "${stage}/usr/share/doc/${package}")
  file(MAKE_DIRECTORY "${docs}")
  file(COPY "${here}/copyright" DESTINATION "${docs}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  set(KORVEL_PACKAGE "${package}")
  configure_file("${here}/changelog" "${stage}/../${package}-changelog" @ONLY)
  execute_process(COMMAND gzip -9n -c "${stage}/../${package}-changelog" OUTPUT_FILE "${docs}/changelog.gz")
endforeach()

# orvtype_need(PACKAGE...): the Debian packages that a part of the build or of
# the tests needs, declared where that part is configured. With
# ORVTYPE_INSTALL_DEPS on (the default) the configure step runs .ci/need, which
# installs what is missing when run as root and otherwise stops with the exact
# command to run. The package lists are updated once per configure step, by
# the first call that installs anything. Off, or on a system without dpkg,
# nothing is checked and the find_package calls report what is missing.
#
# A toolchain file may include this file too, to bring its compiler before
# project() looks for it.
include_guard(GLOBAL)

option(ORVTYPE_INSTALL_DEPS "Install missing Debian packages at configure time (as root)" ON)
set(ORVTYPE_NEED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../.ci/need")

function(orvtype_need)
  get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
  if(NOT ORVTYPE_INSTALL_DEPS OR NOT CMAKE_HOST_UNIX OR in_try_compile)
    return()
  endif()
  find_program(ORVTYPE_DPKG_QUERY dpkg-query)
  mark_as_advanced(ORVTYPE_DPKG_QUERY)
  if(NOT ORVTYPE_DPKG_QUERY)
    return()
  endif()
  execute_process(COMMAND bash "${ORVTYPE_NEED_SCRIPT}" --missing ${ARGN}
                  OUTPUT_VARIABLE missing OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(missing STREQUAL "")
    return()
  endif()
  string(REPLACE "\n" ";" missing "${missing}")

  get_property(updated GLOBAL PROPERTY ORVTYPE_APT_UPDATED)
  set(environment "")
  if(updated)
    set(environment ORVTYPE_APT_UPDATED=1)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                          bash "${ORVTYPE_NEED_SCRIPT}" ${missing}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN missing " " names)
    message(FATAL_ERROR "missing Debian packages: ${names} (see above). To build with what "
                        "is installed otherwise, configure with -DORVTYPE_INSTALL_DEPS=OFF.")
  endif()
  set_property(GLOBAL PROPERTY ORVTYPE_APT_UPDATED TRUE)
endfunction()

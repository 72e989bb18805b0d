# orvtype_need(PACKAGE...): the Debian packages that a part of the build or of
# the tests needs. With ORVTYPE_INSTALL_DEPS on (the default) the configure
# step runs .ci/need, which installs what is missing when run as root and
# otherwise stops with the exact command to run. Off, or on a system without
# dpkg, nothing is checked and the find_package calls report what is missing.
option(ORVTYPE_INSTALL_DEPS "Install missing Debian packages at configure time (as root)" ON)

function(orvtype_need)
  if(NOT ORVTYPE_INSTALL_DEPS OR NOT CMAKE_HOST_UNIX)
    return()
  endif()
  find_program(ORVTYPE_DPKG_QUERY dpkg-query)
  mark_as_advanced(ORVTYPE_DPKG_QUERY)
  if(NOT ORVTYPE_DPKG_QUERY)
    return()
  endif()
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/.ci/need ${ARGN}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "missing packages: ${ARGN} (see above)")
  endif()
endfunction()

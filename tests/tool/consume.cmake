# Builds and runs a tiny host against the installed library, once through
# find_package(orvtype) and once with the flags that pkg-config gives.
#
# A cross build (TOOLCHAIN_FILE) builds the hosts with the same toolchain and
# runs them through EMULATOR, with the installed DLL copied beside them, where
# a Windows host finds it.
set(work "${WORK_DIR}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(flags "")
set(link_flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
  set(link_flags "-fsanitize=${SANITIZE}")
endif()

set(cross_flags "")
if(TOOLCHAIN_FILE)
  # The toolchain searches for packages only below its own root: the
  # package's folder is named directly.
  set(cross_flags "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}"
                  "-Dorvtype_DIR=${PREFIX}/${LIBDIR}/cmake/orvtype")
endif()

# Runs a host built here; answers its exit status and output.
function(host_run program status_variable out_variable)
  if(TOOLCHAIN_FILE)
    get_filename_component(folder "${program}" DIRECTORY)
    file(COPY "${PREFIX}/${RUNTIME}" DESTINATION "${folder}")
    execute_process(COMMAND ${EMULATOR} "${program}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out)
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${PREFIX}/${LIBDIR}"
                            "${program}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out)
  endif()
  set(${status_variable} "${status}" PARENT_SCOPE)
  set(${out_variable} "${out}" PARENT_SCOPE)
endfunction()

execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${work}/cmake" -G Ninja
            "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
            "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}" ${cross_flags}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the consumer failed:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}/cmake"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the consumer failed:\n${out}")
endif()
if(TOOLCHAIN_FILE)
  host_run("${work}/cmake/consumer${EXECUTABLE_SUFFIX}" status out)
else()
  # The build tree's run path leads to the library.
  execute_process(COMMAND "${work}/cmake/consumer" RESULT_VARIABLE status OUTPUT_VARIABLE out)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the find_package consumer answered ${out} (status ${status})")
endif()
message(STATUS "find_package(orvtype): ${out}")

find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config not found: its part of the test is skipped")
  return()
endif()
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs orvtype
                RESULT_VARIABLE status OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know orvtype")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
execute_process(COMMAND "${C_COMPILER}" ${flags} "${SOURCE_DIR}/main.c"
                        -o "${work}/pc-consumer${EXECUTABLE_SUFFIX}"
                        ${pc_flags}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building with the pkg-config flags failed:\n${out}")
endif()
host_run("${work}/pc-consumer${EXECUTABLE_SUFFIX}" status out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the pkg-config consumer answered ${out} (status ${status})")
endif()
message(STATUS "pkg-config orvtype: ${out}")

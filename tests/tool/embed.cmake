# Configures, builds and runs a host that embeds the source tree with
# add_subdirectory() (embedder/): the embedded tree must bring the library
# alone, and the host must link against orvtype::orvtype and identify a file.
set(work "${WORK_DIR}")
file(REMOVE_RECURSE "${work}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/embedder" -B "${work}" -G Ninja
            "-DORVTYPE_SOURCE_DIR=${SOURCE_DIR}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
            "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DCMAKE_BUILD_TYPE=Release
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the embedding host failed:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${work}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the embedding host failed:\n${out}")
endif()
# The archive that only the project's own tests link is not built for a host.
file(GLOB_RECURSE archives "${work}/orvtype/*orvtype_static*")
if(archives)
  message(FATAL_ERROR "the host's build made the tests' archive: ${archives}")
endif()
execute_process(COMMAND "${work}/embedder" RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the embedding host answered ${out} (status ${status})")
endif()
message(STATUS "add_subdirectory(orvtype): ${out}")

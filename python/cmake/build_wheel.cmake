# Builds the wheel: copies the package's sources into STAGE (so that
# setuptools' working files stay out of the source tree) and runs
#   python3 -m build --wheel --no-isolation
# there, with the library and types.json that the wheel ships.
#   cmake -DPYTHON=... -DSOURCE_DIR=python/ -DSTAGE=... -DDIST=... -DLIBRARY=...
#         -DTYPES_JSON=... -DVERSION=... -P build_wheel.cmake
file(REMOVE_RECURSE "${STAGE}" "${DIST}")
file(COPY "${SOURCE_DIR}/src" DESTINATION "${STAGE}" PATTERN "__pycache__" EXCLUDE)
file(COPY "${SOURCE_DIR}/pyproject.toml" "${SOURCE_DIR}/setup.py" "${SOURCE_DIR}/README.md"
     DESTINATION "${STAGE}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "ORVTYPE_BUILD_LIBRARY=${LIBRARY}"
            "ORVTYPE_BUILD_TYPES_JSON=${TYPES_JSON}" "ORVTYPE_BUILD_VERSION=${VERSION}"
            "${PYTHON}" -m build --wheel --no-isolation --outdir "${DIST}" "${STAGE}"
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${output}\nthe wheel could not be built (status ${status})")
endif()
file(GLOB wheels "${DIST}/*.whl")
message(STATUS "built ${wheels}")

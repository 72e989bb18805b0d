# Installs the build tree into a fresh prefix and checks that every part
# arrived: library, headers, CMake package, pkg-config file, tool, manual page
# and the table of types.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(part
    "${TOOL}"
    "${RUNTIME}"
    "${LINKER_FILE}"
    "${INCLUDEDIR}/orvtype/orvtype.h"
    "${INCLUDEDIR}/orvtype/types.h"
    "${INCLUDEDIR}/orvtype/type_table.inc"
    "${INCLUDEDIR}/orvtype/version.h"
    "${DATADIR}/orvtype/types.json"
    "${LIBDIR}/cmake/orvtype/orvtypeConfig.cmake"
    "${LIBDIR}/cmake/orvtype/orvtypeConfigVersion.cmake"
    "${LIBDIR}/pkgconfig/orvtype.pc"
    "${MANDIR}/man1/orvtype.1")
  if(NOT EXISTS "${PREFIX}/${part}")
    message(FATAL_ERROR "not installed: ${part}")
  endif()
endforeach()
message(STATUS "installed into ${PREFIX}")

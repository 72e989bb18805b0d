# WebAssembly builds with Debian's emscripten package (3.1.6): the package's
# own toolchain file, plus what it needs on Debian. A missing emscripten is
# installed (or its install command printed) by .ci/need, as for every
# other package the build needs.
set(ORVTYPE_EMSCRIPTEN_ROOT "/usr/share/emscripten" CACHE PATH "Where emscripten is installed")

set(ORVTYPE_EMSCRIPTEN_TOOLCHAIN "${ORVTYPE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
if(NOT EXISTS "${ORVTYPE_EMSCRIPTEN_TOOLCHAIN}")
  if(NOT DEFINED ORVTYPE_INSTALL_DEPS OR ORVTYPE_INSTALL_DEPS)
    execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../../.ci/need" emscripten
                    RESULT_VARIABLE orvtype_need_status)
  endif()
  if(NOT EXISTS "${ORVTYPE_EMSCRIPTEN_TOOLCHAIN}")
    message(FATAL_ERROR "emscripten is not installed (${ORVTYPE_EMSCRIPTEN_TOOLCHAIN} is missing)")
  endif()
endif()
include("${ORVTYPE_EMSCRIPTEN_TOOLCHAIN}")

# Debian's emscripten runs its JavaScript optimizer (at link time) with the
# system's node, which finds the packaged acorn only through NODE_PATH.
set(ORVTYPE_EMSCRIPTEN_NODE_PATH "/usr/share/nodejs")
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
  string(APPEND ORVTYPE_EMSCRIPTEN_NODE_PATH ":$ENV{NODE_PATH}")
endif()
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${ORVTYPE_EMSCRIPTEN_NODE_PATH}")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_C_LINKER_LAUNCHER})

# Fails unless the shared library defines exactly the expected dynamic symbols.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
# nm prints "address type name"; keep only the names of text and data symbols.
string(REGEX MATCHALL " [TtDdBbRrWwVv] ([A-Za-z_][A-Za-z0-9_@.]*)" entries "${symbols}")
set(names "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^ [A-Za-z] " "" name "${entry}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  list(APPEND names "${name}")
endforeach()
list(FILTER names EXCLUDE REGEX "^(_init|_fini|_edata|_end|__bss_start)$")
list(SORT names)
set(expected GlobalAlloc GlobalFree GlobalLock GlobalSize GlobalUnlock ORVGetFileType
             ORVGetFileTypeInstalled)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported symbols: ${names}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${names}")

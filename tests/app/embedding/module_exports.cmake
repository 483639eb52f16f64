# Lists the symbols MODULE defines in its dynamic symbol table (NM -D) and
# fails unless the embedding table's entry is the only one.
execute_process(COMMAND ${NM} -D --defined-only ${MODULE} RESULT_VARIABLE code OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${NM} failed: ${errors}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(LENGTH names count)
if(NOT names STREQUAL "zm_embedding_v1")
  list(SUBLIST names 0 20 shown)
  message(FATAL_ERROR "the module exports ${count} symbols, not only zm_embedding_v1: ${shown}")
endif()

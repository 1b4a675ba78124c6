# Fails unless the module's dynamic symbol table defines exactly the three
# entry points. Run as: cmake -DNM=<nm> -DMODULE=<.so> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[ \t][A-Za-z][ \t]+[^ \t\n]+" entries "${symbols}")
set(names)
foreach(entry ${entries})
  string(REGEX REPLACE "^[ \t][A-Za-z][ \t]+" "" name "${entry}")
  string(REGEX REPLACE "@.*" "" name "${name}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL "GetPluginFactory;ModuleEntry;ModuleExit")
  message(FATAL_ERROR "exported: ${names}")
endif()

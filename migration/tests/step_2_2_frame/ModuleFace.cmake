# Fails unless the module's dynamic symbol table defines exactly the four
# entry points the migration framework binds (and the names of EXTRA).
#   cmake -DNM=<nm> -DMODULE=<module.mmp> [-DEXTRA=<a>|<b>] -P ModuleFace.cmake
execute_process(COMMAND "${NM}" -D --defined-only --format=just-symbols "${MODULE}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" symbols "${symbols}")
list(SORT symbols)
set(expected FinalizeMigrationModule GetModuleVersion InitializeMigrationModule
  InstanciateMigrationModule)
if(DEFINED EXTRA)
  string(REPLACE "|" ";" extra "${EXTRA}")
  list(APPEND expected ${extra})
endif()
list(SORT expected)
if(NOT symbols STREQUAL expected)
  string(REPLACE ";" "\n  " shown "${symbols}")
  message(FATAL_ERROR "${MODULE} exports:\n  ${shown}\nexpected only: ${expected}")
endif()

# Fails when the dynamic symbol table of the library shows what must stay
# private: test hooks, private members, the standard library's internals.
#   cmake -DNM=<nm> -DLIBRARY=<libqzSystem.so> [-DEXTRA_PRIVATE=<names>] -P LibraryFace.cmake
execute_process(COMMAND "${NM}" -DC --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
set(private
  "qz::impl::SetQzSystemInitMode" "qz::impl::RecordQzSystemInitProcessId"
  "qz::impl::SetWaitConditionImplementation" "qz::impl::SetSystemLogSender"
  "qz::qzMutexSystem::Shared" "qz::qzLog::State" "qz::qzLog::appendToFile"
  "qz::qzLog::rotate" "qz::qzLog::publishCrashOutputs" "CriticalSection"
  "qz::qzThread::Run" "qz::qzThread::RunGuarded" "FileSystemVisitor::walkFolder"
  "qz::qzXRefResolverSearchPath::setPath" "std::__detail" "std::_Sp_counted")
# A library adds its own private names with -DEXTRA_PRIVATE=<a>|<b>.
if(DEFINED EXTRA_PRIVATE)
  string(REPLACE "|" ";" extra "${EXTRA_PRIVATE}")
  list(APPEND private ${extra})
endif()
set(found "")
foreach(name IN LISTS private)
  string(FIND "${symbols}" "${name}" at)
  if(NOT at EQUAL -1)
    list(APPEND found "${name}")
  endif()
endforeach()
# Every exported symbol of namespace std (its mangled form starts the
# demangled name) is an instantiation that callers make for themselves.
string(REGEX MATCHALL "\n[0-9a-f]+ [A-Za-z] (std|__gnu_cxx)::[^\n]*" leaked "\n${symbols}")
list(APPEND found ${leaked})
if(found)
  string(REPLACE ";" "\n  " shown "${found}")
  message(FATAL_ERROR "exported but private:\n  ${shown}")
endif()

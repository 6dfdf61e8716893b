# Fails unless the plug-in exports its instances of the content-list actions
# and undo commands for each of the six list element types, so that the
# libraries and tools that find the actions by name share one instance.
#   cmake -DNM=<nm> -DLIBRARY=<LumerisPlugin.gui> -P ContentListInstancesFace.cmake
execute_process(COMMAND "${NM}" -DC --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
set(missing "")
foreach(type IN ITEMS LayerModel ExportBucketModel ColorBucketModel SlideModel CutPlaneModel
    MetaAnnotationModel)
  foreach(member IN ITEMS "CreateAction<T>::executeAction()" "MoveAction<T>::executeAction()"
      "RemoveAction<T>::executeAction()" "CloneAction<T>::executeAction()"
      "PasteContentToContentListAction<T>::executeAction()" "MoveCommand<T>::redo()"
      "CreateDeleteCommand<T>::redo()")
    string(REPLACE "<T>" "<kv::client::${type}>" name "kv::client::${member}")
    string(FIND "${symbols}" " ${name}\n" at)
    if(at EQUAL -1)
      list(APPEND missing "${name}")
    endif()
  endforeach()
endforeach()
if(missing)
  string(REPLACE ";" "\n  " shown "${missing}")
  message(FATAL_ERROR "not exported:\n  ${shown}")
endif()

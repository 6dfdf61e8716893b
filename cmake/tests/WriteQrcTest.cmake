# qz_write_qrc: a resource list holds its text as given, is written when the
# text changes (a resource dropped goes out of it) and is left alone, with its
# time, when the text is the same.
#   cmake -DWORK=<empty folder> -P WriteQrcTest.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../QzTargets.cmake")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(list "${WORK}/Pictures.qrc")
function(expect_text want why)
  file(READ "${list}" got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${why}: the list holds\n${got}\ninstead of\n${want}")
  endif()
endfunction()
function(expect_time want why)
  file(TIMESTAMP "${list}" got "%s" UTC)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${why}: the list's time is ${got}, not ${want}")
  endif()
endfunction()
function(age_list)
  execute_process(COMMAND touch -d @1000000000 "${list}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "touch could not age ${list}")
  endif()
endfunction()

# Paths may hold what file(CONFIGURE) or configure_file would replace.
set(two [[<RCC><qresource prefix="/"><file>/home/a@b@c/${x}/one.png</file><file>two;2.png</file></qresource></RCC>
]])
set(one [[<RCC><qresource prefix="/"><file>/home/a@b@c/${x}/one.png</file></qresource></RCC>
]])
set(b "B")
set(x "X")

qz_write_qrc("${list}" "${two}")
expect_text("${two}" "first write")

age_list()
qz_write_qrc("${list}" "${two}")
expect_time(1000000000 "the same text written again")
expect_text("${two}" "the same text written again")

qz_write_qrc("${list}" "${one}")
expect_text("${one}" "a resource dropped")
file(TIMESTAMP "${list}" now "%s" UTC)
if(now EQUAL 1000000000)
  message(FATAL_ERROR "a resource dropped: the list kept its old time, so rcc would not run again")
endif()

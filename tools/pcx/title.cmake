# Builds our title picture, graphics\title.pcx. With PYTHON (a python3 with Pillow), first
# redraws the source PNG with data-src/title/make_title.py; then TOOL
# (quorvane-pcx) turns SRC_PNG into PCX. With COMPARE_PCX, fails unless PCX equals that file
# (the committed copy).
foreach(var TOOL SRC_PNG PCX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "title.cmake needs -D${var}=...")
  endif()
endforeach()
if(DEFINED PYTHON AND DEFINED SCRIPT)
  execute_process(COMMAND ${PYTHON} ${SCRIPT} --out ${SRC_PNG} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_title.py failed")
  endif()
endif()
execute_process(COMMAND ${TOOL} topcx ${SRC_PNG} ${PCX} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quorvane-pcx topcx failed")
endif()
if(DEFINED COMPARE_PCX)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${PCX} ${COMPARE_PCX} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${COMPARE_PCX} is not what ${SRC_PNG} builds; "
                        "rebuild it with `cmake --build <dir> --target title-picture`")
  endif()
endif()

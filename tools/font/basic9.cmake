# Builds our font FNT (FONTS\basic9.fnt) from BDF (the misc-fixed 6x9 font) with TOOL
# (quorvane-font), and its specimen sheet PNG. With COMPARE_FNT and COMPARE_PNG, fails unless
# the results equal those files (the committed copies).
#
# The font: printable ASCII, white (palette index 15) on black (0), each glyph trimmed to its
# ink plus one blank column, the space 3 pixels wide; 9 pixels high (ascent 7, descent 2).
foreach(var TOOL BDF FNT PNG)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "basic9.cmake needs -D${var}=...")
  endif()
endforeach()
execute_process(
  COMMAND ${TOOL} compile --ink 15 --background 0 --spacing 1 --space-width 3 --codes 32-126
          ${BDF} ${FNT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quorvane-font compile failed")
endif()
execute_process(
  COMMAND ${TOOL} specimen --scale 2
          --text "The quick brown fox jumps over the lazy dog."
          --text "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG, 0123456789."
          --text "Beyond the ridge, the old lighthouse of Quorvane still burns."
          ${FNT} ${PNG}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quorvane-font specimen failed")
endif()
foreach(pair "FNT;COMPARE_FNT" "PNG;COMPARE_PNG")
  list(GET pair 0 built)
  list(GET pair 1 committed)
  if(DEFINED ${committed})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${${built}} ${${committed}}
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      message(FATAL_ERROR "${${committed}} is not what its source builds; "
                          "rebuild it with `cmake --build <dir> --target basic9-font`")
    endif()
  endif()
endforeach()

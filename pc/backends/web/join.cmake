# Joins the page's scripts into the one it serves: cmake -DOUTPUT=FILE "-DINPUTS=A|B|..." -P
# join.cmake. Each is a room of one closure, in the order given, under 'use strict', so that
# what one declares the others use and nothing reaches the page's globals but window.pcPage.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(joined "// The page's script, joined by the build from pc/backends/web/ (join.cmake).\n'use strict';\n(function () {\n")
foreach(input IN LISTS inputs)
  file(READ "${input}" text)
  get_filename_component(name "${input}" NAME)
  string(APPEND joined "// ---- ${name}\n${text}")
endforeach()
string(APPEND joined "})();\n")
file(WRITE "${OUTPUT}.new" "${joined}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")

# Applies the patches of a Debian source package's series (PATCHES: its debian/patches folder)
# to the source in the working folder, in order; the lines of the series that are commented out
# are left out, as quilt leaves them.
#   cmake -DPATCHES=<debian/patches> -P debian_patches.cmake
find_program(PATCH_PROGRAM patch REQUIRED)
file(STRINGS ${PATCHES}/series series)
foreach(line IN LISTS series)
  string(STRIP "${line}" name)
  if(name STREQUAL "" OR name MATCHES "^#")
    continue()
  endif()
  execute_process(COMMAND ${PATCH_PROGRAM} -p1 -N -s -i ${PATCHES}/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Debian's patch ${name} does not apply")
  endif()
endforeach()

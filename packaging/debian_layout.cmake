# Run by CPack on the package's staging tree, before the Debian package is made: the layout
# Debian has for a game. The programs go to /usr/games, manual pages and the changelog are
# compressed (gzip -9n, so the package is the same at every build), the programs stripped.
#   CPACK_TEMPORARY_DIRECTORY: the staging tree; CPACK_QUORVANE_CHANGELOG: the Debian changelog
# (CPack hands its script only the CPACK_ variables)
set(root "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}/usr/bin")
  message(FATAL_ERROR "no usr/bin in the staging tree ${root}")
endif()
file(RENAME "${root}/usr/bin" "${root}/usr/games")
# CPack has stripped the programs; as dh_strip does, the sections no one reads go too.
file(GLOB programs "${root}/usr/games/*")
foreach(program ${programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()

file(GLOB_RECURSE pages "${root}/usr/share/man/*")
file(COPY_FILE "${CPACK_QUORVANE_CHANGELOG}" "${root}/usr/share/doc/quorvane/changelog")
foreach(file ${pages} "${root}/usr/share/doc/quorvane/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()

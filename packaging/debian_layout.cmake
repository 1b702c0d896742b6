# Run by CPack on the package's staging tree, before the Debian package is made: the layout
# Debian has for a game. The programs go to /usr/games, manual pages and the changelog are
# compressed (gzip -9n, so the package is the same at every build), the programs stripped, and
# every file and folder given its mode: 0755 for the programs and the folders, 0644 for the rest,
# whatever the checkout's modes (a clone under umask 002 has 0664 files) or the umask.
#   CPACK_TEMPORARY_DIRECTORY: the staging tree; CPACK_QUORVANE_CHANGELOG: the Debian changelog
# (CPack hands its script only the CPACK_ variables)
set(root "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}/usr/bin")
  message(FATAL_ERROR "no usr/bin in the staging tree ${root}")
endif()
file(RENAME "${root}/usr/bin" "${root}/usr/games")
# CPack has stripped the programs and the modules they load; as dh_strip does, the sections no
# one reads go too.
file(GLOB programs "${root}/usr/games/*")
file(GLOB_RECURSE modules "${root}/usr/lib/*.so")
foreach(program ${programs} ${modules})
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

# The modes last, over everything the staging tree holds: what is copied keeps its source's mode,
# and folders made on the way take the umask.
set(data_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(program_mode ${data_mode} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${root}/*")
foreach(path ${staged})
  if(IS_SYMLINK "${path}")
    continue()
  elseif(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" PERMISSIONS ${program_mode})
  else()
    file(CHMOD "${path}" PERMISSIONS ${data_mode})
  endif()
endforeach()
file(CHMOD "${root}" PERMISSIONS ${program_mode})
file(GLOB programs "${root}/usr/games/*")
file(CHMOD ${programs} PERMISSIONS ${program_mode})

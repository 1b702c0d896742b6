# cmake -DHOME=DIR -P test_home.cmake: makes the tests' own home folder DIR afresh, with its XDG
# folders, a runtime folder that only its owner may enter, and the tests' TMPDIR.
if(NOT HOME)
  message(FATAL_ERROR "usage: cmake -DHOME=DIR -P test_home.cmake")
endif()
file(REMOVE_RECURSE ${HOME})
file(MAKE_DIRECTORY ${HOME}/.config ${HOME}/.local/share ${HOME}/.local/state ${HOME}/.cache ${HOME}/runtime
     ${HOME}/tmp)
file(CHMOD ${HOME}/runtime PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

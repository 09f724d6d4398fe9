# CPack step between staging and packaging: strips the staged ELF files as
# Debian's dh_strip does. Executables and shared objects lose their symbol
# table, debugging information and the .comment and .note sections (the
# dynamic symbols that extensions bind to stay); static archives keep their
# symbols and lose debugging information, .comment and .note, and are
# rewritten with zero times and owners. CPACK_GLIMOR_STRIP names the strip
# of the packages' target.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 8 HEX)
  if(magic MATCHES "^7f454c46")
    set(options --remove-section=.comment --remove-section=.note)
  elseif(magic STREQUAL "213c617263683e0a")  # "!<arch>\n"
    set(options --strip-debug --remove-section=.comment --remove-section=.note
                --enable-deterministic-archives)
  else()
    continue()
  endif()
  execute_process(COMMAND "${CPACK_GLIMOR_STRIP}" ${options} "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${CPACK_GLIMOR_STRIP} could not strip ${file}")
  endif()
endforeach()

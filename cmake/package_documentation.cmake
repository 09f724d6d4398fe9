# CPack step between staging and packaging, for the documentation that the
# components install under usr/share/doc: within each package, files of the
# same content become relative symbolic links to the first of them in name
# order (generated HTML references repeat files), and an HTML reference in
# libvelormisc-dev (the shortest-named index.html below its documentation
# directory) is registered with doc-base. CPACK_GLIMOR_DOC_BASE is the
# registration, with @INDEX@ and @DIRECTORY@ standing for the reference's
# paths.

function(link_duplicates staged)
  file(GLOB_RECURSE documents LIST_DIRECTORIES false "${staged}/usr/share/doc/*")
  list(SORT documents)
  foreach(file IN LISTS documents)
    file(SIZE "${file}" size)
    if(IS_SYMLINK "${file}" OR size EQUAL 0)
      continue()
    endif()
    file(SHA256 "${file}" hash)
    if(DEFINED first_${hash})
      get_filename_component(dir "${file}" DIRECTORY)
      file(RELATIVE_PATH target "${dir}" "${first_${hash}}")
      file(REMOVE "${file}")
      file(CREATE_LINK "${target}" "${file}" SYMBOLIC)
    else()
      set(first_${hash} "${file}")
    endif()
  endforeach()
endfunction()

function(register_reference staged package)
  file(GLOB_RECURSE indexes LIST_DIRECTORIES false "${staged}/usr/share/doc/${package}/*")
  list(FILTER indexes INCLUDE REGEX "/index\\.html$")
  set(index "")
  foreach(candidate IN LISTS indexes)
    string(LENGTH "${candidate}" length)
    if(NOT index OR length LESS shortest)
      set(index "${candidate}")
      set(shortest ${length})
    endif()
  endforeach()
  if(NOT index)
    return()
  endif()
  file(RELATIVE_PATH index "${staged}" "${index}")
  get_filename_component(directory "/${index}" DIRECTORY)
  string(REPLACE "@INDEX@" "/${index}" registration "${CPACK_GLIMOR_DOC_BASE}")
  string(REPLACE "@DIRECTORY@" "${directory}" registration "${registration}")
  file(WRITE "${staged}/usr/share/doc-base/${package}" "${registration}")
endfunction()

file(GLOB packages LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(staged IN LISTS packages)
  link_duplicates("${staged}")
endforeach()
register_reference("${CPACK_TEMPORARY_INSTALL_DIRECTORY}/dev" libvelormisc-dev)

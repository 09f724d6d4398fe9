# velor_add_extension(<target> <source>... [PACKAGE <name>] [VERSION <version>]
#                     [DESTINATION <dir>])
#
# Builds a Tcl extension of the Velor framework: a loadable module
# lib<target>.so in <build dir>/<target>/, beside a pkgIndex.tcl, so that a
# script with the build directory on auto_path can `package require <name>`.
# The package name defaults to the target's, the version to the project's.
# The module's initialisation procedure is <Name>_Init, with Name the
# package name with its first letter upper-case and the others lower-case
# (Tcl's rule for `load`). With DESTINATION the module and its index are
# installed in <dir>/<target>.
#
# The module carries its own copy of the support library, linked so that
# each symbol stays interposable: loaded into glimor, which exports the
# whole library, every call and variable binds to glimor's copy (one
# zelInterp, one message log, one set of buffers); loaded into tclsh, the
# module's copy serves it alone.
function(velor_add_extension target)
  cmake_parse_arguments(PARSE_ARGV 1 ext "" "PACKAGE;VERSION;DESTINATION" "")
  if(NOT ext_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velor_add_extension(${target}): no source files")
  endif()
  if(NOT ext_PACKAGE)
    set(ext_PACKAGE ${target})
  endif()
  if(NOT ext_VERSION)
    set(ext_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT ext_VERSION)
    set(ext_VERSION 1.0)
  endif()
  string(SUBSTRING "${ext_PACKAGE}" 0 1 first)
  string(SUBSTRING "${ext_PACKAGE}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(TOLOWER "${rest}" rest)
  set(prefix "${first}${rest}")

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  add_library(${target} MODULE ${ext_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE Velor::misc)
  # No -Bsymbolic and no hidden library symbols: the copy must stay
  # interposable. Undefined symbols are link errors, not load errors.
  target_link_options(${target} PRIVATE LINKER:-z,defs)
  set_target_properties(${target} PROPERTIES PREFIX lib LIBRARY_OUTPUT_DIRECTORY ${dir})
  set(index ${dir}/pkgIndex.tcl)
  file(GENERATE OUTPUT ${index} CONTENT
"# Tcl package index of the Velor extension ${ext_PACKAGE}.
package ifneeded ${ext_PACKAGE} ${ext_VERSION} \"[list load [file join \$dir $<TARGET_FILE_NAME:${target}>] ${prefix}]; [list package provide ${ext_PACKAGE} ${ext_VERSION}]\"
")
  if(ext_DESTINATION)
    install(TARGETS ${target} LIBRARY DESTINATION ${ext_DESTINATION}/${target})
    install(FILES ${index} DESTINATION ${ext_DESTINATION}/${target})
  endif()
endfunction()

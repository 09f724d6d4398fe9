# velor_add_extension(<target> <source>... [PACKAGE <name>] [VERSION <version>]
#                     [DESTINATION <dir>] [TK])
#
# Builds a Tcl extension of the Velor framework: a loadable module
# lib<target>.so in <build dir>/<target>/ (with a multi-config generator in
# <build dir>/<target>/<config>/), beside a pkgIndex.tcl, so that a script
# with that directory's parent on auto_path can `package require <name>`
# (the index is made when the module is built, so that the configurations
# built are the ones found).
# The package name defaults to the target's, the version to the project's
# (1.0 without one). Both reach the compiler as PACKAGE_NAME and
# PACKAGE_VERSION (texts), for the module's Tcl_PkgProvide; the index only
# loads the module. The module's initialisation procedure is <Name>_Init,
# with Name the package name with its first letter upper-case and the
# others lower-case (Tcl's rule for `load`). With DESTINATION the module and
# its index are installed in <dir>/<target>.
#
# The module uses Tcl's stubs (compiled with USE_TCL_STUBS, linked with
# Tcl's stub library and the stubs variant of the support library), so its
# <Name>_Init calls Tcl_InitStubs first. With TK it uses Tk's stubs as well
# (USE_TK_STUBS, Tk's headers and stub library): <Name>_Init then calls
# Tk_InitStubs after Tcl_InitStubs. It carries its own copy of the support
# library, linked so that each symbol stays interposable: loaded into
# glimor, which exports the whole library, every call and variable binds to
# glimor's copy (one zelInterp, one message log, one set of buffers);
# loaded into tclsh, the module's copy serves it alone. The library brings
# its version note, which glimor reads before loading: a module of another
# version, or one whose copy of the library is private, is refused.
function(velor_add_extension target)
  cmake_parse_arguments(PARSE_ARGV 1 ext "TK" "PACKAGE;VERSION;DESTINATION" "")
  if(NOT ext_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velor_add_extension(${target}): no source files")
  endif()
  if(ext_TK AND NOT TARGET VelorMiscTkStub)
    message(FATAL_ERROR "velor_add_extension(${target} ... TK): Tk's headers or stub library "
                        "(libtkstub8.6.a; Debian: tk-dev) are missing")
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

  add_library(${target} MODULE ${ext_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE Velor::misc_stubs)
  if(ext_TK)
    target_link_libraries(${target} PRIVATE VelorMiscTkStub)
    target_compile_definitions(${target} PRIVATE USE_TK_STUBS)
  endif()
  target_compile_definitions(${target} PRIVATE PACKAGE_NAME="${ext_PACKAGE}"
                                               PACKAGE_VERSION="${ext_VERSION}")
  # No -Bsymbolic and no hidden library symbols: the copy must stay
  # interposable. Undefined symbols are link errors, not load errors.
  target_link_options(${target} PRIVATE LINKER:-z,defs)
  set_target_properties(${target} PROPERTIES PREFIX lib
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target})
  # The index lies beside the module, in each configuration's directory,
  # copied there when the module is built: with a multi-config generator Tcl
  # reads the index of every configuration directory, and only those built
  # have one. (A guard in the index itself would need `file exists`, which a
  # safe interpreter lacks.)
  set(index ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.index/$<CONFIG>/pkgIndex.tcl)
  file(GENERATE OUTPUT ${index} CONTENT
"# Tcl package index of the Velor extension ${ext_PACKAGE}.
package ifneeded ${ext_PACKAGE} ${ext_VERSION} [list load [file join $dir $<TARGET_FILE_NAME:${target}>] ${prefix}]
")
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy ${index} $<TARGET_FILE_DIR:${target}>/pkgIndex.tcl
                     VERBATIM)
  if(ext_DESTINATION)
    install(TARGETS ${target} LIBRARY DESTINATION ${ext_DESTINATION}/${target})
    install(FILES ${index} DESTINATION ${ext_DESTINATION}/${target})
  endif()
endfunction()

# velor_extension_host(<target> [EXPORTS <list>...])
#
# Makes the program <target> a host of Velor extensions, as glimor is: it
# links the whole support library (Velor::misc) and exports its symbols, so
# that the copy inside each extension it loads binds to the program's: one
# zelInterp, one message log, one allocator. Without it an extension loaded
# by the program keeps a state of its own. The program exports all of its
# symbols (ENABLE_EXPORTS, -rdynamic), or with EXPORTS only those that the
# linker's dynamic lists given name (glimor's build lists the library's
# symbols in one of them). The program does not get glimor's load check.
function(velor_extension_host target)
  cmake_parse_arguments(PARSE_ARGV 1 host "" "" "EXPORTS")
  if(host_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velor_extension_host(${target}): unknown arguments ${host_UNPARSED_ARGUMENTS}")
  endif()
  target_link_libraries(${target} PRIVATE Velor::misc)
  target_link_options(${target} PRIVATE LINKER:--whole-archive $<TARGET_FILE:Velor::misc>
                      LINKER:--no-whole-archive)
  if(NOT host_EXPORTS)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  foreach(list IN LISTS host_EXPORTS)
    target_link_options(${target} PRIVATE LINKER:--dynamic-list=${list})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
  endforeach()
endfunction()

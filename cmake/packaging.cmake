# The Debian packages that tools/package.sh makes with CPack: glimor (the
# program and its script library) and libvelormisc-dev (the support library
# for the framework's compiled code), with the files Debian's policy asks of
# every package.

if(GLIMOR_DEBIAN_LAYOUT)
  # The manual page and the changelog go in compressed (gzip -9n: best
  # compression, no name or time in the header, so the bytes depend on the
  # text alone); each package's documentation directory holds the copyright
  # file and the changelog.
  find_program(GZIP gzip REQUIRED)
  # The changelog's latest entry is for the version being packaged.
  file(STRINGS ${CMAKE_SOURCE_DIR}/data/changelog latest LIMIT_COUNT 1)
  if(NOT latest MATCHES "^glimor \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "data/changelog's latest entry is not for version ${PROJECT_VERSION}: "
                        "add one at its top")
  endif()
  set(DEBIAN_WORK ${CMAKE_BINARY_DIR}/debian)
  set(DEBIAN_COMPRESSED)
  foreach(source IN ITEMS data/glimor.1 data/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${DEBIAN_WORK}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${DEBIAN_WORK}/${name}
      COMMAND ${GZIP} -9nf ${DEBIAN_WORK}/${name}
      DEPENDS ${CMAKE_SOURCE_DIR}/${source})
    list(APPEND DEBIAN_COMPRESSED ${DEBIAN_WORK}/${name}.gz)
  endforeach()
  add_custom_target(debian_compressed ALL DEPENDS ${DEBIAN_COMPRESSED})
  install(FILES ${DEBIAN_WORK}/glimor.1.gz DESTINATION share/man/man1 COMPONENT glimor)
  install(FILES data/copyright ${DEBIAN_WORK}/changelog.gz DESTINATION share/doc/glimor
          COMPONENT glimor)
  install(FILES data/copyright ${DEBIAN_WORK}/changelog.gz
          DESTINATION share/doc/libvelormisc-dev COMPONENT dev)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL glimor dev)
set(CPACK_PACKAGE_NAME glimor)
set(CPACK_PACKAGE_VENDOR "Glimor maintainers")
set(CPACK_PACKAGE_CONTACT "Glimor maintainers <glimor-maintainers@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE glimor)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# tools/package.sh names the packages' architecture (the target's, when
# cross-building) with -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE.

# Each description is its summary line and then the extended text; CPack
# indents it for the control file and turns the empty lines into " .".
set(CPACK_DEBIAN_GLIMOR_PACKAGE_NAME glimor)
set(CPACK_DEBIAN_GLIMOR_PACKAGE_SECTION science)
set(CPACK_DEBIAN_GLIMOR_DESCRIPTION "graphical tool of the Velor framework
Glimor is the graphical tool of the Velor framework. Its user interface is
the framework's script library, a set of Tcl/Tk scripts: the glimor program
starts a Tcl interpreter with Tk, prepares it for the framework, finds the
script library (installed in /usr/share/tcltk/velor0.0), loads it and opens
its window.

When start-up cannot complete, glimor shows the reason in an error box and
on standard error, and the manual page says what to do about each message.
It needs an X display.

Install it to use the tool, or to run Tcl extensions of the framework built
with libvelormisc-dev.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvelormisc-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "tcl8.6-dev")
# Extensions bind to the library inside glimor, so they belong with the
# glimor of the same version; building them needs no glimor.
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "glimor (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Velor support library for the framework's compiled code
The support library of the Velor framework, for developers who write the
framework's compiled code: standalone tools (batch programs that use a Tcl
interpreter without Tk) and Tcl extensions that glimor loads. It holds the
headers (velor/misc/), the static library libvelormisc.a, the CMake package
VelorMisc (the target Velor::misc and the function velor_add_extension) and
the pkg-config module velor-misc.

The library gives the framework's text strings, Fortran number parsing,
native file names, byte-order swaps, the message log and error reports
shown by the script library. An extension built with it shares the state of
the glimor it is loaded into.")

# Between staging and packaging: the binaries and the archive lose what
# Debian's packages leave out (debugging information, .comment and .note
# sections), repeated documentation files become links, and an HTML
# reference in libvelormisc-dev is registered with doc-base.
set(CPACK_STRIP_FILES OFF)
set(CPACK_GLIMOR_STRIP "${CMAKE_STRIP}")
set(CPACK_GLIMOR_DOC_BASE "Document: libvelormisc-dev
Title: Velor support library reference
Author: Glimor maintainers
Abstract: The reference of the Velor framework's support library for its
 compiled code: the headers, classes and functions of libvelormisc-dev.
Section: Programming/C++

Format: HTML
Index: @INDEX@
Files: @DIRECTORY@/*.html
")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_package.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/package_documentation.cmake)
include(CPack)

# CMake package of the Velor support library: the imported targets
# Velor::misc (calls Tcl directly: standalone tools), Velor::misc_stubs
# (calls Tcl through its stubs table: extensions) and the functions
# velor_add_extension() and velor_extension_host().
include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
pkg_check_modules(VELOR_MISC_TCL REQUIRED QUIET IMPORTED_TARGET tcl8.6)
if(NOT TARGET VelorMiscTclStub)
  find_library(VELOR_MISC_TCL_STUB_LIBRARY NAMES tclstub8.6 HINTS ${VELOR_MISC_TCL_LIBRARY_DIRS})
  if(NOT VELOR_MISC_TCL_STUB_LIBRARY)
    set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE)
    set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE "Tcl's stub library (libtclstub8.6.a, package tcl8.6-dev) is missing")
    return()
  endif()
  add_library(VelorMiscTclStub STATIC IMPORTED)
  set_target_properties(VelorMiscTclStub PROPERTIES
    IMPORTED_LOCATION "${VELOR_MISC_TCL_STUB_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VELOR_MISC_TCL_INCLUDE_DIRS}")
endif()

# Tk's headers and stub library, for extensions that make widgets
# (velor_add_extension ... TK); optional.
if(NOT TARGET VelorMiscTkStub)
  pkg_check_modules(VELOR_MISC_TK QUIET tk8.6)
  find_library(VELOR_MISC_TK_STUB_LIBRARY NAMES tkstub8.6 HINTS ${VELOR_MISC_TK_LIBRARY_DIRS})
  if(VELOR_MISC_TK_FOUND AND VELOR_MISC_TK_STUB_LIBRARY)
    add_library(VelorMiscTkStub STATIC IMPORTED)
    set_target_properties(VelorMiscTkStub PROPERTIES
      IMPORTED_LOCATION "${VELOR_MISC_TK_STUB_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${VELOR_MISC_TK_INCLUDE_DIRS}")
  endif()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/VelorMiscTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/VelorMiscExtension.cmake")

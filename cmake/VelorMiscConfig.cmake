# CMake package of the Velor support library: the imported target
# Velor::misc and the function velor_add_extension().
include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
pkg_check_modules(VELOR_MISC_TCL REQUIRED QUIET IMPORTED_TARGET tcl8.6)

include("${CMAKE_CURRENT_LIST_DIR}/VelorMiscTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/VelorMiscExtension.cmake")

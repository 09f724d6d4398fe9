# Install-time step: writes velor-misc.pc for ${CMAKE_INSTALL_PREFIX} and
# installs it. The VELOR_PC_* variables are set by the install rules first.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(libdir "${prefix}/${VELOR_PC_LIBDIR}")
set(includedir "${prefix}/${VELOR_PC_INCLUDEDIR}/velor")
set(version "${VELOR_PC_VERSION}")
# pkg-config splits its fields at blanks: a blank in a directory is escaped.
foreach(dir prefix libdir includedir)
  string(REPLACE " " "\\ " ${dir}_escaped "${${dir}}")
endforeach()
set(prefix "${prefix_escaped}")
set(libdir_plain "${libdir}")
set(libdir "${libdir_escaped}")
set(includedir "${includedir_escaped}")
# A work file of its own per destination: installs may run side by side.
string(MD5 tag "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
configure_file("${VELOR_PC_TEMPLATE}" "${VELOR_PC_WORK}/${tag}/velor-misc.pc" @ONLY)
file(INSTALL DESTINATION "${libdir_plain}/pkgconfig" TYPE FILE
     FILES "${VELOR_PC_WORK}/${tag}/velor-misc.pc")

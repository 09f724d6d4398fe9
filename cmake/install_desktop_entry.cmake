# Install-time step: fills the desktop entry's template (@NAME@ references)
# with the installed binary's path and installs it, named for the template
# without .in. The path is known only now (cmake --install --prefix, or the
# package's /usr). The install rules set first: TEMPLATE, DESTINATION and
# BINDIR (directories under the prefix) and WORK (a directory of the build
# tree).

# Exec takes a command line: a path with blanks or quoting characters is
# written in double quotes, where backslash, double quote, backquote and
# dollar sign take a backslash, itself doubled by the file's string
# escaping. TryExec takes the plain path.
set(GLIMOR_EXEC "${CMAKE_INSTALL_PREFIX}/${BINDIR}/glimor")
set(GLIMOR_COMMAND "${GLIMOR_EXEC}")
if(GLIMOR_COMMAND MATCHES "[ \t\"'\\$`]")
  string(REPLACE "\\" "\\\\\\\\" GLIMOR_COMMAND "${GLIMOR_COMMAND}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\\\${special}" GLIMOR_COMMAND "${GLIMOR_COMMAND}")
  endforeach()
  set(GLIMOR_COMMAND "\"${GLIMOR_COMMAND}\"")
endif()

# A work file of its own per destination: installs may run side by side.
get_filename_component(name "${TEMPLATE}" NAME)
string(REGEX REPLACE "\\.in$" "" name "${name}")
string(MD5 tag "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
configure_file("${TEMPLATE}" "${WORK}/${tag}/${name}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DESTINATION}" TYPE FILE
     FILES "${WORK}/${tag}/${name}")

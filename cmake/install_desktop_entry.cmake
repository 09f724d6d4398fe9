# Install-time step: writes the desktop entry for the binary in
# ${CMAKE_INSTALL_PREFIX}/bin and installs it. GLIMOR_DESKTOP_TEMPLATE and
# GLIMOR_DESKTOP_WORK are set by the install rules before this runs.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/glimor")

# Exec takes a command line: a path with blanks or quoting characters is
# written in double quotes, where backslash, double quote, backquote and
# dollar sign take a backslash, itself doubled by the file's string escaping.
# TryExec takes the plain path.
set(command "${exec}")
if(command MATCHES "[ \t\"'\\$`]")
  string(REPLACE "\\" "\\\\\\\\" command "${command}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\\\${special}" command "${command}")
  endforeach()
  set(command "\"${command}\"")
endif()

file(READ "${GLIMOR_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@GLIMOR_COMMAND@" "${command}" entry "${entry}")
string(REPLACE "@GLIMOR_EXEC@" "${exec}" entry "${entry}")
# A work file of its own per destination: installs may run side by side.
string(MD5 tag "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(WRITE "${GLIMOR_DESKTOP_WORK}/${tag}/glimor.desktop" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${GLIMOR_DESKTOP_WORK}/${tag}/glimor.desktop")

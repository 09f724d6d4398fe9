# Install-time step: fills a template (@NAME@ references) with the final
# installation's paths and installs it, named for the template without .in.
# The paths are known only now (cmake --install --prefix, or the package's
# /usr). The install rules set first: TEMPLATE, DESTINATION (a directory
# under the prefix), WORK (a directory of the build tree) and the values of
# the template: LIBDIR, INCLUDEDIR and VERSION for the pkg-config module.

# The desktop entry. Exec takes a command line: a path with blanks or quoting
# characters is written in double quotes, where backslash, double quote,
# backquote and dollar sign take a backslash, itself doubled by the file's
# string escaping. TryExec takes the plain path.
set(GLIMOR_EXEC "${CMAKE_INSTALL_PREFIX}/bin/glimor")
set(GLIMOR_COMMAND "${GLIMOR_EXEC}")
if(GLIMOR_COMMAND MATCHES "[ \t\"'\\$`]")
  string(REPLACE "\\" "\\\\\\\\" GLIMOR_COMMAND "${GLIMOR_COMMAND}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\\\${special}" GLIMOR_COMMAND "${GLIMOR_COMMAND}")
  endforeach()
  set(GLIMOR_COMMAND "\"${GLIMOR_COMMAND}\"")
endif()

# The pkg-config module. pkg-config splits its fields at blanks: a blank in a
# directory is escaped.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(libdir "${prefix}/${LIBDIR}")
set(includedir "${prefix}/${INCLUDEDIR}/velor")
set(version "${VERSION}")
foreach(dir prefix libdir includedir)
  string(REPLACE " " "\\ " ${dir} "${${dir}}")
endforeach()

# A work file of its own per destination: installs may run side by side.
get_filename_component(name "${TEMPLATE}" NAME)
string(REGEX REPLACE "\\.in$" "" name "${name}")
string(MD5 tag "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
configure_file("${TEMPLATE}" "${WORK}/${tag}/${name}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DESTINATION}" TYPE FILE
     FILES "${WORK}/${tag}/${name}")

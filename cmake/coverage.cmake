# Coverage builds (GLIMOR_COVERAGE, for tools/coverage.sh): gcov's counters
# in every object of the build. Included by the top CMakeLists.txt before
# any target is made.
add_compile_options(--coverage)
add_link_options(--coverage)
# Every program and module of the build writes its counts before _exit,
# _Exit or exec, and elsewhere after setuid: the calls go through
# cmake/coverage_flush.c, compiled here once, at configure time, and linked
# into each.
set(COVERAGE_FLUSH ${CMAKE_BINARY_DIR}/coverage_flush.o)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/coverage_flush.c)
execute_process(
  COMMAND ${CMAKE_C_COMPILER} -c -fPIC -O2 ${CMAKE_CURRENT_LIST_DIR}/coverage_flush.c
          -o ${COVERAGE_FLUSH}
  RESULT_VARIABLE coverage_flush_status)
if(NOT coverage_flush_status EQUAL 0)
  message(FATAL_ERROR "cmake/coverage_flush.c does not compile")
endif()
add_link_options(${COVERAGE_FLUSH})
foreach(call _exit _Exit execv execve execvp execvpe setuid)
  add_link_options(LINKER:--wrap=${call})
endforeach()

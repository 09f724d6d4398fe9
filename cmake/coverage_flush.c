/* Coverage builds only: a process that ends through _exit, _Exit or a
 * signal it raises (the crash handler's default action), or replaces its
 * image through exec, would lose its coverage counts, which gcov writes at
 * exit. The links of a coverage build route these calls
 * here (ld --wrap), and the counts are written first. A process that
 * becomes another user cannot write the build tree's counts: its own go
 * below /tmp/glimor-coverage-<uid>, and are not counted. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

void __gcov_dump(void);
void __gcov_reset(void);

void __real__exit(int status);
void __real__Exit(int status);
int __real_execv(const char* path, char* const argv[]);
int __real_execve(const char* path, char* const argv[], char* const envp[]);
int __real_execvp(const char* file, char* const argv[]);
int __real_execvpe(const char* file, char* const argv[], char* const envp[]);
int __real_raise(int signal);
int __real_setuid(uid_t uid);

/* Writes the counts so far; after a failed exec the process goes on, and
 * its later counts are written at its end without the ones written here. */
static void Flush(void) {
  __gcov_dump();
  __gcov_reset();
}

void __wrap__exit(int status) {
  Flush();
  __real__exit(status);
}

void __wrap__Exit(int status) {
  Flush();
  __real__Exit(status);
}

int __wrap_execv(const char* path, char* const argv[]) {
  Flush();
  return __real_execv(path, argv);
}

int __wrap_execve(const char* path, char* const argv[], char* const envp[]) {
  Flush();
  return __real_execve(path, argv, envp);
}

int __wrap_execvp(const char* file, char* const argv[]) {
  Flush();
  return __real_execvp(file, argv);
}

int __wrap_execvpe(const char* file, char* const argv[], char* const envp[]) {
  Flush();
  return __real_execvpe(file, argv, envp);
}

/* Not async-signal-safe: a crash inside the allocator could hang here. The
 * crash tests crash elsewhere, and only this build writes counts. */
int __wrap_raise(int signal) {
  Flush();
  return __real_raise(signal);
}

int __wrap_setuid(uid_t uid) {
  int status = __real_setuid(uid);
  if (status == 0 && uid != 0) {
    char prefix[64];
    snprintf(prefix, sizeof prefix, "/tmp/glimor-coverage-%u", (unsigned)uid);
    setenv("GCOV_PREFIX", prefix, 1);
  }
  return status;
}

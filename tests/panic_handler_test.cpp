// The panic procedure in process, where no fresh image of glimor can be
// started (nothing prepared it): the box shown in place, and a second panic
// while it shows.
#include "shell/startup/panic_handler.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <tcl.h>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xserver.h"

namespace {

// Counts the error boxes on the display every 50 ms, from a process of its
// own (a thread would make the test process multi-threaded when it forks,
// which emulators cannot follow), writing each count as a line to a file.
class BoxWatcher {
 public:
  explicit BoxWatcher(const std::string& file) {
    std::string loop = "while :; do DISPLAY=" + TestDisplay() +
                       " xdotool search --onlyvisible --name '^Message from Glimor$' 2>/dev/null"
                       " | wc -l; sleep 0.05; done > '" +
                       file + "'";
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~BoxWatcher() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace

// A C timer (not a script) raises the second panic while the first one's
// box waits (three seconds in, so that the box shows first even under
// emulation): the process ends at once with status 1, both texts on
// standard error, and no second box ever appears.
TEST(PanicHandler, PanicWhileTheBoxShowsEndsAtOnce) {
  SKIP_WITHOUT_XVFB(TestDisplay());
  setenv("DISPLAY", TestDisplay().c_str(), 1);
  TempDir work;
  BoxWatcher watcher(work / "boxes");
  auto start = std::chrono::steady_clock::now();
  ChildResult child = RunInChild([] {
    Tcl_FindExecutable(nullptr);
    Tcl_SetPanicProc(PanicHandler);
    alarm(20);  // a box that waits for a user would otherwise hang the test
    Tcl_TimerProc* secondPanic = [](ClientData) { Tcl_Panic("second %s", "panic"); };
    Tcl_CreateTimerHandler(3000, secondPanic, nullptr);
    PanicHandler("first %s", "panic");
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  watcher.Stop();
  int mostBoxes = 0;
  bool sawBox = false;
  std::ifstream counts(work / "boxes");
  for (int boxes; counts >> boxes;) {
    mostBoxes = boxes > mostBoxes ? boxes : mostBoxes;
    sawBox = sawBox || boxes > 0;
  }

  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "first panic\nsecond panic\n");
  EXPECT_TRUE(sawBox) << "the first box never showed";
  EXPECT_EQ(mostBoxes, 1);
  EXPECT_LT(seconds, 10) << "the second panic did not end the process";
}

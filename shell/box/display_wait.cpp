// The bounded wait for the X server, through SIGALRM.
#include "shell/box/display_wait.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "shell/box/error_stream.h"

namespace {

constexpr int kSeconds = 20;

// Filled before the handler is installed and left unchanged while the bound runs, so GiveUp only
// reads it.
std::string message;
struct sigaction previousAction;
itimerval previousTimer;

void GiveUp(int) {
  if (!message.empty()) WriteErrorBytes(message.data(), message.size());
  _exit(1);
}

}  // namespace

void BoundDisplayWait(const char* text) {
  message = text;
  if (!message.empty()) message.push_back('\n');
  struct sigaction action = {};
  action.sa_handler = GiveUp;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, &previousAction);
  itimerval bound = {};
  // it_interval stays zero, so the alarm fires once.
  bound.it_value.tv_sec = kSeconds;
  setitimer(ITIMER_REAL, &bound, &previousTimer);
}

void EndDisplayWait() {
  // The timer goes first: were the old handling back sooner, an expiry of this bound would reach
  // it instead of GiveUp.
  setitimer(ITIMER_REAL, &previousTimer, nullptr);
  sigaction(SIGALRM, &previousAction, nullptr);
}

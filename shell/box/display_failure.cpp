// Finding why the display cannot be reached: the socket, the server's path, the authority file.
#include "shell/box/display_failure.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

std::string Because(const std::string& what) { return what + ": " + std::strerror(errno); }

// Connects the socket to the local server's path, or, as Xlib also tries,
// to the same name in the abstract namespace; returns the path's errno.
int ConnectLocal(int probe, const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() + 1 >= sizeof address.sun_path) return ENAMETOOLONG;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return 0;
  int failure = errno;
  sockaddr_un abstract = {};
  abstract.sun_family = AF_UNIX;
  std::memcpy(abstract.sun_path + 1, path.data(), path.size());
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  return connect(probe, reinterpret_cast<sockaddr*>(&abstract), length) == 0 ? 0 : failure;
}

// The authority file that Xlib reads: XAUTHORITY, or .Xauthority in HOME.
std::string AuthorityFile() {
  const char* named = std::getenv("XAUTHORITY");
  if (named != nullptr && *named != '\0') return named;
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) + "/.Xauthority" : "";
}

}  // namespace

std::string DisplayFailure(const char* name) {
  std::string display = name != nullptr ? name : "";
  size_t colon = display.rfind(':');
  if (colon == std::string::npos) return "";
  std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  bool local = host.empty() || host == "unix";
  int probe = socket(local ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return Because("no socket can be made");
  if (local) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    int failure = ConnectLocal(probe, path);
    close(probe);
    if (failure != 0) {
      errno = failure;
      return Because("cannot connect to " + path);
    }
  } else {
    close(probe);
  }
  const std::string authority = AuthorityFile();
  if (!authority.empty() && access(authority.c_str(), R_OK) != 0) {
    return Because("cannot read the X authority file " + authority);
  }
  return local ? "the X server refuses this client" : "";
}

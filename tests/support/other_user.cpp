// Running part of a test as an unprivileged user.
#include "tests/support/other_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

std::string ClosedToOtherUser(const std::string& path) {
  fs::path walked;
  for (const fs::path& part : fs::absolute(path)) {
    walked /= part;
    struct stat info;
    if (stat(walked.c_str(), &info) != 0) return walked.string();
    // The other user is neither owner nor group member: only the bits for others count.
    if (S_ISDIR(info.st_mode) && (info.st_mode & S_IXOTH) == 0) return walked.string();
  }
  return "";
}

bool BecomeOtherUser() {
  return setgroups(0, nullptr) == 0 && setgid(kOtherUserId) == 0 && setuid(kOtherUserId) == 0;
}

// Running part of a test as an unprivileged user, so that file permissions
// really apply when the suite runs as root.
#pragma once

#include <string>

// The user and group that tests switch to: Debian's "nobody" and "nogroup".
inline constexpr unsigned kOtherUserId = 65534;

// Returns the first directory on the way to path (path included) that the
// other user cannot enter, or "" when every one of them is open to it.
std::string ClosedToOtherUser(const std::string& path);

// Makes the calling process the other user, with no supplementary groups;
// returns false if it could not.
bool BecomeOtherUser();

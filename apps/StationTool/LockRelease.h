// How "unlock" releases a session lock it does not own. The interface has no "unlock if still owned
// by": the tool can only look, then release one level. So it releases at most the levels it saw, and
// before each further level checks that the owner is still the one it saw, so a lock that another
// program takes between two rounds is left alone. Plain C++, tested natively.
#pragma once

#include <functional>
#include <string>

namespace station {

struct LockState {
    std::string key;
    long level = 0;
};

struct LockRelease {
    LockState seen;      // before the first release
    long released = 0;   // levels released by the tool
    LockState after;     // when the tool stopped
};

// Releases one level, or with `all` the levels seen, while the owner stays the same. A session that
// is not locked is released nothing (no call of `unlock`).
LockRelease ReleaseLock(bool all, const std::function<LockState()>& read, const std::function<void()>& unlock);

}  // namespace station

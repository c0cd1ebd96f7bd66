/*
 * Reads the lock, picks how many levels to release (all it saw, or one), then unlocks and rereads
 * each round, stopping once the level reaches zero or the owner key changes.
 */
#include "LockRelease.h"

namespace station {

LockRelease ReleaseLock(bool all, const std::function<LockState()>& read, const std::function<void()>& unlock) {
    LockRelease release;
    release.seen = read();
    LockState now = release.seen;
    long levels = all ? release.seen.level : (release.seen.level > 0 ? 1 : 0);
    while (release.released < levels && now.level > 0 && now.key == release.seen.key) {
        unlock();
        ++release.released;
        now = read();
    }
    release.after = now;
    return release;
}

}  // namespace station

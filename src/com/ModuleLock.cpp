/*
 * Keeps a process-wide atomic lock count and two atomic flags for detach and unload; each call is
 * one atomic operation, with no ordering between count and flags.
 */
#include "com/ModuleLock.h"

#include <atomic>

namespace sm {
namespace {
// Starts at zero when the DLL loads.
std::atomic<long> lockCount{0};
}

void LockModule() { lockCount.fetch_add(1); }
void UnlockModule() { lockCount.fetch_sub(1); }
long GetModuleLockCount() { return lockCount.load(); }

}  // namespace sm

namespace sm {
namespace {
std::atomic<bool> moduleDetaching{false};
std::atomic<bool> moduleUnloading{false};
}

bool IsModuleDetaching() { return moduleDetaching.load(); }
void SetModuleDetaching(bool detaching) { moduleDetaching.store(detaching); }
bool IsModuleUnloading() { return moduleUnloading.load(); }
void SetModuleUnloading(bool unloading) { moduleUnloading.store(unloading); }

}  // namespace sm

// The product's lock hierarchy as data (docs/concurrency.md is its table). Every product lock names
// its class; a thread may take a lock only when its rank is above every lock it holds (re-entering a
// recursive lock it holds is fine), and may call out (a driver, a client's code, another process, a
// session's final release) only while every lock it holds allows that. The test build checks both
// at every acquisition and call-out and stops the program at the first breach, naming both sides;
// release builds compile the checks away.
#pragma once

#include <mutex>

namespace sm::lockrank {

enum CallOut : unsigned {
    DriverCall = 1u,      // an instrument driver or I/O library call for a session
    ClientCode = 2u,      // a close function, a client object's release, a client class's creation
    CrossProcess = 4u,    // a call to the shared external process
    FinalRelease = 8u,    // a session's last release, which closes its driver
};

struct LockClass {
    const char* name;
    int rank;
    bool nestsWithItself;  // another instance of the class may be taken while one is held
    unsigned allowedCallOuts;
};

// The hierarchy, outermost first.
inline constexpr LockClass sessionCallLock{"session call lock", 10, true,
                                           DriverCall | ClientCode | CrossProcess | FinalRelease};
inline constexpr LockClass singletonCreationLock{"manager creation lock", 15, false, 0};
inline constexpr LockClass managerLock{"manager lock", 20, false, 0};
inline constexpr LockClass configurationLock{"configuration lock", 30, false, 0};
inline constexpr LockClass externalConnectionLock{"external connection lock", 40, false, 0};
inline constexpr LockClass sessionNamesLock{"session names lock", 50, false, 0};

#ifdef SESSIONMGR_LOCK_RANKS
inline constexpr bool enabled = true;
// Checks the order before the caller blocks, so a breach is reported instead of a hang.
void BeforeAcquire(const LockClass& lockClass, const void* instance);
void Acquired(const LockClass& lockClass, const void* instance);
void Released(const LockClass& lockClass, const void* instance);
void CallingOut(CallOut kind, const char* what);
// How many locks this thread holds (re-entries counted).
int HeldCount();
// What a breach does; the default prints both locks to stderr and aborts. Tests of the checker
// install one that records instead.
using BreachHandler = void (*)(const char* message);
BreachHandler SetBreachHandler(BreachHandler handler);
#else
inline constexpr bool enabled = false;
inline void BeforeAcquire(const LockClass&, const void*) {}
inline void Acquired(const LockClass&, const void*) {}
inline void Released(const LockClass&, const void*) {}
inline void CallingOut(CallOut, const char*) {}
inline int HeldCount() { return 0; }
#endif

// A standard mutex (plain or recursive) that reports to the checker; BasicLockable, so lock_guard
// and unique_lock work with it.
template <class Mutex>
class RankedMutex {
public:
    explicit constexpr RankedMutex(const LockClass& lockClass) : lockClass(lockClass) {}
    RankedMutex(const RankedMutex&) = delete;
    RankedMutex& operator=(const RankedMutex&) = delete;
    void lock() {
        BeforeAcquire(lockClass, this);
        mutex.lock();
        Acquired(lockClass, this);
    }
    void unlock() {
        Released(lockClass, this);
        mutex.unlock();
    }

private:
    const LockClass& lockClass;
    Mutex mutex;
};

}  // namespace sm::lockrank

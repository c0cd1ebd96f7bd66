/*
 * Checks, per thread, that locks are taken in rising rank order and that call-outs happen only
 * under locks allowing them. Acquired pushes a lock onto a thread-local stack and Released removes
 * it, while BeforeAcquire and CallingOut compare against that stack; a breach goes to the
 * installed handler, which by default prints and aborts.
 */
#include "framework/LockRank.h"

#ifdef SESSIONMGR_LOCK_RANKS
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sm::lockrank {

namespace {
struct Held {
    const LockClass* lockClass;
    const void* instance;
};

// Deep enough for every path of the product; a deeper one is itself a breach.
constexpr int maximumHeld = 32;
thread_local Held held[maximumHeld];
thread_local int heldCount = 0;

void AbortOnBreach(const char* message) {
    std::fprintf(stderr, "LOCK RANK BREACH: %s\n", message);
    std::fflush(stderr);
    std::abort();
}
std::atomic<BreachHandler> breachHandler{AbortOnBreach};

void Breach(const std::string& message) { breachHandler.load()(message.c_str()); }

std::string Describe(const LockClass& lockClass) {
    return std::string(lockClass.name) + " (rank " + std::to_string(lockClass.rank) + ")";
}
}  // namespace

void BeforeAcquire(const LockClass& lockClass, const void* instance) {
    for (int index = 0; index < heldCount; ++index) {
        const Held& other = held[index];
        if (other.instance == instance) return;  // re-entry of a recursive lock this thread holds
    }
    for (int index = 0; index < heldCount; ++index) {
        const LockClass& other = *held[index].lockClass;
        // Holding manager lock (20) and taking configuration lock (30) passes, the reverse
        // breaches, and another instance of the same class passes only if that class nests with
        // itself.
        bool nested = &other == &lockClass ? lockClass.nestsWithItself : other.rank < lockClass.rank;
        if (!nested) return Breach("taking " + Describe(lockClass) + " while holding " + Describe(other));
    }
}

void Acquired(const LockClass& lockClass, const void* instance) {
    // On a full stack the entry is not recorded, so if the handler returns, the matching Released
    // reports again.
    if (heldCount == maximumHeld) return Breach("more than 32 locks held, taking " + Describe(lockClass));
    held[heldCount++] = {&lockClass, instance};
}

// Locks are mostly left in the reverse order; a lock left out of order is found from the top.
void Released(const LockClass& lockClass, const void* instance) {
    for (int index = heldCount; index-- > 0;) {
        if (held[index].instance != instance) continue;
        // Shifts later entries down, keeping the stack contiguous and in acquisition order.
        for (int move = index; move + 1 < heldCount; ++move) held[move] = held[move + 1];
        --heldCount;
        return;
    }
    Breach("leaving " + Describe(lockClass) + ", which this thread does not hold");
}

void CallingOut(CallOut kind, const char* what) {
    for (int index = 0; index < heldCount; ++index) {
        const LockClass& other = *held[index].lockClass;
        if ((other.allowedCallOuts & kind) == 0) return Breach(std::string("calling ") + what + " while holding " + Describe(other));
    }
}

int HeldCount() { return heldCount; }

BreachHandler SetBreachHandler(BreachHandler handler) { return breachHandler.exchange(handler); }

}  // namespace sm::lockrank
#endif

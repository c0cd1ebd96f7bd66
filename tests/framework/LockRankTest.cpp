// The lock-rank checker: the order and call-out rules the product's locks are held to.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "framework/LockRank.h"

#ifdef SESSIONMGR_LOCK_RANKS
using namespace sm::lockrank;

namespace {
std::string breaches;
void RecordBreach(const char* message) { breaches += std::string(message) + "\n"; }

struct LockRank : ::testing::Test {
    void SetUp() override { previous = SetBreachHandler(RecordBreach), breaches.clear(); }
    void TearDown() override { SetBreachHandler(previous); }
    BreachHandler previous = nullptr;
};

// The hierarchy's own order, re-entry of a recursive lock and one session calling another pass.
TEST_F(LockRank, OrderReentryAndSessionNestingPass) {
    RankedMutex<std::recursive_mutex> first(sessionCallLock), second(sessionCallLock), manager(managerLock),
        names(sessionNamesLock);
    {
        std::lock_guard a(first), b(second), c(manager), again(manager), d(names);
        CallingOut(DriverCall, "a driver");  // allowed by the session locks, not by the manager lock
        EXPECT_EQ(HeldCount(), 5);
    }
    EXPECT_EQ(breaches, "calling a driver while holding manager lock (rank 20)\n");
    EXPECT_EQ(HeldCount(), 0);
}

// The manager waiting for a session's lock, a second manager lock, and a final release under the
// manager lock are each reported with both sides named; the thread's record stays exact afterwards.
TEST_F(LockRank, BreachesNameBothSides) {
    RankedMutex<std::recursive_mutex> manager(managerLock), other(managerLock), session(sessionCallLock);
    {
        std::lock_guard outer(manager), inner(session), second(other);
        CallingOut(FinalRelease, "a session's final release");
    }
    EXPECT_EQ(breaches,
              "taking session call lock (rank 10) while holding manager lock (rank 20)\n"
              "taking manager lock (rank 20) while holding manager lock (rank 20)\n"
              "calling a session's final release while holding manager lock (rank 20)\n");
    EXPECT_EQ(HeldCount(), 0);
}
}  // namespace
#endif

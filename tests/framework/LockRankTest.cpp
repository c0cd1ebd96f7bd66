// The lock-rank checker: the order and call-out rules the product's locks are held to.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "framework/LockRank.h"

using namespace sm::lockrank;

#ifdef SESSIONMGR_LOCK_RANKS
namespace {
std::string lastBreach;
void RecordBreach(const char* message) { lastBreach = message; }

class LockRank : public ::testing::Test {
protected:
    void SetUp() override {
        lastBreach.clear();
        previous = SetBreachHandler(RecordBreach);
    }
    void TearDown() override { SetBreachHandler(previous); }
    BreachHandler previous = nullptr;
};

// Taking an outer lock inside an inner one is the manager-waits-for-a-session deadlock; the report
// names both locks.
TEST_F(LockRank, OuterLockTakenInsideInnerOneIsReportedWithBothNames) {
    RankedMutex<std::recursive_mutex> manager(managerLock), session(sessionCallLock);
    {
        std::lock_guard outer(manager);
        std::lock_guard inner(session);
    }
    EXPECT_EQ(lastBreach, "taking session call lock (rank 10) while holding manager lock (rank 20)");
    EXPECT_EQ(HeldCount(), 0);  // a breach still records and releases, so later checks stay exact
}

TEST_F(LockRank, HierarchyOrderReentryAndSessionNestingPass) {
    RankedMutex<std::recursive_mutex> first(sessionCallLock), second(sessionCallLock), manager(managerLock),
        names(sessionNamesLock);
    {
        std::lock_guard a(first);
        std::lock_guard b(second);  // a close function may call another session
        std::lock_guard c(manager);
        std::lock_guard again(manager);
        std::lock_guard d(names);
        EXPECT_EQ(HeldCount(), 5);
    }
    EXPECT_EQ(lastBreach, "");
    EXPECT_EQ(HeldCount(), 0);
}

TEST_F(LockRank, SecondManagerLockIsABreach) {
    RankedMutex<std::mutex> one(managerLock), two(managerLock);
    std::lock_guard a(one);
    std::lock_guard b(two);
    EXPECT_EQ(lastBreach, "taking manager lock (rank 20) while holding manager lock (rank 20)");
}

// A final release or a driver call under the manager lock stalls every manager call of the process.
TEST_F(LockRank, CallOutsAreCheckedAgainstEveryHeldLock) {
    RankedMutex<std::recursive_mutex> session(sessionCallLock), manager(managerLock);
    std::unique_lock held(session);
    CallingOut(DriverCall, "a driver's close");
    EXPECT_EQ(lastBreach, "");
    std::unique_lock inner(manager);
    CallingOut(FinalRelease, "a session's final release");
    EXPECT_EQ(lastBreach, "calling a session's final release while holding manager lock (rank 20)");
}
}  // namespace
#endif

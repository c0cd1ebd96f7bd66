// The external manager kept from an earlier connection, when its server has gone.
#include <gtest/gtest.h>

#include "manager/ExternalConnection.h"

namespace {

struct Connection {
    int obtained = 0, forgotten = 0;
    HRESULT Call(bool kept, std::initializer_list<HRESULT> answers) {
        const HRESULT* next = answers.begin();
        return sm::CallKeptOrReconnect(
            kept, [&] { return ++obtained; }, [&] { ++forgotten; }, [&](int) { return *next++; });
    }
};

// Faults caught: a kept manager whose server ended answered every later request with the dead
// channel's error instead of connecting again (and reporting what that reports); a failure of the
// external manager itself, or of a fresh connection, ran the call twice.
TEST(KeptExternalManager, OnlyALostKeptConnectionIsDroppedAndTheCallMadeAgain) {
    Connection lost, kept, fresh;
    EXPECT_EQ(lost.Call(true, {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), E_POINTER}), E_POINTER);
    EXPECT_EQ(kept.Call(true, {static_cast<HRESULT>(0xFFFFBC68), S_OK}), static_cast<HRESULT>(0xFFFFBC68));
    EXPECT_EQ(fresh.Call(false, {RPC_E_DISCONNECTED, S_OK}), RPC_E_DISCONNECTED);
    EXPECT_EQ(std::make_pair(lost.obtained, lost.forgotten), std::make_pair(2, 1));
    EXPECT_EQ(kept.obtained + fresh.obtained, 2);
    EXPECT_EQ(kept.forgotten + fresh.forgotten, 0);
}

}  // namespace

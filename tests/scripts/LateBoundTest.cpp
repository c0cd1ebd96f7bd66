// Late-bound calls as a script host makes them, for what Wine's script engines cannot read: array
// results and [out] parameters. One test per kind of member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/ComClient.h"

using namespace sm;
using namespace sm::testing;

namespace {
// Like a script host: the calls cross into the multithreaded apartment over a proxy.
struct SingleThreadedApartment : ::testing::Environment {
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { ::CoUninitialize(); }
};
const ::testing::Environment* const apartment = ::testing::AddGlobalTestEnvironment(new SingleThreadedApartment);

// Creation by ProgID is the script client's.
struct LateBound : ::testing::Test {
    ComPtr<IDispatch> Session(const wchar_t* name) {
        LateResult got = Invoke(manager.Get(), L"GetInstrSession", DISPATCH_METHOD, Arguments().Text(name).Bool(false));
        EXPECT_EQ(got.result, S_OK) << got.description;
        return got.value->vt == VT_DISPATCH ? ComPtr<IDispatch>(got.value->pdispVal) : ComPtr<IDispatch>();
    }
    ComPtr<IDispatch> manager = CreateManager().As<IDispatch>();
};
}  // namespace

TEST_F(LateBound, SessionArraysHoldDispatchPointersWithTheirOwnReferences) {
    auto session = Session(L"CUSTOM::Scripted");
    LateResult listed = Invoke(manager.Get(), L"GetSessions", DISPATCH_METHOD, Arguments().Text(L"CUSTOM"));
    ASSERT_EQ(listed.result, S_OK);
    ASSERT_EQ(listed.value->vt, VT_ARRAY | VT_DISPATCH);
    session.Reset();
    auto elements = ReadSafeArray<ComPtr<IDispatch>>(listed.value->parray, VT_EMPTY);
    ASSERT_EQ(elements.size(), 1u);
    // The array alone keeps the session; each element answers late-bound calls itself.
    LateResult name = Invoke(elements[0].Get(), L"Name", DISPATCH_PROPERTYGET);
    ASSERT_EQ(name.result, S_OK);
    EXPECT_EQ(Text(name.value->bstrVal), "Scripted");
}

// A text and a number [out] parameter in one call.
TEST_F(LateBound, OutParametersCarryTheLockState) {
    auto session = Session(L"CUSTOM::LateBoundLock");
    ASSERT_EQ(Invoke(session.Get(), L"LockSession", DISPATCH_METHOD, Arguments().Text(L"Station").Double(0).Long(0)).result, S_OK);
    UniqueBstr owner;
    LONG level = -1;
    ASSERT_EQ(Invoke(session.Get(), L"GetLockState", DISPATCH_METHOD, Arguments().TextOut(owner.Put()).LongOut(&level)).result, S_OK);
    EXPECT_EQ(Text(owner.Get()) + " " + std::to_string(level), "Station 1");
}

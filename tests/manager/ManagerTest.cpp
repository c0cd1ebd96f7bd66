// Name resolution, the session table, lock order between manager and sessions, and unique lock keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "com/ComClient.h"

using namespace sm;
using namespace sm::testing;

namespace {
const ::testing::Environment* const apartment = ::testing::AddGlobalTestEnvironment(new MultithreadedApartment);

struct Manager : ::testing::Test {
    // The name error for this text; the output is cleared.
    void ExpectNameError(const wchar_t* name, const std::string& description) {
        IInstrSession* stale = reinterpret_cast<IInstrSession*>(0x1);
        ExpectComError(manager->GetInstrSession(Bstr(name).Get(), VARIANT_FALSE, &stale), unrecognizedValue,
                       description, CLSID_InstrSessionMgr);
        EXPECT_EQ(stale, nullptr);
    }
    ComPtr<IInstrSessionMgr> manager = CreateManager();
};
}  // namespace

TEST_F(Manager, OneObjectPerNameInAnyCaseAndSeparatorForm) {
    auto first = GetSession(manager.Get(), L"CUSTOM::Bench");
    // The separator forms are the name rule's (SourcesTest); one of them here, in another case and with blanks.
    EXPECT_EQ(GetSession(manager.Get(), L"  Custom\\BENCH \t").Get(), first.Get());
    EXPECT_EQ(NameOf(first.Get()), "Bench");
    // The category keeps the caller's spelling; an empty name is a name.
    EXPECT_EQ(CategoryOf(GetSession(manager.Get(), L"custom::Lower").Get()), "custom");
    EXPECT_EQ(NameOf(GetSession(manager.Get(), L"CUSTOM::").Get()), "");
}

TEST_F(Manager, ForcedNewSessionsGetNumberedNames) {
    auto plain = GetSession(manager.Get(), L"CUSTOM::DMM1");
    auto second = GetSession(manager.Get(), L"CUSTOM::DMM1", true);
    EXPECT_EQ(NameOf(GetSession(manager.Get(), L"CUSTOM::DMM1", true).Get()), "DMM1_3");
    EXPECT_EQ(GetSession(manager.Get(), L"CUSTOM::dmm1_2").Get(), second.Get());
    EXPECT_EQ(GetSession(manager.Get(), L"CUSTOM::DMM1").Get(), plain.Get());
}

TEST_F(Manager, NamesThatResolveNowhere) {
    ExpectNameError(L"DAQ::Dev1", "'DAQ::Dev1' is not a driver session name");
    ExpectNameError(L"Dev::X", "'Dev::X' is not a driver session name");
    ExpectNameError(L"  DMM1  ", "'DMM1' is not a driver session name");
}

TEST_F(Manager, HiddenCategoryNoLongerSplitsNamesButItsSessionsSurvive) {
    auto survivor = GetSession(manager.Get(), L"CUSTOM::Survivor");
    ASSERT_EQ(manager->HideCategory(Bstr(L"CUSTOM").Get(), VARIANT_TRUE), S_OK);
    ExpectNameError(L"CUSTOM::Hidden", "'CUSTOM::Hidden' is not a driver session name");
    // Found under its bare name through the search over all categories... of live sessions only.
    EXPECT_EQ(GetSession(manager.Get(), L"Survivor").Get(), survivor.Get());
    ASSERT_EQ(manager->HideCategory(Bstr(L"custom").Get(), VARIANT_FALSE), S_OK);
    EXPECT_TRUE(GetSession(manager.Get(), L"CUSTOM::Hidden"));
}

// Catches an index that keeps a session filed under the name it had when it was first looked up.
TEST_F(Manager, RenamedSessionIsFoundByItsNewNameOnly) {
    auto renamed = GetSession(manager.Get(), L"CUSTOM::IndexBefore");
    ASSERT_EQ(GetSession(manager.Get(), L"CUSTOM::IndexBefore").Get(), renamed.Get());
    ASSERT_EQ(renamed->put_Name(Bstr(L"IndexAfter").Get()), S_OK);
    EXPECT_EQ(GetSession(manager.Get(), L"CUSTOM::indexafter").Get(), renamed.Get());
    EXPECT_NE(GetSession(manager.Get(), L"CUSTOM::IndexBefore").Get(), renamed.Get());
}

TEST_F(Manager, ConcurrentRequestsForOneNameShareOneSession) {
    std::vector<ComPtr<IInstrSession>> seen(8);
    std::vector<std::thread> workers;
    for (auto& slot : seen) {
        workers.emplace_back([&] {
            ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            manager->GetInstrSession(Bstr(L"CUSTOM::Contended").Get(), VARIANT_FALSE, slot.Put());
            ::CoUninitialize();
        });
    }
    for (auto& worker : workers) worker.join();
    ASSERT_TRUE(seen[0]);
    for (const auto& session : seen) EXPECT_EQ(session.Get(), seen[0].Get());
}

namespace {
// The close action signals insideClose, then stays inside the session's call lock until the other
// call has ended: an other call that waits for that lock never ends, and the watchdog fails the run.
const UniqueKernelHandle insideClose(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
const UniqueKernelHandle otherCallDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr));

template <class Body>
void WithWatchdog(Body body) {
    const UniqueKernelHandle finished(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread watchdog([&] {
        if (::WaitForSingleObject(finished.Get(), 30000) == WAIT_OBJECT_0) return;
        std::fprintf(stderr, "deadlock: the threads did not finish within 30 s\n");
        std::fflush(stderr);
        std::_Exit(3);
    });
    body();
    ::SetEvent(finished.Get());
    watchdog.join();
}

// Closes the session beside the other call.
template <class OtherCall>
HRESULT CloseBesides(IInstrSession* closing, OtherCall otherCall) {
    ::ResetEvent(insideClose.Get());
    ::ResetEvent(otherCallDone.Get());
    HRESULT closed = E_FAIL;
    WithWatchdog([&] {
        std::thread closer([&] { closed = closing->Close(); });
        std::thread other([&] {
            ::WaitForSingleObject(insideClose.Get(), INFINITE);
            otherCall();
            ::SetEvent(otherCallDone.Get());
        });
        closer.join();
        other.join();
    });
    return closed;
}

void __stdcall StayUntilTheOtherCallEnds(IInstrSession*) {
    ::SetEvent(insideClose.Get());
    ::WaitForSingleObject(otherCallDone.Get(), INFINITE);
}

// An object whose release, from Close, drops the last reference of another session.
struct SessionHolder final : IUnknown {
    explicit SessionHolder(ComPtr<IInstrSession> held) : held(std::move(held)) {}
    STDMETHODIMP QueryInterface(REFIID interfaceId, void** result) override {
        *result = IsEqualIID(interfaceId, IID_IUnknown) ? this : nullptr;
        return *result ? (AddRef(), S_OK) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --references;
        if (left == 0) {
            ::SetEvent(insideClose.Get());
            ::WaitForSingleObject(otherCallDone.Get(), 1000);
            held.Reset();  // final release: takes the manager's lock
            delete this;
        }
        return left;
    }
    std::atomic<ULONG> references{1};
    ComPtr<IInstrSession> held;
};
}  // namespace

// Fault: the manager held its lock while it waited for each session's call lock (name search,
// listing), so one slow close stalled every manager call of the process.
TEST(ManagerLockOrder, ABlockedCloseStallsNoLookupOfAnotherNameNorTheListing) {
    ComPtr<IInstrSessionMgr> manager = CreateManager();
    ComPtr<IInstrSession> session = GetSession(manager.Get(), L"CUSTOM::SlowClose");
    ASSERT_EQ(session->put_CloseFunctionEx(*CloseFunction(&StayUntilTheOtherCallEnds).Get()), S_OK);
    HRESULT looked = E_FAIL, listed = E_FAIL;
    ComPtr<IInstrSession> other;
    UniqueSafeArray sessions;
    EXPECT_EQ(CloseBesides(session.Get(), [&] {
        looked = manager->GetInstrSession(Bstr(L"CUSTOM::Bystander").Get(), VARIANT_FALSE, other.Put());
        listed = manager->GetSessions(Bstr(L"").Get(), sessions.Put());
    }), S_OK);
    EXPECT_EQ(std::make_pair(looked, listed), std::make_pair(S_OK, S_OK));
}

// Fault: Close released its objects under the session's lock; one that dropped another session took
// the manager's lock there, while the state text held the manager's and waited for the session's.
TEST(ManagerLockOrder, CloseReleasesObjectsAfterLeavingTheSessionsLock) {
    ComPtr<IInstrSessionMgr> manager = CreateManager();
    ComPtr<IInstrSession> closing = GetSession(manager.Get(), L"CUSTOM::ClosesWithHolder");
    {
        auto* holder = new SessionHolder(GetSession(manager.Get(), L"CUSTOM::ReleasedByHolder"));
        ASSERT_EQ(closing->AttachObject(Bstr(L"holder").Get(), holder, Bstr(L"").Get(), VARIANT_TRUE), S_OK);
        holder->Release();  // the session holds the only reference now
    }
    HRESULT described = E_FAIL;
    UniqueBstr state;
    EXPECT_EQ(CloseBesides(closing.Get(), [&] { described = manager->get_StateDescription(state.Put()); }), S_OK);
    EXPECT_EQ(described, S_OK);
    EXPECT_NE(Text(state.Get()).find("Name: ClosesWithHolder"), std::string::npos);
}

namespace {
IInstrSessionMgr* managerOfCloseFunction = nullptr;
std::string seenFromClose;

// Calls the manager from a session's final close: the closing session has left the table, and a
// request for its name makes a successor at once.
void __stdcall AskTheManager(IInstrSession* closing) {
    ComPtr<IInstrSession> successor;
    UniqueSafeArray sessions;
    UniqueBstr state;
    HRESULT looked = managerOfCloseFunction->GetInstrSession(Bstr(L"CUSTOM::AsksManager").Get(), VARIANT_FALSE, successor.Put());
    HRESULT listed = managerOfCloseFunction->GetSessions(Bstr(L"").Get(), sessions.Put());
    HRESULT described = managerOfCloseFunction->get_StateDescription(state.Put());
    seenFromClose = std::to_string(looked) + " " + std::to_string(listed) + " " + std::to_string(described);
    if (looked == S_OK && IdentityOf(successor.Get()) == IdentityOf(closing)) seenFromClose += " revived";
    if (looked == S_OK && successor->Initialize(nullptr) != S_OK) seenFromClose += " successor waits for itself";
}
}  // namespace

// Fault: a close function that calls the manager from the final release found the closing session
// still in the table (revived it), or waited for its own close.
TEST(ManagerLockOrder, CloseFunctionOfTheFinalReleaseMayCallTheManager) {
    ComPtr<IInstrSessionMgr> manager = CreateManager();
    managerOfCloseFunction = manager.Get();
    ComPtr<IInstrSession> session = GetSession(manager.Get(), L"CUSTOM::AsksManager");
    ASSERT_EQ(session->put_CloseFunctionEx(*CloseFunction(&AskTheManager).Get()), S_OK);
    WithWatchdog([&] { session.Reset(); });
    EXPECT_EQ(seenFromClose, "0 0 0");
}

// Fault: counter, tick count and process ID ran together at varying widths, so keys of two
// processes could be equal. Each is now a fixed-width field; the process ID comes last.
TEST_F(Manager, UniqueKeyNameCarriesTheProcessIdInAFixedWidthField) {
    UniqueBstr key;
    ASSERT_EQ(manager->GetUniqueKeyName(key.Put()), S_OK);
    std::string text = Text(key.Get());
    char processId[16];
    std::snprintf(processId, sizeof processId, "%010lu", ::GetCurrentProcessId());
    ASSERT_EQ(text.size(), 34u) << text;
    EXPECT_EQ(text.substr(0, 4) + text.substr(24), "Lock" + std::string(processId));
    EXPECT_EQ(text.find_first_not_of("0123456789", 4), std::string::npos) << text;
    ASSERT_EQ(manager->GetUniqueKeyName(key.Put()), S_OK);
    EXPECT_NE(Text(key.Get()), text);
}

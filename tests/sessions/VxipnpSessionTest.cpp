// VXIplug&play sessions and IVPPBase over simulated drivers copied into a private directory. The test
// pins simdmm (one extra LoadLibrary) so that its counters survive the product freeing it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "SimBench.h"
#include "com/ComClient.h"
#include "com/LibraryBinding.h"

using namespace sm;
using namespace sm::testing;

namespace {
const ::testing::Environment* const apartment = ::testing::AddGlobalTestEnvironment(new MultithreadedApartment);

const std::string bin = [] {
    std::string bin = TempPath("SessionMgrVxipnpSession\\Win64\\Bin");
    UseConfigurationFile("SessionMgrVxipnpSession", "[VXIPNP Logical Names]\nDMM1 = \"VPPVInstr->BenchDMM\"\n"
                                                    "[VPPVInstr->BenchDMM]\nModulePath = " + bin + "\\simdmm_64.dll\n"
                                                    "Prefix = simdmm\nResource = GPIB0::14::INSTR\nIDQuery = True\nReset = False\n");
    ::CreateDirectoryA(bin.c_str(), nullptr);
    ::CopyFileA(SIM_SIMDMM, (bin + "\\simdmm_64.dll").c_str(), FALSE);
    UseSimSetup("vxipnpsession",
                "[VXIPNP Resource GPIB0::14::INSTR]\nSession = 0x1401\n[VXIPNP Driver simdmm]\nSelfTestResult = -3\n"
                "SelfTestMessage = Input relay stuck\nSelfTestStatus = 0xBFFC0800\nErrorQueryCode = -113\n"
                "ErrorQueryMessage = Undefined header\nErrorQueryStatus = -5\nResetStatus = 0x3FFC0101\n"
                "ResetGate = SessionMgrVxipnpReset\nMessage -7 = Seven\n");
    return bin;
}();

struct VxipnpSession : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(pinned);
        GetProcAddressAs<void()>(pinned.Get(), "SimResetCounters")();
    }
    long Count(const char* name) { return GetProcAddressAs<long(const char*)>(pinned.Get(), "SimCounter")(name); }
    UniqueModule pinned{::LoadLibraryA((bin + "\\simdmm_64.dll").c_str())};
    ComPtr<IInstrSessionMgr> manager = CreateManager();
};

TEST_F(VxipnpSession, LogicalAndInstrumentNameGiveOneSessionInitializedOnce) {
    auto byLogicalName = GetSession(manager.Get(), L"VXIPNP::DMM1");
    auto byInstrument = GetSession(manager.Get(), L"VXIPNP::BenchDMM");
    EXPECT_EQ(byLogicalName.Get(), byInstrument.Get());  // HasName must look at every name of the instrument
    ASSERT_EQ(byLogicalName->Initialize(nullptr), S_OK);
    ASSERT_EQ(byInstrument->Initialize(Bstr(L"Reset=1").Get()), S_OK);
    EXPECT_EQ(Count("init"), 1);
    EXPECT_EQ(Count("init idquery"), 1);  // ID query and reset come from the file, not from the options
    EXPECT_EQ(Count("init reset"), 0);
}

TEST_F(VxipnpSession, HandleLevelsAndReinitAfterClose) {
    auto session = GetSession(manager.Get(), L"DMM1");
    // The default, specific and I/O levels are one branch: each is the instrument's session.
    UniqueVariant handleEx;
    ASSERT_EQ(session->GetHandleEx(SpecificDriver, handleEx.Get()), S_OK);
    EXPECT_EQ(std::make_pair(handleEx->vt, handleEx->lVal), std::make_pair(VARTYPE(VT_I4), 0x1401L));
    LONG handle = 5;
    ExpectComError(session->GetHandle(ClassDriver, &handle), outOfRange, "Value invalid or out of range.",
                   CLSID_VXIPNPInstrSession);
    ASSERT_EQ(session->Close(), S_OK);
    EXPECT_EQ(Count("close"), 1);
    ASSERT_EQ(session->GetHandle(DefaultInterface, &handle), S_OK);
    EXPECT_EQ(handle, 0x1401);
    EXPECT_EQ(Count("init"), 2);
}

TEST_F(VxipnpSession, StandardFunctionsAnswerWithTheDriversResults) {
    auto session = GetSession(manager.Get(), L"DMM1");
    ComPtr<IVPPBase> first;
    ASSERT_EQ(session->GetVPPBaseInterface(first.Put()), S_OK);
    LONG code = 0, status = 0;
    UniqueBstr text;
    EXPECT_EQ(first->Error_Query(&code, text.Put(), &status), S_OK);  // a negative status is a result
    EXPECT_EQ(std::to_string(code) + " " + Text(text.Get()) + " " + std::to_string(status), "-113 Undefined header -5");
    EXPECT_EQ(Count("init"), 1);

    EXPECT_EQ(first->Error_Message(-7, text.Put(), &status), S_OK);
    EXPECT_EQ(Text(text.Get()), "Seven");
    short result = 0;
    EXPECT_EQ(first->Self_Test(&result, text.Put(), &status), S_OK);
    EXPECT_EQ(std::to_string(result) + " " + Text(text.Get()), "-3 Input relay stuck");
    EXPECT_EQ(static_cast<unsigned long>(status), 0xBFFC0800);
}

// ---- calls that meet a running driver call or a closing session ------------------------------------

// Runs body on a thread of the multithreaded apartment; the future's end joins it.
template <class Body>
std::future<void> OnMtaThread(Body body) {
    return std::async(std::launch::async, [body] {
        ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        body();
        ::CoUninitialize();
    });
}

// Gives a call that must not end yet the time to show that it does; not a result of the test.
void AllowToEnd(const std::future<void>& call) { call.wait_for(std::chrono::milliseconds(500)); }

// Fault: IVPPBase called the driver after leaving the session's lock, so Close closed the handle
// under a running reset and the driver saw a closed handle.
TEST_F(VxipnpSession, CloseWaitsForARunningStandardFunction) {
    // While these exist, the simulated driver's reset waits inside the driver (the setup's ResetGate).
    UniqueKernelHandle go(::CreateEventA(nullptr, TRUE, FALSE, "SessionMgrVxipnpReset.go")),
        entered(::CreateEventA(nullptr, TRUE, FALSE, "SessionMgrVxipnpReset.entered"));
    auto session = GetSession(manager.Get(), L"DMM1");
    ComPtr<IVPPBase> vpp;
    ASSERT_EQ(session->GetVPPBaseInterface(vpp.Put()), S_OK);
    LONG status = 0;
    HRESULT closed = E_FAIL;
    {
        auto reset = OnMtaThread([&] { vpp->Reset(&status); });
        ASSERT_EQ(::WaitForSingleObject(entered.Get(), 20000), WAIT_OBJECT_0);
        auto closer = OnMtaThread([&] { closed = session->Close(); });
        AllowToEnd(closer);
        ::SetEvent(go.Get());
    }
    EXPECT_EQ(closed, S_OK);
    EXPECT_EQ(static_cast<unsigned long>(status), 0x3FFC0101);
    EXPECT_EQ(Count("open"), 0);
}

namespace {
ComPtr<IVPPBase> keptByCloseFunction;
void __stdcall KeepStandardFunctions(IInstrSession* closing) { closing->GetVPPBaseInterface(keptByCloseFunction.Put()); }

// Auto-reset: each is set and waited for once.
HANDLE closeEntered = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
HANDLE closeGo = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
void __stdcall CloseSlowly(IInstrSession*) {
    ::SetEvent(closeEntered);
    ::WaitForSingleObject(closeGo, 20000);
}
}  // namespace

// Fault: the final release deleted the session and unloaded the driver although its close function
// had taken a reference (here inside an IVPPBase object) that the caller still uses.
TEST_F(VxipnpSession, AReferenceTakenByTheCloseFunctionKeepsSessionAndDriver) {
    auto session = GetSession(manager.Get(), L"DMM1");
    ASSERT_EQ(session->Initialize(nullptr), S_OK);
    ASSERT_EQ(session->put_CloseFunctionEx(*CloseFunction(&KeepStandardFunctions).Get()), S_OK);
    session.Reset();
    ASSERT_TRUE(keptByCloseFunction);
    EXPECT_EQ(Count("close"), 0);
    LONG status = 0;
    EXPECT_EQ(keptByCloseFunction->Reset(&status), S_OK);
    EXPECT_EQ(static_cast<unsigned long>(status), 0x3FFC0101);
    keptByCloseFunction.Reset();
    EXPECT_EQ(Count("close"), 1);
    EXPECT_EQ(Count("open"), 0);
}

// Fault: a session made while the previous session of its name was still closing opened the
// instrument first; the predecessor's close then closed the successor's handle.
TEST_F(VxipnpSession, ASuccessorOpensOnlyAfterItsPredecessorClosed) {
    auto predecessor = GetSession(manager.Get(), L"DMM1");
    ASSERT_EQ(predecessor->Initialize(nullptr), S_OK);
    ASSERT_EQ(predecessor->put_CloseFunctionEx(*CloseFunction(&CloseSlowly).Get()), S_OK);
    ComPtr<IInstrSession> successor;
    HRESULT initialized = E_FAIL;
    {
        auto releaser = OnMtaThread([&] { predecessor.Reset(); });
        ASSERT_EQ(::WaitForSingleObject(closeEntered, 20000), WAIT_OBJECT_0);
        successor = GetSession(manager.Get(), L"VXIPNP::BenchDMM");
        auto opener = OnMtaThread([&] { initialized = successor->Initialize(nullptr); });
        AllowToEnd(opener);
        ::SetEvent(closeGo);
    }
    EXPECT_EQ(initialized, S_OK);
    ComPtr<IVPPBase> vpp;
    ASSERT_EQ(successor->GetVPPBaseInterface(vpp.Put()), S_OK);
    LONG status = 0;
    EXPECT_EQ(vpp->Reset(&status), S_OK);
    EXPECT_EQ(static_cast<unsigned long>(status), 0x3FFC0101);  // the handle is still open
    EXPECT_EQ(Count("open"), 1);
}

}  // namespace

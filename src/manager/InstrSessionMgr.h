// The one session manager of a process: resolves names to categories, keeps the table of live
// sessions, creates sessions from the configuration sources, lists names, sessions and categories,
// and forwards prefixed requests to the manager of the shared external process.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/Implements.h"
#include "com/Interfaces.h"
#include "com/UniqueHandles.h"
#include "manager/ExternalConnection.h"
#include "manager/SessionIndex.h"
#include "sessions/SessionBase.h"
#include "sources/IviInfo.h"
#include "sources/RQInfo.h"
#include "sources/VisaInfo.h"
#include "sources/VxipnpInfo.h"

namespace sm {

class CInstrSessionMgr : public Implements<CInstrSessionMgr, IInstrSessionMgr>, public SessionOwner {
public:
    static const CLSID& ClassId() { return CLSID_InstrSessionMgr; }
    // The singleton factory's reference must not keep the DLL loaded: see InternalAddRef.
    static constexpr bool CountsInModuleLock() { return false; }

    CInstrSessionMgr();
    ~CInstrSessionMgr() override;

    // IInstrSessionMgr
    STDMETHODIMP InstallInstrSession(BSTR name, IInstrSession* session) override;
    STDMETHODIMP GetInstrSession(BSTR name, VARIANT_BOOL newSession, IInstrSession** session) override;
    STDMETHODIMP GetNames(BSTR category, GetNamesOptions flags, BSTR filter, SAFEARRAY** names) override;
    STDMETHODIMP get_StateDescription(BSTR* result) override;
    STDMETHODIMP get_InExternalProcess(VARIANT_BOOL* result) override;
    STDMETHODIMP put_InExternalProcess(VARIANT_BOOL value) override;
    STDMETHODIMP GetSessions(BSTR category, SAFEARRAY** sessions) override;
    STDMETHODIMP GetCategories(BSTR baseCategory, SAFEARRAY** categories) override;
    STDMETHODIMP HideCategory(BSTR category, VARIANT_BOOL hide) override;
    STDMETHODIMP get_AudibleLifeTimeAlerts(VARIANT_BOOL* result) override;
    STDMETHODIMP put_AudibleLifeTimeAlerts(VARIANT_BOOL value) override;
    STDMETHODIMP InvalidateVisaResourceList() override;
    STDMETHODIMP GetUniqueKeyName(BSTR* keyName) override;

    // IDispatch: the plain late-bound GetInstrSession is answered without the type library.
    STDMETHODIMP Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    // SessionOwner
    ULONG ReleaseUnderTable(SessionBase& session, std::atomic<ULONG>& sessionReferences) override;
    void SessionClosed(SessionBase& session) override;
    IUnknown* OwnerIdentity() override { return Identity(); }
    void SessionNamesChanged(SessionBase& session) override;

    // Name rules that depend on this manager's hidden categories.
    bool IsVisibleCategoryName(std::string_view text) const;
    void SplitSessionName(std::string_view text, String& category, String& name) const;
    void SplitSessionName(std::string_view text, std::string_view& category, std::string_view& name) const;
    void SplitCategoryArgument(std::string_view text, String& category, String& subCategory) const;

protected:
    ULONG InternalAddRef() override;
    ULONG InternalRelease() override;

private:
    struct TableEntry {
        IInstrSession* session;  // holds no reference: the session removes itself at final release
        SessionBase* base;
    };
    // A session that left the table and whose final close has not finished yet.
    struct ClosingEntry {
        std::uint64_t serial;
        DynamicString category;
        std::vector<std::string> keys;  // lower-case names it answered to
        std::shared_ptr<CloseSignal> signal;
    };

    // The body runs under the manager lock; session references it takes are released by the
    // caller after the lock is left (docs/concurrency.md).
    template <class Body>
    HRESULT ManagerCall(Body&& body) {
        return Boundary([&] {
            CriticalSectionGuard guard(lock);
            return body();
        });
    }

    bool FindExistingSession(std::string_view category, std::string_view name, ComPtr<IInstrSession>& found);
    void RemoveSession(SessionBase& session) noexcept;
    void NoteClosing(SessionBase& session) noexcept;
    void AdoptPredecessor(SessionBase& session, std::string_view category, std::string_view name) const;
    // Session references for everything a listing or the state text looks at, taken under the lock.
    std::vector<ComPtr<IInstrSession>> ReferenceSessions(std::string_view categoryArgument);
    bool CreateInstrSession(std::string_view category, std::string_view name, ComPtr<IInstrSession>& created);
    template <class Session, class Configure>
    void AddSession(std::string_view category, std::string_view name, ComPtr<IInstrSession>& created, Configure&& configure);
    void MakeSessionNameUnique(SessionBase& session);
    bool IsHidden(std::string_view token) const;

    void GetConfigurationNames(std::string_view argument, std::uint32_t options, const StringVector& filters,
                               StringVector& result);
    void GetCategoryNames(std::string_view argument, StringVector& result);
    void AppendStateDescription(String& text);
    void AppendExternalStateDescriptions(String& text);

    // The external process managers (index 0: 64-bit, 1: 32-bit). None of these runs under the
    // manager lock: a hung external process must not block the other callers of this process.
    // afterLoss: the kept connection was found lost, so a failure says that the process ended.
    ComPtr<IInstrSessionMgr> GetExternalMgr(int index, bool afterLoss = false);
    ComPtr<IInstrSessionMgr> ConnectExternalMgr(int index, bool afterLoss, HRESULT& failure);
    ComPtr<IInstrSessionMgr> KeptExternalMgr(int index);
    void ForgetExternal(int index);
    // The kept external managers, each process once (under Wine both indexes reach one process).
    std::vector<std::pair<int, ComPtr<IInstrSessionMgr>>> ConnectedExternalMgrs();
    // Runs call (IInstrSessionMgr* -> HRESULT) on the external manager of index; see
    // CallKeptOrReconnect for a kept manager whose server has gone.
    template <class Call>
    HRESULT CallExternal(int index, Call&& call) {
        lockrank::CallingOut(lockrank::CrossProcess, "the shared process");
        bool lost = false;
        return CallKeptOrReconnect(
            static_cast<bool>(KeptExternalMgr(index)), [&] { return GetExternalMgr(index, lost); },
            [&] {
                lost = true;
                ForgetExternal(index);
            },
            [&](const ComPtr<IInstrSessionMgr>& external) { return call(external.Get()); });
    }
    // A broadcast reaches the external processes connected before; one that has become unreachable
    // is forgotten (the next forwarded request connects again) and does not fail the local call.
    template <class Call>
    void BroadcastExternal(Call&& call) {
        if (inExternalProcess) return;
        lockrank::CallingOut(lockrank::CrossProcess, "the shared process");
        for (auto& [index, external] : ConnectedExternalMgrs())
            if (IsLostConnection(call(external.Get()))) ForgetExternal(index);
    }
    bool ShouldForward(std::string_view trimmedText) const;

    // The manager lock (docs/concurrency.md): the table, the index, the closing list, the hidden
    // categories and the sources. Never held while waiting for a session's call lock or calling out.
    CriticalSection lock{&lockrank::managerLock};
    std::vector<TableEntry> sessions;
    SessionIndex sessionIndex;  // follows sessions
    std::vector<ClosingEntry> closing;
    VxipnpInfo vxipnpInfo;
    IviInfo iviInfo;
    RQInfo rqInfo;
    VisaInfo visaInfo;
    bool vxipnpHidden = false;
    bool visaHidden = false;
    bool iviHidden = false;
    bool daqHidden = false;
    bool customHidden = false;
    std::atomic<bool> inExternalProcess = false;
    CriticalSection externalLock{&lockrank::externalConnectionLock};  // the two slots below only
    ComPtr<IUnknown> externalServer[2];
    // The external manager obtained at the first connection, kept with the server pointer: the
    // server's manager is a singleton, so asking the server again on every forwarded request (four
    // cross-process calls) would hand back the same object.
    ComPtr<IInstrSessionMgr> externalManager[2];
    std::int32_t uniqueKeyCounter = 0;
};

}  // namespace sm

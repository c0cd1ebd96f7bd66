// Reaching the managers of the shared external processes. The slots are read and written under
// externalLock only; connecting and every call into another process run with no lock held.
#include "com/BstrConversion.h"
#include "com/ComError.h"
#include "framework/TEException.h"
#include "manager/ExternalProcessServer.h"
#include "manager/InstrSessionMgr.h"
#include "sessions/LifeTimeAlerts.h"

namespace sm {

namespace {
constexpr const char* getExternalMgr = "CInstrSessionMgr::GetExternalMgr";
constexpr DWORD activate64BitServer = 0x80000;
constexpr DWORD activate32BitServer = 0x40000;
constexpr DWORD stoppingServerPauseMilliseconds = 250;
// Not one of the table's named codes; the connection failures carry it as their TE code.
constexpr std::int32_t TE_OS_EXCEPTION = -17502;
constexpr const char* connectingFailed = "An error occurred connecting to the external process.\n";
constexpr const char* creatingFailed =
    "An error occurred creating the session manager in the external process.\nRestart Verentis to recover.\n";
// After a lost connection a restart of the host would not help (a new server starts on demand);
// what the caller needs to know is that the process went away.
constexpr const char* creatingFailedAfterLoss =
    "An error occurred creating the session manager in the external process: the shared process ended "
    "abnormally.\n";

std::string DescriptionOf(const ComError& error) {
    if (!error.ErrorInfo()) return {};
    UniqueBstr description;
    error.ErrorInfo()->GetDescription(description.Put());
    return BstrToMultiByte(description.Get());
}

// A COM failure of one stage becomes a TE error with the stage's explanation after its description.
template <class Stage>
void RunStage(Stage&& stage, const char* explanation) {
    try {
        stage();
    } catch (const ComError& error) {
        std::string message = DescriptionOf(error) + explanation;
        TE_RAISE(error.Error(), getExternalMgr, RaiseDetails{.message = message, .messageIsString = true});
    } catch (const TEException&) {
        throw;
    } catch (...) {
        TE_RAISE(TE_OS_EXCEPTION, getExternalMgr, connectingFailed);
    }
}
}  // namespace

ComPtr<IInstrSessionMgr> CInstrSessionMgr::KeptExternalMgr(int index) {
    CriticalSectionGuard guard(externalLock);
    return externalManager[index];
}

void CInstrSessionMgr::ForgetExternal(int index) {
    ComPtr<IInstrSessionMgr> manager;
    ComPtr<IUnknown> server;
    {
        CriticalSectionGuard guard(externalLock);
        manager = std::move(externalManager[index]);
        server = std::move(externalServer[index]);
    }
    // Released here, outside the lock: releasing a proxy may call out.
}

std::vector<std::pair<int, ComPtr<IInstrSessionMgr>>> CInstrSessionMgr::ConnectedExternalMgrs() {
    std::vector<std::pair<int, ComPtr<IInstrSessionMgr>>> connected;
    for (int index = 0; index < 2; ++index) {
        ComPtr<IInstrSessionMgr> manager = KeptExternalMgr(index);
        if (!manager) continue;
        // A proxy's identity is answered in this process; one process reached through both indexes
        // gives the same one.
        ComPtr<IUnknown> identity = manager.As<IUnknown>();
        bool seen = false;
        for (auto& [seenIndex, seenManager] : connected) seen = seen || seenManager.As<IUnknown>().Get() == identity.Get();
        if (!seen) connected.emplace_back(index, std::move(manager));
    }
    return connected;
}

ComPtr<IInstrSessionMgr> CInstrSessionMgr::GetExternalMgr(int index, bool afterLoss) {
    if (inExternalProcess) TE_RAISE(TE_PROGRAM_ERROR, getExternalMgr);
    // The external flag and the alert setting were given to this manager when it was obtained;
    // later alert settings reach it through put_AudibleLifeTimeAlerts.
    if (auto kept = KeptExternalMgr(index)) return kept;
    // A server that is leaving refuses activations (CO_E_SERVER_STOPPING), one that left between
    // handing out its class object and the next call fails it as a lost connection, and under Wine
    // an activation that meets the leaving server's registration can fail outright: each is worth
    // another attempt, which finds (or starts) the next server. A server that cannot start at all
    // fails the same way three times.
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        HRESULT failure = S_OK;
        try {
            return ConnectExternalMgr(index, afterLoss, failure);
        } catch (...) {
            if (attempt == attempts) throw;
        }
        // A refusing server revokes its class object a moment later; asking again at once could
        // meet the same registration.
        ::Sleep(stoppingServerPauseMilliseconds);
        ForgetExternal(index);
    }
}

ComPtr<IInstrSessionMgr> CInstrSessionMgr::ConnectExternalMgr(int index, bool afterLoss, HRESULT& failure) {
    ComPtr<IExternalProcessServer> server;
    RunStage(
        [&] {
            if (ComPtr<IUnknown> kept = [&] {
                    CriticalSectionGuard guard(externalLock);
                    return externalServer[index];
                }()) {
                failure = kept->QueryInterface(IID_IExternalProcessServer, server.PutVoid());
                if (FAILED(failure) && failure != E_NOINTERFACE) ThrowComError(failure);
                return;
            }
            DWORD context = CLSCTX_LOCAL_SERVER | (index == 0 ? activate64BitServer : activate32BitServer);
            ComPtr<IUnknown> started;
            if (FAILED(failure = ::CoCreateInstance(CLSID_ExternalProcessServer, nullptr, context, IID_IUnknown,
                                                    started.PutVoid())))
                return;
            if (FAILED(failure = ::OleRun(started.Get()))) return;
            if (FAILED(failure = started->QueryInterface(IID_IExternalProcessServer, server.PutVoid()))) return;
            CriticalSectionGuard guard(externalLock);
            if (!externalServer[index]) externalServer[index] = ComPtr<IUnknown>(server.Get());
        },
        connectingFailed);

    ComPtr<IUnknown> created;
    RunStage(
        [&] {
            if (!server) throw ComError(E_POINTER);
            UniqueBstr clsidText(::SysAllocString(L"{7D4A10B1-2C88-4E21-B3F6-91E5A07D2C3B}"));
            UniqueBstr iidText(::SysAllocString(L"{7D4A10B0-2C88-4E21-B3F6-91E5A07D2C3B}"));
            failure = server->CreateObjectInServer(clsidText.Get(), iidText.Get(), created.Put());
            CheckHResult(failure);
        },
        afterLoss ? creatingFailedAfterLoss : creatingFailed);

    if (!created) throw ComError(E_POINTER);
    ComPtr<IInstrSessionMgr> external;
    HRESULT queried = created->QueryInterface(IID_IInstrSessionMgr, external.PutVoid());
    if (queried != S_OK) throw ComError(FAILED(queried) ? queried : E_NOINTERFACE);
    external->put_InExternalProcess(VARIANT_TRUE);
    external->put_AudibleLifeTimeAlerts(AudibleLifeTimeAlertsEnabled() ? VARIANT_TRUE : VARIANT_FALSE);
    CriticalSectionGuard guard(externalLock);
    // Two threads may connect at once; the first to finish keeps its manager for both.
    if (!externalManager[index]) externalManager[index] = external;
    return externalManager[index];
}

}  // namespace sm

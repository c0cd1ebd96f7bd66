#include "ClientWrappers.h"

#include <cmath>
#include <cwchar>

#include "ServerObject.h"

namespace sm {

namespace {
constexpr double lockWaitSliceSeconds = 0.2;
// Only this result from a slice means keep waiting; any other result ends TakeLock.
constexpr HRESULT timedOut = static_cast<HRESULT>(-17402);  // TE_OPERATION_TIMED_OUT

// Runs get (Interface** -> HRESULT) and hands the client its own object for the result.
template <class Interface, class Get>
HRESULT HandOut(const std::shared_ptr<ClientRecord>& client, Interface** result, Get&& get) {
    if (!result) return E_POINTER;
    ComPtr<Interface> own;
    HRESULT got = get(own.Put());
    *result = nullptr;
    if (FAILED(got)) return got;
    return HandToClient(client, own.Get(), __uuidof(Interface), reinterpret_cast<void**>(result));
}

template <class Object>
HRESULT Hand(const std::shared_ptr<ClientRecord>& client, IUnknown* object, REFIID interfaceId, void** result) {
    // The caller's reference comes from QueryInterface; the temporary returned by For releases its
    // own.
    return Object::For(client, object)->QueryInterface(interfaceId, result);
}
}  // namespace

HRESULT HandToClient(const std::shared_ptr<ClientRecord>& client, IUnknown* object, REFIID interfaceId, void** result) {
    *result = nullptr;
    // A null object is handed out as null with S_OK.
    if (!object) return S_OK;
    // With no known caller, such as a call from this process, the object itself is handed out.
    if (!client) return object->QueryInterface(interfaceId, result);
    if (ComPtr<IInstrSessionMgr> manager; SUCCEEDED(object->QueryInterface(IID_IInstrSessionMgr, manager.PutVoid())))
        return Hand<CClientManager>(client, manager.Get(), interfaceId, result);
    if (ComPtr<IInstrSession> session; SUCCEEDED(object->QueryInterface(IID_IInstrSession, session.PutVoid())))
        return Hand<CClientSession>(client, session.Get(), interfaceId, result);
    return Hand<CClientHold>(client, object, interfaceId, result);
}

// ---- sessions -------------------------------------------------------------------------------------

STDMETHODIMP CClientSession::GetCOMDriver(InterfaceLevel level, IUnknown** driver) {
    return HandOut<IUnknown>(client, driver, [&](IUnknown** own) { return target->GetCOMDriver(level, own); });
}

STDMETHODIMP CClientSession::GetObject(BSTR id, IUnknown** object) {
    return HandOut<IUnknown>(client, object, [&](IUnknown** own) { return target->GetObject(id, own); });
}

STDMETHODIMP CClientSession::GetVPPBaseInterface(IVPPBase** base) {
    return HandOut<IVPPBase>(client, base, [&](IVPPBase** own) { return target->GetVPPBaseInterface(own); });
}

STDMETHODIMP CClientSession::LockSession(BSTR key, double timeout, LONG reserved) {
    {
        std::lock_guard guard(client->lock);
        // Counted before waiting, so ReleaseEndedClients cannot snapshot this session until the
        // call has recorded or dropped its level.
        ++client->lockWaits;
    }
    HRESULT result = TakeLock(key, timeout, reserved);
    std::lock_guard guard(client->lock);
    // Only S_OK counts as a level taken; a null key is kept as empty, for UnwindLocks to compare
    // with the lock's owner.
    if (result == S_OK) {
        ++levelsTaken;
        keys.emplace_back(key ? key : L"");
    }
    // The last wait to finish wakes ReleaseEndedClients.
    if (--client->lockWaits == 0) client->lockWaitsDone.notify_all();
    return result;
}

// The wait runs in slices, each a LockSession of the session itself (so a release still wakes it
// at once), and ends when the calling process has: a lock taken for a process that has gone could
// never be given back by its key.
HRESULT CClientSession::TakeLock(BSTR key, double timeout, LONG reserved) {
    bool forever = timeout < 0;
    double left = timeout;
    for (;;) {
        // Checked before each slice, so an ended client stops waiting within one slice.
        if (client->Ended()) return RPC_E_DISCONNECTED;
        // A negative timeout waits forever. A 0.5 second timeout runs slices of 0.2 and 0.2, then
        // a last one of about 0.1, whose result returns whatever it is.
        bool last = !forever && !(left > lockWaitSliceSeconds);
        HRESULT result = target->LockSession(key, last ? left : lockWaitSliceSeconds, reserved);
        // A lock won just as the client ended is given back at once, since no one could release it
        // afterwards.
        if (result == S_OK && client->Ended()) {
            target->UnlockSession();
            return RPC_E_DISCONNECTED;
        }
        if (result != timedOut || last) return result;
        if (!forever) left -= lockWaitSliceSeconds;
    }
}

STDMETHODIMP CClientSession::UnlockSession() {
    HRESULT result = target->UnlockSession();
    std::lock_guard guard(client->lock);
    if (result == S_OK && levelsTaken > 0) --levelsTaken;
    return result;
}

void CClientSession::UnwindLocks() {
    long levels = 0;
    std::vector<std::wstring> taken;
    {
        std::lock_guard guard(client->lock);
        // Copied under the lock so the session calls below run without it; the record lock is
        // never held while calling out.
        levels = levelsTaken;
        taken = keys;
    }
    if (levels == 0) return;
    UniqueBstr owner;
    LONG level = 0;
    // An owner of null means nothing is locked, so nothing is unwound.
    if (FAILED(target->GetLockState(owner.Put(), &level)) || !owner.Get()) return;
    bool owns = false;
    // The lock is unwound only when its current owner matches, ignoring case, a key this client
    // locked with.
    for (const std::wstring& key : taken) owns = owns || ::_wcsicmp(key.c_str(), owner.Get()) == 0;
    // Unlocks at most the smaller count: with 3 levels held in the session and 2 taken here, two
    // UnlockSession calls are made.
    for (LONG unwound = 0; owns && unwound < level && unwound < levels; ++unwound) target->UnlockSession();
}

// ---- the manager ----------------------------------------------------------------------------------

STDMETHODIMP CClientManager::GetInstrSession(BSTR name, VARIANT_BOOL newSession, IInstrSession** session) {
    return HandOut<IInstrSession>(client, session,
                                  [&](IInstrSession** own) { return target->GetInstrSession(name, newSession, own); });
}

STDMETHODIMP CClientManager::GetSessions(BSTR category, SAFEARRAY** sessions) {
    if (!sessions) return E_POINTER;
    HRESULT result = target->GetSessions(category, sessions);
    if (FAILED(result) || !*sessions) return result;
    // If the bounds cannot be read, upper stays below lower and no element is touched.
    LONG lower = 0, upper = -1;
    ::SafeArrayGetLBound(*sessions, 1, &lower);
    ::SafeArrayGetUBound(*sessions, 1, &upper);
    for (LONG index = lower; index <= upper; ++index) {
        ComPtr<IDispatch> own, handed;
        if (FAILED(::SafeArrayGetElement(*sessions, &index, own.PutVoid()))) continue;
        if (SUCCEEDED(HandToClient(client, own.Get(), IID_IDispatch, handed.PutVoid())))
            ::SafeArrayPutElement(*sessions, &index, handed.Get());
    }
    return result;
}

// ---- other objects --------------------------------------------------------------------------------

HRESULT CClientHold::InternalQueryInterface(REFIID interfaceId, void** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    // IUnknown alone answers with the hold's own identity, so COM keeps this object's stub. Every
    // other interface comes straight from the held object, and the client's reference then goes to
    // that object.
    if (IsEqualIID(interfaceId, IID_IUnknown)) {
        *result = Identity();
        AddRef();
        return S_OK;
    }
    return held->QueryInterface(interfaceId, result);
}

}  // namespace sm

// A client's own stand-ins for the SessionMgr objects of this process (see ClientObjects.h). The
// manager and session stand-ins forward every member; what they hand out is again the client's
// own. The session stand-in also knows the locks its client took, and a forwarded LockSession
// whose caller has ended gives up without taking the lock.
#pragma once

#include "ClientObjects.h"
#include "com/Interfaces.h"
#include "manager/ExternalProcessServer.h"

namespace sm {

class CClientSession : public ClientOwned<CClientSession, IInstrSession> {
public:
    static const CLSID& ClassId() { return CLSID_ExternalProcessServer; }

    void UnwindLocks() override;

    STDMETHODIMP Initialize(BSTR options) override { return target->Initialize(options); }
    STDMETHODIMP IsInitialized(VARIANT_BOOL* result) override { return target->IsInitialized(result); }
    STDMETHODIMP get_Name(BSTR* result) override { return target->get_Name(result); }
    STDMETHODIMP put_Name(BSTR value) override { return target->put_Name(value); }
    STDMETHODIMP GetHandle(InterfaceLevel level, LONG* handle) override { return target->GetHandle(level, handle); }
    STDMETHODIMP GetCOMDriver(InterfaceLevel level, IUnknown** driver) override;
    STDMETHODIMP Close() override { return target->Close(); }
    STDMETHODIMP get_InExternalProcess(VARIANT_BOOL* result) override { return target->get_InExternalProcess(result); }
    STDMETHODIMP put_InExternalProcess(VARIANT_BOOL value) override { return target->put_InExternalProcess(value); }
    STDMETHODIMP get_Category(BSTR* result) override { return target->get_Category(result); }
    STDMETHODIMP put_Category(BSTR value) override { return target->put_Category(value); }
    STDMETHODIMP get_StateDescription(BSTR* result) override { return target->get_StateDescription(result); }
    STDMETHODIMP GenerateUniqueID(BSTR* id) override { return target->GenerateUniqueID(id); }
    STDMETHODIMP AttachObject(BSTR id, IUnknown* object, BSTR clsid, VARIANT_BOOL releaseOnClose) override {
        return target->AttachObject(id, object, clsid, releaseOnClose);
    }
    STDMETHODIMP AttachLong(BSTR id, LONG value) override { return target->AttachLong(id, value); }
    STDMETHODIMP AttachString(BSTR id, BSTR value) override { return target->AttachString(id, value); }
    STDMETHODIMP GetObject(BSTR id, IUnknown** object) override;
    STDMETHODIMP GetLong(BSTR id, LONG* value) override { return target->GetLong(id, value); }
    STDMETHODIMP GetString(BSTR id, BSTR* value) override { return target->GetString(id, value); }
    STDMETHODIMP DetachData(BSTR id) override { return target->DetachData(id); }
    STDMETHODIMP get_CloseEnabled(VARIANT_BOOL* result) override { return target->get_CloseEnabled(result); }
    STDMETHODIMP put_CloseEnabled(VARIANT_BOOL value) override { return target->put_CloseEnabled(value); }
    STDMETHODIMP GetVPPBaseInterface(IVPPBase** result) override;
    STDMETHODIMP LockSession(BSTR key, double timeout, LONG reserved) override;
    STDMETHODIMP UnlockSession() override;
    STDMETHODIMP GetLockState(BSTR* owner, LONG* level) override { return target->GetLockState(owner, level); }
    STDMETHODIMP get_CloseFunction(LONG* result) override { return target->get_CloseFunction(result); }
    STDMETHODIMP put_CloseFunction(LONG value) override { return target->put_CloseFunction(value); }
    STDMETHODIMP GetHandleEx(InterfaceLevel level, VARIANT* handle) override { return target->GetHandleEx(level, handle); }
    STDMETHODIMP get_CloseFunctionEx(VARIANT* result) override { return target->get_CloseFunctionEx(result); }
    STDMETHODIMP put_CloseFunctionEx(VARIANT value) override { return target->put_CloseFunctionEx(value); }
    STDMETHODIMP AttachLongPtr(BSTR id, VARIANT value) override { return target->AttachLongPtr(id, value); }
    STDMETHODIMP GetLongPtr(BSTR id, VARIANT* value) override { return target->GetLongPtr(id, value); }

private:
    HRESULT TakeLock(BSTR key, double timeout, LONG reserved);

    // Levels this client took and has not given back, and the keys it took them with; guarded by
    // the client record's lock.
    long levelsTaken = 0;
    std::vector<std::wstring> keys;
};

class CClientManager : public ClientOwned<CClientManager, IInstrSessionMgr> {
public:
    static const CLSID& ClassId() { return CLSID_InstrSessionMgr; }

    STDMETHODIMP InstallInstrSession(BSTR name, IInstrSession* session) override {
        return target->InstallInstrSession(name, session);
    }
    STDMETHODIMP GetInstrSession(BSTR name, VARIANT_BOOL newSession, IInstrSession** session) override;
    STDMETHODIMP GetNames(BSTR category, GetNamesOptions flags, BSTR filter, SAFEARRAY** names) override {
        return target->GetNames(category, flags, filter, names);
    }
    STDMETHODIMP get_StateDescription(BSTR* result) override { return target->get_StateDescription(result); }
    STDMETHODIMP get_InExternalProcess(VARIANT_BOOL* result) override { return target->get_InExternalProcess(result); }
    STDMETHODIMP put_InExternalProcess(VARIANT_BOOL value) override { return target->put_InExternalProcess(value); }
    STDMETHODIMP GetSessions(BSTR category, SAFEARRAY** sessions) override;
    STDMETHODIMP GetCategories(BSTR base, SAFEARRAY** categories) override { return target->GetCategories(base, categories); }
    STDMETHODIMP HideCategory(BSTR category, VARIANT_BOOL hide) override { return target->HideCategory(category, hide); }
    STDMETHODIMP get_AudibleLifeTimeAlerts(VARIANT_BOOL* result) override { return target->get_AudibleLifeTimeAlerts(result); }
    STDMETHODIMP put_AudibleLifeTimeAlerts(VARIANT_BOOL value) override { return target->put_AudibleLifeTimeAlerts(value); }
    STDMETHODIMP InvalidateVisaResourceList() override { return target->InvalidateVisaResourceList(); }
    STDMETHODIMP GetUniqueKeyName(BSTR* key) override { return target->GetUniqueKeyName(key); }
};

// Any other object: answers its own identity and hands out the held object's interfaces, so the
// stub of this object (and with it the client's references) can be disconnected on its own.
class CClientHold : public ClientOwned<CClientHold, IDispatch> {
public:
    static const CLSID& ClassId() { return CLSID_ExternalProcessServer; }

protected:
    HRESULT InternalQueryInterface(REFIID interfaceId, void** result) override;
};

// The client's own object for object (a new reference in *result), as the caller's interface.
HRESULT HandToClient(const std::shared_ptr<ClientRecord>& client, IUnknown* object, REFIID interfaceId, void** result);

}  // namespace sm

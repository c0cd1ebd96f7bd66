/*
 * Implements the class factory this server registers with COM. CreateInstance makes objects only
 * between Admit and AdmissionDone, so ServerLifetime sees an activation in flight until its object
 * exists or has failed. LockServer maps onto the module lock count.
 */
#include "ServerClassObject.h"

#include "ServerLifetime.h"
#include "ServerObject.h"
#include "com/ModuleLock.h"

namespace sm {

STDMETHODIMP ServerClassObject::QueryInterface(REFIID interfaceId, void** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!IsEqualIID(interfaceId, IID_IUnknown) && !IsEqualIID(interfaceId, IID_IClassFactory)) return E_NOINTERFACE;
    *result = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ServerClassObject::Release() {
    // The count starts at one from construction; the last Release deletes the object.
    ULONG left = --references;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP ServerClassObject::CreateInstance(IUnknown* outer, REFIID interfaceId, void** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!ServerLifetime::Instance().Admit()) return CO_E_SERVER_STOPPING;
    HRESULT created = CExternalProcessServer::CreateInstance(outer, interfaceId, result);
    ServerLifetime::Instance().AdmissionDone();
    return created;
}

STDMETHODIMP ServerClassObject::LockServer(BOOL lock) {
    if (lock)
        LockModule();
    else
        UnlockModule();
    return S_OK;
}

}  // namespace sm

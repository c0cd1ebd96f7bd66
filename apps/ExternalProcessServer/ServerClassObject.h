// The class object this server registers. Its own references do not keep the server running (COM's
// registration holds some for as long as the class is registered); LockServer and the objects it
// makes do. While the server is leaving it refuses activations with CO_E_SERVER_STOPPING, which
// tells the client to ask again (and so reach the next server).
#pragma once

#include <unknwn.h>

#include <atomic>

namespace sm {

class ServerClassObject final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID interfaceId, void** result) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID interfaceId, void** result) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    std::atomic<ULONG> references{1};
};

}  // namespace sm

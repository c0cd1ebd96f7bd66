#include "ServerObject.h"

#include <string>

#include "ClientWrappers.h"
#include "ServerLifetime.h"
#include "com/BstrConversion.h"
#include "com/ModuleLock.h"
#include "com/TypeLibrary.h"
#include "com/UniqueHandles.h"

namespace sm {

namespace {
std::string Quoted(BSTR text) { return "'" + BstrToMultiByte(text) + "'"; }

[[noreturn]] void Refuse(HRESULT code, const std::string& message) {
    // SetComErrorInfo sets the thread's error info and GetErrorInfo takes it back out, so the
    // thrown ComError carries it.
    throw ComError(code, [&] {
        SetComErrorInfo(CLSID_ExternalProcessServer, code, message);
        ComPtr<IErrorInfo> info;
        ::GetErrorInfo(0, info.Put());
        return info;
    }());
}

CLSID ParseClassId(BSTR text) {
    // A null text is refused before CLSIDFromString sees it.
    CLSID classId = {};
    if (!text || FAILED(::CLSIDFromString(text, &classId)))
        Refuse(CO_E_CLASSSTRING, Quoted(text) + " is not a class ID in registry format.");
    return classId;
}
}  // namespace

bool IsSessionMgrClass(REFCLSID classId) {
    // The server's copy of the type library lists exactly the classes of the DLL it hosts.
    try {
        TYPEATTR* attributes = nullptr;
        // Any ComError thrown by the lookup counts as not a SessionMgr class.
        ITypeInfo* info = GetModuleTypeInfo(classId);
        if (FAILED(info->GetTypeAttr(&attributes))) return false;
        // A listed type that is not a coclass, such as an interface, is refused too.
        bool isClass = attributes->typekind == TKIND_COCLASS;
        info->ReleaseTypeAttr(attributes);
        return isClass;
    } catch (const ComError&) {
        return false;
    }
}

CExternalProcessServer::CExternalProcessServer() {
    // The activating process is noted as a client before the object joins that client's record, so
    // the lifetime rule counts it.
    ServerLifetime::Instance().NoteCallingProcess();
    JoinCallingClient();
}

STDMETHODIMP CExternalProcessServer::get_ProcessId(LONG* result) {
    if (!result) return E_POINTER;
    *result = 0;
    return Boundary([&] {
        // Even this query notes its caller, so a client reaching the server only through an
        // existing object counts as served.
        ServerLifetime::Instance().NoteCallingProcess();
        *result = static_cast<LONG>(::GetCurrentProcessId());
    });
}

STDMETHODIMP CExternalProcessServer::get_ClientProcessCount(LONG* result) {
    if (!result) return E_POINTER;
    *result = 0;
    return Boundary([&] {
        ServerLifetime::Instance().NoteCallingProcess();
        *result = static_cast<LONG>(ServerLifetime::Instance().RunningClients().size());
    });
}

STDMETHODIMP CExternalProcessServer::ClientProcessId(LONG index, LONG* processId) {
    if (!processId) return E_POINTER;
    *processId = 0;
    return Boundary([&] {
        ServerLifetime::Instance().NoteCallingProcess();
        auto running = ServerLifetime::Instance().RunningClients();
        // The index runs from 0 to count minus 1, in the order the clients were first served.
        if (index < 0 || static_cast<std::size_t>(index) >= running.size())
            Refuse(E_INVALIDARG, "The client process index " + std::to_string(index) + " is out of range.");
        *processId = static_cast<LONG>(running[static_cast<std::size_t>(index)]);
    });
}

STDMETHODIMP CExternalProcessServer::get_LockCount(LONG* result) {
    if (!result) return E_POINTER;
    *result = 0;
    return Boundary([&] { *result = GetModuleLockCount(); });
}

STDMETHODIMP CExternalProcessServer::get_ServerPath(BSTR* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    return Boundary([&] {
        *result = ::SysAllocString(GetOwnModulePath());
        // A null result from SysAllocString means the allocation failed.
        if (!*result) throw ComError(E_OUTOFMEMORY);
    });
}

STDMETHODIMP CExternalProcessServer::IsServedClass(BSTR clsidText, VARIANT_BOOL* served) {
    if (!served) return E_POINTER;
    *served = VARIANT_FALSE;
    // Unlike the other calls that act for a client, this check does not note its caller.
    return Boundary([&] { *served = IsSessionMgrClass(ParseClassId(clsidText)) ? VARIANT_TRUE : VARIANT_FALSE; });
}

STDMETHODIMP CExternalProcessServer::CreateObjectInServer(BSTR clsidText, BSTR iidText, IUnknown** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return Boundary([&] {
        ServerLifetime::Instance().NoteCallingProcess();
        CLSID classId = ParseClassId(clsidText);
        IID interfaceId = {};
        // A null text is refused before IIDFromString sees it.
        if (!iidText || FAILED(::IIDFromString(iidText, &interfaceId)))
            Refuse(E_INVALIDARG, Quoted(iidText) + " is not an interface ID in registry format.");
        // A general object factory in a shared process would let any client run any class here.
        if (!IsSessionMgrClass(classId))
            Refuse(CLASS_E_CLASSNOTAVAILABLE,
                   "The external process server creates only SessionMgr classes; " + Quoted(clsidText) +
                       " is not one of them.");
        ComPtr<IUnknown> created;
        // CLSCTX_INPROC_SERVER loads the class from its DLL into this server process.
        CheckHResult(::CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId, created.PutVoid()));
        // The caller gets its own stand-in, which the server can disconnect when the caller ends.
        CheckHResult(HandToClient(ClientRegistry::Instance().CallingClient(), created.Get(), interfaceId,
                                  reinterpret_cast<void**>(object)));
    });
}

}  // namespace sm

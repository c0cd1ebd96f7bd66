#include "Station.h"

#include "LateBound.h"
#include "com/Interfaces.h"
#include "manager/ExternalProcessServer.h"

namespace station {
namespace {

std::string GuidText(REFGUID guid) {
    wchar_t text[64] = {};
    ::StringFromGUID2(guid, text, 64);
    std::string narrow;
    for (const wchar_t* c = text; *c; ++c) narrow += static_cast<char>(*c);
    return narrow;
}

sm::ComPtr<IDispatch> Create(REFCLSID classId, DWORD context, Component component) {
    sm::ComPtr<IDispatch> object;
    HRESULT result = ::CoCreateInstance(classId, nullptr, context, IID_IDispatch, object.PutVoid());
    if (FAILED(result)) {
        ToolFailure failure = FailureOf(result);
        failure.hint = HintFor(failure.code, component);
        throw failure;
    }
    return object;
}

}  // namespace

bool NamesSharedProcess(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '*';
}

IDispatch* Station::ManagerFor(const std::string& nameOrCategory) {
    return NamesSharedProcess(nameOrCategory) ? Shared() : Own();
}

IDispatch* Station::Own() {
    if (!own) own = Create(CLSID_InstrSessionMgr, CLSCTX_INPROC_SERVER, Component::SessionManager);
    return own.Get();
}

IDispatch* Station::Shared() {
    if (shared) return shared.Get();
    if (!server) server = Create(sm::CLSID_ExternalProcessServer, CLSCTX_LOCAL_SERVER, Component::SharedProcess);
    sm::ComPtr<IDispatch> manager = ObjectOf(*Invoke(server.Get(), L"CreateObjectInServer", DISPATCH_METHOD,
                                                     Arguments().Text(GuidText(CLSID_InstrSessionMgr)).Text(GuidText(IID_IInstrSessionMgr)))
                                                  .Get());
    // What a manager does when it connects: until told, the shared manager takes itself for an
    // ordinary one and would forward "*" names back to its own server. The audible-alert switch is
    // left as the programs using the process set it.
    Invoke(manager.Get(), L"InExternalProcess", DISPATCH_PROPERTYPUT, Arguments().Bool(true));
    shared = manager;
    return shared.Get();
}

}  // namespace station

/*
 * Drives a VXIplug&play driver loaded from the module path in vinstr. LoadDLL binds the driver's
 * init and close functions by prefix. ImplementInit opens the driver session once and keeps it in
 * vi, and handle and IVPPBase requests then reuse it. Names from vinstr join the base names for
 * lookup and listing. CloseDriverHandle hands vi to the driver's close function, and
 * ForgetDriverFunctions drops both pointers.
 */
#include "sessions/VXIPNPInstrSession.h"

#include <string>

#include "com/LoadFunctionPtr.h"

namespace sm {


STDMETHODIMP CVXIPNPInstrSession::Initialize(BSTR) {
    return Locked([&] { ImplementInit(); });
}

bool CVXIPNPInstrSession::HasName(std::string_view candidate) const {
    // A name matches when either the base names or the configured vinstr names contain it.
    return SessionBase::HasName(candidate) || ContainsName(vinstr.names, candidate);
}

void CVXIPNPInstrSession::AppendNames(StringVector& names) const {
    SessionBase::AppendNames(names);
    for (const auto& entry : vinstr.names) names.push_back(entry.name);
}

void CVXIPNPInstrSession::LoadDLL() {
    // Entry points are named from the prefix: prefix "xx" gives "xx_init" and "xx_close".
    LoadLibraryOnce(vinstr.modulePath.GetText(), "CVXIPNPInstrSession::LoadDLL", [&] {
        const std::string prefix(vinstr.prefix.View());
        LoadFunctionPtr(initFunction, library, (prefix + "_init").c_str());
        LoadFunctionPtr(driverCloseFunction, library, (prefix + "_close").c_str());
    });
}

void CVXIPNPInstrSession::ImplementInit() {
    // LoadDLL runs on every call, before the initialized check, so initFunction is bound before it
    // is called below.
    LoadDLL();
    if (initialized) return;
    ViSession opened = 0;
    ViStatus status = initFunction(vinstr.resource.GetText(), ToViBoolean(vinstr.idQuery), ToViBoolean(vinstr.reset), &opened);
    // Only a negative status is an error; a positive warning still counts as opened.
    if (status < 0)
        TE_RAISE(status, "CVXIPNPInstrSession::ImplementInit",
                 DriverStatusMessage("%1_init returned an error: %2 (0x%3).", vinstr.prefix.View(), status));
    // vi and initialized are set only after success, so a failed init leaves the session
    // uninitialized and the next request tries again.
    vi = opened;
    initialized = true;
}

std::uint64_t CVXIPNPInstrSession::GetHandle_Internal(InterfaceLevel level) {
    RefuseOutsideProcess("VXI-PNP");
    switch (level) {
    case DefaultInterface:
    case SpecificDriver:
    case IODriver:
        // These three levels all return the same driver session, opened on demand.
        ImplementInit();
        return vi;
    case ClassDriver:
        // A VXI-PNP session has no class driver handle.
        TE_RAISE(TE_INVALID_OR_OUT_OF_RANGE, "CVXIPNPInstrSession::GetHandle_Internal");
    default:
        return 0;
    }
}

void CVXIPNPInstrSession::PrepareVPPBase() {
    LoadDLL();
    // Fills the function table that CVPPBase objects of this session call, using the loaded
    // library and the prefix.
    Bind(library, vinstr.prefix.View());
}

// IVPPBase objects call this, and then the driver, under the session's call lock; the lock is
// taken here too (it is recursive) because initializing on demand changes the session.
ViSession CVXIPNPInstrSession::GetVPPSession() {
    CriticalSectionGuard guard(objectLock);
    ImplementInit();
    return vi;
}

void CVXIPNPInstrSession::CloseDriverHandle() {
    // vi is copied and cleared before the driver's close is called; with no close function bound,
    // the handle is simply dropped.
    ViSession open = vi;
    vi = 0;
    if (driverCloseFunction) driverCloseFunction(open);
}

void CVXIPNPInstrSession::ForgetDriverFunctions() {
    initFunction = nullptr;
    driverCloseFunction = nullptr;
}

void CVXIPNPInstrSession::AppendStateHeader(String& text) const {
    DynamicString value;
    text.Append("   Name: ");
    GetName(value);
    text.Append(value);
    text.Append(", Category: ");
    GetCategory(value);
    text.Append(value);
    text.Append("\nName List: ");
    AppendNameListText(vinstr.names, text);
    text.Append("\n      Initialized: ").Append(initialized ? "True" : "False");
    text.Append(", Loaded: ").Append(library.IsLoaded() ? "True" : "False");
    text.Append(inExternalProcess ? ", Out of Process" : ", In Process");
    text.Append(", Module Path: ").Append(vinstr.modulePath.View()).Append("\n");
}

}  // namespace sm

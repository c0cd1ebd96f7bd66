/*
 * Runs a VISA instrument session. Open creates the resource manager once, opens the entry's
 * resource name with its external prefix stripped, and records vi. Initialize and GetHandle open
 * on demand. CloseResource runs the close actions, then closes the resource and then the manager,
 * but only once closeEnabled is set, as FinalClose sets it under a SessionCall. A VISA session
 * offers no COM driver and no IVPPBase.
 */
#include "sessions/VisaInstrSession.h"

namespace sm {

void CVisaInstrSession::FinalClose() {
    // The final close runs while the SessionCall is held.
    SessionCall call(*this);
    closeEnabled = true;
    CloseResource();
}

void CVisaInstrSession::Open() {
    // rm is kept across opens and is created only while it is zero.
    if (rm == 0) rm = link.OpenResourceManager();
    DynamicString resource(entry.viName);
    StripExternalPrefix(resource);
    visa::ViSession opened = 0;
    visa::ViStatus status = link.viOpen(rm, resource.GetText(), 0, 0, &opened);
    // A warning still opened the resource: the session stays closed, so the handle must not outlive
    // the error.
    if (status != visa::Success && opened != 0) link.viClose(opened);
    // vi and initialized change only after CheckVisaError returns.
    link.CheckVisaError(rm, status, "viOpen");
    vi = opened;
    initialized = true;
}

visa::ViSession CVisaInstrSession::GetHandle_Internal(InterfaceLevel level) {
    // Checked before the level switch, so every level is refused outside the creating process.
    if (inExternalProcess)
        TE_RAISE(TE_OPERATION_FAILED, "CVisaInstrSession::GetHandle_Internal",
                 "VISA instrument handles cannot be used outside of the operating system process that they are "
                 "created in.");
    switch (level) {
    case DefaultInterface:
    case IODriver:
        if (!initialized) Open();
        return vi;
    case ClassDriver:
    case SpecificDriver:
        TE_RAISE(TE_INVALID_OR_OUT_OF_RANGE, "CVisaInstrSession::GetHandle_Internal");
    default:
        return 0;
    }
}

void CVisaInstrSession::CloseResource() {
    // While closeEnabled is false, Close and the other callers of this method change nothing.
    if (!closeEnabled) return;
    RunCloseActions(Self());
    if (initialized) {
        link.viClose(vi);
        initialized = false;
        vi = 0;
    }
    // The manager is closed after the resource it opened, and rm is reset so the next Open creates
    // a new one.
    if (rm != 0) {
        link.viClose(rm);
        rm = 0;
    }
}

// The options text has no meaning for a VISA resource.
STDMETHODIMP CVisaInstrSession::Initialize(BSTR) {
    return Locked([&] {
        if (!initialized) Open();
    });
}

STDMETHODIMP CVisaInstrSession::IsInitialized(VARIANT_BOOL* result) {
    return Locked(result, [&] { *result = ToVariantBool(initialized); });
}

STDMETHODIMP CVisaInstrSession::GetHandle(InterfaceLevel level, LONG* handle) {
    return Locked(handle, [&] { *handle = static_cast<LONG>(GetHandle_Internal(level)); });
}

STDMETHODIMP CVisaInstrSession::GetHandleEx(InterfaceLevel level, VARIANT* handle) {
    return Locked(handle, [&] {
        LONG value = static_cast<LONG>(GetHandle_Internal(level));
        handle->vt = VT_I4;
        handle->lVal = value;
    });
}

// A VISA session has no COM driver at any level.
STDMETHODIMP CVisaInstrSession::GetCOMDriver(InterfaceLevel level, IUnknown** driver) {
    return Locked(driver, [&] {
        // Only levels from DefaultInterface to IODriver raise; any other level returns success.
        if (level >= DefaultInterface && level <= IODriver) TE_RAISE(TE_OPERATION_FAILED, "CVisaInstrSession::GetCOMDriver");
    });
}

STDMETHODIMP CVisaInstrSession::Close() {
    return Locked([&] { CloseResource(); });
}

STDMETHODIMP CVisaInstrSession::GetVPPBaseInterface(IVPPBase** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    // The output is checked and cleared as CVPPBase's Call does, but a VISA session never serves
    // IVPPBase.
    return E_NOTIMPL;
}

}  // namespace sm

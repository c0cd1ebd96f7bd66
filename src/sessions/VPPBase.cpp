/*
 * Implements the five standard driver functions of IVPPBase, each calling one function pointer
 * from the session's table and copying the driver's text, numbers and status into the outputs.
 * Call checks and clears every output, answers E_NOTIMPL when no session is bound, and otherwise
 * runs the body inside Boundary, holding a SessionCall and fetching the ViSession first. Bound
 * raises when a table entry is null. A driver's status, negative or not, is only stored in the
 * status output.
 */
#include "sessions/VPPBase.h"

#include <array>

#include "com/BstrConversion.h"
#include "framework/TEException.h"

namespace sm {

namespace {
using TextBuffer = std::array<char, VPPBaseCaller::bufferSize>;

// A driver that fills the whole buffer leaves no terminator; the text ends at the buffer's end.
UniqueBstr BufferText(TextBuffer& buffer) {
    // Forcing the last byte to zero bounds the length scan of string_view: a driver that writes N
    // nonzero bytes into an N-byte buffer yields N-1 characters.
    buffer.back() = '\0';
    return UniqueBstr(AllocSysString(std::string_view(buffer.data())));
}
}  // namespace

ComPtr<IVPPBase> CVPPBase::Create(IInstrSession* session, SessionBase* caller) {
    ComPtr<IVPPBase> object;
    // The session and caller are passed on to the constructor; any failed HRESULT is raised as out
    // of memory.
    HRESULT created = CreateInstance(nullptr, IID_IVPPBase, object.PutVoid(), session, caller);
    if (FAILED(created)) TE_RAISE(TE_OUT_OF_MEMORY, "CVPPBase::Create");
    return object;
}

CVPPBase::CVPPBase(IInstrSession* served, SessionBase* table) : session(served), caller(table) {}

template <class Body, class... Outputs>
HRESULT CVPPBase::Call(Body&& body, Outputs*... outputs) {
    // The fold makes any null output fail with E_POINTER before anything is written, so no output
    // is left half cleared.
    if ((!outputs || ...)) return E_POINTER;
    ((*outputs = {}), ...);
    // Checked after the outputs are cleared, so an unbound instance still leaves null BSTRs and
    // zero numbers.
    if (!caller) return E_NOTIMPL;
    return Boundary([&] {
        // The SessionCall is held for the whole body, driver call included.
        SessionBase::SessionCall call(*caller);
        // For a VXI-PNP session this may initialize the driver on demand, which can raise inside
        // the boundary.
        ViSession vi = caller->GetVPPSession();
        lockrank::CallingOut(lockrank::DriverCall, "a driver's standard function");
        body(vi);
    });
}

template <class Function>
Function* CVPPBase::Bound(Function* function, const char* method) const {
    if (!function) TE_RAISE(TE_OPERATION_FAILED, method);
    return function;
}

STDMETHODIMP CVPPBase::Error_Query(LONG* errorCode, BSTR* errorMessage, LONG* status) {
    return Call(
        [&](ViSession vi) {
            TextBuffer buffer{};
            ViInt32 code = 0;
            // Bound raises before the driver is called if the entry is null; the code and status
            // are copied only after the driver returns.
            ViStatus result = Bound(caller->errorQuery, "CVPPBase::Error_Query")(vi, &code, buffer.data());
            *errorMessage = BufferText(buffer).Release();
            *errorCode = code;
            *status = result;
        },
        errorCode, errorMessage, status);
}

STDMETHODIMP CVPPBase::Error_Message(LONG errorCode, BSTR* errorMessage, LONG* status) {
    return Call(
        [&](ViSession vi) {
            TextBuffer buffer{};
            ViStatus result = Bound(caller->errorMessage, "CVPPBase::Error_Message")(vi, errorCode, buffer.data());
            *errorMessage = BufferText(buffer).Release();
            *status = result;
        },
        errorMessage, status);
}

STDMETHODIMP CVPPBase::Revision_Query(BSTR* driverRevision, BSTR* firmwareRevision, LONG* status) {
    return Call(
        [&](ViSession vi) {
            TextBuffer driver{}, firmware{};
            ViStatus result = Bound(caller->revisionQuery, "CVPPBase::Revision_Query")(vi, driver.data(), firmware.data());
            // Both texts are converted before either output is set, so if the second allocation
            // raises no BSTR has been released into an output yet.
            UniqueBstr driverText = BufferText(driver), firmwareText = BufferText(firmware);
            *driverRevision = driverText.Release();
            *firmwareRevision = firmwareText.Release();
            *status = result;
        },
        driverRevision, firmwareRevision, status);
}

STDMETHODIMP CVPPBase::Self_Test(short* result, BSTR* message, LONG* status) {
    return Call(
        [&](ViSession vi) {
            TextBuffer buffer{};
            ViInt16 testResult = 0;
            ViStatus outcome = Bound(caller->selfTest, "CVPPBase::Self_Test")(vi, &testResult, buffer.data());
            *message = BufferText(buffer).Release();
            *result = testResult;
            *status = outcome;
        },
        result, message, status);
}

STDMETHODIMP CVPPBase::Reset(LONG* status) {
    // Reset has no text, so only the status is written.
    return Call([&](ViSession vi) { *status = Bound(caller->resetFunction, "CVPPBase::Reset")(vi); }, status);
}

}  // namespace sm

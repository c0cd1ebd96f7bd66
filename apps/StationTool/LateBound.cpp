/*
 * Calls COM objects by member name through IDispatch and turns what comes back into strings,
 * objects or thrown ToolFailures. Arguments collects VARIANTs in the order a caller writes them
 * and clears them when destroyed. Invoke resolves the member's name and passes those arguments
 * last-first, as IDispatch expects. A failed lookup or call becomes a thrown ToolFailure whose
 * description comes from the exception info, the thread's error info or the system's message table
 * before CompleteMessage finishes it. TextsOf and ObjectsOf walk the first dimension of a
 * SAFEARRAY, one element at a time.
 */
#include "LateBound.h"

#include "com/BstrConversion.h"

namespace station {

using sm::ComPtr;
using sm::UniqueBstr;
using sm::UniqueVariant;

Arguments::~Arguments() {
    for (VARIANT& value : values) ::VariantClear(&value);  // leaves the caller's out-variables alone
}

// The VARIANT is initialised before its type is set, so it is always in a clearable state. The
// returned reference is only good until the next Add, which may move the vector.
VARIANT& Arguments::Add(VARTYPE type) {
    values.emplace_back();
    ::VariantInit(&values.back());
    values.back().vt = type;
    return values.back();
}

// The comma operator fills the new VARIANT's field and then yields the builder, so calls chain, as
// in Text(name).Long(1).
Arguments& Arguments::Text(const std::string& text) { return Add(VT_BSTR).bstrVal = sm::AllocSysString(text), *this; }
Arguments& Arguments::Long(LONG number) { return Add(VT_I4).lVal = number, *this; }
Arguments& Arguments::Double(double number) { return Add(VT_R8).dblVal = number, *this; }
Arguments& Arguments::Bool(bool flag) { return Add(VT_BOOL).boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE, *this; }
// The out-forms store the caller's pointer, so that variable must outlive the Invoke that writes
// through it.
Arguments& Arguments::TextOut(BSTR* text) { return Add(VT_BYREF | VT_BSTR).pbstrVal = text, *this; }
Arguments& Arguments::LongOut(LONG* number) { return Add(VT_BYREF | VT_I4).plVal = number, *this; }
Arguments& Arguments::ShortOut(short* number) { return Add(VT_BYREF | VT_I2).piVal = number, *this; }

namespace {

std::string FormattedMessage(DWORD code) {
    char* buffer = nullptr;
    // The system allocates the buffer itself; on failure the buffer stays null and the text is
    // empty. The returned length sizes the string, so any line end the system added stays in it.
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text(buffer ? buffer : "", buffer ? length : 0);
    if (buffer) ::LocalFree(buffer);
    return text;
}

// Wine's message table knows Win32 codes but few HRESULTs: a wrapped Win32 code is asked again bare.
std::string SystemText(HRESULT code) {
    // The full HRESULT is tried first; only when that gives nothing and the facility is Win32 is
    // the bare low 16-bit code tried.
    std::string text = FormattedMessage(static_cast<DWORD>(code));
    if (text.empty() && HRESULT_FACILITY(code) == FACILITY_WIN32) text = FormattedMessage(HRESULT_CODE(code));
    return text;
}

}  // namespace

ToolFailure FailureOf(HRESULT code, std::string description) {
    // Only without a description from the caller is the thread's error info read; GetErrorInfo
    // hands it over and clears it, so a second read finds nothing.
    if (description.empty()) {
        ComPtr<IErrorInfo> info;
        UniqueBstr text;
        if (::GetErrorInfo(0, info.Put()) == S_OK && info && SUCCEEDED(info->GetDescription(text.Put())))
            description = sm::BstrToMultiByte(text.Get());
    }
    ToolFailure failure{static_cast<std::int32_t>(code), description, {}};
    // Product codes skip the system lookup, since CompleteMessage takes their text from the code
    // table.
    CompleteMessage(failure, IsProductCode(failure.code) ? std::string() : SystemText(code));
    return failure;
}

UniqueVariant Invoke(IDispatch* object, const wchar_t* member, WORD kind, const Arguments& arguments) {
    DISPID id = DISPID_UNKNOWN;
    auto* name = const_cast<LPOLESTR>(member);
    // From here on, every failure is thrown as a ToolFailure, so a caller gets either the result
    // VARIANT or an exception.
    HRESULT result = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(result)) throw FailureOf(result);
    // IDispatch takes its arguments last-first, hence the reversed order.
    std::vector<VARIANT> reversed = arguments.Reversed();
    DISPID propertyPut = DISPID_PROPERTYPUT;
    bool put = kind == DISPATCH_PROPERTYPUT;
    // A property put has to name its single argument DISPID_PROPERTYPUT and passes no result
    // pointer, so the returned value stays empty for it.
    DISPPARAMS parameters{reversed.data(), put ? &propertyPut : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    UniqueVariant value;
    sm::UniqueExcepInfo exception;
    result = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters, put ? nullptr : value.Get(), &exception,
                            nullptr);
    // On DISP_E_EXCEPTION the real code and text are in the exception info. Any deferred fill-in
    // runs first to supply them, and a zero scode falls back to DISP_E_EXCEPTION itself.
    if (result == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        HRESULT code = exception.scode ? exception.scode : result;
        throw FailureOf(code, sm::BstrToMultiByte(exception.bstrDescription));
    }
    if (FAILED(result)) throw FailureOf(result);
    return value;
}

// A value of any other type, empty or numeric, yields an empty string instead of being converted.
std::string TextOf(const VARIANT& value) { return value.vt == VT_BSTR ? sm::BstrToMultiByte(value.bstrVal) : std::string(); }

ComPtr<IDispatch> ObjectOf(const VARIANT& value) {
    ComPtr<IDispatch> object;
    // Accepts an IDispatch or a plain IUnknown and asks it for IDispatch; any other type, or a
    // null pointer, fails with E_POINTER.
    IUnknown* unknown = value.vt == VT_DISPATCH ? value.pdispVal : value.vt == VT_UNKNOWN ? value.punkVal : nullptr;
    if (!unknown) throw FailureOf(E_POINTER, "the call returned no object");
    HRESULT result = unknown->QueryInterface(IID_IDispatch, object.PutVoid());
    if (FAILED(result)) throw FailureOf(result);
    return object;
}

namespace {
// Calls read once for each element of the first dimension, lower bound to upper bound, each
// element typed as type.
template <class Read>
void ForEachElement(const VARIANT& value, VARTYPE type, Read read) {
    // A value that is not an array, or holds a null array, yields no elements and no failure.
    if (!(value.vt & VT_ARRAY) || !value.parray) return;
    SAFEARRAY* array = value.parray;
    // upper starts below lower, so if the bound calls fail the loop runs zero times.
    LONG lower = 0, upper = -1;
    ::SafeArrayGetLBound(array, 1, &lower);
    ::SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        // The element (a BSTR or an interface, with its own copy or reference) lands in the union of a
        // VARIANT of that type, which then frees it.
        UniqueVariant element;
        HRESULT result = ::SafeArrayGetElement(array, &i, &element->byref);
        if (FAILED(result)) throw FailureOf(result);
        // The type is set only after the element was fetched; if fetching fails, the VARIANT is
        // still empty and frees nothing.
        element->vt = type;
        read(*element.Get());
    }
}
}  // namespace

std::vector<std::string> TextsOf(const VARIANT& value) {
    std::vector<std::string> texts;
    ForEachElement(value, VT_BSTR, [&](const VARIANT& element) { texts.push_back(TextOf(element)); });
    return texts;
}

std::vector<ComPtr<IDispatch>> ObjectsOf(const VARIANT& value) {
    std::vector<ComPtr<IDispatch>> objects;
    // The element type follows the array's own type: an array of VT_UNKNOWN is read as IUnknown
    // and then asked for IDispatch, any other array is read as IDispatch.
    VARTYPE type = (value.vt & VT_TYPEMASK) == VT_UNKNOWN ? VT_UNKNOWN : VT_DISPATCH;
    ForEachElement(value, type, [&](const VARIANT& element) { objects.push_back(ObjectOf(element)); });
    return objects;
}

}  // namespace station

// The tool calls every object of the session manager late-bound, through IDispatch::Invoke. An
// early-bound call across processes arrives under Wine without its error info; Invoke carries the
// description in EXCEPINFO, in the tool's own process and across processes alike, so a failure of
// the shared process reads as well as one of the tool's own.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

#include "ErrorText.h"
#include "com/ComPtr.h"
#include "com/UniqueHandles.h"

namespace station {

// The arguments of one call in declaration order, freed when done; an out-argument points at the
// caller's variable (a BSTR the caller then owns).
class Arguments {
public:
    Arguments() = default;
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments();
    Arguments& Text(const std::string& text);
    Arguments& Long(LONG number);
    Arguments& Double(double number);
    Arguments& Bool(bool flag);
    Arguments& TextOut(BSTR* text);
    Arguments& LongOut(LONG* number);
    Arguments& ShortOut(short* number);
    // IDispatch takes the arguments last first.
    std::vector<VARIANT> Reversed() const { return {values.rbegin(), values.rend()}; }

private:
    VARIANT& Add(VARTYPE type);
    std::vector<VARIANT> values;
};

// Calls `member` (DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT with one argument)
// and returns its result; a failure throws ToolFailure with the description the call raised.
sm::UniqueVariant Invoke(IDispatch* object, const wchar_t* member, WORD kind, const Arguments& arguments = {});

// A failed HRESULT as the tool reports it: the thread's error description when there is one,
// otherwise the code table's or the system's text.
ToolFailure FailureOf(HRESULT code, std::string description = {});

// What a result holds: a text, an object, an array of texts or of objects.
std::string TextOf(const VARIANT& value);
sm::ComPtr<IDispatch> ObjectOf(const VARIANT& value);
std::vector<std::string> TextsOf(const VARIANT& value);
std::vector<sm::ComPtr<IDispatch>> ObjectsOf(const VARIANT& value);

}  // namespace station

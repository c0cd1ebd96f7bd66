// The two session managers the tool can ask: the one of its own process and the one of the shared
// external process. The shared one is reached directly through the external-process server, not
// through the tool's own manager: that manager forwards "*" requests early-bound, and under Wine the
// error text of such a call does not come back across the processes.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "com/ComPtr.h"

namespace station {

class Station {
public:
    // The manager that serves a name or category: the shared process's for "*..." (the trimmed text
    // starts with "*"), otherwise the tool's own. The shared manager strips the "*" itself.
    IDispatch* ManagerFor(const std::string& nameOrCategory);
    IDispatch* Own();
    IDispatch* Shared();

private:
    sm::ComPtr<IDispatch> own;
    sm::ComPtr<IDispatch> server;
    sm::ComPtr<IDispatch> shared;
};

// True when the trimmed text starts with "*", the prefix of the shared 64-bit process.
bool NamesSharedProcess(const std::string& text);

}  // namespace station

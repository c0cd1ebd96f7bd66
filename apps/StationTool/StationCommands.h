// The station tool's commands, each a few late-bound calls on the session manager's automation
// interfaces. The tool is a plain COM client: it reaches the DLL only through CoCreateInstance and
// IDispatch.
#pragma once

#include <ostream>

#include "CommandLine.h"
#include "ErrorText.h"

namespace station {

// Runs one parsed command, printing its result to `out`; throws ToolFailure.
void RunCommand(const CommandLine& line, std::ostream& out);

}  // namespace station

// The "state" command's report: the session manager's state text, one block per configuration source,
// each with its own text or its own error, so a station without one source still shows the others.
// Plain C++, tested natively.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ErrorText.h"

namespace station {

// The sources whose texts the state description holds, in its order: the category to ask for, the
// first line of the source's own text, and the label of its block.
struct StateSource {
    const char* category;
    const char* firstLine;
};
const std::vector<StateSource>& StateSources();

// A state description cut into its header line ("In Process State:\n"), the sources' texts and the
// rest from "\nNumber of Sessions:" on (the sessions and any external process's text).
struct StateParts {
    std::string header;
    std::string sources;
    std::string sessions;
};
StateParts SplitState(const std::string& text);

struct SourceBlock {
    std::string source;  // "VXIPNP", "IVI", "VISA"
    std::string text;    // the source's own text, when it could be read
    std::optional<ToolFailure> failure;
};

// The sources' part of one whole state text, cut where each source's own text begins.
std::vector<SourceBlock> SplitSources(const std::string& sources);

struct StateReport {
    std::string process;  // "tool" or "shared"
    std::string header;
    std::vector<SourceBlock> sources;
    std::string sessions;
    std::optional<ToolFailure> sessionsFailure;
};

std::string StateText(const StateReport& report);
std::string StateJson(const StateReport& report);

}  // namespace station

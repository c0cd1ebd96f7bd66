/*
 * Cuts a state description into header, source texts and sessions part, splits the source part
 * into one block per known source, and renders a finished report as text or JSON. SplitState runs
 * on the whole text first; SplitSources works only on the middle part it returns. A block or the
 * sessions part that carries a failure shows its error in place of its text, in both renderings,
 * so one failed part never hides the others.
 */
#include "StateReport.h"

#include "JsonText.h"

namespace station {
namespace {

// The leading newline makes the marker match only where "Number of Sessions:" starts a line.
constexpr const char* SessionsStart = "\nNumber of Sessions:";

// Where `line` starts a line of `text` at or after `from`; npos when it does not.
std::size_t FindLine(const std::string& text, const std::string& line, std::size_t from) {
    // After a match in mid-line the search goes on from the next character, so a later match at a
    // line start is still found.
    for (std::size_t at = text.find(line, from); at != std::string::npos; at = text.find(line, at + 1))
        if (at == 0 || text[at - 1] == '\n') return at;
    return std::string::npos;
}

}  // namespace

const std::vector<StateSource>& StateSources() {
    static const std::vector<StateSource> sources = {
        {"VXIPNP", "VXIPNP Configuration:\n"}, {"IVI", "IVIInfo Configuration:\n"}, {"VISA", "VISA Configuration:\n"}};
    return sources;
}

StateParts SplitState(const std::string& text) {
    StateParts parts;
    std::size_t headerEnd = text.find('\n');
    headerEnd = headerEnd == std::string::npos ? text.size() : headerEnd + 1;
    parts.header = text.substr(0, headerEnd);
    // The search starts one character back so the newline ending the header can serve as the
    // marker's own "\n": for "H\nNumber of Sessions: 0", headerEnd is 2, the marker is found at 1,
    // sources is empty and sessions keeps that newline.
    std::size_t sessions = text.find(SessionsStart, headerEnd > 0 ? headerEnd - 1 : 0);
    if (sessions == std::string::npos) sessions = text.size();
    // The guard keeps the length from going negative in exactly that case, where the marker begins
    // inside the header.
    parts.sources = text.substr(headerEnd, sessions > headerEnd ? sessions - headerEnd : 0);
    parts.sessions = text.substr(sessions);
    return parts;
}

std::vector<SourceBlock> SplitSources(const std::string& sources) {
    std::vector<std::pair<std::size_t, const char*>> starts;
    std::size_t from = 0;
    for (const StateSource& source : StateSources()) {
        // Each source is searched for only after the previous one found, so the blocks follow
        // StateSources' order; a source missing from the text is skipped and yields no block.
        std::size_t at = FindLine(sources, source.firstLine, from);
        if (at == std::string::npos) continue;
        starts.emplace_back(at, source.category);
        from = at + 1;
    }
    std::vector<SourceBlock> blocks;
    // Text before the first known source (none today) stays visible instead of being dropped.
    std::size_t first = starts.empty() ? sources.size() : starts.front().first;
    // The leading block has an empty source name.
    if (first > 0) blocks.push_back({"", sources.substr(0, first), std::nullopt});
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // A block runs up to the next found source, or to the end of the text for the last one.
        std::size_t end = i + 1 < starts.size() ? starts[i + 1].first : sources.size();
        blocks.push_back({starts[i].second, sources.substr(starts[i].first, end - starts[i].first), std::nullopt});
    }
    return blocks;
}

std::string StateText(const StateReport& report) {
    std::string text = report.header;
    for (const SourceBlock& block : report.sources)
        text += block.failure ? PartErrorText(block.source, *block.failure) + "\n" : block.text;
    if (report.sessionsFailure)
        text += "\n" + PartErrorText("Sessions", *report.sessionsFailure) + "\n";
    else
        text += report.sessions;
    return text;
}

std::string StateJson(const StateReport& report) {
    std::vector<std::string> blocks;
    for (const SourceBlock& block : report.sources)
        blocks.push_back(JsonObject({{"source", JsonString(block.source)},
                                     block.failure ? std::pair<std::string, std::string>("error", ErrorJson(*block.failure))
                                                   : std::pair<std::string, std::string>("state", JsonString(block.text))}));
    std::string header = report.header;
    // Only the JSON form drops the header's trailing newline; the text form keeps it so the source
    // texts follow on the next line.
    if (!header.empty() && header.back() == '\n') header.pop_back();
    std::vector<std::pair<std::string, std::string>> members = {
        {"process", JsonString(report.process)}, {"header", JsonString(header)}, {"sources", JsonArray(blocks)}};
    if (report.sessionsFailure)
        members.emplace_back("sessionsError", ErrorJson(*report.sessionsFailure));
    else
        members.emplace_back("sessions", JsonString(report.sessions));
    return JsonObject(members);
}

}  // namespace station

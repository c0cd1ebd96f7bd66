/*
 * Serves VISA instrument names from two sources: the resources VISA finds on the machine and the
 * logical names of the configuration. BuildVisaEntries joins them into cached entries.
 * RefreshEntries rebuilds those entries when the configuration generation grows or the resource
 * scan is no longer valid. Resource names and logical names unknown to the cache are parsed on
 * demand and appended to it. Every resource manager opened here is closed by ScopedVisaSession,
 * whether the method returns or raises.
 */
#include "sources/VisaInfo.h"

#include <algorithm>

#include "framework/MultiByte.h"

namespace sm {
namespace {

// Closes a VISA session on every way out.
class ScopedVisaSession {
public:
    ScopedVisaSession(const VisaLink& link, visa::ViSession session) : link(link), session(session) {}
    ~ScopedVisaSession() {
        // A zero session, meaning nothing was opened, is not closed.
        if (session) link.viClose(session);
    }
    ScopedVisaSession(const ScopedVisaSession&) = delete;
    ScopedVisaSession& operator=(const ScopedVisaSession&) = delete;
    visa::ViSession Get() const { return session; }

private:
    const VisaLink& link;
    visa::ViSession session;
};

}  // namespace

void VisaInfo::ScanResources() {
    // The scan is kept for as long as resourcesValid holds.
    if (resourcesValid) return;
    resources.clear();
    ScopedVisaSession resourceManager(link, link.OpenResourceManager());
    visa::ViFindList list = 0;
    visa::ViUInt32 count = 0;
    char description[visa::DescriptionSize] = {};
    visa::ViStatus status = link.viFindRsrc(resourceManager.Get(), "?*INSTR", &list, &count, description);
    // A machine with VISA but no instrument is a machine with no resources, not a failure.
    if (status == visa::ResourceNotFound) count = 0;
    else link.CheckVisaError(resourceManager.Get(), status, "viFindRsrc");
    // The first description came with viFindRsrc, so a count of 3 means two viFindNext calls; the
    // break after the last name skips a third call.
    while (count != 0) {
        description[sizeof description - 1] = '\0';
        resources.emplace_back(description);
        if (--count == 0) break;
        status = link.viFindNext(list, description);
        link.CheckVisaError(resourceManager.Get(), status, "viFindNext");
    }
    // Closing the resource manager also releases the find list.
    resourcesValid = true;
}

void VisaInfo::RefreshEntries() {
    std::int32_t generation = configuration.GetConfigurationLists();
    VisaLogicalNames logicalNames = configuration.VisaLogicalNames();
    // Example: generation 4 after 3 seen drops the entries. lastConfigGeneration takes the new
    // value even when the entries stay valid.
    if (generation > lastConfigGeneration || !resourcesValid) entriesValid = false;
    lastConfigGeneration = generation;
    if (entriesValid) return;
    entries.clear();
    ScanResources();
    entries = BuildVisaEntries(resources, logicalNames);
    entriesValid = true;
}

void VisaInfo::ListNames(std::string_view, std::uint32_t options, const StringVector& filters, StringVector& names) {
    RefreshEntries();
    names.clear();
    // Filters that exclude the empty prefix exclude every VISA name.
    if (!filters.empty() && ExcludedBySpecificPrefix(filters, {})) return;
    AppendVisaNames(entries, options, names);
}

bool VisaInfo::FindEntry(std::string_view name, VisaEntry& found) {
    RefreshEntries();
    for (const VisaEntry& entry : entries) {
        if (!ContainsName(entry.names, name)) continue;
        found = entry;
        return true;
    }
    return false;
}

bool VisaInfo::ParseResource(std::string_view name, VisaEntry& found) {
    ScopedVisaSession resourceManager(link, link.OpenResourceManager());
    visa::ViUInt16 interfaceType = 0, interfaceNumber = 0;
    DynamicString resource(name);
    if (link.viParseRsrc(resourceManager.Get(), resource.GetText(), &interfaceType, &interfaceNumber) != visa::Success)
        return false;
    // The parsed resource joins the cached entries, so a later rebuild by RefreshEntries drops it
    // again.
    entries.push_back(MakeResourceEntry(name));
    found = entries.back();
    return true;
}

bool VisaInfo::FindLogicalName(std::string_view name, VisaEntry& found) {
    configuration.GetConfigurationLists();
    for (const auto& [logicalName, value] : configuration.VisaLogicalNames()) {
        if (multibyte::Compare(logicalName.View(), name, true) != 0) continue;
        // The resource may already have an entry (parsed for another name): it takes the name too, so
        // the next lookup finds it there instead of adding one more entry.
        auto known = std::find_if(entries.begin(), entries.end(), [&](const VisaEntry& entry) {
            return multibyte::Compare(entry.viName.View(), value.View(), true) == 0;
        });
        if (known == entries.end()) {
            if (!ParseResource(value.View(), found)) return false;
            // ParseResource appended the new entry, so it is the last one in the list.
            known = entries.end() - 1;
        }
        known->names.push_back({logicalName, LogicalName});
        found = *known;
        return true;
    }
    return false;
}

void VisaInfo::AppendStateDescription(String& text) {
    RefreshEntries();
    AppendVisaStateDescription(entries, text);
}

}  // namespace sm

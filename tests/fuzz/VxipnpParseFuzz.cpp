// Configuration-file rules (docs/fuzzing.md). Input: mode byte, text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "framework/MultiByte.h"
#include "framework/TEException.h"
#include "sources/VxipnpInfo.h"

using namespace sm;
using fuzz::Fail;

namespace {

constexpr const char* target = "VxipnpParseFuzz";
constexpr std::string_view vinstrPrefix = "VPPVInstr->";

std::size_t ItemCount(const IniObj& document, std::string_view section) {
    const SectionEntry* found = document.FindSection(section);
    // A missing section counts as no items.
    return found ? found->items.size() : 0;
}

void CheckInstrument(VxipnpInfo& source, const VxipnpVInstr& instrument) {
    std::string_view name = instrument.name.View();
    // Each parsed instrument needs a resource.
    if (instrument.resource.IsEmpty()) Fail(target, "instrument without a resource", name);
    // Which logical names join which instrument is VxipnpParseTest's.
    const NameEntryList& names = instrument.names;
    // Its names list starts with its own name, flagged VirtualInstrumentName.
    if (names.empty() || names[0].name.View() != name || names[0].flags != VirtualInstrumentName)
        Fail(target, "instrument's own name is not first", name);
    VxipnpVInstr found;
    // Looking an instrument up by its name must succeed and give an entry whose names include that
    // name.
    if (!source.FindVInstr(name, found)) Fail(target, "instrument not found by its name", name);
    if (!ContainsName(found.names, name)) Fail(target, "found an instrument that does not answer to the name", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::SelectCodePage(data[0]);
    IniObj document;
    document.ReadString(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    VxipnpInfo source;
    try {
        source.Parse(document);
    } catch (const TEException& refused) {
        // Only these two codes count as a refusal of the text; any refused document ends the input
        // here.
        if (refused.GetErrorCode() != TE_INVALID_OR_OUT_OF_RANGE && refused.GetErrorCode() != TE_INVALID_PATHNAME)
            Fail(target, "unexpected refusal", refused.GetDescription());
        return 0;
    }
    // Each item in the two logical-name sections must appear in the parsed lists, no more and no
    // fewer.
    if (source.VxipnpLogicalNames().size() != ItemCount(document, "VXIPNP Logical Names") ||
        source.VisaLogicalNames().size() != ItemCount(document, "VISA Logical Names"))
        Fail(target, "logical name lists do not hold every item");
    std::size_t candidates = 0;
    for (const SectionEntry& section : document.GetSections())
        if (multibyte::BeginsWith(section.name, vinstrPrefix, true)) ++candidates;
    if (source.VirtualInstruments().size() > candidates) Fail(target, "more instruments than sections");
    for (const VxipnpVInstr& instrument : source.VirtualInstruments()) CheckInstrument(source, instrument);

    std::size_t first = source.VirtualInstruments().size();
    source.Parse(document);
    // Parsing the same document again on the same object must give the same instrument count, so a
    // parse does not pile entries onto the previous one.
    if (source.VirtualInstruments().size() != first) Fail(target, "a second parse differs");
    return 0;
}

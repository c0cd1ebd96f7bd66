// Lists of configured names: lookup, selection for a listing and the text of state descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/NameEntry.h"

using namespace sm;
using Names = std::vector<std::string>;

namespace {
// Builds an entry from a name and a flags word, such as LogicalName | DoNotDisplayName.
NameEntry Entry(std::string_view name, std::uint32_t flags) { return {DynamicString(name), flags}; }

// Copies the selected names into std::string so EXPECT_EQ can compare whole lists and print them.
Names Texts(const StringVector& names) {
    Names texts;
    for (const auto& name : names) texts.emplace_back(name.View());
    return texts;
}

// One entry of every flag combination that a source produces, named after its kind.
const NameEntryList mixed = {Entry("Logical", LogicalName), Entry("Virtual", VirtualInstrumentName),
                             Entry("Both", LogicalName | VirtualInstrumentName),
                             Entry("HiddenLogical", LogicalName | DoNotDisplayName),
                             Entry("HiddenVirtual", VirtualInstrumentName | DoNotDisplayName), Entry("NoKind", 0),
                             Entry("HiddenNoKind", DoNotDisplayName)};
}  // namespace

TEST(ContainsName, MatchesWholeNamesIgnoringCaseHiddenOnesToo) {
    NameEntryList list = {Entry("DMM1", LogicalName), Entry("Scope", VirtualInstrumentName), Entry("Secret", DoNotDisplayName)};
    for (const char* name : {"DMM1", "dmm1", "SCOPE", "secret"}) EXPECT_TRUE(ContainsName(list, name)) << name;
    // Only whole names match: a shorter name, a longer name or an empty name finds nothing.
    for (const char* name : {"DMM", "DMM12", ""}) EXPECT_FALSE(ContainsName(list, name)) << name;
}

// A name of both kinds appears once, in list order; names of no kind never.
TEST(AppendSelectedNames, SelectionByKindAndVisibility) {
    // Each case names the kinds asked for and whether hidden names count. For {true, false,
    // false}, Virtual and Both are selected; HiddenVirtual is left out because hidden is false.
    // For {false, true, true}, HiddenLogical joins Logical and Both. With neither kind asked,
    // nothing is selected, even with hidden true.
    const struct { bool virtualInstruments, logicalNames, hidden; Names expected; } cases[] = {
        {false, false, true, {}}, {true, false, false, {"Virtual", "Both"}},
        {false, true, true, {"Logical", "Both", "HiddenLogical"}}, {true, true, false, {"Logical", "Virtual", "Both"}}};
    for (const auto& c : cases) {
        StringVector out;
        // False here means no category prefix goes before the names.
        AppendSelectedNames(mixed, false, "IVI", c.virtualInstruments, c.logicalNames, c.hidden, out);
        EXPECT_EQ(Texts(out), c.expected) << c.virtualInstruments << c.logicalNames << c.hidden;
    }
}

TEST(AppendSelectedNames, PrefixOnlyWhenAskedAndAppendedAfterWhatWasThere) {
    StringVector out;
    out.emplace_back("Earlier");
    // With the prefix asked for, each name becomes the category, then "::", then the name. Both
    // calls add to the end of out and keep "Earlier".
    AppendSelectedNames(mixed, true, "VXIPNP", true, false, false, out);
    AppendSelectedNames({Entry("DMM1", LogicalName)}, false, "VXIPNP", false, true, false, out);
    EXPECT_EQ(Texts(out), (Names{"Earlier", "VXIPNP::Virtual", "VXIPNP::Both", "DMM1"}));
}

TEST(AppendNameListText, FlagWordsInFixedOrderAfterWhatWasThere) {
    // The empty name with no flags yields " (No Name Flags)", so two blanks follow "Names:". The
    // flag words always come out as LogicalName, VirtualInstrumentName, DoNotDisplayName, whatever
    // order the flags were combined in.
    NameEntryList list = {Entry("", 0), Entry("All", DoNotDisplayName | VirtualInstrumentName | LogicalName)};
    DynamicString text("Names: ");
    AppendNameListText(list, text);
    EXPECT_EQ(text.View(), "Names:  (No Name Flags), All (LogicalName, VirtualInstrumentName, DoNotDisplayName)");
}

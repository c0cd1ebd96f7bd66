// The station tool's plain rules: what an engineer types is either understood exactly or refused with
// a reason, what scripts read is valid JSON, errors read the same whichever process raised them, a
// lock is released only as far as it was seen, and the state shows every source on its own.
#include <gtest/gtest.h>

#include <algorithm>

#include "CommandLine.h"
#include "ErrorText.h"
#include "JsonText.h"
#include "LockRelease.h"
#include "StateReport.h"

using namespace station;

namespace {

std::optional<CommandLine> Parse(std::vector<std::string> arguments, std::string* error = nullptr) {
    std::string reason;
    auto line = ParseCommandLine(arguments, reason);
    if (error) *error = reason;
    return line;
}

}  // namespace

TEST(StationCommandLine, OptionsTakeTheirValueEvenWhenItLooksLikeAName) {
    // Fault caught: a value consumed as a positional argument ("open X --options Simulate=1" opening "Simulate=1").
    auto line = Parse({"open", "IVI::MyDmm", "--options", "Simulate=True", "--json"});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->positional, std::vector<std::string>{"IVI::MyDmm"});
    EXPECT_EQ(line->Value("--options"), "Simulate=True");
    EXPECT_TRUE(line->json);
}

TEST(StationCommandLine, RefusesWhatItDoesNotUnderstand) {
    std::string error;
    EXPECT_FALSE(Parse({"frobnicate"}, &error));
    EXPECT_EQ(error, "unknown command 'frobnicate'");
    EXPECT_FALSE(Parse({"list", "--hiden"}, &error));  // a typo must not silently list without hidden names
    EXPECT_EQ(error, "unknown option --hiden for 'list'");
    EXPECT_FALSE(Parse({"open"}, &error));
    EXPECT_EQ(error, "usage: sessionmgr open NAME [--options TEXT]");
    EXPECT_FALSE(Parse({"lock", "*CUSTOM::Station"}, &error));  // a lock without a key could never be released by key
    EXPECT_EQ(error, "lock needs --key KEY");
    EXPECT_FALSE(Parse({"lock", "x", "--key"}, &error));
    EXPECT_EQ(error, "option --key needs a value");
}

TEST(StationJson, EscapesEverythingAStateTextCanHoldAndAllOutsideAscii) {
    // Fault caught: state texts carry line breaks, tabs, quotes and Windows paths; raw code-page
    // bytes in --json output, which no JSON parser accepts.
    EXPECT_EQ(JsonString("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
    EXPECT_EQ(JsonString("CUSTOM::B\xE4nk \x7F"), "\"CUSTOM::B\\u00e4nk \\u007f\"");
    EXPECT_EQ(JsonStringArray({}), "[]");
    EXPECT_EQ(JsonObject({{"names", JsonStringArray({"VISA::GPIB0::14::INSTR", "x"})}}),
              "{\"names\":[\"VISA::GPIB0::14::INSTR\",\"x\"]}");
}

TEST(StationCommandLine, TimeoutsAreFiniteSecondsOrMinusOneForEver) {
    // Fault caught: strtod's leniency: "abc" locked with timeout 0, "inf" and "1e300" waited for ever.
    for (const char* refused : {"abc", "", "inf", "nan", "1e300", "2147484", "-2", "-0.5", "0x10", " 5", "5s", "1e", "."})
        EXPECT_FALSE(ParseTimeout(refused)) << refused;
    EXPECT_EQ(ParseTimeout("0"), 0.0);
    EXPECT_EQ(ParseTimeout("2.5"), 2.5);
    EXPECT_EQ(ParseTimeout("1e3"), 1000.0);
    EXPECT_EQ(ParseTimeout("2147483"), 2147483.0);
    EXPECT_EQ(ParseTimeout("-1"), -1.0);
    std::string error;
    EXPECT_FALSE(Parse({"lock", "*CUSTOM::X", "--key", "K", "--timeout", "abc"}, &error));
    EXPECT_EQ(error, "option --timeout takes seconds from 0 to 2147483, or -1 to wait for ever, not 'abc'");
    EXPECT_FALSE(Parse({"state", "VISA"}, &error));  // only "*" names another process
    EXPECT_EQ(error, "usage: sessionmgr state [*]");
}

TEST(StationCommandLine, EveryCommandsHelpSaysWhichProcessItAsks) {
    // Fault caught: "sessions" and "state" looked only at the tool's own, empty process without saying so.
    for (const CommandSyntax& syntax : Commands())
        EXPECT_NE(CommandHelp(syntax).find("shared external process"), std::string::npos) << syntax.name;
}

TEST(StationErrors, OwnCodesKeepTheirMessageOthersShowHexAndTheSystemText) {
    // Fault caught: an empty description printed as "(the call returned no error description)", and
    // 0x80040154 printed as -2147221164.
    ToolFailure own{-17304, "", ""};
    CompleteMessage(own, "system text");
    EXPECT_EQ(ErrorLines(own), "sessionmgr: error -17304: Unrecognized value.\n");
    ToolFailure other{static_cast<std::int32_t>(0x80040154), "", HintFor(static_cast<std::int32_t>(0x80040154), Component::SessionManager)};
    CompleteMessage(other, "");  // Wine's FormatMessage has no text for it
    ToolFailure denied{static_cast<std::int32_t>(0x80070005), "", ""};
    CompleteMessage(denied, "Access is denied.\r\n");
    EXPECT_EQ(ErrorLines(denied), "sessionmgr: error 0x80070005: Access is denied.\n");
    EXPECT_EQ(ErrorLines(other),
              "sessionmgr: error 0x80040154: Class not registered\n"
              "sessionmgr: hint: the session manager is not registered on this station; register it once, as an "
              "administrator: regsvr32 SessionMgr.dll\n");
    EXPECT_EQ(ErrorJson(other).find("{\"error\":-2147221164,\"hresult\":\"0x80040154\",\"message\":\"Class not registered\",\"hint\":"),
              0u);
    EXPECT_NE(HintFor(static_cast<std::int32_t>(0x80040154), Component::SharedProcess).find("ExternalProcessServer.exe /RegServer"),
              std::string::npos);
    EXPECT_EQ(HintFor(-17304, Component::SessionManager), "");
    EXPECT_EQ(PartErrorText("VISA", {static_cast<std::int32_t>(0xBFFF009E), "No VISA.", ""}), "VISA: No VISA. (0xBFFF009E)");
}

TEST(StationUnlock, ReleasesTheLevelsItSawWhileTheOwnerStaysTheSame) {
    // Fault caught: "unlock --all" looped while any lock was held, so it released a lock another
    // program took between two rounds; and an unlocked session reported "Operation Failed.".
    std::vector<LockState> states;
    int unlocks = 0;
    auto run = [&](bool all) {
        std::size_t next = 0;
        unlocks = 0;
        return ReleaseLock(all, [&] { return states[std::min(next, states.size() - 1)]; }, [&] { ++unlocks, ++next; });
    };
    states = {{"", 0}};
    EXPECT_EQ(run(true).released, 0);
    EXPECT_EQ(unlocks, 0);
    states = {{"A", 2}, {"A", 1}, {"", 0}};
    EXPECT_EQ(run(true).released, 2);
    EXPECT_EQ(run(false).after.level, 1);
    EXPECT_EQ(unlocks, 1);
    states = {{"A", 2}, {"B", 1}};  // A's program released a level itself, then B took the lock
    LockRelease release = run(true);
    EXPECT_EQ(release.released, 1);
    EXPECT_EQ(release.after.key, "B");
}

TEST(StationState, EachSourceIsABlockWithItsTextOrItsError) {
    // Fault caught: one failing source took the whole state text with it.
    std::string whole = "Out of Process State:\nVXIPNP Configuration:\nv\nVISA Configuration:\nw\n\nNumber of Sessions:0\n";
    StateParts parts = SplitState(whole);
    EXPECT_EQ(parts.header, "Out of Process State:\n");
    EXPECT_EQ(parts.sessions, "\nNumber of Sessions:0\n");
    std::vector<SourceBlock> blocks = SplitSources(parts.sources);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].source, "VISA");
    EXPECT_EQ(blocks[1].text, "VISA Configuration:\nw\n");
    StateReport report{"tool", "In Process State:\n", {}, "\nNumber of Sessions:0\n", std::nullopt};
    report.sources = {{"IVI", "IVIInfo Configuration:\ni\n", std::nullopt},
                      {"VISA", "", ToolFailure{-17004, "Could not load DLL or library.", ""}}};
    EXPECT_EQ(StateText(report),
              "In Process State:\nIVIInfo Configuration:\ni\nVISA: Could not load DLL or library. (-17004)\n\nNumber of Sessions:0\n");
}

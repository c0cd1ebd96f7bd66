// TE codes, default messages, the language table and the raise site's record.
#include <gtest/gtest.h>

#include "CatchTE.h"

#include <sstream>
#include <string>

#include "framework/LanguageStrings.h"
#include "framework/TEException.h"

using namespace sm;
using namespace sm::testing;

// Each row's own message is pinned by the published error reference (ErrorReferenceCurrent).
TEST(DefaultMessages, UnknownCodesAreUserDefined) {
    // Neither -1 nor -17999 has a message of its own, so both get the user-defined text.
    for (int code : {-1, -17999}) EXPECT_EQ(GetTEErrorMessage(code), "User-defined error code.") << code;
}

// Found texts are every message test's; the product never asks with a default or in lower case.
TEST(LanguageTable, MissingKeysAndSectionsGiveTheNotFoundText) {
    // A key missing from a present section and a missing section both give the same not-found
    // text.
    EXPECT_EQ(GetLanguageString("TE_ERRORS", "NO_SUCH_KEY"), "String not found in the language resource files");
    EXPECT_EQ(GetLanguageString("NO_SECTION", "TE_OPERATION_FAILED"), "String not found in the language resource files");
}

TEST(Raising, MessagesTheirFallbacksAndNamesCutToTheirFields) {
    // An empty message falls back to the code's default text, while a non-empty message replaces
    // it.
    EXPECT_STREQ(CatchTE([] { TE_RAISE(TE_UNRECOGNIZED_VALUE, "A::B", ""); }).GetDescription(), "Unrecognized value.");
    EXPECT_STREQ(CatchTE([] { TE_RAISE(TE_UNRECOGNIZED_VALUE, "A::B", "'X' is bad"); }).GetDescription(), "'X' is bad");
    // A message held in a String is taken as it is, even when empty.
    EXPECT_STREQ(CatchTE([] { TE_RAISE(TE_UNRECOGNIZED_VALUE, "A::B", DynamicString()); }).GetDescription(), "");
    // Code 0 raised without a message has an empty description.
    EXPECT_STREQ(CatchTE([] { TE_RAISE(0, "A::B"); }).GetDescription(), "");
    // Long names are cut to their fields.
    static const std::string longName(300, 'f');
    TEException caught = CatchTE([] { TE_RAISE(TE_PROGRAM_ERROR, longName.c_str()); });
    // The raise site's function name is cut to 256 characters, and the API function name to 64.
    EXPECT_EQ(std::string(caught.GetFunction()), std::string(256, 'f'));
    caught.SetApiFunction(std::string(100, 'a').c_str());
    EXPECT_EQ(std::string(caught.GetApiFunction()).size(), 64u);
}

TEST(Diagnostics, WriteDescriptionLines) {
    TEException caught = CatchTE([] {
        TE_RAISE(TE_DLL_NOT_LOADABLE, "CVXIPNPInstrSession::Initialize",
                 RaiseDetails{.message = "Could not load.", .apiErrorCode = 126, .apiFunction = "LoadLibraryA",
                              .source = "driver"});
    });
    std::ostringstream text;
    caught.WriteDescription("CVXIPNPInstrSession::Initialize catch", text);
    // The layout is: the message; the code (TE_DLL_NOT_LOADABLE prints -17004); the API line; the
    // source in single quotes; the raise site, with the file's base name and the compile time
    // before the date; a blank line; and then where it was caught.
    std::string expected = "Could not load.\nError Code: -17004\nAPI Function: LoadLibraryA, API Error Code: 126\n"
                           "Source:'driver'\nWhere raised:  \n  function:  CVXIPNPInstrSession::Initialize\n"
                           "  file:  ErrorTest.cpp\n  line:  " +
                           std::to_string(caught.GetLine()) + "\n  compilation time:  " + caught.GetCompileTime() +
                           "  " + caught.GetCompileDate() + "\n\nWhere caught:  CVXIPNPInstrSession::Initialize catch\n";
    EXPECT_EQ(text.str(), expected);

    std::ostringstream plain;
    CatchTE([] { TE_RAISE(TE_PROGRAM_ERROR, "A::B"); }).WriteDescription("here", plain);
    // Without API data or a source, those lines are left out entirely.
    EXPECT_EQ(plain.str().find("API Function"), std::string::npos);
    EXPECT_EQ(plain.str().find("Source:"), std::string::npos);
}

TEST(SystemErrors, MapToFileCodes) {
    const std::pair<unsigned long, int> table[] = {
        {0, TE_IO_ERROR}, {1157, TE_DLL_NOT_LOADABLE}, {2, TE_FILE_NOT_FOUND}, {65, TE_ACCESS_DENIED},
        {183, TE_FILE_ALREADY_EXISTS}, {240, TE_BAD_NET_PATH}, {0x80004003u, TE_INVALID_POINTER},
        {0x80020005u, TE_TYPE_MISMATCH_ERROR}, {0x8007000Eu, TE_OUT_OF_MEMORY}, {0x80070002u, TE_IO_ERROR}};
    // Each system code maps as listed. 0x80070002 gives TE_IO_ERROR while plain 2 gives
    // TE_FILE_NOT_FOUND, so a wrapped code is not unwrapped before mapping.
    for (auto [system, code] : table) EXPECT_EQ(SystemErrorToTECode(system), code) << system;
}

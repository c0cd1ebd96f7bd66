// String family: storage kinds, copy-on-write sharing, character positions and message arguments.
#include <gtest/gtest.h>

#include "DoubleByteCodePage.h"

#include <string>

#include "framework/String.h"

using namespace sm;
using namespace sm::testing;

namespace {
DynamicString Replaced(const char* text, int argument, std::string_view value) {
    DynamicString message(text);
    message.ReplaceArg(argument, value);
    return message;
}
}  // namespace

TEST_F(DoubleByteCodePage, StaticStringNeverSplitsADoubleByteCharacter) {
    // 255 single bytes then a double-byte character straddling byte 256: only 255 bytes fit whole; a
    // longer text is cut at the capacity.
    EXPECT_EQ(StaticString<256>(std::string(255, 'y') + wideA + std::string(43, 'z')).View(), std::string(255, 'y'));
    EXPECT_EQ(StaticString<256>(std::string(254, 'y') + wideA + "tail").View(), std::string(254, 'y') + wideA);
}

TEST_F(DoubleByteCodePage, PositionsCountCharactersNotBytes) {
    DynamicString text(wideA + "b" + wideA + "c");
    EXPECT_EQ(text.CharCount(), 4u);
    std::size_t found = 99;
    ASSERT_TRUE(text.Find("c", 0, false, &found));
    EXPECT_EQ(found, 3u);
    text.Delete(0, 1);
    text.Insert("X", 2);
    EXPECT_EQ(text.View(), "b" + wideA + "Xc");
}

TEST_F(DoubleByteCodePage, FindAndAssignNeverSplitADoubleByteCharacter) {
    // 0x82 0x61: the trail byte is 'a', which must not be found as a character of its own.
    std::size_t found = 99;
    ASSERT_TRUE(DynamicString(std::string("\x82\x61") + "xa").Find("a", 0, false, &found));
    EXPECT_EQ(found, 2u);
    DynamicString cut;
    EXPECT_EQ(cut.AssignBytes(("ab" + wideA).c_str(), 3).View(), "ab");
    cut.AssignChars(("ab" + wideA).c_str(), 3);
    EXPECT_EQ(cut.View(), "ab" + wideA);
}

TEST(DynamicStringSharing, CopiesShareOneBufferUntilWrittenAndSelfAppendIsSafe) {
    DynamicString first("shared text"), second(first), third;
    third.Assign(first);
    EXPECT_EQ(first.SharedBuffer(), second.SharedBuffer());
    EXPECT_EQ(third.SharedBuffer(), first.SharedBuffer());
    second.Append(" changed");
    third.GetWritableText()[0] = 'S';
    EXPECT_EQ(std::string(first.View()) + "|" + std::string(second.View()) + "|" + std::string(third.View()),
              "shared text|shared text changed|Shared text");
    // New strings start on the global empty buffer, which no write may change.
    DynamicString a, b;
    EXPECT_EQ(b.SharedBuffer(), CopyOnWriteMemory::GlobalEmpty());
    a.Append("x");
    EXPECT_STREQ(b.GetText(), "");
    DynamicString text("abc");
    EXPECT_STREQ(text.Append(text).GetText(), "abcabc");
}

// Comparing and finding are checked where the product uses them (multibyte rules, name lists, filters,
// init options); their forms nothing in the product calls are not tested.
TEST(StringEdits, DeleteAndInsert) {
    // Trimming is checked through the filter list; the ends and the "to the end" count are here.
    DynamicString edit("0123456789");
    edit.Delete(3, 2);
    edit.Delete(5, -1);
    edit.Insert("ab", 0);
    edit.Insert("Z", 100);
    EXPECT_STREQ(edit.GetText(), "ab01256Z");
}

TEST(StringReplaceArg, FillsFirstPlaceholderOnlyAndAMissingOneAppendsTheTail) {
    EXPECT_EQ(Replaced("%1 and %1", 1, "x").View(), "x and %1");
    EXPECT_EQ(Replaced("No placeholder here", 2, "x").View(), "No placeholder here COULD NOT FIND %2TO REPLACE WITH x ");
    DynamicString numbered("code %1, path %2");
    numbered.ReplaceArg(1, std::int64_t{-17402}, "%d");
    numbered.ReplaceArg(2, std::string_view("C:\\x"));
    EXPECT_STREQ(numbered.GetText(), "code -17402, path C:\\x");
}

TEST(StringNumbers, FullSixtyFourBitValues) {
    DynamicString text;
    text.AppendInteger(INT64_MIN).Append("|").AppendUnsigned(UINT64_MAX).Append("|");
    text.AppendUnsigned(0x123456789ABCDEF0ull, "%x");
    EXPECT_STREQ(text.GetText(), "-9223372036854775808|18446744073709551615|123456789abcdef0");
}

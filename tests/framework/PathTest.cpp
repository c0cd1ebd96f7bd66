// Paths: the validity check, component arithmetic, the length limit and file comparison.
#include <gtest/gtest.h>

#include "CatchTE.h"
#include "DoubleByteCodePage.h"
#include "TempFolder.h"

#include <string>
#include <vector>

#include "framework/Path.h"
#include "framework/TEException.h"

using namespace sm;
using namespace sm::testing;

namespace {
// A Shift-JIS character whose trail byte is the bar (0x7C); wideWithBackslashTrail's is the backslash.
const std::string barTrail = "\x95\x7C";
}  // namespace

TEST(ValidPaths, FormsLengthsSeparatorsAndCharacters) {
    // "C:\\" plus 256 letters is 259 bytes, which IsValidPath accepts; the same text plus one more
    // byte (260) is refused further down.
    const std::string longest = "C:\\" + std::string(256, 'p');  // 259 bytes
    for (const std::string& valid : std::vector<std::string>{longest, "C:", "C:\\", "C:dir", "c:\\dir\\file.txt", "C:\\dir\\",
                                                             "dir\\file.txt", "\\\\server\\share", "\\\\server\\share\\",
                                                             "C:\\tab\there\\x\x01y"})
        EXPECT_TRUE(IsValidPath(valid, false)) << valid;
    // Refused in turn: empty text, 260 bytes, a drive that is not a letter, a UNC path with no
    // share, a UNC path with no server, a bar in the server name, a single leading separator, and
    // a doubled separator mid-path.
    for (const std::string& invalid : std::vector<std::string>{"", longest + "q", "1:\\dir", "\\\\server\\", "\\\\\\share",
                                                               "\\\\ser|ver\\share", "\\single\\separator", "C:\\a\\\\b"})
        EXPECT_FALSE(IsValidPath(invalid, false)) << invalid;
    // Each listed character is put inside a component, so only the character itself can cause the
    // refusal; tab and 0x01 pass in the valid list above.
    for (char bad : std::string("<>|:/\"\r\n"))
        EXPECT_FALSE(IsValidPath(std::string("C:\\di") + bad + "r\\file", false)) << int(bad);
}

TEST(ValidPaths, WildcardsOnlyInTheLastComponentAndOnlyWhenAllowed) {
    // A trailing separator makes an empty last component, so "dir*" in "C:\\dir*\\" is not last
    // and is refused even with wildcards allowed.
    const struct { const char* path; bool wildcards, valid; } cases[] = {
        {"C:\\dir\\*.txt", false, false}, {"C:\\dir\\*.txt", true, true}, {"C:\\dir\\file?.txt", true, true},
        {"\\\\server\\share\\*", true, true}, {"C:\\d*r\\file.txt", true, false}, {"C:\\dir*\\", true, false},
        {"\\\\ser*ver\\share", true, false}};
    for (const auto& c : cases) EXPECT_EQ(IsValidPath(c.path, c.wildcards), c.valid) << c.path;
}

TEST_F(DoubleByteCodePage, TrailBytesAreNeverSeparatorsOrInvalidCharacters) {
    EXPECT_TRUE(IsValidPath("C:\\" + barTrail + "\\file", false));
    EXPECT_TRUE(IsValidPath("C:\\dir" + wideWithBackslashTrail + "\\file", false));
    // Only the trail byte is skipped; a real doubled separator after the double-byte character is
    // still refused.
    EXPECT_FALSE(IsValidPath("C:\\dir" + wideWithBackslashTrail + "\\\\file", false));
    Path path("C:\\" + wideWithBackslashTrail);
    // Parent must not cut at the trail backslash inside the character, so it drops the whole last
    // component.
    EXPECT_EQ(path.Parent().View(), "C:\\");
    path.Append("file");
    EXPECT_EQ(path.View(), "C:\\" + wideWithBackslashTrail + "\\file");
    EXPECT_EQ(path.Parent().View(), "C:\\" + wideWithBackslashTrail);
}

TEST(PathText, DriveCompletionAppendAndParent) {
    // A bare drive is completed to its root, while a drive-relative "C:dir" is kept as written.
    EXPECT_EQ(Path("C:").View(), "C:\\");
    EXPECT_EQ(Path("C:dir").View(), "C:dir");
    EXPECT_EQ(Path("C:\\dir").Append("file").View(), "C:\\dir\\file");
    // Separators meeting at the join are merged into one.
    EXPECT_EQ(Path("C:\\dir\\").Append("\\file").View(), "C:\\dir\\file");
    EXPECT_EQ(Path("C:").Append("file").View(), "C:\\file");
    EXPECT_EQ(Path().Append("file").View(), "file");
    // Parent ignores a trailing separator, stays put at a drive root or UNC share, and gives empty
    // text for a single relative component.
    for (auto [path, parent] : {std::pair{"C:\\a\\b", "C:\\a"}, {"C:\\a\\b\\", "C:\\a"}, {"C:\\a", "C:\\"}, {"C:\\", "C:\\"},
                                {"\\\\srv\\share\\a", "\\\\srv\\share"}, {"\\\\srv\\share", "\\\\srv\\share"}, {"dir\\file", "dir"}, {"file", ""}})
        EXPECT_EQ(Path(path).Parent().View(), parent) << path;
    for (auto [path, absolute] : {std::pair{"C:", true}, {"\\\\srv\\share", true}, {"C:dir", false}, {"dir", false}})
        EXPECT_EQ(Path(path).IsAbsolute(), absolute) << path;
}

TEST(PathText, TextThatDoesNotFitIsRefusedNotCut) {
    std::string tooLong = "C:\\" + std::string(258, 'x');
    // 3 + 258 = 261 bytes is refused by the constructor rather than shortened.
    ExpectTE([&] { Path path(tooLong); }, TE_INVALID_PATHNAME,
             "The path '" + tooLong + "' is longer than the supported maximum of 260 bytes.", "Path::Assign");
    Path base("C:\\" + std::string(250, 'x'));
    // 253 bytes, plus a separator and 10 characters, makes 264, over the 260 limit.
    EXPECT_EQ(CatchTE([&] { base.Append("0123456789"); }).GetErrorCode(), TE_INVALID_PATHNAME);
    EXPECT_EQ(base.View(), "C:\\" + std::string(250, 'x')) << "a refused append leaves the path alone";
    // Exactly 260 bytes is accepted by Path.
    EXPECT_EQ(Path("C:\\" + std::string(257, 'x')).View().size(), 260u);
}

TEST(FileComparison, CopiesMatchAnyDifferenceIsFoundAndAMissingFileRaisesItsFileError) {
    TempFolder folder("PathTest");
    std::string content(10000, '\0');
    // Bytes from (i * 31 + 7) % 251 vary along the file, so a changed byte cannot match its
    // neighbours by chance.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 31 + 7) % 251);
    std::string original = folder.Write("original.bin", content), lastByte = content, inSecondBlock = content;
    lastByte.back() ^= 1;
    // Index 4096 lies past the first 4096 bytes.
    inSecondBlock[4096] ^= static_cast<char>(0x80);
    EXPECT_TRUE(FilesAreIdentical(original, folder.Write("copy.bin", content)));
    EXPECT_TRUE(FilesAreIdentical(folder.Write("empty1.bin", ""), folder.Write("empty2.bin", "")));
    // A flipped last byte, a changed byte at 4096, one extra byte and one missing byte must each
    // be found; the size tells the failing case apart.
    for (const std::string& other : {lastByte, inSecondBlock, content + "x", content.substr(0, 9999)})
        EXPECT_FALSE(FilesAreIdentical(original, folder.Write("other.bin", other))) << other.size();
    std::string missing = folder.path + "/missing.bin";
    ExpectTE([&] { FilesAreIdentical(original, missing); }, TE_FILE_NOT_FOUND, "Could not find file '" + missing + "'.",
             "FilesAreIdentical");
    // The API error code 2 is carried along with the TE_FILE_NOT_FOUND code.
    EXPECT_EQ(CatchTE([&] { FilesAreIdentical(original, missing); }).GetApiErrorCode(), 2);
}

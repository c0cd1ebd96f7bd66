// INI documents: lines, the reader's and writer's rules (refusals too), values and files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "CatchTE.h"
#include "DoubleByteCodePage.h"
#include "TempFolder.h"
#include "framework/IniObj.h"
#include "framework/LineStream.h"

using namespace sm;
using namespace sm::testing;
using Texts = std::vector<std::string>;

namespace {
// Splits text with the same LineStream the reader uses, copying each line into a string as it
// comes.
Texts Lines(std::string_view text) {
    TextLineSource source(text);
    LineStream stream(source);
    Texts lines;
    std::string_view line;
    while (stream.ReadLine(line)) lines.emplace_back(line);
    return lines;
}

// The flag goes to the IniObj constructor. The tests expect the same order and lookups for both
// settings.
IniObj Read(std::string_view text, bool sorted = false) {
    IniObj ini(sorted);
    ini.ReadString(text);
    return ini;
}

// Starts at "<missing>", so an item that is not found shows as that marker; the tests rely on Get
// leaving the value as it was.
std::string GetText(const IniObj& ini, std::string_view section, std::string_view item) {
    DynamicString value("<missing>");
    ini.Get(section, item, value);
    return std::string(value.View());
}

// A compact picture of a document: "[name]", then "{name=value}" per item, followed by q when quoted.
std::string Describe(const IniObj& ini) {
    std::string picture;
    for (const SectionEntry& section : ini.GetSections()) {
        picture += "[" + section.name + "]";
        for (const ItemEntry& item : section.items) picture += "{" + item.name + "=" + item.value + (item.quoted ? "}q" : "}");
    }
    return picture;
}

// Puts every pair into section "S" in order, then writes with true, which gives LF line ends where
// false gives CRLF.
std::string Written(std::initializer_list<std::pair<std::string, std::string>> items, bool quoted = false) {
    IniObj ini;
    for (const auto& [name, value] : items) ini.Put("S", name, value, quoted);
    return ini.WriteString(true);
}

// What the writer of a one-item document raises.
TEException WriteRefusal(std::string_view section, std::string_view name, std::string_view value) {
    // Writes with CRLF ends and returns the exception CatchTE takes from WriteString.
    IniObj ini;
    ini.Put(section, name, value, false);
    return CatchTE([&] { (void)ini.WriteString(false); });
}

using IniDoubleByte = DoubleByteCodePage;
// The longest line the reader keeps; longer lines come back cut to this.
const std::string f640(640, 'f');
}  // namespace

TEST(IniLines, EndAtLfCrOrNulAndPairedEndsCountOnce) {
    // Traced: "a\nb\rc\r\nd\n\re\0f" is 14 bytes. Its LF, CR, CRLF, LFCR and NUL each end one
    // line, giving six lines.
    EXPECT_EQ(Lines(std::string("a\nb\rc\r\nd\n\re\0f", 14)), (Texts{"a", "b", "c", "d", "e", "f"}));
    // Each pair (CRLF, LFCR, or NUL then LF) ends a line only once, so two ends in a row give one
    // empty line. "a\r\r\nb" is a lone CR followed by a CRLF.
    for (std::string text : {std::string("a\r\n\r\nb"), std::string("a\n\n\rb"), std::string("a\0\nb", 4),
                             std::string("a\r\r\nb")})
        EXPECT_EQ(Lines(text), (Texts{"a", "", "b"}));
    // The last line needs no end, and an end adds no empty line.
    EXPECT_EQ(Lines(""), Texts{});
    EXPECT_EQ(Lines("only\r\n"), Texts{"only"});
    // A lone end gives one empty line.
    EXPECT_EQ(Lines("\n"), Texts{""});
}

TEST(IniLines, PairedEndsSplitAcrossBlocksAndLongLines) {
    for (std::string ending : {"\r\n", "\n\r"}) {
        // The second line's CR or LF is the block's last byte.
        std::string filler = std::string(LineStream::blockBytes - 301, 'f') + "\n", second(299, 'x');
        EXPECT_EQ(Lines(filler + second + ending + "next"), (Texts{f640, second, "next"}));
    }
    // Long lines keep their first 640 bytes, over several blocks too, and the next line is intact.
    EXPECT_EQ(Lines("head\n" + std::string(LineStream::blockBytes - 2, 'f') + "\r\nzwwwwwwwwww\n"),
              (Texts{"head", f640, "zwwwwwwwwww"}));
    EXPECT_EQ(Lines(std::string(2 * LineStream::blockBytes + 5, 'f') + "\r\nafter\n"), (Texts{f640, "after"}));
    // A line of exactly 640 bytes, with no end, is kept whole.
    EXPECT_EQ(Lines(f640), Texts{f640});
}

TEST_F(IniDoubleByte, LineCutNeverSplitsADoubleByteCharacter) {
    // 639 bytes plus a two-byte character would be 641, so the character is dropped whole along
    // with the rest of the line. At 638 bytes, the character ends exactly at byte 640 and is kept.
    EXPECT_EQ(Lines(std::string(639, 'a') + wideA + "tail\n"), Texts{std::string(639, 'a')});
    EXPECT_EQ(Lines(std::string(638, 'a') + wideA + "tail"), Texts{std::string(638, 'a') + wideA});
}

TEST(IniReading, DuplicateSectionsStayTwoAndLookupsFindTheFirstByCaseSensitiveName) {
    for (bool sorted : {false, true}) {
        // Both [A] sections stay, in the order read, even with sorting on.
        IniObj ini = Read("[A]\nx = 1\n[B]\nz = 3\n[A]\nx = 2\ny = 2\n", sorted);
        EXPECT_EQ(Describe(ini), "[A]{x=1}[B]{z=3}[A]{x=2}{y=2}");
        EXPECT_EQ(GetText(ini, "A", "x") + GetText(ini, "B", "z"), "13");
        // y lives only in the second [A], and section and item names are matched case-sensitively,
        // so all three lookups miss.
        EXPECT_EQ(GetText(ini, "A", "y") + GetText(ini, "a", "x") + GetText(ini, "A", "X"), "<missing><missing><missing>");
    }
}

TEST(IniReading, QuotesCommentsMalformedLinesAndItemsBeforeAnyHeader) {
    const char* text = "early = dropped\n[S]\n   ;; indented comment = 1\n;plain = 2\nno separator here\n   = nameless\n"
                       "\t \nk = v ; not a comment\n  spaced   =   out  \na = b = c\n"
                       "qa = \"  padded value  \"\nqb = \"inner\"quote\"\nqc = \"\"\nqd = \"\nqe = \"open\n"
                       "qf = plain \"mid\" text\n";
    IniObj ini = Read(text);
    // Traced: the item before any header, comment lines (indented ones too), lines without '=',
    // nameless lines and blank lines are all dropped. Names and bare values are trimmed, and the
    // split is at the first '='. A value wholly inside quotes loses them and is marked quoted,
    // keeping any inner quotes, while a lone, unclosed or inner quote stays as text.
    EXPECT_EQ(Describe(ini), "[S]{k=v ; not a comment}{spaced=out}{a=b = c}{qa=  padded value  }q{qb=inner\"quote}q"
                             "{qc=}q{qd=\"}{qe=\"open}{qf=plain \"mid\" text}");
    // Quoted items are written back inside quotes, and every section ends with an empty line.
    EXPECT_EQ(ini.WriteString(true), "[S]\nk = v ; not a comment\nspaced = out\na = b = c\nqa = \"  padded value  \"\n"
                                     "qb = \"inner\"quote\"\nqc = \"\"\nqd = \"\nqe = \"open\nqf = plain \"mid\" text\n\n");
}

TEST(IniReading, InvalidHeadersStartNoSection) {
    IniObj ini = Read("[  Blanks Inside  ]  \na = 1\n[Junk] after\nb = 2\n[Unclosed\nc = 3\n[a]b]\nd = 4\n[]\ne = 5\n");
    // Header names are trimmed and run up to the last ']', and "[]" names an empty section. Text
    // after ']', or a missing ']', makes the line no header, so b and c stay in the section before
    // it.
    EXPECT_EQ(Describe(ini), "[Blanks Inside]{a=1}{b=2}{c=3}[a]b]{d=4}[]{e=5}");
}

TEST(IniReading, NumberedPiecesAndReplacement) {
    IniObj pieces = Read("[S]\nk Line0001 = abc\nk Line0002 = \"def \"\nk Line3 = ghi\nother = 1\n"
                         "m Line0002 = not a run start\nm Line0003 = x\nn Line0001 = one\nn Line0002 = two\n"
                         "n Line0004 = gap\n[T]\nk Line0002 = alone\n");
    // k's run joins Line0001, Line0002 and Line3, since the number is read by value; the quoted
    // piece keeps its blank and marks the whole value quoted. m has no Line0001, so it stays as
    // is. n's run ends at the gap before Line0004, and no run reaches into [T].
    EXPECT_EQ(Describe(pieces), "[S]{k=abcdef ghi}q{other=1}{m Line0002=not a run start}{m Line0003=x}"
                                "{n=onetwo}{n Line0004=gap}[T]{k Line0002=alone}");
    // ReadString replaces the whole document rather than adding to it.
    pieces.ReadString("[New]\nb = 2\n");
    EXPECT_EQ(Describe(pieces), "[New]{b=2}");
}

TEST(IniWriting, SectionsItemsAndLineEnds) {
    IniObj ini;
    ini.Put("First", "x", "1", false);
    // Put stores the text as given, so the doubled backslash is written doubled.
    ini.Put("First", "path", "C:\\\\dir", true);
    ini.Put("Empty value", "e", "", false);
    ini.Put("Empty value", "q", "", true);
    // The output has CRLF ends, an empty line after each section, and an empty bare value written
    // as "e = " with its trailing blank.
    EXPECT_EQ(ini.WriteString(false), "[First]\r\nx = 1\r\npath = \"C:\\\\dir\"\r\n\r\n[Empty value]\r\ne = \r\nq = \"\"\r\n\r\n");
}

TEST(IniWriting, PutReplacesEverySameNamedItemAtTheFirstOnesPlace) {
    for (bool sorted : {false, true}) {
        IniObj ini = Read("[S]\na = 1\nb = 2\na = 3\nc = 4\na = 5\n", sorted);
        // The first "a" takes the new value in its place, and the two later ones are removed. New
        // items go to the end of their section and new sections to the end of the document, sorted
        // or not.
        ini.Put("S", "a", "new", false);
        ini.Put("S", "d", "appended", true);
        ini.Put("Later", "z", "9", false);
        EXPECT_EQ(Describe(ini), "[S]{a=new}{b=2}{c=4}{d=appended}q[Later]{z=9}");
        EXPECT_EQ(GetText(ini, "S", "c") + GetText(ini, "S", "d") + GetText(ini, "Later", "z"), "4appended9");
    }
}

TEST(IniWriting, LongValuesAreSplitIntoNumberedLinesFrom121Bytes) {
    std::string value;
    for (int i = 0; i < 250; ++i) value += static_cast<char>('a' + i % 26);
    // A 250-byte value is written as pieces of 120, 120 and 10 bytes, numbered from Line0001.
    EXPECT_EQ(Written({{"Long", value}}), "[S]\nLong Line0001 = " + value.substr(0, 120) + "\nLong Line0002 = " +
                                              value.substr(120, 120) + "\nLong Line0003 = " + value.substr(240) + "\n\n");
    // 120 bytes stay on one line, while 121 bytes split into 120 and 1, with each piece quoted on
    // its own.
    EXPECT_EQ(Written({{"a", std::string(120, 'x')}, {"b", std::string(121, 'y')}}, true),
              "[S]\na = \"" + std::string(120, 'x') + "\"\nb Line0001 = \"" + std::string(120, 'y') + "\"\nb Line0002 = \"y\"\n\n");
}

TEST_F(IniDoubleByte, PiecesHoldWholeCharacters) {
    // A cut at 120 would halve the double-byte character, so the first piece stops at 119 and the
    // character opens the second. Reading back joins the pieces into the original value.
    std::string value = std::string(119, 'a') + wideA + std::string(10, 'b');
    std::string text = Written({{"k", value}});
    EXPECT_EQ(text, "[S]\nk Line0001 = " + std::string(119, 'a') + "\nk Line0002 = " + wideA + std::string(10, 'b') + "\n\n");
    EXPECT_EQ(Describe(Read(text)), "[S]{k=" + value + "}");
}

TEST(IniWriting, ValuesTheReaderWouldChangeAreWrittenQuoted) {
    // Blanks at the ends of a bare value or of a piece, or enclosing quotes, would be lost on reading.
    std::string blankAtCut = std::string(119, 'a') + " " + std::string(10, 'b');
    // A blank at either end, or a value inside quotes, is written quoted so that the reader's trim
    // or quote removal gives it back. The piece ending in a blank is quoted, and here its sibling
    // piece is quoted too.
    EXPECT_EQ(Written({{"blanks", "  both ends "}, {"quotes", "\"looks quoted\""}, {"cut", blankAtCut}}),
              "[S]\nblanks = \"  both ends \"\nquotes = \"\"looks quoted\"\"\ncut Line0001 = \"" + std::string(119, 'a') +
                  " \"\ncut Line0002 = \"" + std::string(10, 'b') + "\"\n\n");
}

TEST(IniWriting, PutRefusesNamesAndValuesTheTextCannotCarry) {
    IniObj ini;
    // A line break in the value would start new lines in the text, here a header, so Put raises
    // instead.
    ExpectTE([&] { ini.Put("S", "k", "first\n[Injected]\nx = 1", false); }, TE_INVALID_OR_OUT_OF_RANGE,
             "The value of the item 'k' holds a line break, which an INI file cannot store; escape the value first.",
             "IniObj::Put");
    ExpectTE([&] { ini.Put("S", "a=b", "1", false); }, TE_INVALID_OR_OUT_OF_RANGE,
             "The item name 'a=b' cannot be stored in an INI file: it is empty, holds '=' or a line break, begins "
             "with ';' or '[', or begins or ends with white space.");
    // Each of these breaks a rule in the message above: empty, leading or trailing white space, a
    // leading ';' or '[', or a CR.
    for (std::string_view bad : {"", " lead", "trail\t", ";comment", "[header]", "two\rlines"})
        EXPECT_EQ(CatchTE([&] { ini.Put("S", bad, "1", false); }).GetErrorCode(), TE_INVALID_OR_OUT_OF_RANGE) << bad;
    ExpectTE([&] { ini.Put(" S", "k", "1", false); }, TE_INVALID_OR_OUT_OF_RANGE,
             "The section name ' S' cannot be stored in an INI file: it holds a line break or begins or ends with "
             "white space.");
    // A line break in a section name is refused the same way.
    EXPECT_EQ(CatchTE([&] { ini.Put("A]\n[B", "k", "1", false); }).GetErrorCode(), TE_INVALID_OR_OUT_OF_RANGE);
    // The refused puts leave no section or item behind.
    EXPECT_EQ(Describe(ini), "") << "nothing of the refused puts arrived";
    // Brackets, '=' and ';' inside a section name are fine: the header ends at the last ']'.
    ini.Put("a]=;b", "k", "1", false);
    EXPECT_EQ(Describe(Read(ini.WriteString(true))), "[a]=;b]{k=1}");
}

TEST(IniWriting, LinesTheReaderWouldCutAreRefused) {
    // 520 + " = " + 119 is 642 bytes, over 640, so the writer raises TE_OPERATION_FAILED with
    // LineTooLong as the API code.
    TEException item = WriteRefusal("S", std::string(520, 'n'), std::string(119, 'v'));
    EXPECT_EQ(item.GetErrorCode(), TE_OPERATION_FAILED);
    EXPECT_EQ(item.GetApiErrorCode(), LineTooLong);
    EXPECT_STREQ(item.GetDescription(), "A line in the file was longer than the supported maximum of 640 bytes.");
    EXPECT_STREQ(item.GetFunction(), "IniObj::WriteString");
    // A header is the name plus two brackets. A 639-byte name gives 641 bytes and is refused; 638
    // gives exactly 640 and reads back.
    EXPECT_EQ(WriteRefusal(std::string(639, 'h'), "k", "1").GetErrorCode(), TE_OPERATION_FAILED);
    IniObj fits;
    fits.Put(std::string(638, 'h'), "k", "1", false);
    EXPECT_EQ(Describe(Read(fits.WriteString(false))), "[" + std::string(638, 'h') + "]{k=1}");
}

TEST(IniWriting, NamesThatWouldReadBackAsPiecesAreRefused) {
    // Written after a two-piece value of k, an item "k Line0003" would continue its run (a first piece's
    // name, "k Line0001", is caught by the INI fuzz rule).
    IniObj follows, fine;
    // 200 bytes are written as k Line0001 and k Line0002, so an item named k Line0003 after them
    // would read back as a third piece.
    follows.Put("S", "k", std::string(200, 'a'), false);
    follows.Put("S", "k Line0003", "tail", false);
    ExpectTE([&] { (void)follows.WriteString(false); }, TE_INVALID_OR_OUT_OF_RANGE,
             "The item 'k Line0003' in section 'S' cannot be written: its name would be read back as part of a "
             "value split over several lines.");
    // Not a run start and not following one: written and read back as it is.
    fine.Put("S", "k Line0003", "tail", false);
    // Its 130 bytes still split into pieces and join back under the name m Line0001.
    fine.Put("S", "m Line0001", std::string(130, 'b'), false);
    EXPECT_EQ(Describe(Read(fine.WriteString(false))), "[S]{k Line0003=tail}{m Line0001=" + std::string(130, 'b') + "}");
}

TEST(IniValues, EscapeTableBothWays) {
    // Tab, LF, CR, quote and backslash get letter escapes. Other control bytes, 0x7f included,
    // become \x with two lowercase hex digits.
    EXPECT_EQ(EscapeIniText("a\tb\nc\rd\"e\\f\x01g\x7fh\x1f"), "a\\tb\\nc\\rd\\\"e\\\\f\\x01g\\x7fh\\x1f");
    // \x takes two hex digits in either case. A bad or short \x, \x00, any other escaped
    // character, and a lone final backslash each lose just the backslash.
    EXPECT_EQ(UnescapeIniText("\\x4A\\x4a|\\xZZ|\\x4|\\x00|\\q\\'|end\\"), "JJ|xZZ|x4|x00|q'|end");
}

TEST_F(IniDoubleByte, EscapesLeaveDoubleByteCharactersAlone) {
    std::string text = wideWithBackslashTrail + "n" + wideA;
    // The bytes of a double-byte character are neither escaped nor taken as escapes.
    EXPECT_EQ(EscapeIniText(text), text);
    EXPECT_EQ(UnescapeIniText(text), text);
    // The backslash before the double-byte character is dropped like any unknown escape, and the
    // final pair gives one backslash.
    EXPECT_EQ(UnescapeIniText("\\" + wideWithBackslashTrail + "\\\\"), wideWithBackslashTrail + "\\");
}

TEST(IniValues, BooleansAndTheInvalidValueFlag) {
    IniObj ini = Read("[S]\nupper = TRUE\nmixed = fAlSe\nyes = yes\nblank = \"  \"\n");
    // Per item: found, value, invalid. An invalid value leaves the output alone; a blank one counts as missing.
    std::string seen;
    for (std::string item : {"upper", "mixed", "yes", "blank", "absent"}) {
        bool value = true, invalid = item != "yes";  // the opposite of what each must leave
        // Found only for TRUE or FALSE, in any case. "yes" sets the invalid flag and leaves the
        // value alone. Otherwise the flag is cleared, and a blank quoted value counts as absent.
        bool found = ini.Get("S", item, value, &invalid);
        seen += item + ":" + std::to_string(found) + std::to_string(value) + std::to_string(invalid) + " ";
    }
    EXPECT_EQ(seen, "upper:110 mixed:100 yes:011 blank:010 absent:010 ");
}

// Catches a path decoded like free text ("C:\new" read back with a line feed) and a long path cut.
TEST(IniValues, PathsDecodeOnlyBackslashAndQuoteAndAreNeverCut) {
    IniObj ini = Read("[D]\nModulePath = \"C:\\\\Program Files\\\\fl45_64.dll\"\nHand = \"C:\\new\\tools\\x.dll\"\n"
                      "Long = \"C:\\\\" + std::string(300, 'p') + "\"\n");
    Path path, hand;
    ASSERT_TRUE(ini.Get("D", "Hand", hand));
    EXPECT_EQ(hand.View(), "C:\\new\\tools\\x.dll");
    ASSERT_TRUE(ini.Get("D", "ModulePath", path));
    EXPECT_EQ(path.View(), "C:\\Program Files\\fl45_64.dll");
    // The 300-byte path is refused with TE_INVALID_PATHNAME and InvalidPath, and the previous
    // value stays in path.
    ExpectTE([&] { ini.Get("D", "Long", path); }, TE_INVALID_PATHNAME, "Invalid Path");
    EXPECT_EQ(CatchTE([&] { ini.Get("D", "Long", path); }).GetApiErrorCode(), InvalidPath);
    EXPECT_EQ(path.View(), "C:\\Program Files\\fl45_64.dll");
}

// Catches a reader that opens for writing (the file is read-only), touches the file, or loses lines at blocks.
TEST(IniFiles, ReadsLikeReadStringAcrossBlocksWithoutChangingTheFile) {
    namespace fs = std::filesystem;
    TempFolder folder("IniObjTest");
    std::string text;
    // 300 sections with CRLF ends make a file that spans several reader blocks.
    for (int i = 0; i < 300; ++i) text += "[Section " + std::to_string(i) + "]\r\nitem = " + std::string(i % 50, 'v') + "\r\n\r\n";
    std::string file = folder.Write("big.ini", text);
    // Moving the write time 48 hours back lets the check below notice any write to the file.
    auto old = fs::last_write_time(file) - std::chrono::hours(48);
    fs::last_write_time(file, old);
    // The file is made read-only, so a reader that opens it for writing fails.
    fs::permissions(file, fs::perms::owner_read);
    IniObj fromFile;
    fromFile.ReadFile(file);
    // Write permission is given back before the checks.
    fs::permissions(file, fs::perms::owner_all);
    EXPECT_EQ(Describe(fromFile), Describe(Read(text)));
    EXPECT_EQ(ReadFileBytes(file), text);
    EXPECT_EQ(fs::last_write_time(file), old);
}

TEST(IniFiles, FailedReadsNameTheFileAndLeaveTheDocumentAsItWas) {
    TempFolder folder("IniObjTest");
    IniObj ini = Read("[Kept]\na = 1\n");
    // Each refusal must carry its code, API code, text and function, and leave the earlier
    // document untouched.
    auto expectRefused = [&](const std::string& file, int code, int apiCode, const std::string& description) {
        TEException raised = CatchTE([&] { ini.ReadFile(file); });
        EXPECT_EQ(raised.GetErrorCode(), code) << file;
        EXPECT_EQ(raised.GetApiErrorCode(), apiCode) << file;
        EXPECT_EQ(raised.GetDescription(), description);
        EXPECT_STREQ(raised.GetFunction(), "IniObj::ReadFile");
        EXPECT_EQ(Describe(ini), "[Kept]{a=1}");
    };
    // A missing file and a missing folder give the same "could not find" refusal.
    for (std::string file : {folder.path + "/absent.ini", folder.path + "/no folder/x.ini"})
        expectRefused(file, TE_UNABLE_TO_OPEN_FILE, CouldNotOpenFileForReading, "Could not find file '" + file + "'.");
    // Reading a folder as a file gives access denied.
    expectRefused(folder.path, TE_ACCESS_DENIED, AccessDenied, "Access Denied\nError reading from file '" + folder.path + "'.");
    // The compressed form is refused; a text that merely starts alike is read as text.
    for (std::string marker : {"VerentisBinaryText", "VerentisBinary"}) {
        std::string file = folder.Write("packed.ini", marker + "\x01\x02[S]\nk = 1\n");
        expectRefused(file, TE_BAD_FILE_FORMAT, IncorrectFileFormat,
                      "Incorrect File Format\nError reading from file '" + file + "'.");
    }
    // A shorter prefix is read as plain text, and this successful read replaces the kept document.
    ini.ReadFile(folder.Write("text.ini", "VerentisBinar\n[S]\nk = 1\n"));
    EXPECT_EQ(Describe(ini), "[S]{k=1}");
}

// Generated documents and escaped free text: the INI fuzz rule over its corpus (FuzzReplay.Ini).

/*
 * Turns a failed call's code and text into the tool's error lines, hints and JSON. CompleteMessage
 * fills an empty message in a fixed order: the session manager's code table for its own codes,
 * then the system text the caller passes, then the built-in COM texts, then a plain note. HintFor
 * names the registration step that a not-registered class or library error points to. ErrorLines,
 * ErrorJson and PartErrorText only format a failure, so they print whatever message
 * CompleteMessage left, or an empty one if it never ran.
 */
#include "ErrorText.h"

#include <cstdio>

#include "JsonText.h"
#include "framework/ErrorCodes.h"
#include "framework/LanguageStrings.h"

namespace station {
namespace {

constexpr std::int32_t ClassNotRegistered = static_cast<std::int32_t>(0x80040154);    // REGDB_E_CLASSNOTREG
constexpr std::int32_t LibraryNotRegistered = static_cast<std::int32_t>(0x8002801D);  // TYPE_E_LIBNOTREGISTERED

// Removes trailing line feeds, carriage returns and blanks, such as the line end a system message
// comes with; tabs and leading space are kept.
std::string WithoutTrailingLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// The system's own texts of the COM errors a client meets first. Wine's message table has none of
// the COM facility's codes (FormatMessage fails for 0x80040154), so these stand in when the system
// gives nothing; Windows gives the same words itself.
struct KnownText {
    std::uint32_t code;
    const char* text;
};
// Consulted only when the code table or the system text left the message empty; codes are compared
// as unsigned, so the negative HRESULT values match.
constexpr KnownText comTexts[] = {
    {0x80040154, "Class not registered"},
    {0x8002801D, "Library not registered."},
    {0x80080005, "Server execution failed"},
    {0x800401F3, "Invalid class string"},
    {0x80004002, "No such interface supported"},
    {0x80004001, "Not implemented"},
    {0x80004003, "Invalid pointer"},
    {0x80004005, "Unspecified error"},
    {0x8000FFFF, "Catastrophic failure"},
    {0x80010108, "The object invoked has disconnected from its clients."},
};

// Prints all 32 bits as eight upper-case hex digits, so -17304 shows as 0xFFFFBC68.
std::string Hex(std::int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

}  // namespace

// A code counts as the product's own exactly when the session manager's code table has a name for
// it.
bool IsProductCode(std::int32_t code) { return sm::FindTECodeName(code) != nullptr; }

std::string CodeText(std::int32_t code) { return IsProductCode(code) ? std::to_string(code) : Hex(code); }

// A message made only of line ends and blanks counts as empty after trimming. For a product code
// the systemText argument is never used, and the code table's message is taken untrimmed.
void CompleteMessage(ToolFailure& failure, const std::string& systemText) {
    failure.message = WithoutTrailingLineEnds(failure.message);
    if (!failure.message.empty()) return;
    if (IsProductCode(failure.code))
        failure.message = sm::GetTEErrorMessage(failure.code);
    else
        failure.message = WithoutTrailingLineEnds(systemText);
    // The first matching entry wins, and only while the message is still empty, so a text from an
    // earlier step is never replaced.
    for (const KnownText& known : comTexts)
        if (failure.message.empty() && known.code == static_cast<std::uint32_t>(failure.code)) failure.message = known.text;
    if (failure.message.empty()) failure.message = "(no description of this error is available)";
}

std::string HintFor(std::int32_t code, Component component) {
    // The DLL registers its type library too, and the shared process's interface marshals through it.
    if (code == LibraryNotRegistered || (code == ClassNotRegistered && component == Component::SessionManager))
        return "the session manager is not registered on this station; register it once, as an administrator: "
               "regsvr32 SessionMgr.dll";
    // A missing type library always points to the DLL, and so does a missing class while the
    // session manager was being created. A missing class for the shared process points to its
    // executable, and any other code gives an empty hint.
    if (code == ClassNotRegistered)
        return "the shared external process is not registered on this station; register it once, as an "
               "administrator: ExternalProcessServer.exe /RegServer";
    return {};
}

std::string ErrorLines(const ToolFailure& failure) {
    // The code's form follows CodeText, so the same line reads "error -17304" for a product code
    // and "error 0x80040154" otherwise.
    std::string text = "sessionmgr: error " + CodeText(failure.code) + ": " + failure.message + "\n";
    if (!failure.hint.empty()) text += "sessionmgr: hint: " + failure.hint + "\n";
    return text;
}

std::string ErrorJson(const ToolFailure& failure) {
    // "error" is always the decimal code and "hresult" always the hex form, even for product
    // codes; only the message and hint go through JsonString.
    std::vector<std::pair<std::string, std::string>> members = {
        {"error", std::to_string(failure.code)}, {"hresult", JsonString(Hex(failure.code))},
        {"message", JsonString(failure.message)}};
    if (!failure.hint.empty()) members.emplace_back("hint", JsonString(failure.hint));
    return JsonObject(members);
}

std::string PartErrorText(const std::string& label, const ToolFailure& failure) {
    // The code follows the message in parentheses, in CodeText's form.
    return label + ": " + failure.message + " (" + CodeText(failure.code) + ")";
}

}  // namespace station

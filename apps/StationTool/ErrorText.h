// How the station tool reports a failed call. The session manager's own codes keep their decimal form
// and their message (the code table's default when no description arrived); any other HRESULT is
// shown in hex with the system's text; the first errors of a new station come with a hint.
// Plain C++, tested natively.
#pragma once

#include <cstdint>
#include <string>

namespace station {

// A failed call: the HRESULT (a TE code for the session manager's own errors), the description that
// arrived with it (possibly empty) and what to do about it (possibly empty).
struct ToolFailure {
    std::int32_t code = 0;
    std::string message;
    std::string hint;
};

// The objects the tool creates itself; a class that is not registered means a different step was missed.
enum class Component { SessionManager, SharedProcess };

// True for the codes of the session manager's own table (-17304); driver and system codes are not.
bool IsProductCode(std::int32_t code);
// "-17304" for the session manager's own codes, "0x80040154" for any other.
std::string CodeText(std::int32_t code);
// Gives a failure without a description its text: the code table's message for the product's own
// codes, otherwise systemText (the system's message for the HRESULT), otherwise the tool's copy of
// the system's text for the first COM errors of a station, otherwise a plain note.
void CompleteMessage(ToolFailure& failure, const std::string& systemText);
// What to do when creating `component` failed with `code`; empty when there is nothing to say.
std::string HintFor(std::int32_t code, Component component);

// "sessionmgr: error -17304: <message>" and, with a hint, "sessionmgr: hint: <hint>", each line ended.
std::string ErrorLines(const ToolFailure& failure);
// {"error":-17304,"hresult":"0xFFFFBC68","message":"...","hint":"..."} (the hint only when there is one).
std::string ErrorJson(const ToolFailure& failure);
// One line for a part of a report that failed: "VISA: <message> (0xBFFF009E)".
std::string PartErrorText(const std::string& label, const ToolFailure& failure);

}  // namespace station

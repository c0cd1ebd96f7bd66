// The little JSON the station tool prints: strings escaped per RFC 8259, arrays and objects built as
// text. Plain C++, tested natively.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace station {

// A JSON string literal (with quotes) of text in the process's ANSI code page; control characters
// and every character outside ASCII become \uXXXX, so the result is plain ASCII.
std::string JsonString(const std::string& text);
std::string JsonStringArray(const std::vector<std::string>& items);
// An array of values that are already JSON text.
std::string JsonArray(const std::vector<std::string>& values);
// An object of members whose values are already JSON text, in the given order.
std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace station

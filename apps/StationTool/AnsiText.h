// The tool's texts are in the process's ANSI code page: that is what the session manager's texts are
// converted to and what the console shows. JSON wants Unicode, so the JSON writer asks this one seam:
// Windows converts with the code page the texts were made in; the native build reads the bytes as
// Latin-1, so the escaping rules are testable off Windows.
#pragma once

#include <string>

namespace station {

std::u16string WideFromAnsi(const std::string& text);

}  // namespace station

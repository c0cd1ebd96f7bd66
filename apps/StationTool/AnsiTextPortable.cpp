/*
 * Widens each byte to the UTF-16 unit of the same value, reading the text as Latin-1.
 */
#include "AnsiText.h"

namespace station {

std::u16string WideFromAnsi(const std::string& text) {
    std::u16string wide;
    for (unsigned char byte : text) wide += static_cast<char16_t>(byte);
    return wide;
}

}  // namespace station

#include "JsonText.h"

#include <cstdio>

#include "AnsiText.h"

namespace station {

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (char16_t unit : WideFromAnsi(text)) {
        switch (unit) {
        case u'"': json += "\\\""; break;
        case u'\\': json += "\\\\"; break;
        case u'\n': json += "\\n"; break;
        case u'\r': json += "\\r"; break;
        case u'\t': json += "\\t"; break;
        default:
            // Everything outside printable ASCII is escaped (a surrogate pair as two escapes), so the
            // output is the same valid JSON whatever code page the console or a pipe uses.
            if (unit < 0x20 || unit >= 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
                json += escaped;
            } else {
                json += static_cast<char>(unit);
            }
        }
    }
    return json + "\"";
}

std::string JsonStringArray(const std::vector<std::string>& items) {
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i) json += (i ? "," : "") + JsonString(items[i]);
    return json + "]";
}

std::string JsonArray(const std::vector<std::string>& values) {
    std::string json = "[";
    for (std::size_t i = 0; i < values.size(); ++i) json += (i ? "," : "") + values[i];
    return json + "]";
}

std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string json = "{";
    for (std::size_t i = 0; i < members.size(); ++i)
        json += (i ? "," : "") + JsonString(members[i].first) + ":" + members[i].second;
    return json + "}";
}

}  // namespace station

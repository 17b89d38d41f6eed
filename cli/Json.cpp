#include "Json.h"

#include "ParamValues.h"

#include <cstdio>

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

namespace {
bool PlainDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 15 && text.find_first_not_of("0123456789") == std::string::npos &&
           (text.size() == 1 || text[0] != '0');
}
} // namespace

std::string JsonParamValue(int code, const std::string& text) {
    return NumericParam(code) && PlainDecimal(text) ? text : JsonString(text);
}

std::string JsonNumberOrString(const std::string& text) {
    if (PlainDecimal(text)) return text;
    if (text.size() > 2 && text.size() <= 10 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) &&
        text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos)
        return std::to_string(std::stoul(text.substr(2), nullptr, 16));
    return JsonString(text);
}

#include "number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace number_text {

std::string hex_float(double v) {
    char text[40];
    if (v == 0 || !std::isfinite(v) || std::fabs(v) >= 0x1p-1022) {
        std::snprintf(text, sizeof text, "%a", v);
        return text;
    }
    std::snprintf(text, sizeof text, "%a", v * 0x1p64);  // exact: brings v into the normal range
    std::string out = text;
    const auto p = out.find('p');
    return out.substr(0, p + 1) + std::to_string(std::stoi(out.substr(p + 1)) - 64);
}

std::string_view trimmed(std::string_view token) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = token.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return token.substr(first, token.find_last_not_of(blanks) - first + 1);
}

Parsed parse_number(std::string_view token, double& value) {
    // A copy, so that strtod meets a NUL only at the end: a NUL inside the
    // token then stops it short and the token is not a number.
    const std::string text(trimmed(token));
    if (text.empty()) return Parsed::not_a_number;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return Parsed::not_a_number;
    // ERANGE: the result overflowed to infinity, or is below the normal range
    // and inexact; only a zero result of an underflow is refused.
    if (errno == ERANGE && std::isinf(value)) return Parsed::out_of_range;
    if (errno == ERANGE && value == 0) return Parsed::rounds_to_zero;
    return Parsed::number;
}

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        }
    }
    return out + "'";
}

}  // namespace number_text

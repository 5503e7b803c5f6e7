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

Parsed parse_number(const std::string& token, double& value) {
    if (token.empty()) return Parsed::not_a_number;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size()) return Parsed::not_a_number;
    if (errno == ERANGE && std::isinf(value)) return Parsed::out_of_range;
    return Parsed::number;
}

}  // namespace number_text

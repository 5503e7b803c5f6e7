#include "number_text.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace number_text {
namespace {

// A binary64 NaN's encoding: the sign, the exponent all ones, then the quiet
// bit (IEEE 754-2008's convention, x86-64's and AArch64's) and 51 bits of
// payload.
constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t exponent_bits = std::uint64_t{0x7FF} << 52;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 51;
constexpr std::uint64_t payload_bits = quiet_bit - 1;

std::string nan_text(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    std::string out = (bits & sign_bit) != 0 ? "-" : "";
    out += (bits & quiet_bit) != 0 ? "nan" : "snan";
    if (const std::uint64_t payload = bits & payload_bits; payload != 0) {
        char text[24];
        std::snprintf(text, sizeof text, "(0x%llx)", static_cast<unsigned long long>(payload));
        out += text;
    }
    return out;
}

char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text starts with word (in lower case), letters in either case; if
// so, drops it.
bool take_word(std::string_view& text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower_case(text[i]) != word[i]) return false;
    text.remove_prefix(word.size());
    return true;
}

// The payload in "(P)", the whole of text: P in decimal or 0x-prefixed hex.
std::optional<std::uint64_t> payload_in_parentheses(std::string_view text) {
    if (text.size() < 3 || text.front() != '(' || text.back() != ')') return std::nullopt;
    std::string_view digits = text.substr(1, text.size() - 2);
    int base = 10;
    if (take_word(digits, "0x")) base = 16;
    std::uint64_t payload;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), payload, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return payload;
}

// The token in the NaN form parse_number describes, if it is in it: nothing
// when it is not a NaN at all.
std::optional<Parsed> parse_nan(std::string_view text, double& value) {
    std::uint64_t bits = exponent_bits;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        if (text.front() == '-') bits |= sign_bit;
        text.remove_prefix(1);
    }
    const bool signalling = take_word(text, "snan");
    if (!signalling && !take_word(text, "nan")) return std::nullopt;
    if (text.empty()) {
        if (signalling) return Parsed::signalling_zero;
        value = std::bit_cast<double>(bits | quiet_bit);
        return Parsed::number;
    }
    if (text.front() != '(') return std::nullopt;  // "nano": not a NaN, not a number
    const std::optional<std::uint64_t> payload = payload_in_parentheses(text);
    if (!payload || *payload > payload_bits) return Parsed::bad_payload;
    // With the quiet bit clear, only a nonzero payload tells a NaN from infinity.
    if (signalling && *payload == 0) return Parsed::signalling_zero;
    value = std::bit_cast<double>(bits | (signalling ? 0 : quiet_bit) | *payload);
    return Parsed::number;
}

std::string escaped(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') return "\\\\";
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, c);
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    return escape;
}

}  // namespace

std::string hex_float(double v) {
    if (std::isnan(v)) return nan_text(v);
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
    if (const std::optional<Parsed> nan = parse_nan(text, value)) return *nan;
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

std::string refusal(Parsed parsed) {
    switch (parsed) {
    case Parsed::number: return {};
    case Parsed::not_a_number: return "is not a number (expected a decimal or hex float such as 2.5 or 0x1.8p+1)";
    case Parsed::out_of_range: return "is beyond the largest binary64 value";
    case Parsed::rounds_to_zero:
        return "is below the smallest binary64 value, 2^-1074, and would round to zero";
    case Parsed::bad_payload:
        return "has no valid NaN payload (expected nan(P) or snan(P), P a whole number below 2^51 in decimal "
               "or 0x hex)";
    case Parsed::signalling_zero:
        return "is not a NaN: a signalling NaN needs a nonzero payload, snan(P) with P from 1 to 2^51 - 1 (its "
               "encoding with payload 0 is infinity's)";
    }
    return {};
}

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) out += escaped(c);
    return out + "'";
}

std::string quoted_token(std::string_view token) {
    constexpr std::size_t most_shown = 60;
    std::string shown;
    std::size_t taken = 0;
    for (; taken < token.size(); ++taken) {
        const std::string piece = escaped(token[taken]);
        if (shown.size() + piece.size() > most_shown) break;
        shown += piece;
    }
    if (taken == token.size()) return "'" + shown + "'";
    return "'" + shown + "'... (" + std::to_string(token.size()) + " bytes)";
}

}  // namespace number_text

// Binary64 values as text, the same way in every command of tools/: hex
// floats out, decimal or hex floats in, and the tokens a user gave shown back
// in messages exactly as they came.
#ifndef EXTLOG_TOOLS_NUMBER_TEXT_H
#define EXTLOG_TOOLS_NUMBER_TEXT_H

#include <string>
#include <string_view>

namespace number_text {

// %a, but with subnormals normalised (0x1p-1074 rather than 0x0.0000000000001p-1022),
// and a NaN shown with its sign, its kind and its payload (the 51 fraction
// bits below the quiet bit): nan, -nan(0x123), snan(0x1).
std::string hex_float(double v);

// The token without the blanks around it: the C locale's white space, space,
// tab, CR, LF, VT and FF, on both sides alike.
std::string_view trimmed(std::string_view token);

enum class Parsed {
    number,
    not_a_number,
    out_of_range,     // beyond the largest binary64 value: would round to infinity
    rounds_to_zero,   // nonzero, but at most 2^-1075 in magnitude: would round to zero
    bad_payload,      // a NaN whose payload is not one (see parse_number)
    signalling_zero,  // snan or snan(0): a signalling NaN needs a nonzero payload
};

// The trimmed token as a decimal or hex float, whole (strtod's syntax, in
// the C locale), or as a NaN in the form hex_float prints: [+-]nan or
// [+-]nan(P) for a quiet NaN, [+-]snan(P) for a signalling one, letters in
// either case, P the payload in decimal or 0x-prefixed hex, below 2^51 and,
// for snan, not 0 (that encoding is infinity). A token that rounds to a
// subnormal is a number; one that rounds to zero is one only when it is zero.
Parsed parse_number(std::string_view token, double& value);

// What a message says of a token parse_number did not take as a number
// (parsed is not Parsed::number): "is not a number (...)" and the like.
std::string refusal(Parsed parsed);

// The text between single quotes as messages show it: every byte that is
// not printable ASCII as \xNN (two hex digits), a backslash as \\, so that a
// NUL, a CR or a blank at either end is seen where it is.
std::string quoted(std::string_view text);

// The same for a token the user gave, but cut after about 60 characters,
// then "'... (N bytes)", so that a message stays a line however long the
// token.
std::string quoted_token(std::string_view token);

}  // namespace number_text

#endif

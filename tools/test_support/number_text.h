// Binary64 values as text, the same way in every command of tools/: hex
// floats out, decimal or hex floats in.
#ifndef EXTLOG_TOOLS_NUMBER_TEXT_H
#define EXTLOG_TOOLS_NUMBER_TEXT_H

#include <string>

namespace number_text {

// %a, but with subnormals normalised (0x1p-1074 rather than 0x0.0000000000001p-1022).
std::string hex_float(double v);

enum class Parsed { number, not_a_number, out_of_range };

// The whole token as a decimal or hex float (strtod's syntax). out_of_range:
// beyond the largest binary64 value.
Parsed parse_number(const std::string& token, double& value);

}  // namespace number_text

#endif

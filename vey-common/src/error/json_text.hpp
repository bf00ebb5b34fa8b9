// JSON values as text. The compact form (run log fields) has no blanks between tokens; the pretty
// form (failure reports) indents by two spaces per level with no final line feed. Both list object
// members in ascending byte order of their keys, write integers in decimal and finite floats in
// the shortest decimal form that reads back as the same 64-bit value (always with a '.' or an
// exponent, so a float never reads back as an integer and -0.0 keeps its sign). Strings get JSON
// escapes; in text that is not valid UTF-8 each maximal invalid sequence is written as U+FFFD.
#pragma once

#include <string>

#include "vey-common/src/error/describe.hpp"

namespace vey_common::error {

[[nodiscard]] std::string compact(const Json& value);
[[nodiscard]] std::string pretty(const Json& value);

// Appends the shortest round-trip text of a finite double (see above); a NaN or an infinity, which
// only a hand-built value can hold, is written as the string of the float rule (lossless.hpp).
void append_float(std::string& out, double value);

// Appends `text` as a JSON string literal, quotes included.
void append_string(std::string& out, std::string_view text);

}  // namespace vey_common::error

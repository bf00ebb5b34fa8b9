#pragma once
// Compact JSON text of field values, as the run log's lines show them.
#include <string>
#include <string_view>

#include "vey-common/src/logging/value.hpp"

namespace vey_common::logging {

// Appends `text` as a JSON string: escapes as the JSON library writes them (\" \\ \b \f \n \r \t,
// other control bytes as \u00xx), invalid UTF-8 replaced by U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// Appends a 64-bit float by the lossless rule: a finite value as the shortest number that reads back
// the same; a NaN as the string "nan:" and its 16 hexadecimal bit digits; "inf" or "-inf".
void append_json_float(std::string& out, double value);

// Appends a field value: numbers, true/false, or a string (texts and formatted debug values).
// An empty value appends nothing.
void append_json_value(std::string& out, const Value& value);

// Appends the decimal digits of a 128-bit integer.
void append_decimal(std::string& out, u128 value);
void append_decimal(std::string& out, i128 value);

}  // namespace vey_common::logging

#pragma once
// Compact JSON text of field values, as the run log's lines show them.
#include <string>
#include <string_view>

#include "vey-common/src/logging/value.hpp"

namespace vey_common::logging {

// Appends `text` as a JSON string (the escapes of error::append_string; invalid UTF-8 becomes U+FFFD).
void append_json_string(std::string& out, std::string_view text);

// Appends a 64-bit float by the lossless rule (error/lossless.hpp): a finite value as a number, a
// NaN or an infinity as its string.
void append_json_float(std::string& out, double value);

// Appends a field value: numbers, true/false, or a string (texts and formatted debug values).
// An empty value appends nothing.
void append_json_value(std::string& out, const Value& value);

// Appends the decimal digits of a 128-bit integer.
void append_decimal(std::string& out, u128 value);
void append_decimal(std::string& out, i128 value);

}  // namespace vey_common::logging

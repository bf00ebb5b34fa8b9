#pragma once
// JSON comparisons for the reader tests: an outcome is "ok" or the error's JSON form, compared as
// JSON values (so the expected texts may list members in any order).
#include <string_view>

#include "vey-common/src/error/json.hpp"

namespace vey_asset::testing {

using Json = vey_common::error::Json;

// "ok" or a JSON text.
[[nodiscard]] inline Json expected_json(std::string_view text) {
  return text == "ok" ? Json("ok") : Json::parse(text);
}

template <class Result>
[[nodiscard]] Json outcome(const Result& result) {
  return result ? Json("ok") : vey_common::error::json(result.error());
}

}  // namespace vey_asset::testing

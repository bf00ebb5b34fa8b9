// The generic `json(value)`: the JSON form of any describable value (describe.hpp), written by the
// lossless writer (lossless.hpp). It never fails: a value the writer refuses (a path that is not
// valid UTF-8, a time before 1970, a map key that is not text…) becomes a JSON string holding the
// value's debug text (debug_text.hpp).
//
//     log_field("error", compact(json(file_error)));   // {"op":"Write","path":"…","source":{…}}
#pragma once

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/json_text.hpp"
#include "vey-common/src/error/lossless.hpp"

namespace vey_common::error {

template <class T>
[[nodiscard]] Json json(const T& value) {
  auto written = lossless::write(value);
  if (written) return std::move(*written);
  return Json(debug_text(value));
}

}  // namespace vey_common::error

/*
 * Writes a JSON value's compact text to the sink as one single piece.
 */
#include "vey-common/src/logging/value.hpp"

#include "vey-common/src/error/json_text.hpp"

namespace vey_common::logging::detail {

bool format_json(const void* object, TextSink& sink) {
  return sink.write(error::compact(*static_cast<const nlohmann::json*>(object)));
}

}  // namespace vey_common::logging::detail

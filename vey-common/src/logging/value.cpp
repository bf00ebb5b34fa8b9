#include "vey-common/src/logging/value.hpp"

#include <nlohmann/json.hpp>

namespace vey_common::logging::detail {

bool format_json(const void* object, TextSink& sink) {
  const auto& value = *static_cast<const nlohmann::json*>(object);
  return sink.write(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace vey_common::logging::detail

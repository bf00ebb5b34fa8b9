#include "vey-render/src/markers/markers.hpp"

#include <cstdlib>
#include <string>

#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_render::markers");

namespace vey_render::markers {

bool switches_on(std::optional<std::string_view> value) { return value == "1"; }

bool on() {
  // A function-local static: the first caller decides, every other waits for it.
  static const bool answer = [] {
    const char* value = std::getenv(std::string(kVariable).c_str());
    const bool yes = switches_on(value ? std::optional<std::string_view>(value) : std::nullopt);
    if (yes) VEY_INFO(kMarkersOn);
    return yes;
  }();
  return answer;
}

}  // namespace vey_render::markers

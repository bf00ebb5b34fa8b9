#pragma once
// What the game needs of an adapter, and how an adapter is described to the player.
//
//   auto request = device_descriptor(adapter.profile());
//   if (!request) show(fmt::format("{}: {}", display(summary), display(request.error())));
//
// JSON forms and debug texts come from the descriptions below (vey_common::error::json, debug_text).
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "vey-common/src/error/describe.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/vk/limits.hpp"

namespace vey_render::gpu {

struct AdapterSummary {
  std::string name;
  std::string backend;
  std::string driver;
  std::string driver_info;

  [[nodiscard]] static AdapterSummary of(const vk::AdapterInfo& info);
  friend bool operator==(const AdapterSummary&, const AdapterSummary&) = default;
};

// The non-empty fields joined with ", ".
[[nodiscard]] std::string display(const AdapterSummary& summary);
inline auto describe(const AdapterSummary& s) {
  using namespace vey_common::error::describing;
  return record("AdapterSummary", field("name", s.name), field("backend", s.backend), field("driver", s.driver),
                field("driver_info", s.driver_info));
}

struct MissingLimit {
  std::string name;
  std::uint64_t required = 0;
  std::uint64_t offered = 0;
  friend bool operator==(const MissingLimit&, const MissingLimit&) = default;
};

inline auto describe(const MissingLimit& l) {
  using namespace vey_common::error::describing;
  return record("MissingLimit", field("name", l.name), field("required", l.required), field("offered", l.offered));
}

// The required features and limits an adapter lacks, each list in the API's order.
struct Missing {
  std::vector<std::string> features;
  std::vector<MissingLimit> limits;
  friend bool operator==(const Missing&, const Missing&) = default;
};

inline auto describe(const Missing& m) {
  using namespace vey_common::error::describing;
  return record("Missing", field("features", m.features), field("limits", m.limits));
}

// Every feature name, then every limit as "name (needs required, has offered)", joined by ", ".
[[nodiscard]] std::string display(const Missing& missing);

// What the device request is made from: an adapter, or a stand-in for one in tests.
struct AdapterProfile {
  vk::AdapterInfo info;
  vk::Features features;
  vk::Limits limits;

  [[nodiscard]] static AdapterProfile of(const vk::Adapter& adapter);
};

// The device request for the adapter (required features plus the optional ones it offers, and the
// limits the renderer is written against), or everything it lacks.
[[nodiscard]] std::expected<vk::DeviceDescriptor, Missing> device_descriptor(const AdapterProfile& adapter);

}  // namespace vey_render::gpu

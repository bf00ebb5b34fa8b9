#pragma once
// The search for an adapter at the GPU build. A first start asks once; the successor of a run
// that lost its device asks again and again for up to 10 s, because the driver may need a moment
// before it offers the device anew.
//
//   auto adapter = search_adapter(after_device_lost, {
//       .request = [&] { return request_adapter(instance, surface); },
//       .now = [] { return std::chrono::steady_clock::now(); },
//       .sleep = [&](auto d) { return ThreadSpawnTreeNode(root.node()).sleep(d); }});
//   if (!adapter) fail(NoDevice{std::nullopt, vk::display(adapter.error())});
//
// Between requests it sleeps a full-jitter backoff (100 ms at first, at most 1 s), cut so that no
// wait reaches past 10 s from the start. A sleep that reports a stop of the tree ends the search
// at once with the last request's error.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/vk/setup_error.hpp"

namespace vey_render::gpu {

inline constexpr std::chrono::milliseconds kSearchFirstDelay{100};
inline constexpr std::chrono::seconds kSearchLongestDelay{1};
inline constexpr std::chrono::seconds kSearchWindow{10};

struct AdapterSearch {
  // One adapter request: the adapter, or the GPU layer's reason why there is none.
  std::function<std::expected<vk::Adapter, vk::SetupError>()> request;
  std::function<std::chrono::steady_clock::time_point()> now;
  // Sleeps at most the duration; true as soon as the build's tree is stopped.
  std::function<bool(std::chrono::nanoseconds)> sleep;
  // The backoff's random state; none: a fresh seed.
  std::optional<std::uint64_t> seed;
};

// The adapter, or the last request's error: after one request without `after_device_lost`; with
// it, once 10 s have passed since `start` or the tree was stopped during a wait.
[[nodiscard]] std::expected<vk::Adapter, vk::SetupError> search_adapter(bool after_device_lost,
                                                                        std::chrono::steady_clock::time_point start,
                                                                        const AdapterSearch& search);

}  // namespace vey_render::gpu

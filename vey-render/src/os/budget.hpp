#pragma once
// The operating system's working-set figures for a device: what it recommends the program stays
// under, and what is allocated now. On this platform they come from the driver's memory budget
// (VK_EXT_memory_budget); a driver without one gives none.
#include <cstdint>
#include <optional>

#include "vey-render/src/vk/device.hpp"

namespace vey_render::os::budget {

struct Figures {
  std::uint64_t recommended = 0;
  std::uint64_t current = 0;
  friend bool operator==(const Figures&, const Figures&) = default;
};

namespace imp {
// Reads the figures now; none when they are unavailable.
[[nodiscard]] std::optional<Figures> read(const vk::Device& device);
}  // namespace imp

}  // namespace vey_render::os::budget

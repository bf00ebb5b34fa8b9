#pragma once
// How the surface presents frames, as the portable API names the modes.
#include <cstdint>

#include "vey-common/src/error/describe.hpp"

namespace vey_render::vk {

enum class PresentMode : std::uint8_t {
  AutoVsync,    // the first of FIFO-relaxed and FIFO that the surface offers
  AutoNoVsync,  // the first of immediate, mailbox and FIFO
  Fifo,
  FifoRelaxed,
  Immediate,
  Mailbox,
};

inline auto describe(PresentMode m) {
  constexpr const char* kNames[] = {"AutoVsync", "AutoNoVsync", "Fifo", "FifoRelaxed", "Immediate", "Mailbox"};
  return vey_common::error::describing::unit_variant(kNames[static_cast<int>(m)]);
}

}  // namespace vey_render::vk

// SipHash-1-3 (one compression round per block, three finalisation rounds), 64-bit output.
#pragma once

#include <cstdint>
#include <span>

namespace vey_common {

[[nodiscard]] std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> message) noexcept;

}  // namespace vey_common

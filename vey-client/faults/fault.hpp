#pragma once
// The fault injector of the program's test build (vey-client-faults): one GPU fault, named by the
// environment variable VEY_FAULT, put into the GPU layer through the seams its build offers (the
// window's surface, the device's memory figures). The program itself never links this.
//
//   VEY_FAULT=device-lost@3     the 3rd acquire of the surface reports the device lost
//   VEY_FAULT=out-of-memory@3   the 3rd acquire reports the GPU out of device memory
//   VEY_FAULT=surface-lost@3    the 3rd acquire reports the surface lost, and the window gives no
//                               new surface
//   VEY_FAULT=no-fit            the device's memory figures leave no room: the renderer's first
//                               resources fit at no level
//
// The layer hands a lost device and exhausted memory to the failure slot, so the frame after the
// fault ends the run; a lost surface that cannot be made again ends the frame itself.
#include <cstdint>
#include <expected>
#include <string_view>

#include "vey-client/src/app/app.hpp"

namespace vey_client::faults {

inline constexpr std::string_view kVariable = "VEY_FAULT";
// The window system's word for a surface that the injector refuses to make again.
inline constexpr std::string_view kSurfaceRefused = "the window gives no new surface (injected fault)";

enum class Kind : std::uint8_t { DeviceLost, OutOfMemory, SurfaceLost, NoFit };

struct Fault {
  Kind kind = Kind::DeviceLost;
  std::uint32_t acquire = 0;  // the acquire that fails, counted from 1; 0 for `NoFit`
  friend bool operator==(const Fault&, const Fault&) = default;
};

enum class FaultRefused : std::uint8_t {
  UnknownKind,  // the text before "@" names no fault, or `no-fit` was given an acquire
  BadAcquire,   // a surface fault without "@", or its number is not a whole number from 1 to 2^32 - 1
};

[[nodiscard]] std::expected<Fault, FaultRefused> parse(std::string_view text);

// The app's hooks with the fault put into the GPU build's hooks.
[[nodiscard]] app::AppHooks app_hooks(Fault fault);

}  // namespace vey_client::faults

/*
 * Turns the text of a fault into a `Fault`, and a `Fault` into app hooks that make the GPU layer
 * meet it. `parse` splits the text at "@" and checks both halves; `app_hooks` then takes one of
 * two routes. `NoFit` fakes the new device's memory figures, while the other kinds go through
 * `surface_maker`, which scripts the acquire results of the first surface.
 */
#include "vey-client/faults/fault.hpp"

#include <volk.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vey-render/src/face/gpu.hpp"
#include "vey-render/src/face/testing.hpp"

namespace vey_client::faults {

namespace {

namespace vk = vey_render::vk;

constexpr std::array<std::pair<std::string_view, Kind>, 4> kNames{{
    {"device-lost", Kind::DeviceLost},
    {"out-of-memory", Kind::OutOfMemory},
    {"surface-lost", Kind::SurfaceLost},
    {"no-fit", Kind::NoFit},
}};

// Below the memory line's 256 MiB reserve, so the line admits nothing.
constexpr vk::MemoryFigures kNoRoom{.recommended = 1 << 20, .current = 0};

int failing_result(Kind kind) {
  switch (kind) {
    case Kind::DeviceLost: return VK_ERROR_DEVICE_LOST;
    case Kind::OutOfMemory: return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    case Kind::SurfaceLost: return VK_ERROR_SURFACE_LOST_KHR;
    // `NoFit` has no acquire to fail and falls through to success; `app_hooks` never sends it to
    // the surface maker.
    case Kind::NoFit: break;
  }
  return VK_SUCCESS;
}

// The build's surface, scripted to fail at the fault's acquire; for a lost surface every later
// surface is refused, so the repair fails.
vey_render::gpu::SurfaceMaker surface_maker(Fault fault) {
  // The count sits behind a shared pointer because copying a `std::function` copies its captures,
  // and the copies must go on counting the same surfaces.
  return [fault, made = std::make_shared<std::uint32_t>(0)](
             const vk::Instance& instance, SDL_Window* window) -> std::expected<vk::Surface, vk::SetupError> {
    if (++*made > 1 && fault.kind == Kind::SurfaceLost) {
      return std::unexpected(vk::setup_error::SurfaceRefused{std::string(kSurfaceRefused)});
    }
    auto surface = vk::Surface::create(instance, window);
    if (surface && *made == 1) {
      // An acquire of 3 scripts two successes and then the failure. The number must be at least 1,
      // which `parse` ensures, since 0 - 1 would wrap to a huge unsigned length.
      std::vector<int> acquires(fault.acquire - 1, VK_SUCCESS);
      acquires.push_back(failing_result(fault.kind));
      vk::testing::script_surface(*surface, std::move(acquires), {});
    }
    return surface;
  };
}

}  // namespace

std::expected<Fault, FaultRefused> parse(std::string_view text) {
  const auto at = text.find('@');
  const std::string_view name = text.substr(0, at);
  const auto named = std::ranges::find(kNames, name, &std::pair<std::string_view, Kind>::first);
  if (named == kNames.end()) return std::unexpected(FaultRefused::UnknownKind);
  if (named->second == Kind::NoFit) {
    if (at != std::string_view::npos) return std::unexpected(FaultRefused::UnknownKind);
    return Fault{Kind::NoFit, 0};
  }
  if (at == std::string_view::npos) return std::unexpected(FaultRefused::BadAcquire);
  const std::string_view number = text.substr(at + 1);
  std::uint32_t acquire = 0;
  // `from_chars` accepts no leading space or plus sign and stops at the first character that is no
  // digit, so "3x" is refused by the `end` test and 4294967296 by `error`.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), acquire);
  if (number.empty() || error != std::errc{} || end != number.data() + number.size() || acquire == 0) {
    return std::unexpected(FaultRefused::BadAcquire);
  }
  return Fault{named->second, acquire};
}

app::AppHooks app_hooks(Fault fault) {
  app::AppHooks hooks;
  hooks.gpu = [fault] {
    auto gpu = vey_render::gpu_root::BuildHooks::system();
    if (fault.kind == Kind::NoFit) {
      gpu.device_made = [](const vk::Device& device) { vk::testing::fake_memory_figures(device, kNoRoom); };
    } else {
      gpu.make_surface = surface_maker(fault);
    }
    return gpu;
  };
  return hooks;
}

}  // namespace vey_client::faults

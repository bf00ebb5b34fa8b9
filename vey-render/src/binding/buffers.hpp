#pragma once
// Small fixed buffers made under the memory line and counted under their account.
//
//   auto params = binding::holding(context, "cull params", BufferUsage::kUniform, Subsystem::Mesh, bytes);
//   auto draws = binding::uniforms(context, {"mesh uniforms", Subsystem::Mesh}, stride, records);
//
// Each returns `OutOfBudget` {account, size} when the memory line refuses the buffer; nothing is
// made then. The buffers are never mapped at creation; `holding`'s bytes arrive by a queue write,
// so they are there before the next submission's commands.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/memory/memory.hpp"

namespace vey_render::binding {

using TrackedBuffer = memory::Tracked<vk::Buffer>;

// A buffer's label and the account it is counted under.
struct Account {
  std::string label;
  memory::Subsystem account = memory::Subsystem::Mesh;
};

// Each record's bytes followed by zeros up to the stride (none when the stride is not larger than
// the record), and zeros up to one stride when that is shorter.
[[nodiscard]] std::vector<std::byte> uniform_bytes(std::uint64_t stride, std::span<const std::byte> records,
                                                   std::size_t record_size);

[[nodiscard]] std::expected<TrackedBuffer, memory::OutOfBudget> holding(const pass::ContextView& context,
                                                                        std::string_view label, std::uint32_t usage,
                                                                        memory::Subsystem account,
                                                                        std::span<const std::byte> bytes);

[[nodiscard]] std::expected<TrackedBuffer, memory::OutOfBudget> buffer(const pass::ContextView& context,
                                                                       std::string_view label, std::uint32_t usage,
                                                                       memory::Subsystem account, std::uint64_t size);

// A buffer that its kernels write wholly before anything reads it, made without the zero fill of
// new buffers (`vk::BufferDescriptor::uncleared`), so that its memory is committed only as it is
// written: for lists sized for the most a frame may hold, of which a frame uses a little.
[[nodiscard]] std::expected<TrackedBuffer, memory::OutOfBudget> uncleared_buffer(const pass::ContextView& context,
                                                                                 std::string_view label,
                                                                                 std::uint32_t usage,
                                                                                 memory::Subsystem account,
                                                                                 std::uint64_t size);

// A uniform buffer of per-draw records at `stride`, made by `holding`.
template <PerDrawUniform U>
[[nodiscard]] std::expected<TrackedBuffer, memory::OutOfBudget> uniforms(const pass::ContextView& context,
                                                                         const Account& account,
                                                                         std::uint64_t stride,
                                                                         std::span<const U> records) {
  const auto bytes = uniform_bytes(stride, std::as_bytes(records), sizeof(U));
  return holding(context, account.label, vk::BufferUsage::kUniform, account.account, bytes);
}

}  // namespace vey_render::binding

/*
 * Lays out uniform records at a fixed stride and creates buffers through the context's memory
 * object, which may refuse them. `uniform_bytes` prepares the bytes that `holding` uploads, while
 * the other two functions create buffers without contents. A refusal is handed back to the caller
 * unchanged.
 */
#include "vey-render/src/binding/buffers.hpp"

#include <algorithm>
#include <cstring>

namespace vey_render::binding {

std::vector<std::byte> uniform_bytes(std::uint64_t stride, std::span<const std::byte> records,
                                     std::size_t record_size) {
  // A zero record size yields no records instead of a division by zero; a trailing partial record
  // is ignored.
  const std::size_t count = record_size == 0 ? 0 : records.size() / record_size;
  // Records never overlap, even if the stride is too small. Three 16-byte records at stride 256
  // start at 0, 256 and 512 and fill 768 bytes; no records still give 256 zero bytes.
  const std::uint64_t step = std::max<std::uint64_t>(stride, record_size);
  std::vector<std::byte> bytes(std::max<std::uint64_t>(count * step, stride), std::byte{0});
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(bytes.data() + i * step, records.data() + i * record_size, record_size);
  return bytes;
}

std::expected<TrackedBuffer, memory::OutOfBudget> holding(const pass::ContextView& context, std::string_view label,
                                                          std::uint32_t usage, memory::Subsystem account,
                                                          std::span<const std::byte> bytes) {
  // The queue write below needs the copy-destination usage, so callers need not ask for it.
  auto made = context.memory.buffer(context.device,
                                    {std::string(label), bytes.size(), usage | vk::BufferUsage::kCopyDst}, account);
  if (made) context.device.queue().write_buffer(made->get(), 0, bytes);
  return made;
}

std::expected<TrackedBuffer, memory::OutOfBudget> buffer(const pass::ContextView& context, std::string_view label,
                                                         std::uint32_t usage, memory::Subsystem account,
                                                         std::uint64_t size) {
  return context.memory.buffer(context.device, {std::string(label), size, usage}, account);
}

std::expected<TrackedBuffer, memory::OutOfBudget> uncleared_buffer(const pass::ContextView& context,
                                                                   std::string_view label, std::uint32_t usage,
                                                                   memory::Subsystem account, std::uint64_t size) {
  return context.memory.buffer(context.device, {std::string(label), size, usage, true}, account);
}

}  // namespace vey_render::binding

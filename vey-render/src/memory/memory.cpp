/*
 * Decides whether a GPU buffer or texture may be made and keeps a byte count per subsystem.
 * `Memory::buffer` and `Memory::texture` follow one path: work out the size, ask `check`, create
 * the resource, add the size to the counter, and return a handle that carries the shared counters
 * with that size and subsystem. A refusal comes before creation, so it leaves neither a resource
 * nor a count behind.
 */
#include "vey-render/src/memory/memory.hpp"

#include <limits>

namespace vey_render::memory {

namespace {

constexpr std::uint64_t kReserve = 268435456;  // 256 MiB kept free below the recommended size
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Sticking at the maximum matters for the budget test: a wrapped product would look like a small
// texture and be admitted.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? kU64Max : r;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? kU64Max : r;
}

}  // namespace

bool admits(const os::budget::Figures& figures, std::uint64_t size) {
  // With 1024 MiB recommended the line is 768 MiB: at 700 MiB in use, 68 MiB more is admitted and
  // one byte beyond that is not. A recommendation below the reserve gives a line of 0 instead of
  // wrapping to a huge one.
  const std::uint64_t line = figures.recommended >= kReserve ? figures.recommended - kReserve : 0;
  std::uint64_t need = 0;
  if (__builtin_add_overflow(figures.current, size, &need)) return false;
  return need <= line;
}

std::uint64_t counted_size(const vk::TextureDescriptor& d) {
  const auto block = vk::block_info(d.format);
  // Formats without a single copy size are counted as their depth and stencil parts added
  // together.
  const std::uint64_t block_bytes = block.copy_size ? *block.copy_size
                                                    : block.depth_copy_size.value_or(4) + block.stencil_copy_size.value_or(0);
  std::uint64_t total = 0;
  // Adds up the mips in whole blocks, so a 2 × 2 level in 4 × 4 blocks counts as one full block. A
  // 256 × 256 texture at 4 bytes a texel with nine mips, one layer and one sample comes to 87381 ×
  // 4 = 349524 bytes.
  for (std::uint32_t level = 0; level < d.mip_level_count; ++level) {
    const auto size = vk::mip_level_size(d, level);
    const std::uint64_t columns = (std::uint64_t{size.width} + block.width - 1) / block.width;
    const std::uint64_t rows = (std::uint64_t{size.height} + block.height - 1) / block.height;
    const std::uint64_t row_bytes = std::min<std::uint64_t>(saturating_mul(columns, block_bytes), kU32Max);
    total = saturating_add(total, saturating_mul(saturating_mul(rows, size.depth_or_array_layers), row_bytes));
  }
  return saturating_mul(total, d.sample_count);
}

Memory Memory::of(const vk::Device& device) {
  Memory memory;
  memory.counts_ = std::make_shared<Counts>();
  // The device is kept only if it can report budget figures now; without it `check` admits
  // everything, though the counters still run.
  if (os::budget::imp::read(device)) memory.device_ = device;
  return memory;
}

std::optional<OutOfBudget> Memory::check(std::uint64_t size, Subsystem subsystem) const {
  if (!device_) return std::nullopt;
  const auto figures = os::budget::imp::read(*device_);
  // A failed reading admits the request, so only actual figures can refuse one.
  if (!figures || admits(*figures, size)) return std::nullopt;
  return OutOfBudget{subsystem, quality::Bytes{size}};
}

std::expected<Tracked<vk::Buffer>, OutOfBudget> Memory::buffer(const vk::Device& device,
                                                                    const vk::BufferDescriptor& descriptor,
                                                                    Subsystem subsystem) const {
  if (auto refused = check(descriptor.size, subsystem)) return std::unexpected(*refused);
  auto buffer = device.create_buffer(descriptor);
  counts_->bytes[static_cast<std::size_t>(subsystem)].fetch_add(descriptor.size);
  return Tracked<vk::Buffer>(std::move(buffer), counts_, descriptor.size, subsystem);
}

std::expected<Tracked<vk::Texture>, OutOfBudget> Memory::texture(const vk::Device& device,
                                                                      const vk::TextureDescriptor& descriptor,
                                                                      Subsystem subsystem) const {
  // The same computed size is checked, counted and stored in the handle, so the three cannot drift
  // apart.
  const std::uint64_t size = counted_size(descriptor);
  if (auto refused = check(size, subsystem)) return std::unexpected(*refused);
  auto texture = device.create_texture(descriptor);
  counts_->bytes[static_cast<std::size_t>(subsystem)].fetch_add(size);
  return Tracked<vk::Texture>(std::move(texture), counts_, size, subsystem);
}

std::uint64_t Memory::counted(Subsystem subsystem) const {
  return counts_->bytes[static_cast<std::size_t>(subsystem)].load();
}

std::uint64_t Memory::total() const {
  std::uint64_t sum = 0;
  // The counters are loaded one after another, so the sum is not a snapshot if another thread
  // allocates meanwhile.
  for (const auto& c : counts_->bytes) sum = saturating_add(sum, c.load());
  return sum;
}

}  // namespace vey_render::memory

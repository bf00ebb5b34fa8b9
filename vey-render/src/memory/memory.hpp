#pragma once
// The memory line: the renderer's GPU buffers and textures are made here, and one is refused when
// what the GPU holds plus the new resource would pass the recommended working set minus 256 MiB.
// The line also counts, per renderer subsystem, the bytes its live resources hold.
//
//   auto memory = Memory::of(device);
//   auto table = VEY_TRY(memory.buffer(device, {"ship rows", bytes, usage}, Subsystem::Mesh));
//                                                  // refused: OutOfBudget{Mesh, bytes}
//   table.get() …                                  // the buffer; dropping it uncounts it
//
// Resources are made rarely (build, resize, table growth), never per frame.
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/texture_format.hpp"
#include "vey-render/src/memory/out_of_budget.hpp"
#include "vey-render/src/os/budget.hpp"

namespace vey_render::memory {

// One byte counter per subsystem; the counters are shared with every tracked resource, which may
// be dropped on any thread.
struct Counts {
  std::array<std::atomic<std::uint64_t>, kSubsystemCount> bytes{};
};

// A resource counted against its subsystem until it is dropped.
template <class R>
class Tracked {
 public:
  Tracked(R resource, std::shared_ptr<Counts> counts, std::uint64_t size, Subsystem subsystem)
      : resource_(std::move(resource)), counts_(std::move(counts)), size_(size), subsystem_(subsystem) {}
  Tracked(Tracked&& other) noexcept
      : resource_(std::move(other.resource_)), counts_(std::move(other.counts_)), size_(other.size_),
        subsystem_(other.subsystem_) {}
  Tracked& operator=(Tracked&& other) noexcept {
    if (this != &other) {
      uncount();
      resource_ = std::move(other.resource_);
      counts_ = std::move(other.counts_);
      size_ = other.size_;
      subsystem_ = other.subsystem_;
    }
    return *this;
  }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  // Uncounts first, then the resource goes.
  ~Tracked() { uncount(); }

  [[nodiscard]] const R& get() const { return resource_; }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  [[nodiscard]] Subsystem subsystem() const { return subsystem_; }

 private:
  void uncount() {
    if (counts_) counts_->bytes[static_cast<std::size_t>(subsystem_)].fetch_sub(size_);
    counts_.reset();
  }
  R resource_;
  std::shared_ptr<Counts> counts_;
  std::uint64_t size_;
  Subsystem subsystem_;
};

// The line for these figures: the recommended size minus 256 MiB (0 below that). A need equal to
// the line is granted; a need that overflows is not.
[[nodiscard]] bool admits(const os::budget::Figures& figures, std::uint64_t size);

// The bytes a texture is counted as: every mip level's blocks times the bytes a block copies,
// times the sample count, saturating.
[[nodiscard]] std::uint64_t counted_size(const vk::TextureDescriptor& descriptor);

class Memory {
 public:
  // Fresh counters; the figures are read once, and without them the line never refuses.
  [[nodiscard]] static Memory of(const vk::Device& device);

  [[nodiscard]] std::expected<Tracked<vk::Buffer>, OutOfBudget> buffer(const vk::Device& device,
                                                                             const vk::BufferDescriptor& descriptor,
                                                                             Subsystem subsystem) const;
  [[nodiscard]] std::expected<Tracked<vk::Texture>, OutOfBudget> texture(
      const vk::Device& device, const vk::TextureDescriptor& descriptor, Subsystem subsystem) const;

  // True when the figures could be read when the line was made: only then does it ever refuse.
  [[nodiscard]] bool keeps_device() const { return device_.has_value(); }
  [[nodiscard]] std::uint64_t counted(Subsystem subsystem) const;
  [[nodiscard]] std::uint64_t total() const;

 private:
  [[nodiscard]] std::optional<OutOfBudget> check(std::uint64_t size, Subsystem subsystem) const;

  std::shared_ptr<Counts> counts_;
  std::optional<vk::Device> device_;
};

}  // namespace vey_render::memory

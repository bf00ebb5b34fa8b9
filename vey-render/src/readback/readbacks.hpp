#pragma once
// A read-back ring: three host-readable buffers that a frame copies a GPU result into and asks to
// map when its submission completes; a later frame drains whatever has finished mapping. Nothing
// ever waits for the GPU: a result comes back at the earliest one frame later, at most three are
// in flight, and a frame that finds no free slot loses its result.
//
//   auto ring = Readbacks<Uploads>::make(context, "residency demand readback", Subsystem::Mesh, 4);
//   ring->map_on_submit(encoder, bytes, Uploads{stamp}, demand_buffer, bytes);   // while recording
//   queue.submit(encoder.finish());
//   device.poll(Wait::no);                                                       // once a frame
//   ring->drain([&](Uploads meta, std::span<const std::byte> bytes) { … });    // a later frame
//
// A slot cycles idle → pending (meta, map cell, size) → idle:
//
//   idle ──map_on_submit──▶ pending ──drain: cell Mapped──▶ hand on, unmap ──▶ idle
//                              └─────drain: cell Failed──▶ drop ───────────────▶ idle
//
// Threads: everything on the main thread but the map callback, which only sets its cell.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/pass/context_view.hpp"
#include "vey-render/src/readback/map.hpp"

namespace vey_render::readback {

inline constexpr std::size_t kSlotCount = 3;

template <class T>
class Readbacks {
 public:
  // Three slot buffers of `first_size` bytes, made in order; the first refusal ends the making
  // (the buffers already made are released).
  [[nodiscard]] static std::expected<Readbacks, memory::OutOfBudget> make(const pass::ContextView& context,
                                                                          std::string label, memory::Subsystem account,
                                                                          std::uint64_t first_size) {
    std::vector<Slot> slots;
    slots.reserve(kSlotCount);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
      auto buffer = VEY_TRY(make_buffer(context, label, account, first_size));
      slots.push_back(Slot{std::nullopt, std::move(buffer), std::make_shared<MapCell>()});
    }
    return Readbacks(std::move(slots), std::move(label), account);
  }

  // Every idle slot smaller than `size` gets a new buffer of exactly that size; pending slots keep
  // theirs. The first refusal returns; the slots after it keep their buffers.
  [[nodiscard]] std::expected<void, memory::OutOfBudget> grow(const pass::ContextView& context, std::uint64_t size) {
    for (auto& slot : slots_) {
      if (slot.pending || slot.buffer.size() >= size) continue;
      auto buffer = VEY_TRY(make_buffer(context, label_, account_, size));
      slot.buffer = std::move(buffer);
    }
    return {};
  }

  // Records the copy of `copy_size` bytes from the start of `source` into the first idle slot of
  // at least `size` bytes, and the map of its first `size` bytes once the submission is done.
  // Without such a slot nothing is recorded and `meta` is dropped.
  void map_on_submit(vk::CommandEncoder& encoder, std::uint64_t size, T meta, const vk::Buffer& source,
                     std::uint64_t copy_size) {
    map_on_submit(encoder, size, std::move(meta), source, 0, copy_size);
  }
  // The same from `source_offset` bytes into `source`.
  void map_on_submit(vk::CommandEncoder& encoder, std::uint64_t size, T meta, const vk::Buffer& source,
                     std::uint64_t source_offset, std::uint64_t copy_size) {
    for (auto& slot : slots_) {
      if (slot.pending || slot.buffer.size() < size) continue;
      encoder.copy_buffer_to_buffer(source, source_offset, slot.buffer.get(), 0, copy_size);
      // The slot is idle, so its previous request's callback has run: the cell can be reused.
      slot.cell->clear();
      encoder.map_buffer_on_submit(slot.buffer.get(), 0, size, [cell = slot.cell](vk::MapStatus status) {
        cell->set(status == vk::MapStatus::Success ? Map::Mapped : Map::Failed);
      });
      slot.pending = Pending{std::move(meta), size};
      return;
    }
  }

  // Hands every mapped slot's bytes with its meta to `consumer(T, std::span<const std::byte>)`, in
  // slot order, and frees the slot; a failed mapping frees its slot and hands nothing on.
  template <class Consumer>
  void drain(Consumer&& consumer) {
    for (auto& slot : slots_) {
      if (!slot.pending) continue;
      const auto outcome = slot.cell->get();
      if (!outcome) continue;
      auto pending = std::move(*slot.pending);
      slot.pending.reset();
      if (*outcome == Map::Failed) continue;
      const auto& buffer = slot.buffer.get();
      consumer(std::move(pending.meta), buffer.mapped_range(0, pending.size));
      buffer.unmap();
    }
  }

  // Whether `map_on_submit` of `size` bytes would find a slot now.
  [[nodiscard]] bool can_take(std::uint64_t size) const {
    for (const auto& slot : slots_)
      if (!slot.pending && slot.buffer.size() >= size) return true;
    return false;
  }
  [[nodiscard]] bool pending(std::size_t slot) const { return slots_[slot].pending.has_value(); }
  [[nodiscard]] std::uint64_t capacity(std::size_t slot) const { return slots_[slot].buffer.size(); }
  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] memory::Subsystem account() const { return account_; }

 private:
  struct Pending {
    T meta;
    std::uint64_t size = 0;
  };
  struct Slot {
    std::optional<Pending> pending;
    binding::TrackedBuffer buffer;
    std::shared_ptr<MapCell> cell;
  };

  Readbacks(std::vector<Slot> slots, std::string label, memory::Subsystem account)
      : slots_(std::move(slots)), label_(std::move(label)), account_(account) {}

  [[nodiscard]] static std::expected<binding::TrackedBuffer, memory::OutOfBudget> make_buffer(
      const pass::ContextView& context, const std::string& label, memory::Subsystem account, std::uint64_t size) {
    return binding::buffer(context, label, vk::BufferUsage::kMapRead | vk::BufferUsage::kCopyDst, account,
                           size);
  }

  std::vector<Slot> slots_;
  std::string label_;
  memory::Subsystem account_;
};

}  // namespace vey_render::readback

#pragma once
// The log recorder: for every thread that logs a recorded event, a fixed-size byte ring of its most
// recent records, so that a failure report can carry each thread's last moments even when the run
// log was filtered or cut.
//
//   auto recorder = std::make_shared<Recorder>(16 << 20);
//   builder.with(std::make_unique<RecorderLayer>(recorder), recorded);   // layer.hpp
//   …
//   std::optional<CapturedRing> own = recorder->take_own_ring();          // on the failing thread
//   recorder->write_rings(std::move(own), part, final);                   // on the report writer
//
// Each thread writes only its own ring, under that ring's lock. Readers on a failing path take
// every lock through the try-lock ladder and give up rather than wait.
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/logging/callsite.hpp"
#include "vey-common/src/recorder/callsite_list.hpp"
#include "vey-common/src/recorder/ring.hpp"
#include "vey-common/src/recorder/wire.hpp"
#include "vey-common/src/sync/owner_lock.hpp"

namespace vey_common::recorder {

struct CapturedRing {
  std::string name;
  Ring ring;
};

struct RingSlot {
  // Taken by the owner at every record, by others only to read the ring on a failing path.
  sync::OwnerLock ring_lock;
  Ring ring;
  std::mutex name_lock;
  std::string name;
};

namespace detail {
// The slot this thread took in the recorder whose table id is `cached_table` (0: none). Plain
// thread-locals, readable at any time, even while the thread's other storage is destroyed.
inline constinit thread_local std::uint64_t cached_table = 0;
inline constinit thread_local RingSlot* cached_slot = nullptr;
}  // namespace detail

// "<name locked>": a slot's name when its lock could not be had.
inline constexpr std::string_view kNameLocked = "<name locked>";

class Recorder {
 public:
  // `ring_bytes`: the capacity of every thread's ring.
  explicit Recorder(std::uint64_t ring_bytes);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  [[nodiscard]] std::uint64_t ring_bytes() const noexcept { return ring_bytes_; }

  // Appends one framed record to the calling thread's ring (making its slot at its first record).
  // Inline: every recorded event ends here, and a call costs more than the ring's own steps.
  [[gnu::always_inline]] void record(std::span<const std::uint8_t> framed) {
    RingSlot* slot = own_slot(true);
    if (slot == nullptr) [[unlikely]] return;
    // The slot is this thread's from the moment it was taken (see `own_slot`), so no other thread
    // writes this ring and its owner need not be checked here.
    const std::lock_guard lock(slot->ring_lock.owner());
    slot->ring.push(framed, ring_bytes_);
  }

  // Adds a callsite to the callsite table (blocking other registrations only; they are rare).
  void index(const logging::Callsite& callsite) { callsites_.add(callsite); }

  // The calling thread's ring, moved out, with its name; none when the thread has no slot, its
  // ring is empty or its locks could not be had within the ladder.
  [[nodiscard]] std::optional<CapturedRing> take_own_ring();

  // Writes the ring file under `part` (created new, never replaced), then renames it to `final`.
  // `own`, when given, is written first; then every slot with records, in slot order. A failure
  // names the part path and the step: `Create`, `Write` or `Rename`; no part file is left behind
  // by a failed write or rename.
  [[nodiscard]] std::expected<void, error::FileError> write_rings(std::optional<CapturedRing> own,
                                                                 const std::filesystem::path& part,
                                                                 const std::filesystem::path& final);

  // The bits of `log_levels`: which level's bridge callsite has been indexed.
  std::atomic<std::uint8_t> log_levels{0};

  // The held records of `ring` (a ring of this recorder) as the ring file holds them, raw records
  // encoded (raw_record.hpp).
  [[nodiscard]] wire::Bytes readable(const Ring& ring) const;

  // The slots in table order (for tests and the ring file); slots live as long as the recorder.
  [[nodiscard]] std::vector<RingSlot*> slots() const;
  // The callsite table as it is now (never waits: callsite_list.hpp).
  [[nodiscard]] std::map<std::uint64_t, logging::Metadata> callsites() const { return callsites_.table(); }

  struct SlotTable;

 private:
  [[nodiscard]] RingSlot* own_slot(bool make) {
    // Every record asks: the answer for the recorder this thread recorded into last is at hand.
    if (detail::cached_table == table_id_) [[likely]] return detail::cached_slot;
    return find_own_slot(make);
  }
  [[nodiscard]] [[gnu::noinline]] RingSlot* find_own_slot(bool make);

  std::uint64_t ring_bytes_;
  std::shared_ptr<SlotTable> table_;
  std::uint64_t table_id_;  // `table_->id`, without following the pointer
  CallsiteList callsites_;
};

// The slot's name through the try-lock ladder, or "<name locked>".
[[nodiscard]] std::string slot_name(RingSlot& slot);

// The calling thread's name: its given name or ThreadId(N).
[[nodiscard]] std::string thread_name();

}  // namespace vey_common::recorder

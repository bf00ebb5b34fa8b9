/*
 * Gives each recording thread a slot of its own in a recorder's table and hands the slot on when
 * the thread ends. The first record takes the lowest free slot or adds one, and thread-local
 * caches let later records skip the table lock. When several locks are needed, they are taken in
 * the order table, ring, name. Readers of rings and names use the try-lock ladder and return
 * without a result, or with a placeholder name, when it fails.
 */
#include "vey-common/src/recorder/recorder.hpp"

#include <algorithm>

#include "vey-common/src/recorder/layer.hpp"
#include "vey-common/src/recorder/raw_record.hpp"
#include "vey-common/src/sync/try_lock.hpp"
#include "vey-common/src/thread/identity.hpp"

namespace vey_common::recorder {

// Threads refer to the table weakly, so one that ends after the recorder is gone finds nothing to
// return. `lock` guards both vectors; slots are held by pointer so that their addresses survive
// growth of `slots`.
struct Recorder::SlotTable {
  std::uint64_t id;
  std::mutex lock;
  std::vector<std::unique_ptr<RingSlot>> slots;
  std::vector<std::size_t> free;
};

namespace {

// Starts at 1 because a cached id of 0 means no slot. A fresh id per recorder keeps a cache entry
// left by a destroyed recorder from matching a later one.
std::atomic<std::uint64_t> next_table_id{1};

// `slot` is a bare pointer, to be followed only after `table_id` has matched a living recorder.
struct HeldSlot {
  std::weak_ptr<Recorder::SlotTable> table;
  std::uint64_t table_id;
  std::size_t index;
  RingSlot* slot;
};

// The slots this thread holds in each recorder; returned to their tables when the thread ends.
struct ThreadSlots {
  std::vector<HeldSlot> held;
  ~ThreadSlots();
};

// Plain thread-locals, readable at any time, even while the thread's other storage is destroyed.
using detail::cached_slot;
using detail::cached_table;
thread_local ThreadSlots* thread_slots = nullptr;
thread_local bool thread_ending = false;

ThreadSlots::~ThreadSlots() {
  // The flag and the cleared cache come before the slots are given back. Otherwise a record made
  // later in this thread's teardown could land in a ring that another thread has already taken.
  thread_ending = true;
  cached_table = 0;
  cached_slot = nullptr;
  for (const HeldSlot& h : held) {
    if (auto table = h.table.lock()) {
      const std::lock_guard lock(table->lock);
      table->free.push_back(h.index);
    }
  }
  thread_slots = nullptr;
}

ThreadSlots* slots_of_this_thread() {
  // Checked before `owner` is touched, since by then it is being destroyed or already gone.
  if (thread_ending) return nullptr;
  static thread_local ThreadSlots owner;
  thread_slots = &owner;
  return thread_slots;
}

}  // namespace

std::string thread_name() { return thread::this_thread_name(); }

std::string slot_name(RingSlot& slot) {
  const auto lock = sync::try_lock_ladder(slot.name_lock);
  if (!lock.owns_lock()) return std::string(kNameLocked);
  return slot.name;
}

Recorder::Recorder(std::uint64_t ring_bytes)
    : ring_bytes_(ring_bytes),
      table_(std::make_shared<SlotTable>()),
      table_id_(next_table_id.fetch_add(1, std::memory_order_relaxed)) {
  table_->id = table_id_;
}

Recorder::~Recorder() = default;

RingSlot* Recorder::find_own_slot(bool make) {
  ThreadSlots* mine = slots_of_this_thread();
  if (mine == nullptr) return nullptr;
  for (const HeldSlot& h : mine->held) {
    // The cache remembers one recorder only, so a thread alternating between two comes through
    // here and finds its existing slot again.
    if (h.table_id == table_->id) {
      cached_table = h.table_id;
      cached_slot = h.slot;
      return h.slot;
    }
  }
  if (!make) return nullptr;
  std::size_t index = 0;
  RingSlot* slot = nullptr;
  {
    const std::lock_guard lock(table_->lock);
    if (!table_->free.empty()) {
      // The lowest free index, so that slot order follows thread start order where it can.
      auto lowest = std::min_element(table_->free.begin(), table_->free.end());
      // With 4, 1 and 3 free, this takes 1.
      index = *lowest;
      table_->free.erase(lowest);
      slot = table_->slots[index].get();
      // The slot was left by a thread that ended: its records give way to this thread's.
      const std::lock_guard ring_lock(slot->ring_lock.owner());
      slot->ring = Ring(thread::this_thread_id());
      const std::lock_guard name_lock(slot->name_lock);
      slot->name = thread_name();
    } else {
      // A new slot needs no ring or name lock: the table lock is still held, so `slots()` cannot
      // hand it out half filled.
      index = table_->slots.size();
      table_->slots.push_back(std::make_unique<RingSlot>());
      slot = table_->slots.back().get();
      slot->ring = Ring(thread::this_thread_id());
      slot->name = thread_name();
    }
  }
  mine->held.push_back(HeldSlot{table_, table_->id, index, slot});
  cached_table = table_->id;
  cached_slot = slot;
  return slot;
}

std::optional<CapturedRing> Recorder::take_own_ring() {
  RingSlot* slot = own_slot(false);
  if (slot == nullptr) return std::nullopt;
  auto lock = sync::try_lock_ladder(slot->ring_lock.owner());
  if (!lock.owns_lock()) return std::nullopt;
  const std::uint64_t me = thread::this_thread_id();
  if (slot->ring.owner() != me || slot->ring.empty()) return std::nullopt;
  // The name lock is taken before the ring is moved, so failing to get it loses no records.
  auto name_lock = sync::try_lock_ladder(slot->name_lock);
  if (!name_lock.owns_lock()) return std::nullopt;
  CapturedRing captured{slot->name, std::move(slot->ring)};
  // An empty ring with the same owner takes its place, so the thread can go on recording.
  slot->ring = Ring(me);
  return captured;
}

std::vector<RingSlot*> Recorder::slots() const {
  const std::lock_guard lock(table_->lock);
  std::vector<RingSlot*> out;
  out.reserve(table_->slots.size());
  for (const auto& slot : table_->slots) out.push_back(slot.get());
  return out;
}

wire::Bytes Recorder::readable(const Ring& ring) const {
  // The ring's bytes come in two pieces, joined here so that a record split between them can be
  // read whole. No ring lock is taken, so the caller must keep the ring from being written
  // meanwhile.
  const auto [first, second] = ring.held(ring_bytes_);
  wire::Bytes held(first.begin(), first.end());
  held.insert(held.end(), second.begin(), second.end());
  return readable_records(held, callsites(), Limits::of(ring_bytes_).record_limit);
}

}  // namespace vey_common::recorder

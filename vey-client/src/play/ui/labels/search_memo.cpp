/*
 * Reuses a search's result from the last pass when the same search comes at the same turn with the
 * same inputs and the same taken rectangles. A pass must call `start`, run its searches, then
 * `finish` with its final taken list; outside that span searches still run, but nothing is looked
 * up or stored.
 */
#include "vey-client/src/play/ui/labels/search_memo.hpp"

#include <utility>

#include "vey-client/src/play/ui/same_bits.hpp"

namespace vey_client::play::ui::labels::search {

namespace {

bool same(const Memo::Key& a, const Memo::Key& b) {
  return a.spoke == b.spoke && a.own == b.own && a.taken == b.taken && same_bits(a.centre, b.centre) &&
         same_bits(a.direction, b.direction) && same_bits(a.metres, b.metres) && same_bits(a.size, b.size) &&
         same_bits(a.inner, b.inner) && same_bits(a.rotation, b.rotation) && same_bits(a.view, b.view);
}

Memo::Key key_of(const Out& out, const camera::Projection& projection, Vec2 size) {
  return Memo::Key{.spoke = false,
                   .own = false,
                   .centre = {},
                   .direction = {0.0f, 0.0f, 0.0f},
                   .metres = 0.0f,
                   .size = size,
                   .inner = out.inner(),
                   .taken = out.taken.size(),
                   .rotation = projection.pose.rotation,
                   .view = projection.view};
}

}  // namespace

void Memo::start() {
  std::swap(last_, next_);
  next_.clear();
  matched_ = 0;
  differs_ = false;
  started_ = true;
}

void Memo::finish(std::span<const Rect> taken) {
  last_taken_.assign(taken.begin(), taken.end());
  started_ = false;
}

const Memo::Entry* Memo::kept(const Key& key, std::span<const Rect> taken) {
  if (!started_) return nullptr;
  // Entries match by position, one per search, so the count stored so far is this search's turn.
  // An added or dropped ring shifts the later turns, which are searched afresh where the keys
  // differ.
  const std::size_t turn = next_.size();
  if (turn >= last_.size() || !same(last_[turn].key, key)) return nullptr;
  // Equal keys hold the same taken count, so matching the start of the last pass's list covers
  // what that search saw. `matched_` carries on from the previous search and does not look back,
  // so `taken` may only grow during a pass. After one difference no later search can hit, since
  // its list holds that rectangle too.
  while (!differs_ && matched_ < taken.size()) {
    if (matched_ >= last_taken_.size() || !same_bits(taken[matched_], last_taken_[matched_])) {
      differs_ = true;
    } else {
      ++matched_;
    }
  }
  return differs_ ? nullptr : &last_[turn];
}

std::optional<Found> Memo::keep(const Key& key, std::optional<Found> found) {
  // A search that found nothing is stored too; leaving it out would shift the turns after it.
  if (started_) next_.push_back(Entry{key, found});
  return found;
}

std::optional<Found> Memo::round_ring(const Out& out, const camera::Projection& projection, const Ring& ring,
                                      Vec2 size) {
  Key key = key_of(out, projection, size);
  key.own = ring.own;
  key.centre = ring.centre;
  key.metres = ring.radius_m;
  if (const Entry* entry = kept(key, out.taken)) return keep(key, entry->found);
  return keep(key, search::round_ring(out, projection, ring, size));
}

std::optional<Found> Memo::along_spoke(const Out& out, const camera::Projection& projection, const Spoke& spoke,
                                       Vec2 size) {
  Key key = key_of(out, projection, size);
  key.spoke = true;
  key.centre = spoke.centre;
  key.direction = spoke.direction;
  key.metres = spoke.length_m;
  if (const Entry* entry = kept(key, out.taken)) return keep(key, entry->found);
  return keep(key, search::along_spoke(out, projection, spoke, size));
}

}  // namespace vey_client::play::ui::labels::search

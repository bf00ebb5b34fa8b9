/*
 * Keeps callsite metadata in a linked list that readers walk without the lock, while adders use a
 * map under the mutex to skip repeats.
 */
#include "vey-common/src/recorder/callsite_list.hpp"

#include <utility>

namespace vey_common::recorder {
namespace {

// Compares addresses and sizes, not contents: equal text stored elsewhere counts as changed and
// merely costs another entry.
bool same(const logging::Metadata& a, const logging::Metadata& b) noexcept {
  const auto same_view = [](auto x, auto y) { return x.data() == y.data() && x.size() == y.size(); };
  return same_view(a.name, b.name) && same_view(a.target, b.target) && same_view(a.fields, b.fields) &&
         a.level == b.level && a.kind == b.kind && a.raw == b.raw;
}

}  // namespace

CallsiteList::~CallsiteList() {
  for (const Entry* entry = front_.load(std::memory_order_acquire); entry != nullptr;) {
    // Steps to the next entry before the current one is freed.
    delete std::exchange(entry, entry->next);
  }
}

void CallsiteList::add(const logging::Callsite& callsite) {
  const std::lock_guard lock(adding_);
  const Entry*& newest = newest_[callsite.id()];
  if (newest != nullptr && same(newest->metadata, callsite.metadata())) return;
  // Relaxed is enough, since `front_` is only stored under the lock held here.
  newest = new Entry{callsite.id(), callsite.metadata(), front_.load(std::memory_order_relaxed)};
  front_.store(newest, std::memory_order_release);
}

std::map<std::uint64_t, logging::Metadata> CallsiteList::table() const {
  std::map<std::uint64_t, logging::Metadata> out;
  for (const Entry* entry = front_.load(std::memory_order_acquire); entry != nullptr; entry = entry->next) {
    // Runs newest first and keeps the first hit: entries 7 (new), 3, 7 (old) give the new 7.
    out.try_emplace(entry->id, entry->metadata);
  }
  return out;
}

}  // namespace vey_common::recorder

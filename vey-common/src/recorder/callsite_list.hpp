#pragma once
// The callsites a recorder was told of, readable without a lock. A failure report is written on
// whatever thread failed, maybe while another registers a callsite at its first use; a table it
// could not read would leave out every raw record of its rings (raw_record.hpp encodes them by
// their callsites' layouts).
//
//   list.add(callsite);                                          // registration, rare
//   std::map<std::uint64_t, logging::Metadata> t = list.table(); // any thread, never waits
//
// Entries are only added, at the front, each published with a release store, and live as long as
// the list. A callsite told of again with the same metadata (a second layer, a subscriber whose
// interest was cached over) adds nothing; an id whose metadata changed (a callsite made anew at a
// freed one's address) adds an entry, and the newest entry of an id is the one that counts.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "vey-common/src/logging/callsite.hpp"

namespace vey_common::recorder {

class CallsiteList {
 public:
  CallsiteList() = default;
  CallsiteList(const CallsiteList&) = delete;
  CallsiteList& operator=(const CallsiteList&) = delete;
  ~CallsiteList();

  // Blocks other adders only.
  void add(const logging::Callsite& callsite);

  // Every id told of, with its newest metadata.
  [[nodiscard]] std::map<std::uint64_t, logging::Metadata> table() const;

 private:
  struct Entry {
    std::uint64_t id;
    logging::Metadata metadata;
    const Entry* next;
  };

  std::mutex adding_;
  std::map<std::uint64_t, const Entry*> newest_;  // under `adding_`
  std::atomic<const Entry*> front_{nullptr};
};

}  // namespace vey_common::recorder

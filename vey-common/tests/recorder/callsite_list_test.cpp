#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <new>
#include <thread>

#include "vey-common/src/recorder/callsite_list.hpp"

namespace vey_common::recorder {
namespace {

constexpr std::string_view kNoFields[] = {"message"};

logging::Metadata event_named(std::string_view name) {
  return {name, "vey_common::callsite_list_test", logging::Level::Info, logging::CallsiteKind::Event, kNoFields};
}

TEST(CallsiteList, HoldsEachIdOnceWithItsNewestMetadata) {
  CallsiteList list;
  const logging::Callsite kept(event_named("kept"));
  alignas(logging::Callsite) unsigned char storage[sizeof(logging::Callsite)];
  auto* first = new (storage) logging::Callsite(event_named("first"));
  list.add(kept);
  list.add(*first);
  list.add(kept);  // told of again: still one entry
  const std::uint64_t reused = first->id();
  first->~Callsite();
  // A callsite made anew where a freed one was shares its id: its metadata is the one that counts.
  auto* second = new (storage) logging::Callsite(event_named("second"));
  ASSERT_EQ(second->id(), reused);
  list.add(*second);
  const auto table = list.table();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at(kept.id()).name, "kept");
  EXPECT_EQ(table.at(reused).name, "second");
  second->~Callsite();
}

// Under TSan this checks the entries' publication: a reader sees each entry whole or not at all.
TEST(CallsiteList, ReadersSeeWholeEntriesWhileAnotherThreadAdds) {
  CallsiteList list;
  std::deque<logging::Callsite> callsites;
  for (int i = 0; i < 2000; ++i) callsites.emplace_back(event_named("many"));
  std::atomic<bool> done{false};
  std::thread adder([&] {
    for (const logging::Callsite& callsite : callsites) list.add(callsite);
    done = true;
  });
  std::size_t seen = 0;
  while (!done) {
    const auto table = list.table();
    ASSERT_GE(table.size(), seen);
    seen = table.size();
    for (const auto& [id, metadata] : table) ASSERT_EQ(metadata.name, "many") << id;
  }
  adder.join();
  EXPECT_EQ(list.table().size(), callsites.size());
}

}  // namespace
}  // namespace vey_common::recorder

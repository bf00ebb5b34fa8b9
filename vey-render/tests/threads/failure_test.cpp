// The failure slot: the first failure stays, later ones only reach the log.
#include "vey-render/src/gpu/failure.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/tests/logging/capture.hpp"

namespace vey_render::gpu::failure {
namespace {

using vey_common::error::debug_text;
using vey_common::error::json;

// Members initialise in declaration order and are destroyed in reverse, and that order matters.
// The subscriber is built around `lines`, and `scoped` refers to the subscriber, so `scoped` must
// stay last to be gone before the subscriber is freed.
struct CapturedWarnings {
  // Lines from any thread; each thread that logs installs the subscriber for itself.
  std::shared_ptr<vey_common::logging::testing::LockedCapturedLines> lines =
      std::make_shared<vey_common::logging::testing::LockedCapturedLines>();
  // The layer and this struct share `lines`, which is how `events()` can read what the layer
  // wrote. The level filter keeps anything below a warning out, so the counts in the tests are not
  // disturbed by chattier logging.
  std::unique_ptr<vey_common::logging::Subscriber> subscriber =
      vey_common::logging::Subscriber::Builder()
          .with(std::make_unique<vey_common::logging::JsonLinesLayer>(lines),
                vey_common::logging::level_filter(vey_common::logging::Level::Warn))
          .build();
  vey_common::logging::ScopedDefault scoped{*subscriber};

  // Parses every captured line afresh on each call. A line that is not valid JSON makes `parse`
  // throw, which fails the test that asked.
  [[nodiscard]] std::vector<nlohmann::json> events() const {
    std::vector<nlohmann::json> out;
    for (const auto& line : lines->lines()) out.push_back(nlohmann::json::parse(line));
    return out;
  }
};

const memory::OutOfBudget kSkyRefusal{memory::Subsystem::Sky, quality::Bytes{1024}};

TEST(FailureSlot, TheFirstStaysAndEachLaterOneIsOneWarning) {
  // The first pair shares a variant and differs only in its payload, the second differs in variant
  // too, so the slot has to go by arrival and not by kind.
  const struct {
    GpuFailure first;
    GpuFailure later;
  } cases[] = {
      {OverBudget{kSkyRefusal}, OverBudget{{memory::Subsystem::Mesh, quality::Bytes{7}}}},
      {Validation{"bad bind group"}, DeviceLost{LostReason::Unknown, "gone"}},
  };
  for (const auto& c : cases) {
    // A new capture and a new slot for each case, or the second case would find the first one's
    // failure and warning still there.
    CapturedWarnings log;
    auto slot = empty_slot();
    record_failure(slot, c.first);
    record_failure(slot, c.later);
    EXPECT_EQ(recorded(slot), c.first);
    EXPECT_EQ(recorded(slot), c.first) << "reading does not take the failure";
    const auto events = log.events();
    // Stops the test here when the count is wrong, because the lines below index the first event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], "WARN");
    EXPECT_EQ(events[0]["target"], "vey_render::gpu::failure");
    EXPECT_EQ(events[0]["fields"]["message"], "a GPU failure after the first");
    // The warning has to carry the failure that was turned away, since the slot does not keep it.
    EXPECT_EQ(events[0]["fields"]["failure"], debug_text(c.later));
  }
}

TEST(FailureSlot, EmptySlotRecordsNothing) {
  CapturedWarnings log;
  auto slot = empty_slot();
  EXPECT_EQ(recorded(slot), std::nullopt);
  EXPECT_EQ(recorded(slot), std::nullopt);
  EXPECT_TRUE(log.events().empty());
}

// A race may come out right by luck, so it is run fifty times, each with its own slot and log.
TEST(FailureSlot, EightRacingRecordersStoreExactlyOne) {
  for (int round = 0; round < 50; ++round) {
    CapturedWarnings log;
    auto slot = empty_slot();
    // Holds the threads until all eight have arrived, so that they record as close together as
    // possible. The count must equal the number of threads started: with fewer threads, they would
    // wait for ever.
    std::barrier start(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        // Installed before the barrier so that this setup does not spread the threads out after
        // their release.
        vey_common::logging::ScopedDefault scoped(*log.subscriber);
        start.arrive_and_wait();
        // The thread's number is the payload, which makes each failure, and so each warning,
        // distinguishable. `t` is captured by value because the loop goes on changing it.
        record_failure(slot, Internal{std::to_string(t)});
      });
    }
    // The threads borrow the slot, the barrier and the log by reference, and the checks below need
    // every record finished, so all are joined first.
    for (auto& t : threads) t.join();
    const auto stored = recorded(slot);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(std::holds_alternative<Internal>(*stored));
    // The seven warnings name every recorder but the one that won.
    std::set<std::string> warned;
    // A set drops repeats, so a size of seven means seven different recorders. If thread 3 wins,
    // it holds the texts for 0, 1, 2, 4, 5, 6 and 7.
    for (const auto& e : log.events()) warned.insert(e["fields"]["failure"].get<std::string>());
    EXPECT_EQ(warned.size(), 7u);
    EXPECT_FALSE(warned.contains(debug_text(*stored)));
  }
}

// The two forms order fields differently: the JSON library sorts object keys, so `message` comes
// before `reason`, while the debug text puts `reason` first. `OverBudget` also shows its inner
// `OutOfBudget` by name in the debug text only.
TEST(FailureForms, JsonIsExternallyTaggedAndDebugTextNamesTheVariant) {
  const struct {
    GpuFailure failure;
    const char* json;
    const char* debug;
  } cases[] = {
      {DeviceLost{LostReason::Destroyed, "bye"}, R"({"DeviceLost":{"message":"bye","reason":"Destroyed"}})",
       R"(DeviceLost { reason: Destroyed, message: "bye" })"},
      {OutOfMemory{"a: b"}, R"({"OutOfMemory":{"source":"a: b"}})", R"(OutOfMemory { source: "a: b" })"},
      {OverBudget{kSkyRefusal}, R"({"OverBudget":{"requested":1024,"subsystem":"Sky"}})",
       R"(OverBudget(OutOfBudget { subsystem: Sky, requested: Bytes(1024) }))"},
      {Validation{"v"}, R"({"Validation":{"description":"v"}})", R"(Validation { description: "v" })"},
      {Internal{"i"}, R"({"Internal":{"description":"i"}})", R"(Internal { description: "i" })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json(c.failure).dump(), c.json);
    EXPECT_EQ(debug_text(c.failure), c.debug);
  }
}

TEST(GpuFailureOf, MapsEachErrorKindAndChainsTheSourceOfOutOfMemory) {
  // Built from the innermost cause outwards, as each source points to the one beneath it. The text
  // is then read from the outermost in, joined by a colon and a space.
  auto inner = std::make_shared<const vk::ErrorSource>(vk::ErrorSource{"out of device memory", nullptr});
  auto middle = std::make_shared<const vk::ErrorSource>(vk::ErrorSource{"allocating a block", inner});
  auto outer = std::make_shared<const vk::ErrorSource>(vk::ErrorSource{"creating buffer \"sky\"", middle});
  EXPECT_EQ(chain_text(*outer), "creating buffer \"sky\": allocating a block: out of device memory");
  EXPECT_EQ(chain_text(*inner), "out of device memory");

  // The error's own description, "out of memory", is absent from the result; the chain of sources
  // takes its place.
  EXPECT_EQ(gpu_failure({vk::ErrorFilter::OutOfMemory, "out of memory", outer}),
            GpuFailure(OutOfMemory{"creating buffer \"sky\": allocating a block: out of device memory"}));
  // Given the same chain, a validation error keeps just its description.
  EXPECT_EQ(gpu_failure({vk::ErrorFilter::Validation, "bad offset", outer}), GpuFailure(Validation{"bad offset"}));
  EXPECT_EQ(gpu_failure({vk::ErrorFilter::Internal, "driver", nullptr}), GpuFailure(Internal{"driver"}));
}

}  // namespace
}  // namespace vey_render::gpu::failure

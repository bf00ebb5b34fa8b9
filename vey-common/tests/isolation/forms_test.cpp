// The JSON and debug forms of caught panics and poisoned locks.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"
#include "vey-common/src/isolation/poison.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"

namespace vey_common::isolation {
namespace {

// Builds a capture from fixed values, so that the expected texts can be written out in full. The
// backtrace stays unset, which both forms show as an empty string. The message, thread id and
// sequence are filled in, yet neither form prints them as part of the capture.
PanicCapture hand_made_capture() {
  PanicCapture capture;
  capture.location = "src/x.cpp:3:7";
  capture.thread = "worker";
  capture.message = "boom";
  capture.thread_id = 9;
  capture.sequence = 4;
  return capture;
}

// One caught panic together with the exact JSON and debug text it must give.
struct FormCase {
  const char* name;
  Panicked panicked;
  const char* json;
  const char* debug;
};

TEST(Forms, PanickedWithEachKindOfCapture) {
  const FormCase cases[] = {
      {"no match", {"boom", std::unexpected(MissingCapture(NoMatch{}))},
       R"({"capture":{"Err":"NoMatch"},"message":"boom"})",
       R"(Panicked { message: "boom", capture: Err(NoMatch) })"},
      {"lost", {"boom", std::unexpected(MissingCapture(Lost{}))},
       R"({"capture":{"Err":"Lost"},"message":"boom"})",
       R"(Panicked { message: "boom", capture: Err(Lost) })"},
      {"ambiguous", {"boom", std::unexpected(MissingCapture(Ambiguous{{"a.cpp:1:1", "b.cpp:2:2"}}))},
       R"({"capture":{"Err":{"Ambiguous":{"locations":["a.cpp:1:1","b.cpp:2:2"]}}},"message":"boom"})",
       R"(Panicked { message: "boom", capture: Err(Ambiguous { locations: ["a.cpp:1:1", "b.cpp:2:2"] }) })"},
      {"captured", {"boom", hand_made_capture()},
       R"({"capture":{"Ok":{"backtrace":"","location":"src/x.cpp:3:7","thread":"worker"}},"message":"boom"})",
       R"(Panicked { message: "boom", capture: Ok(PanicCapture { location: "src/x.cpp:3:7", thread: "worker", backtrace: "" }) })"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    // In the JSON the keys stand in alphabetical order, with capture before message, while the
    // debug text puts message first. Both are compared character by character, so a change of
    // order fails here.
    EXPECT_EQ(error::compact(error::json(c.panicked)), c.json);
    EXPECT_EQ(error::debug_text(c.panicked), c.debug);
  }
}

// The table above has no backtrace to show, so this case raises a real panic. Frames differ
// between builds, so the listing is checked only for being a non-empty string.
TEST(Forms, ARealCaptureWritesItsBacktraceListing) {
  auto done = isolate([] { panic("with frames"); });
  ASSERT_FALSE(done.has_value());
  ASSERT_TRUE(done.error().capture.has_value());
  const error::Json form = error::json(done.error());
  const error::Json& capture = form.at("capture").at("Ok");
  // The three keys are backtrace, location and thread. A further field written into the form would
  // fail here.
  EXPECT_EQ(capture.size(), 3u);
  ASSERT_TRUE(capture.at("backtrace").is_string());
  EXPECT_FALSE(capture.at("backtrace").get<std::string>().empty());
  EXPECT_EQ(form.at("message"), "with frames");
}

TEST(Forms, Poisoned) {
  const Poisoned poisoned{.part = "open link"};
  EXPECT_EQ(error::compact(error::json(poisoned)), R"({"part":"open link"})");
  EXPECT_EQ(error::debug_text(poisoned), R"(Poisoned { part: "open link" })");
}

// escalate wraps each error in the common top type. The type name must be the full name with its
// namespaces, and the wrapped value must keep the JSON and debug forms it has on its own.
TEST(Forms, EachConvertsIntoTheTopErrorUnderItsTypeName) {
  const error::VEYError panicked = error::escalate(Panicked{"boom", std::unexpected(MissingCapture(Lost{}))});
  EXPECT_EQ(panicked.type_name(), "vey_common::isolation::Panicked");
  EXPECT_EQ(error::compact(panicked.error().json()), R"({"capture":{"Err":"Lost"},"message":"boom"})");

  const error::VEYError poisoned = error::escalate(Poisoned{.part = "open link"});
  EXPECT_EQ(poisoned.type_name(), "vey_common::isolation::Poisoned");
  EXPECT_EQ(poisoned.error().debug_text(), R"(Poisoned { part: "open link" })");

  // The refusal has no data of its own, so it is written as a bare string, not as an object.
  const error::VEYError spawn = error::escalate(SpawnError{"parallel", refused::SecondParallelPool{}});
  EXPECT_EQ(spawn.type_name(), "vey_common::isolation::tree::SpawnError");
  EXPECT_EQ(error::compact(spawn.error().json()), R"({"name":"parallel","refused":"SecondParallelPool"})");

  using namespace std::chrono_literals;
  // A duration is written as whole seconds plus the remaining nanoseconds, so 3s becomes secs 3
  // and nanos 0.
  const error::VEYError stuck = error::escalate(record::Stuck{{{"pipeline/build", 3s}}});
  EXPECT_EQ(stuck.type_name(), "vey_common::isolation::record::Stuck");
  EXPECT_EQ(error::compact(stuck.error().json()),
            R"({"paths":[{"path":"pipeline/build","waited":{"nanos":0,"secs":3}}]})");
}

}  // namespace
}  // namespace vey_common::isolation

// The player notes: toasts age out at 3.5 s and at most five are held; the latest refusal wins,
// logged once, and a pick mode's refusal leaves the refused command and its shake alone.
#include "vey-client/src/play/ui/panels/notes/notes.hpp"

#include <gtest/gtest.h>

#include "vey-common/tests/logging/capture.hpp"

#include <string>
#include <vector>

namespace vey_client::play::ui::panels::notes {
namespace {

using namespace std::chrono_literals;

// Fixed instants make the ages exact to the nanosecond. Starting 1000 hours past the clock's epoch
// leaves room for instants before kT0, such as the kT0 - 10s used below.
const Instant kT0 = Instant{} + 1000h;

// Copies the texts in the order they are held, oldest first, so one comparison checks both what
// was kept and its order.
std::vector<std::string> texts(const Notes& notes) {
  std::vector<std::string> out;
  for (const Toast& toast : notes.toasts()) out.push_back(toast.text);
  return out;
}

using keys::Command;
using keys::CommandKind;

// All six share one instant, so none can have aged out: the limit of five alone pushes out "a".
TEST(PlayerNotes, SixToastsKeepTheLastFive) {
  Notes notes;
  for (const char* text : {"a", "b", "c", "d", "e", "f"}) notes.toast(text, ToastKind::Plain, kT0 + 100ms);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"b", "c", "d", "e", "f"}));
}

// Reading the toasts takes no time argument; ageing happens when a new toast arrives, measured
// against that toast's instant. "c" comes exactly 3.5 s after "a" and drops it, while "b" is then
// 1 ns old and stays.
TEST(PlayerNotes, AToastIsKeptUntilExactlyThreeAndAHalfSeconds) {
  Notes notes;
  notes.toast("a", ToastKind::Plain, kT0);
  notes.toast("b", ToastKind::Plain, kT0 + 3'499'999'999ns);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"a", "b"})) << "3.499999999 s old: kept";
  notes.toast("c", ToastKind::Plain, kT0 + 3'500'000'000ns);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"b", "c"})) << "3.5 s old: dropped";
  // Both held toasts are later than this instant. Their age counts as zero and must not wrap or go
  // negative, and "d" still goes last, since order follows arrival and not time.
  notes.toast("d", ToastKind::Plain, kT0 - 10s);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"b", "c", "d"})) << "an earlier instant is age zero";
}

TEST(PlayerNotes, ARefusalIsLoggedAndReplacesTheOneBefore) {
  // The capture has to exist before the first refusal, or that line would be missing from the
  // count of two below.
  const vey_common::logging::testing::CapturedOnThisThread captured(vey_common::logging::Level::Info);
  Notes notes;
  EXPECT_FALSE(notes.refused().has_value());
  EXPECT_FALSE(notes.shake_since().has_value());
  notes.refuse("Locks full (2)", Command{CommandKind::Lock}, kT0);
  notes.refuse("Frigate 2 has no missiles", Command{CommandKind::Missiles}, kT0 + 1s);
  EXPECT_EQ(notes.refusal(), (Refusal{"Frigate 2 has no missiles", kT0 + 1s}));
  EXPECT_EQ(notes.refused(), Command{CommandKind::Missiles});
  EXPECT_EQ(notes.shake_since(), kT0 + 1s) << "the second refusal restarts the shake";
  ASSERT_EQ(captured.lines().size(), 2u);
  const std::string& line = captured.lines()[1];
  EXPECT_NE(line.find("\"level\":\"INFO\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"message\":\"the UI refused a command\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"button\":\"Missiles\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"tip\":\"Frigate 2 has no missiles\""), std::string::npos) << line;
  EXPECT_TRUE(notes.toasts().empty()) << "a refusal is no toast";

  // This replaces the text and its time but takes no command, so the command, the start of the
  // shake and the log stay as the second refuse() left them.
  notes.set_refusal("Pick a ship of yours", kT0 + 2s);
  EXPECT_EQ(notes.refusal(), (Refusal{"Pick a ship of yours", kT0 + 2s}));
  EXPECT_EQ(notes.refused(), Command{CommandKind::Missiles}) << "a pick mode's refusal names no command";
  EXPECT_EQ(notes.shake_since(), kT0 + 1s);
  EXPECT_EQ(captured.lines().size(), 2u);
}

TEST(PlayerNotes, ToastsOlderThanTheirLifeGoFirstThenTheOldestPastFive) {
  Notes notes;
  notes.toast("a", ToastKind::Plain, kT0);
  notes.toast("b", ToastKind::Flagged, kT0 + 1s);
  notes.toast("c", ToastKind::Plain, kT0 + 3499ms);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"a", "b", "c"})) << "3.499 s old: still held";
  notes.toast("d", ToastKind::Plain, kT0 + 3500ms);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"b", "c", "d"})) << "3.5 s old: gone";
  notes.toast("e", ToastKind::Plain, kT0 + 3600ms);
  notes.toast("f", ToastKind::Plain, kT0 + 3700ms);
  // At 3.8 s "b" is 2.8 s old and within its life, so it is the limit that drops it here, not its
  // age.
  notes.toast("g", ToastKind::Plain, kT0 + 3800ms);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"c", "d", "e", "f", "g"}))
      << "five held: the oldest gives way";
  EXPECT_EQ(notes.toasts().back(), (Toast{"g", ToastKind::Plain, kT0 + 3800ms}));
}

}  // namespace
}  // namespace vey_client::play::ui::panels::notes

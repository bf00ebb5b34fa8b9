// The player notes: toasts age out at 3.5 s and at most five are held; the latest refusal wins.
#include "vey-client/src/play/ui/panels/notes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vey_client::play::ui::panels::notes {
namespace {

using namespace std::chrono_literals;

// A fixed start makes the ages below exact, whatever the real clock says.
const Instant kT0 = Instant{} + 1000h;

std::vector<std::string> texts(const Notes& notes) {
  std::vector<std::string> out;
  for (const Toast& toast : notes.toasts()) out.push_back(toast.text);
  return out;
}

// Both ways of losing a toast in turn. "d" arrives when "a" is exactly 3.5 s old and removes it by
// age. "g" arrives when "b" is 2.8 s old, still within its life, but as the sixth toast it pushes
// "b" out by number.
TEST(Notes, ToastsOlderThanTheirLifeGoFirstThenTheOldestPastFive) {
  Notes notes;
  notes.toast("a", ToastKind::Plain, kT0);
  notes.toast("b", ToastKind::Flagged, kT0 + 1s);
  notes.toast("c", ToastKind::Plain, kT0 + 3499ms);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"a", "b", "c"})) << "3.499 s old: still held";
  notes.toast("d", ToastKind::Plain, kT0 + 3500ms);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"b", "c", "d"})) << "3.5 s old: gone";
  notes.toast("e", ToastKind::Plain, kT0 + 3600ms);
  notes.toast("f", ToastKind::Plain, kT0 + 3700ms);
  notes.toast("g", ToastKind::Plain, kT0 + 3800ms);
  EXPECT_EQ(texts(notes), (std::vector<std::string>{"c", "d", "e", "f", "g"}))
      << "five held: the oldest gives way";
  EXPECT_EQ(notes.toasts().back(), (Toast{"g", ToastKind::Plain, kT0 + 3800ms}));
}

// A refusal is replaced whole. The 12 given to refuse() is kept with its text and time, and
// set_refusal(), which takes no such number, leaves it empty instead of keeping the old 12 beside
// a new text.
TEST(Notes, TheLatestRefusalReplacesTheOneBefore) {
  Notes notes;
  EXPECT_FALSE(notes.refusal().has_value());
  notes.refuse(12, "Only an enemy ship can be locked", kT0);
  EXPECT_EQ(notes.refusal(), (Refusal{"Only an enemy ship can be locked", kT0, 12}));
  notes.set_refusal("A path holds at most 32 waypoints", kT0 + 1s);
  EXPECT_EQ(notes.refusal(), (Refusal{"A path holds at most 32 waypoints", kT0 + 1s, std::nullopt}));
  EXPECT_TRUE(notes.toasts().empty()) << "a refusal is no toast";
}

}  // namespace
}  // namespace vey_client::play::ui::panels::notes

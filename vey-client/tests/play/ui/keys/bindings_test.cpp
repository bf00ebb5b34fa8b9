// Key bindings: the presets' chords, rebinds over them, lookups by context, labels, clashes, and
// the once-per-run warning about a rebind that names nothing.
#include "vey-client/src/play/ui/keys/bindings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vey-common/tests/logging/capture.hpp"

#include "vey-client/src/os/command_key.hpp"
#include "vey-client/src/play/ui/keys/first_skip.hpp"
#include "vey-client/src/play/ui/keys/key_label.hpp"

namespace vey_client::play::ui::keys {
namespace {

using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using Json = nlohmann::json;
using K = KeyCode;
using CK = CommandKind;

// Builds Bindings from a preset and a list of rebinds, then compares lookups, labels, clashes and
// logged warnings with written-out expectations. The build helper captures the log while the
// bindings are made, and warnings_of turns the captured lines into comparable values. The set
// behind skips_logged is shared by the whole process and remembers which rebinds were already
// warned about. Tests that count warnings therefore empty it first, and the one that poisons it
// must clear the poison before it ends.
constexpr Command cmd(CommandKind kind) { return Command{kind}; }

// Each warning captured: its message, target and skipped rebind.
struct Warning {
  std::string message;
  Rebind rebind;
  // Lets whole lists of warnings be compared in one check, message and rebind together.
  friend bool operator==(const Warning&, const Warning&) = default;
};
// GoogleTest finds this by its name and argument type and uses it to print a warning when a check
// fails, in place of raw bytes.
void PrintTo(const Warning& w, std::ostream* os) {
  *os << w.message << " {" << w.rebind.command << ", " << w.rebind.key << ", " << w.rebind.shift << ", "
      << w.rebind.ctrl << "}";
}

// Reads captured log lines back into warnings, in the order they were logged.
std::vector<Warning> warnings_of(const CapturedOnThisThread& captured) {
  std::vector<Warning> out;
  for (const auto& line : captured.lines()) {
    const Json event = Json::parse(line);
    // The capture takes every level from Trace up, so any other line logged during a build fails
    // here or at the target check.
    EXPECT_EQ(event["level"], "WARN");
    EXPECT_EQ(event["target"], "vey_client::play::ui::keys");
    // The rebind field holds JSON as a string inside the JSON event, so it needs a second parse.
    const Json rebind = Json::parse(event["fields"]["rebind"].get<std::string>());
    out.push_back({event["fields"]["message"].get<std::string>(),
                   Rebind{rebind["command"].get<std::string>(), rebind["key"].get<std::string>(),
                          rebind["shift"].get<bool>(), rebind["ctrl"].get<bool>()}});
  }
  return out;
}

// Bindings built with the warnings they logged.
std::pair<Bindings, std::vector<Warning>> build(Preset preset, const std::vector<Rebind>& rebinds) {
  // The capture must exist before the bindings are made and still be alive when its lines are
  // read, or the warnings would be missed.
  CapturedOnThisThread captured(Level::Trace);
  auto bindings = Bindings::of(preset, rebinds);
  return {std::move(bindings), warnings_of(captured)};
}

// Every command's label in bindings order, joined by spaces.
std::string labels_of(const Bindings& bindings) {
  std::string out;
  for (const auto& [command, chord] : bindings.rows()) {
    if (!out.empty()) out += ' ';
    // A command without a label shows as "?" and keeps its place, so the labels after it still
    // line up with their commands.
    out += bindings.label(command).value_or("?");
  }
  return out;
}

TEST(Bindings, EachPresetGivesItsChordsToTheFullSetInOrder) {
  std::string order;
  const Bindings wasd = Bindings::of(Preset::WasdFriendly, {});
  // A space follows each name, the last one included, which is why the expected text ends in a
  // space.
  for (const auto& [command, chord] : wasd.rows()) order += text(command) + ' ';
  EXPECT_EQ(order,
            "Move Extend Stop Approach Orbit Formation Facing ClearFacing FocusShip FocusItem NextContact PrevContact "
            "Lock NextTarget Undo Delete RollLeft RollRight Reverse Lasers Missiles SalvoLess SalvoMore SelectShip(1) "
            "SelectShip(2) SelectShip(3) SelectShip(4) SelectShip(5) SelectShip(6) SelectShip(7) SelectShip(8) "
            "SelectShip(9) SelectShip(10) Cancel Controls ");
  // Q, E and R each appear twice in this list, for instance Q for NextTarget and for RollLeft. The
  // commands answer in different contexts, so the clash check below still expects none.
  EXPECT_EQ(labels_of(Bindings::of(Preset::WasdFriendly, {})),
            "W ⇧W S A D G F ⇧F Space E Tab ⇧Tab R Q Ctrl+Z B Q E R Z X C V 1 2 3 4 5 6 7 8 9 0 Esc F1");
  EXPECT_EQ(labels_of(Bindings::of(Preset::Mnemonic, {})),
            "W ⇧W ⇧Space A O G H ⇧H Space F Tab ⇧Tab T Q Ctrl+Z Del Q E R Z X [ ] 1 2 3 4 5 6 7 8 9 0 Esc F1");
  EXPECT_TRUE(Bindings::of(Preset::WasdFriendly, {}).clashes().empty());
  EXPECT_TRUE(Bindings::of(Preset::Mnemonic, {}).clashes().empty());
}

// A lookup and what it should find.
struct Lookup {
  // The table uses contexts 0, 1 and 2. A chord is looked up in one of them, and the same chord
  // can give a different command in each.
  std::uint8_t context;
  Chord chord;
  // Empty when the chord must find nothing, such as a preset key whose command was moved
  // elsewhere.
  std::optional<Command> found;
};

// The skip set is the process's and only grows: a test that counts warnings starts from an empty one,
// as a run does, so that it passes again in the same process (--gtest_repeat).
void forget_skips() { skips_logged().lock()->clear(); }

TEST(Bindings, RebindsLookupsLabelsClashesAndSkipWarnings) {
  // Done once for the whole table and not per case, so a skipped rebind repeated in a later case
  // would no longer warn there. Each skipped rebind in the table is different for that reason.
  forget_skips();
  const struct {
    const char* name;
    Preset preset;
    std::vector<Rebind> rebinds;
    std::vector<Lookup> lookups;
    // An empty string stands for a command that must have no label at all.
    std::vector<std::pair<Command, std::string>> labels;
    // Every command that shares its chord with another in the same context, in bindings order.
    std::vector<Command> clashes;
    std::vector<Warning> warnings;  // on the first build only
  } cases[] = {
      {"a rebind with ctrl", Preset::WasdFriendly, {{"Lock", "KeyL", false, true}},
       {{0, {K::KeyL, false, true}, cmd(CK::Lock)}, {0, {K::KeyR}, std::nullopt}, {0, {K::KeyL}, std::nullopt}},
       {{cmd(CK::Lock), "Ctrl+L"}}, {}, {}},
      {"the later of two rebinds of one command wins", Preset::WasdFriendly,
       {{"Orbit", "KeyO", false, false}, {"Orbit", "KeyP", true, false}},
       {{0, {K::KeyP, true}, cmd(CK::Orbit)}, {0, {K::KeyO}, std::nullopt}, {0, {K::KeyD}, std::nullopt}},
       {{cmd(CK::Orbit), "⇧P"}}, {}, {}},
      {"a ship number outside the set names no command", Preset::WasdFriendly,
       {{"SelectShip(11)", "KeyJ", false, false}, {"SelectShip(3)", "KeyJ", false, false}},
       {{0, {K::KeyJ}, Command::select_ship(3)}, {0, {K::Digit3}, std::nullopt}},
       {{Command::select_ship(3), "J"}, {Command::select_ship(11), ""}}, {},
       {{std::string(kNoCommand), {"SelectShip(11)", "KeyJ", false, false}}}},
      {"an unknown word, and a command spelled in lower case", Preset::Mnemonic,
       {{"Fire", "KeyK", false, false}, {"lock", "KeyK", false, false}},
       {{0, {K::KeyK}, std::nullopt}, {0, {K::KeyT}, cmd(CK::Lock)}}, {}, {},
       {{std::string(kNoCommand), {"Fire", "KeyK", false, false}},
        {std::string(kNoCommand), {"lock", "KeyK", false, false}}}},
      {"a key by its label and not its code", Preset::WasdFriendly, {{"Move", "W", false, true}},
       {{0, {K::KeyW}, cmd(CK::Move)}}, {{cmd(CK::Move), "W"}}, {},
       {{std::string(kNoKey), {"Move", "W", false, true}}}},
      {"a rebind naming neither gets the first warning alone", Preset::WasdFriendly,
       {{"Nothing", "Nowhere", true, true}}, {}, {}, {},
       {{std::string(kNoCommand), {"Nothing", "Nowhere", true, true}}}},
      {"WasdFriendly's shared chords by context", Preset::WasdFriendly, {},
       {{0, {K::KeyQ}, cmd(CK::NextTarget)},
        {1, {K::KeyQ}, cmd(CK::RollLeft)},
        {2, {K::KeyQ}, cmd(CK::NextTarget)},
        {0, {K::KeyR}, cmd(CK::Lock)},
        {2, {K::KeyR}, cmd(CK::Reverse)},
        {1, {K::KeyR}, cmd(CK::Lock)},
        {2, {K::KeyE}, cmd(CK::FocusItem)},
        {1, {K::KeyE}, cmd(CK::RollRight)},
        {0, {K::KeyZ, false, true}, cmd(CK::Undo)},
        {0, {K::KeyZ, true, true}, std::nullopt}},
       {}, {}, {}},
      {"Mnemonic's KeyR answers only while an orbit is drafted", Preset::Mnemonic, {},
       {{0, {K::KeyR}, std::nullopt}, {1, {K::KeyR}, std::nullopt}, {2, {K::KeyR}, cmd(CK::Reverse)},
        {0, {K::Space, true}, cmd(CK::Stop)}},
       {{cmd(CK::Delete), "Del"}, {cmd(CK::SalvoLess), "["}, {cmd(CK::Stop), "⇧Space"}}, {}, {}},
      {"two commands on one chord in context 0: both clash, the earlier answers", Preset::WasdFriendly,
       {{"Lasers", "KeyA", false, false}},
       {{0, {K::KeyA}, cmd(CK::Approach)}, {0, {K::KeyZ}, std::nullopt}}, {}, {cmd(CK::Approach), cmd(CK::Lasers)}, {}},
      {"one chord in two contexts is no clash", Preset::WasdFriendly, {{"RollLeft", "KeyA", false, false}},
       {{0, {K::KeyA}, cmd(CK::Approach)}, {1, {K::KeyA}, cmd(CK::RollLeft)}}, {}, {}, {}},
      {"ship numbers are commands of their own", Preset::WasdFriendly, {{"SelectShip(2)", "Digit1", false, false}},
       {{0, {K::Digit1}, Command::select_ship(1)}}, {{Command::select_ship(10), "0"}},
       {Command::select_ship(1), Command::select_ship(2)}, {}},
      {"a label with both modifiers and a key without a short label", Preset::WasdFriendly,
       {{"Controls", "F13", true, true}, {"Cancel", "Comma", false, false}},
       {{0, {K::F13, true, true}, cmd(CK::Controls)}, {0, {K::Escape}, std::nullopt}},
       {{cmd(CK::Controls), "Ctrl+⇧F13"}, {cmd(CK::Cancel), "Comma"}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first build of a case is the one that may warn; the second, further down, must stay
    // silent.
    const auto [bindings, warnings] = build(c.preset, c.rebinds);
    EXPECT_EQ(warnings, c.warnings);
    for (const auto& lookup : c.lookups) {
      // A context's own command comes first and context 0 answers for the rest: in WasdFriendly,
      // KeyR gives Reverse in context 2 but Lock in contexts 0 and 1. Modifiers must match
      // exactly, so Shift+Ctrl+Z does not find Undo on Ctrl+Z.
      EXPECT_EQ(bindings.bound(lookup.context, lookup.chord), lookup.found)
          << "context " << int(lookup.context) << ", " << name(lookup.chord.key) << " shift " << lookup.chord.shift
          << " ctrl " << lookup.chord.ctrl;
    }
    for (const auto& [command, label] : c.labels) {
      EXPECT_EQ(bindings.label(command), label.empty() ? std::nullopt : std::optional(label)) << text(command);
    }
    EXPECT_EQ(bindings.clashes(), c.clashes);
    for (const Command command : kFullSet) {
      // Asks about each command by itself, so the single query and the clash list can't drift
      // apart. With Lasers moved to KeyA, only Approach and Lasers answer true.
      EXPECT_EQ(bindings.clashes(command), std::ranges::find(c.clashes, command) != c.clashes.end()) << text(command);
    }
    // A ship number outside the full set has no chord and so can't clash.
    EXPECT_FALSE(bindings.clashes(Command::select_ship(11)));

    const auto [again, warned_again] = build(c.preset, c.rebinds);
    // Skipping the warning the second time must not change the result: the same input gives equal
    // bindings.
    EXPECT_EQ(again, bindings);
    EXPECT_TRUE(warned_again.empty()) << "a rebind is warned about once per run";
  }
}

// The labels kept with the rows say what each row's chord says, worked out here from its parts:
// for both presets, after rebinds (the longest key name with both modifiers among them), in a copy
// that outlives the bindings it came from, and in bindings with no row set.
TEST(Bindings, KeptLabelsSayEachRowsChordAfterEveryRebind) {
  // Picked from the name table at run time, so the test keeps using the longest name when keys are
  // added.
  const auto longest = *std::ranges::max_element(kKeyNames, {}, &std::string_view::size);
  const std::vector<Rebind> rebinds{{"Controls", std::string(longest), true, true},
                                    {"Stop", "KeyQ", false, true},
                                    {"SelectShip(3)", "Digit9", true, false}};
  // Builds the expected label apart from the code under test, in the fixed order command key,
  // shift, key label.
  const auto words = [](const Chord& chord) {
    return std::string(chord.ctrl ? os::kCommandLabel : "") + (chord.shift ? "⇧" : "") + key_label(chord.key);
  };
  // Held in an optional so that it can be destroyed before the copy is read.
  std::optional<Bindings> rebound = Bindings::of(Preset::WasdFriendly, rebinds);
  for (const Bindings& bindings :
       {Bindings::of(Preset::WasdFriendly, {}), Bindings::of(Preset::Mnemonic, {}), *rebound, Bindings{}}) {
    for (const auto& [command, chord] : bindings.rows()) {
      // The kept view and the owned string must both agree with the chord.
      EXPECT_EQ(bindings.label_view(command), words(chord)) << text(command);
      EXPECT_EQ(bindings.label(command), words(chord)) << text(command);
    }
    EXPECT_EQ(bindings.label_view(Command::select_ship(11)), std::nullopt);
  }
  const Bindings copy = *rebound;
  // Destroys the source. If the copy's labels still pointed into it, the two checks below would
  // read freed text.
  rebound.reset();
  EXPECT_EQ(copy.label_view(cmd(CK::Controls)), std::string(os::kCommandLabel) + "⇧" + std::string(longest));
  EXPECT_EQ(copy.label_view(Command::select_ship(3)), "⇧9");
}

// Clears the poison of the process's skip set however the test ends.
struct PoisonCleared {
  // Runs on any way out of the test, a failed ASSERT included. Poison left behind would make later
  // builds in the process warn again and again.
  ~PoisonCleared() { skips_logged().clear_poison(); }
};

void poison_skips() {
  try {
    // The guard has to be held when the exception is thrown: the set becomes poisoned as unwinding
    // destroys the guard. The catch then swallows the exception, so only the poison remains.
    const auto guard = skips_logged().lock();
    throw std::runtime_error("a panic while the set is held");
  } catch (const std::runtime_error&) {
  }
}

TEST(Bindings, APoisonedSkipSetWarnsAgainAndLeavesTheSetAlone) {
  forget_skips();
  // Declared before anything is poisoned, so that the clean-up is already in place.
  const PoisonCleared cleared;
  const std::vector<Rebind> known = {{"Pilot", "KeyP", false, false}};
  // The trailing space in "KeyW " makes it no key name, while "Move" is a valid command, so this
  // rebind gets the kNoKey message and the other gets kNoCommand.
  const std::vector<Rebind> unseen = {{"Move", "KeyW ", false, false}};
  EXPECT_EQ(build(Preset::WasdFriendly, known).second.size(), 1u);
  // The first build recorded the rebind, so an unpoisoned set keeps this one quiet.
  EXPECT_TRUE(build(Preset::WasdFriendly, known).second.empty());

  poison_skips();
  ASSERT_TRUE(skips_logged().is_poisoned());
  // The same rebind warns again although it is already in the set: while poisoned, the record is
  // not consulted.
  EXPECT_EQ(build(Preset::WasdFriendly, known).second,
            (std::vector<Warning>{{std::string(kNoCommand), known[0]}}));
  EXPECT_EQ(build(Preset::WasdFriendly, unseen).second, (std::vector<Warning>{{std::string(kNoKey), unseen[0]}}));
  EXPECT_EQ(build(Preset::WasdFriendly, unseen).second.size(), 1u) << "still poisoned: warned every time";

  // Clearing the poison does not empty the set. The checks below tell the two apart: the unseen
  // rebind warns once more and is then recorded, while the known one stays quiet.
  skips_logged().clear_poison();
  EXPECT_EQ(build(Preset::WasdFriendly, unseen).second.size(), 1u) << "nothing was added while poisoned";
  EXPECT_TRUE(build(Preset::WasdFriendly, unseen).second.empty());
  EXPECT_TRUE(build(Preset::WasdFriendly, known).second.empty()) << "what was there before is kept";
}

TEST(Bindings, KeyLabelsAreShortWhereTheyHaveOneAndTheCodeNameElsewhere) {
  // Letters and digits lose their "Key" and "Digit" prefixes, but Numpad0 keeps its full name and
  // so can't be mistaken for the "0" of Digit0. Comma and Backquote show the fallback to the code
  // name.
  const std::pair<KeyCode, std::string_view> cases[] = {
      {K::KeyA, "A"},          {K::KeyZ, "Z"},          {K::Digit0, "0"},        {K::Digit9, "9"},
      {K::BracketLeft, "["},   {K::BracketRight, "]"},  {K::Space, "Space"},     {K::Tab, "Tab"},
      {K::Delete, "Del"},      {K::PageUp, "PgUp"},     {K::PageDown, "PgDn"},   {K::ArrowUp, "↑"},
      {K::ArrowDown, "↓"},     {K::ArrowLeft, "←"},     {K::ArrowRight, "→"},    {K::Escape, "Esc"},
      {K::F1, "F1"},           {K::F12, "F12"},         {K::F13, "F13"},         {K::Comma, "Comma"},
      {K::Enter, "Enter"},     {K::Backquote, "Backquote"}, {K::Numpad0, "Numpad0"}, {K::KanaMode, "KanaMode"},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(key_label(key), label) << name(key);
}

}  // namespace
}  // namespace vey_client::play::ui::keys

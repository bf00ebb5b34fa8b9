// The player's settings as the table "player" of "settings.toml": each key read or defaulted, bad
// values refused with their place, the table written in its order (read back here and by Python's
// tomllib), and the UI's settings built over them.
#include "vey-client/src/play/ui/settings/player_settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vey-common/tests/command.hpp"

#include "vey-client/src/data_file/read.hpp"
#include "vey-client/src/play/graphics/graphics.hpp"
#include "vey-client/src/play/ui/settings/ui_settings.hpp"
#include "vey-client/tests/support/data_dir.hpp"

namespace vey_client::play::ui::settings {
namespace {

using graphics::settings_file::SettingsFile;
using keys::Preset;
using keys::Rebind;
using Json = nlohmann::json;
using Player = PlayerSettings;

// What reading a whole settings file gives: its player settings, or the refusal's words and place.
struct ReadPlayer {
  // Set only when both the parse and the read succeed, and then `refusal` is empty. On either
  // failure this is absent and `refusal` holds text, so a test may print `refusal` whenever this
  // has no value.
  std::optional<Player> settings;
  std::string refusal;  // "{message} at {line}:{column}"
};

// Two stages can fail here. Text that does not parse gives the fixed words "no TOML" with no
// place, while text that parses but holds a bad value gives the message of `from_toml` with its
// line and column. A case that expects a place therefore has to be valid TOML.
ReadPlayer read_player(const std::string& text) {
  const auto document = data_file::parse_document(text);
  if (!document) return {std::nullopt, "no TOML"};
  const auto file = SettingsFile::from_toml(*document);
  if (!file) {
    return {std::nullopt, fmt::format("{} at {}:{}", file.error().message, file.error().line, file.error().column)};
  }
  return {file->player, ""};
}

// Starts from a default `Player` and applies one change, so an expected value names just the
// fields a case is about. The parameter is `auto` because each lambda has a type of its own.
Player with(auto change) {
  Player s;
  change(s);
  return s;
}

// The suite's fixture: a fresh data folder and the events logged. It takes the type's name in a
// namespace of its own, where the type is `Player`.
namespace suite {
using PlayerSettings = vey_client::testing::DataDir;

// Columns count from 1 and point at the value, not at the key: in `bearing_labels = "every30"` the
// name takes 14 characters and " = " three more, so the value stands at 18. A field missing from a
// rebind has no value to point at, so its place is that of the rebind: the `[[player.bindings]]`
// header at 3:1, or the opening brace of the inline table at 2:13.
TEST_F(PlayerSettings, EachKeyIsReadOrDefaultedAndAWrongValueIsRefusedWhereItStands) {
  const struct {
    const char* name;
    std::string text;
    std::optional<Player> read;  // absent: refused with `refusal`
    std::string refusal;
  } cases[] = {
      {"no table", "graphics = \"Low\"\n", Player{}, ""},
      {"an empty table", "[player]\n", Player{}, ""},
      {"every key otherwise",
       "[player]\npreset = \"Mnemonic\"\nfacing_picker = \"Sphere\"\nbearing_labels = \"Off\"\nholograms = false\n"
       "class_icons = false\nrange_rings = false\ndrop_lines = false\nlocker_lines = \"OnHover\"\nall_paths = false\n"
       "names = false\nhealth_on_hover = false\nvelocity_leaders = true\nfocus_distance_diameters = 2.5\n"
       "bindings = [{ command = \"Lock\", key = \"KeyL\", shift = false, ctrl = true }]\n",
       with([](Player& s) {
         s.preset = Preset::Mnemonic;
         s.facing_picker = FacingPicker::Sphere;
         s.bearing_labels = BearingLabels::Off;
         // All seven toggles are true by default, so a key that was passed over instead of read
         // would leave its field true and fail the comparison.
         s.holograms = s.class_icons = s.range_rings = s.drop_lines = s.all_paths = s.names = s.health_on_hover = false;
         s.locker_lines = LockerLines::OnHover;
         s.velocity_leaders = true;
         // 2.5 has an exact binary form, so the double in the text and the float here compare
         // equal without a tolerance.
         s.focus_distance_diameters = 2.5f;
         // The members stand in the order command, key, shift, ctrl. The last two differ, so a
         // reader that swapped them would be caught.
         s.bindings = {{"Lock", "KeyL", false, true}};
       }),
       ""},
      {"an integer distance", "[player]\nfocus_distance_diameters = 8\n",
       with([](Player& s) { s.focus_distance_diameters = 8.0f; }), ""},
      {"a distance out of every range is kept", "[player]\nfocus_distance_diameters = -1e300\n",
       with([](Player& s) { s.focus_distance_diameters = -std::numeric_limits<float>::infinity(); }), ""},
      {"a distance that is no number is kept", "[player]\nfocus_distance_diameters = -nan\n",
       with([](Player& s) { s.focus_distance_diameters = std::numeric_limits<float>::quiet_NaN(); }), ""},
      {"a key of a later build is passed over", "[player]\nsensitivity = { x = 1 }\nnames = false\n",
       with([](Player& s) { s.names = false; }), ""},
      {"a rebind naming no key reads, extra keys in it passed over",
       "[player]\n\n[[player.bindings]]\ncommand = \"Lock\"\nkey = \"Q\"\nshift = true\nctrl = false\nnote = 1\n",
       with([](Player& s) { s.bindings = {{"Lock", "Q", true, false}}; }), ""},
      {"an enumeration in lower case", "[player]\nbearing_labels = \"every30\"\n", std::nullopt,
       "unknown variant `every30`, expected one of `Off`, `Every90`, `Every45`, `Every30`, `Every15`, `Every10` "
       "at 2:18"},
      {"the table form of an enumeration", "[player]\npreset = { Mnemonic = {} }\n", std::nullopt,
       "invalid type: table, expected enum Preset at 2:10"},
      {"a rebind without ctrl", "[player]\n\n[[player.bindings]]\ncommand = \"Lock\"\nkey = \"KeyL\"\nshift = false\n",
       std::nullopt, "missing field `ctrl` at 3:1"},
      {"an inline rebind without command", "[player]\nbindings = [{ key = \"KeyL\", shift = false, ctrl = true }]\n",
       std::nullopt, "missing field `command` at 2:13"},
      {"a number for a toggle", "[player]\nholograms = 1\n", std::nullopt,
       "invalid type: integer, expected a boolean at 2:13"},
      {"a string for the distance", "[player]\nfocus_distance_diameters = \"6\"\n", std::nullopt,
       "invalid type: string, expected f32 at 2:28"},
      {"a table for the rebinds", "[player]\nbindings = { command = \"Lock\" }\n", std::nullopt,
       "invalid type: table, expected a sequence at 2:12"},
      {"a rebind that is no table", "[player]\nbindings = [\"Lock\"]\n", std::nullopt,
       "invalid type: string, expected struct Rebind at 2:13"},
      {"a rebind's shift as a word",
       "[player]\nbindings = [{ command = \"Lock\", key = \"KeyL\", shift = \"no\", ctrl = true }]\n", std::nullopt,
       "invalid type: string, expected a boolean at 2:55"},
      {"a player that is no table", "player = [1]\n", std::nullopt,
       "invalid type: array, expected struct PlayerSettings at 1:10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_player(c.text);
    // Two absent optionals compare equal, which is how the refused rows pass. The row with `-nan`
    // needs a `==` on the settings that counts NaNs as equal whatever their sign, since a plain
    // float comparison finds a NaN unequal even to itself.
    EXPECT_EQ(read.settings, c.read);
    EXPECT_EQ(read.refusal, c.refusal);
  }
}

// Takes the same damage through the loader that works on the data folder, where the outcome is not
// just an error but a change on disk: the damaged file is kept under another name and a new one
// takes its place.
TEST_F(PlayerSettings, ADamagedEnumerationSetsTheWholeFileAsideWithItsPlace) {
  const auto path = dir / graphics::settings_file::kSettingsFile;
  // The bad value stands on the fifth line, after a blank one, so the expected place also shows
  // that blank lines and tables before it are counted. `graphics` and `names` are readable, yet
  // they are given up with the rest.
  const std::string damaged = "graphics = \"Low\"\n\n[player]\nnames = false\nbearing_labels = \"every30\"\n";
  put(path, damaged);
  const auto setting = graphics::GraphicsSetting::load(dir);
  EXPECT_EQ(setting.file, SettingsFile{}) << "the defaults of the whole file are in force";
  EXPECT_EQ(setting.why,
            "unknown variant `every30`, expected one of `Off`, `Every90`, `Every45`, `Every30`, `Every15`, `Every10` "
            "at line 5, column 18");
  const auto files = names();
  // Must stop the test on a mismatch, because the next checks index into `files`.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[0].starts_with(graphics::kCorruptPrefix));
  // The copy set aside has to match byte for byte, so the player can still repair it by hand.
  EXPECT_EQ(contents(dir / files[0]), damaged);
  // The file under the usual name now holds the written defaults, so the next load finds a file it
  // can read.
  EXPECT_EQ(contents(path), SettingsFile{}.toml_text());
}

// The table "player" of the file as tomllib reads it: its keys in order, the table, and the keys of
// each rebind in order.
Json python_player(const std::filesystem::path& path) {
  // `nlohmann::json` keeps an object's keys sorted, so the order in the file would be lost in a
  // plain dump of the table. The script therefore also prints `list(p)` and the keys of each
  // rebind as arrays. `2>&1` brings a Python traceback into the output that is shown on failure.
  const std::string command =
      "/usr/bin/python3 -c 'import sys, json, tomllib\n"
      "p = tomllib.load(open(sys.argv[1], \"rb\"))[\"player\"]\n"
      "print(json.dumps([list(p), p, [list(b) for b in p[\"bindings\"]]]))' '" +
      path.string() + "' 2>&1";
  const auto out = vey_common::testing::run_command(command);
  // An `ASSERT_` macro cannot be used here, as it returns without a value and this function
  // returns `Json`. The callers stop the test instead.
  EXPECT_EQ(out.status, 0) << out.out;
  // The last argument turns exceptions off: output that is no JSON gives a discarded value, for
  // which `is_array()` is false. Callers have to check that before they index.
  return Json::parse(out.out, nullptr, false);
}

// Spelled out apart from `kPlayerKeys`, so that a reordered or renamed key there fails a test
// instead of changing both sides at once.
const std::vector<std::string> kKeysInOrder = {
    "preset",    "facing_picker", "bearing_labels",  "holograms",        "class_icons",
    "range_rings", "drop_lines",  "locker_lines",    "all_paths",        "names",
    "health_on_hover", "velocity_leaders", "focus_distance_diameters", "bindings"};

TEST_F(PlayerSettings, TheWrittenTableHasTheFourteenKeysInOrderAsPythonReadsIt) {
  const auto path = dir / graphics::settings_file::kSettingsFile;
  ASSERT_EQ(std::vector<std::string>(kPlayerKeys.begin(), kPlayerKeys.end()), kKeysInOrder);

  ASSERT_TRUE(SettingsFile{}.save(dir));
  const auto defaults = python_player(path);
  ASSERT_TRUE(defaults.is_array()) << contents(path);
  EXPECT_EQ(defaults[0], Json(kKeysInOrder));
  // Objects compare without regard to key order, so this checks the values alone. The order is
  // checked by the array before it.
  EXPECT_EQ(defaults[1], (Json{{"preset", "WasdFriendly"},
                               {"facing_picker", "AimLikeMove"},
                               {"bearing_labels", "Every30"},
                               {"holograms", true},
                               {"class_icons", true},
                               {"range_rings", true},
                               {"drop_lines", true},
                               {"locker_lines", "Always"},
                               {"all_paths", true},
                               {"names", true},
                               {"health_on_hover", true},
                               {"velocity_leaders", false},
                               {"focus_distance_diameters", 6.0},
                               {"bindings", Json::array()}}));
  // Needs its own check because `nlohmann::json` finds the integer 6 equal to 6.0, so the
  // comparison above would pass for either.
  EXPECT_TRUE(defaults[1]["focus_distance_diameters"].is_number_float()) << "written as a TOML float";

  SettingsFile file;
  file.player.bearing_labels = BearingLabels::Every15;
  file.player.focus_distance_diameters = 0.1f;
  // The second name holds a quote, a backslash and a tab, which a basic TOML string has to escape.
  // Reading it back in Python shows that another parser undoes the escapes to the same text.
  file.player.bindings = {{"SelectShip(3)", "Digit7", true, false}, {"a \"quoted\" \\ name\t", "KeyL", false, true}};
  ASSERT_TRUE(file.save(dir));
  const auto read = python_player(path);
  ASSERT_TRUE(read.is_array()) << contents(path);
  EXPECT_EQ(read[0], Json(kKeysInOrder));
  EXPECT_EQ(read[1]["bearing_labels"], "Every15");
  // 0.1f is not the double 0.1 but about 0.1000000015. Narrowing what Python read back to a float
  // makes the check hold whichever decimal form was written, as long as it rounds to the same
  // float.
  EXPECT_EQ(static_cast<float>(read[1]["focus_distance_diameters"].get<double>()), 0.1f);
  EXPECT_EQ(read[1]["bindings"],
            (Json{{{"command", "SelectShip(3)"}, {"key", "Digit7"}, {"shift", true}, {"ctrl", false}},
                  {{"command", "a \"quoted\" \\ name\t"}, {"key", "KeyL"}, {"shift", false}, {"ctrl", true}}}));
  // Each inner list has four strings, so it becomes an array. Lists of two that start with a
  // string would be taken as key and value and turn the whole into an object.
  EXPECT_EQ(read[2], (Json{{"command", "key", "shift", "ctrl"}, {"command", "key", "shift", "ctrl"}}));
}

// FIXME: documents a known loss: a key this build does not know is gone after the next save.
TEST_F(PlayerSettings, AKeyTheTableDoesNotDefineIsDroppedOnTheNextWrite) {
  const auto read = read_player("[player]\nsensitivity = 1.5\nnames = false\n");
  ASSERT_TRUE(read.settings.has_value()) << read.refusal;
  SettingsFile file;
  file.player = *read.settings;
  const std::string written = file.toml_text();
  EXPECT_EQ(written.find("sensitivity"), std::string::npos) << written;
  // `names` is true by default, so finding it false shows that the text was written from the
  // settings just read and that only the unknown key is gone.
  EXPECT_NE(written.find("names = false\n"), std::string::npos) << written;
}

// A text of printable and awkward characters: quotes, backslashes, control characters, non-ASCII.
std::string random_text(std::mt19937& random) {
  // Fragments are picked whole, so the bytes of a non-ASCII character are never split and the text
  // stays valid UTF-8, which TOML requires.
  static const std::vector<std::string> fragments = {"Lock", "Key", "W", "\"", "\\", "\t", "\n", "\x01", "\x7f",
                                                  "é",    "⇧",   " ", "(", "10", ")", "'", "#", "="};
  std::string out;
  // Zero fragments is a possible draw, so empty commands and keys are covered too.
  for (int n = std::uniform_int_distribution<int>(0, 5)(random); n > 0; --n) {
    out += fragments[std::uniform_int_distribution<std::size_t>(0, fragments.size() - 1)(random)];
  }
  return out;
}

float random_f32(std::mt19937& random) {
  switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0: return std::uniform_real_distribution<float>(0.5f, 20.0f)(random);
    case 1: return static_cast<float>(std::uniform_int_distribution<int>(-1000, 1000)(random));
    // Gives multiples of the smallest subnormal, from 1 to 1000 times it. These need a written
    // form that does not round to zero.
    case 2: return std::numeric_limits<float>::denorm_min() * static_cast<float>(random() % 1000 + 1);
    case 3: return std::numeric_limits<float>::infinity() * (random() % 2 ? 1.0f : -1.0f);
    case 4: return std::numeric_limits<float>::quiet_NaN() * (random() % 2 ? 1.0f : -1.0f);
    // The generator's result type may be wider than 32 bits, and `std::bit_cast` requires equal
    // sizes, hence the cast first.
    default: return std::bit_cast<float>(static_cast<std::uint32_t>(random()));  // any pattern, NaNs too
  }
}

TEST_F(PlayerSettings, RandomSettingsReadBackAsWritten) {
  // A fixed seed gives the same raw numbers on each run, so a failing round can be met again.
  std::mt19937 random(20261214);
  const auto coin = [&] { return random() % 2 == 1; };
  for (int round = 0; round < 300; ++round) {
    SettingsFile file;
    auto& p = file.player;
    p.preset = static_cast<Preset>(random() % 2);
    p.facing_picker = static_cast<FacingPicker>(random() % 2);
    // Six is the number of label variants, from `Off` to `Every10`. These divisors have to follow
    // the enumerations: too small leaves new variants untested, too large makes values that have
    // no name.
    p.bearing_labels = static_cast<BearingLabels>(random() % 6);
    p.holograms = coin();
    p.class_icons = coin();
    p.range_rings = coin();
    p.drop_lines = coin();
    p.locker_lines = static_cast<LockerLines>(random() % 2);
    p.all_paths = coin();
    p.names = coin();
    p.health_on_hover = coin();
    p.velocity_leaders = coin();
    p.focus_distance_diameters = random_f32(random);
    for (int n = static_cast<int>(random() % 4); n > 0; --n) {
      // Braces evaluate their elements from left to right, so the random draws have a fixed order.
      // With the arguments of a function call the order would be left to the compiler.
      p.bindings.push_back(Rebind{random_text(random), random_text(random), coin(), coin()});
    }
    const std::string text = file.toml_text();
    SCOPED_TRACE(text);
    const auto read = read_player(text);
    ASSERT_TRUE(read.settings.has_value()) << read.refusal;
    // Random bit patterns include NaNs with payloads that text cannot carry, so this too relies on
    // the settings' `==` counting NaNs as equal.
    EXPECT_EQ(*read.settings, p);
  }
}

TEST_F(PlayerSettings, UiSettingsTakeThePlayerValuesAndKeepTheirOwn) {
  const UiSettings defaults;
  EXPECT_EQ(defaults.player(), Player{});
  EXPECT_EQ(defaults.smoothing, 0.08f);
  EXPECT_EQ(defaults.field_of_view, 50.0f);
  EXPECT_EQ(defaults.label_join_distance, 20.0f);
  EXPECT_EQ(defaults.label_hold_distance, 32.0f);
  EXPECT_TRUE(defaults.push_marks);
  EXPECT_EQ(defaults.push_spacing, 20.0f);
  EXPECT_FALSE(defaults.loaded_hull_marks);
  EXPECT_FALSE(defaults.shown_order_courses);
  EXPECT_FALSE(defaults.lean);
  EXPECT_TRUE(defaults.names_allowed);
  EXPECT_TRUE(defaults.leader_lines);

  const auto read = read_player("[player]\nnames = false\n[[player.bindings]]\ncommand = \"Orbit\"\nkey = \"KeyO\"\n"
                                "shift = false\nctrl = false\n");
  ASSERT_TRUE(read.settings.has_value()) << read.refusal;
  UiSettings ui;
  ui.lean = true;  // a fixed value set otherwise stays as it is
  // Replaces only the values that belong to the player. `names` is the player's toggle and
  // `names_allowed` is the UI's own, so the first turns false while the second stays true.
  ui.take_player(*read.settings);
  EXPECT_FALSE(ui.names);
  EXPECT_TRUE(ui.names_allowed);
  EXPECT_TRUE(ui.lean);
  EXPECT_EQ(ui.bindings, read.settings->bindings);
  EXPECT_EQ(ui.smoothing, 0.08f);
  EXPECT_EQ(ui.field_of_view, 50.0f);
  EXPECT_EQ(ui.label_join_distance, 20.0f);
  EXPECT_EQ(ui.label_hold_distance, 32.0f);
  EXPECT_EQ(ui.push_spacing, 20.0f);

  // The settings screen changes a toggle; only the player's keys reach the file.
  ui.velocity_leaders = true;
  SettingsFile file;
  file.player = ui.player();
  const auto document = data_file::parse_document(file.toml_text());
  ASSERT_TRUE(document.has_value());
  std::vector<std::string> keys;
  for (const auto& [key, value] : *(*document)["player"].as_table()) keys.emplace_back(key.str());
  // Parsing sorts the keys, so only the set of them can be compared here. Their order in the file
  // is checked through Python.
  std::vector<std::string> sorted = kKeysInOrder;
  std::ranges::sort(sorted);
  EXPECT_EQ(keys, sorted);  // toml++ keeps a table's keys sorted
  EXPECT_EQ(read_player(file.toml_text()).settings, ui.player());
  EXPECT_TRUE(ui.player().velocity_leaders);
}

}  // namespace suite
}  // namespace
}  // namespace vey_client::play::ui::settings

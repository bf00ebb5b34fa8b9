// The key codes: their 194 names against a copy of the W3C code table, lookups by name, and the
// windowing layer's scancodes mapped onto them.
#include "vey-client/src/play/ui/keys/key_code.hpp"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vey-common/tests/helpers/test_paths.hpp"

#include "vey-client/src/play/ui/keys/scancodes.hpp"

namespace vey_client::play::ui::keys {
namespace {

// The code values of the W3C table in its order, from the copy in the test tree.
std::vector<std::string> w3c_codes() {
  std::ifstream in(vey_common::testing::test_path("VEY_SOURCE_DIR") +
                   "/vey-client/tests/data/w3c-keyboard-event-codes.txt");
  // A function that returns a value can't use ASSERT, so an unreadable file is recorded as a
  // failure here and the list comes back empty; the size assertion in the names test then stops
  // that test.
  EXPECT_TRUE(in.good());
  std::vector<std::string> codes;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with '#' are notes in the data file, not codes.
    if (!line.empty() && !line.starts_with('#')) codes.push_back(line);
  }
  return codes;
}

// True for "F1" or "F24", false for "Fn", whose second character is no digit. The length check is
// needed because all_of over nothing is true, which would let a lone "F" through.
bool is_function_key(const std::string& code) {
  return code.size() >= 2 && code[0] == 'F' && std::all_of(code.begin() + 1, code.end(), ::isdigit);
}

TEST(Bindings, KeyNamesAreTheW3cCodesInTheirOrderWithTheFunctionKeysLast) {
  // The windowing layer's spellings of three W3C codes.
  const std::map<std::string, std::string> respelled = {
      {"MetaLeft", "SuperLeft"}, {"MetaRight", "SuperRight"}, {"Super", "Meta"}};
  std::vector<std::string> w3c_without_f;
  for (const auto& code : w3c_codes()) {
    // The function keys stand elsewhere in our list, so both lists are compared without them and
    // the function keys are checked on their own below.
    if (is_function_key(code)) continue;
    // Each W3C name is looked up once and the result is not looked up again, so swapping the
    // spellings of Meta and Super can't chain.
    const auto found = respelled.find(code);
    w3c_without_f.push_back(found == respelled.end() ? code : found->second);
  }
  ASSERT_EQ(w3c_without_f.size(), 159u) << "the copy of the W3C table lost lines";
  // The windowing layer also lists its Meta (the W3C's Super) before Hyper, not after it.
  const auto hyper = std::find(w3c_without_f.begin(), w3c_without_f.end(), "Hyper");
  // The end checks come before hyper[1] is read, and the assertion stops the test before the swap
  // could touch the end of the list.
  ASSERT_TRUE(hyper != w3c_without_f.end() && hyper + 1 != w3c_without_f.end() && hyper[1] == "Meta");
  std::iter_swap(hyper, hyper + 1);

  std::vector<std::string> ours_without_f;
  std::vector<std::string> ours_f;
  // The conditional picks one of the two lists to append to, so a single pass splits the names and
  // keeps their order in both.
  for (const auto name : kKeyNames) (is_function_key(std::string(name)) ? ours_f : ours_without_f).emplace_back(name);
  EXPECT_EQ(ours_without_f, w3c_without_f);
  // 159 other names and 35 function keys make the 194. With that count F1 is expected at index 194
  // - 35 = 159 and F35 at 193.
  ASSERT_EQ(ours_f.size(), 35u);
  for (std::size_t i = 0; i < ours_f.size(); ++i) {
    EXPECT_EQ(ours_f[i], "F" + std::to_string(i + 1));
    EXPECT_EQ(kKeyNames[kKeyCodeCount - 35 + i], ours_f[i]) << "the function keys close the list";
  }
}

TEST(Bindings, EveryKeyNameFindsItsOwnCodeAndNoOtherTextFindsOne) {
  for (std::size_t i = 0; i < kKeyCodeCount; ++i) {
    const auto key = key_named(kKeyNames[i]);
    // An assertion, since the lines below dereference the result.
    ASSERT_TRUE(key.has_value()) << kKeyNames[i];
    // A code's number is its index in kKeyNames, so the enum and the name list must keep the same
    // order.
    EXPECT_EQ(static_cast<std::size_t>(*key), i);
    EXPECT_EQ(name(*key), kKeyNames[i]);
  }
  EXPECT_EQ(key_named("PageDown"), KeyCode::PageDown);
  // Fixed numbers catch a shift that moves the enum and the names together, which the loop above
  // would accept.
  EXPECT_EQ(static_cast<int>(KeyCode::PageDown), 77);
  EXPECT_EQ(static_cast<int>(KeyCode::ArrowUp), 82);
  // The match is exact: case, a trailing space and the W3C spelling "MetaLeft" all miss, and F0
  // and F36 lie just outside F1 to F35.
  for (const char* text : {"W", "keyw", "KEYW", "KeyW ", "", "F36", "F0", "MetaLeft", "Unidentified"}) {
    EXPECT_EQ(key_named(text), std::nullopt) << text;
  }
  EXPECT_EQ(key_at(193), KeyCode::F35);
  EXPECT_EQ(key_at(194), std::nullopt);
}

TEST(Bindings, ScancodesMapOnceEachOntoTheKeyInTheirPlace) {
  // The last rows test the edges: SDL_NUM_SCANCODES is one past the highest scancode and -1 is
  // below the lowest, and both must give no key.
  const std::pair<int, std::optional<KeyCode>> cases[] = {
      {SDL_SCANCODE_A, KeyCode::KeyA},
      {SDL_SCANCODE_Z, KeyCode::KeyZ},
      {SDL_SCANCODE_1, KeyCode::Digit1},
      {SDL_SCANCODE_0, KeyCode::Digit0},
      {SDL_SCANCODE_RETURN, KeyCode::Enter},
      {SDL_SCANCODE_GRAVE, KeyCode::Backquote},
      {SDL_SCANCODE_APOSTROPHE, KeyCode::Quote},
      {SDL_SCANCODE_NONUSBACKSLASH, KeyCode::IntlBackslash},
      {SDL_SCANCODE_NONUSHASH, KeyCode::Backslash},
      {SDL_SCANCODE_LGUI, KeyCode::SuperLeft},
      {SDL_SCANCODE_RCTRL, KeyCode::ControlRight},
      {SDL_SCANCODE_APPLICATION, KeyCode::ContextMenu},
      {SDL_SCANCODE_KP_MINUS, KeyCode::NumpadSubtract},
      {SDL_SCANCODE_KP_PERIOD, KeyCode::NumpadDecimal},
      {SDL_SCANCODE_KP_0, KeyCode::Numpad0},
      {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
      {SDL_SCANCODE_UP, KeyCode::ArrowUp},
      {SDL_SCANCODE_F12, KeyCode::F12},
      {SDL_SCANCODE_F13, KeyCode::F13},
      {SDL_SCANCODE_F24, KeyCode::F24},
      {SDL_SCANCODE_INTERNATIONAL3, KeyCode::IntlYen},
      {SDL_SCANCODE_AUDIONEXT, KeyCode::MediaTrackNext},
      {SDL_SCANCODE_UNKNOWN, std::nullopt},
      {SDL_SCANCODE_MODE, std::nullopt},
      {SDL_NUM_SCANCODES - 1, std::nullopt},
      {SDL_NUM_SCANCODES, std::nullopt},
      {-1, std::nullopt},
  };
  for (const auto& [scancode, key] : cases) {
    EXPECT_EQ(key_of_scancode(scancode), key) << scancode;
  }

  // One row per scancode; a key has one scancode, but for the two usages that share a name.
  std::set<int> scancodes;
  std::map<KeyCode, int> keys;
  for (const auto& [scancode, key] : scancode_table()) {
    EXPECT_TRUE(scancodes.insert(scancode).second) << "scancode " << scancode << " twice";
    // The lookup must agree with the table row by row.
    EXPECT_EQ(key_of_scancode(scancode), key);
    ++keys[key];
  }
  for (const auto& [key, count] : keys) {
    // Backslash is one of the two: SDL_SCANCODE_NONUSHASH maps to it as well. Only keys with a row
    // are in the map, so a key that no scancode reaches isn't counted here.
    const bool shared = key == KeyCode::Backslash || key == KeyCode::AudioVolumeMute;
    EXPECT_EQ(count, shared ? 2 : 1) << name(key);
  }
}

}  // namespace
}  // namespace vey_client::play::ui::keys

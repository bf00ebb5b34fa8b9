/*
 * Translates the game's key codes into the toolkit's key indices through a constant table sorted
 * by key code, which `toolkit_key` searches by halving and `key_table` lends out whole. A second,
 * smaller table ties the toolkit's named keys to the same indices, and `name_toolkit_keys` writes
 * it into the toolkit's IO. The two agree only while key states are stored under the index that
 * `toolkit_key` gives. Nothing here changes after compilation, so lookups need no setup.
 */
#include "vey-client/src/play/ui/pass/key_table.hpp"

#include <algorithm>
#include <array>

namespace vey_client::play::ui::pass {

namespace {

// Thirteen numpad rows repeat a toolkit key of the main block: the ten digits, decimal, Enter and
// subtract, hence 88 rows for 75 toolkit keys. `NumpadAdd` alone leads to `Plus`, as the main
// block's `Equal` gives `Equals`. After translation, two game keys with the same toolkit key can't
// be told apart.
constexpr std::pair<keys::KeyCode, ToolkitKey> kToolkitKeyRows[] = {
    {keys::KeyCode::Backquote, ToolkitKey::Backtick},
    {keys::KeyCode::Backslash, ToolkitKey::Backslash},
    {keys::KeyCode::BracketLeft, ToolkitKey::OpenBracket},
    {keys::KeyCode::BracketRight, ToolkitKey::CloseBracket},
    {keys::KeyCode::Comma, ToolkitKey::Comma},
    {keys::KeyCode::Digit0, ToolkitKey::Num0},
    {keys::KeyCode::Digit1, ToolkitKey::Num1},
    {keys::KeyCode::Digit2, ToolkitKey::Num2},
    {keys::KeyCode::Digit3, ToolkitKey::Num3},
    {keys::KeyCode::Digit4, ToolkitKey::Num4},
    {keys::KeyCode::Digit5, ToolkitKey::Num5},
    {keys::KeyCode::Digit6, ToolkitKey::Num6},
    {keys::KeyCode::Digit7, ToolkitKey::Num7},
    {keys::KeyCode::Digit8, ToolkitKey::Num8},
    {keys::KeyCode::Digit9, ToolkitKey::Num9},
    {keys::KeyCode::Equal, ToolkitKey::Equals},
    {keys::KeyCode::KeyA, ToolkitKey::A},
    {keys::KeyCode::KeyB, ToolkitKey::B},
    {keys::KeyCode::KeyC, ToolkitKey::C},
    {keys::KeyCode::KeyD, ToolkitKey::D},
    {keys::KeyCode::KeyE, ToolkitKey::E},
    {keys::KeyCode::KeyF, ToolkitKey::F},
    {keys::KeyCode::KeyG, ToolkitKey::G},
    {keys::KeyCode::KeyH, ToolkitKey::H},
    {keys::KeyCode::KeyI, ToolkitKey::I},
    {keys::KeyCode::KeyJ, ToolkitKey::J},
    {keys::KeyCode::KeyK, ToolkitKey::K},
    {keys::KeyCode::KeyL, ToolkitKey::L},
    {keys::KeyCode::KeyM, ToolkitKey::M},
    {keys::KeyCode::KeyN, ToolkitKey::N},
    {keys::KeyCode::KeyO, ToolkitKey::O},
    {keys::KeyCode::KeyP, ToolkitKey::P},
    {keys::KeyCode::KeyQ, ToolkitKey::Q},
    {keys::KeyCode::KeyR, ToolkitKey::R},
    {keys::KeyCode::KeyS, ToolkitKey::S},
    {keys::KeyCode::KeyT, ToolkitKey::T},
    {keys::KeyCode::KeyU, ToolkitKey::U},
    {keys::KeyCode::KeyV, ToolkitKey::V},
    {keys::KeyCode::KeyW, ToolkitKey::W},
    {keys::KeyCode::KeyX, ToolkitKey::X},
    {keys::KeyCode::KeyY, ToolkitKey::Y},
    {keys::KeyCode::KeyZ, ToolkitKey::Z},
    {keys::KeyCode::Minus, ToolkitKey::Minus},
    {keys::KeyCode::Period, ToolkitKey::Period},
    {keys::KeyCode::Quote, ToolkitKey::Quote},
    {keys::KeyCode::Semicolon, ToolkitKey::Semicolon},
    {keys::KeyCode::Slash, ToolkitKey::Slash},
    {keys::KeyCode::Backspace, ToolkitKey::Backspace},
    {keys::KeyCode::Enter, ToolkitKey::Enter},
    {keys::KeyCode::Space, ToolkitKey::Space},
    {keys::KeyCode::Tab, ToolkitKey::Tab},
    {keys::KeyCode::Delete, ToolkitKey::Delete},
    {keys::KeyCode::End, ToolkitKey::End},
    {keys::KeyCode::Home, ToolkitKey::Home},
    {keys::KeyCode::Insert, ToolkitKey::Insert},
    {keys::KeyCode::PageDown, ToolkitKey::PageDown},
    {keys::KeyCode::PageUp, ToolkitKey::PageUp},
    {keys::KeyCode::ArrowDown, ToolkitKey::ArrowDown},
    {keys::KeyCode::ArrowLeft, ToolkitKey::ArrowLeft},
    {keys::KeyCode::ArrowRight, ToolkitKey::ArrowRight},
    {keys::KeyCode::ArrowUp, ToolkitKey::ArrowUp},
    {keys::KeyCode::Numpad0, ToolkitKey::Num0},
    {keys::KeyCode::Numpad1, ToolkitKey::Num1},
    {keys::KeyCode::Numpad2, ToolkitKey::Num2},
    {keys::KeyCode::Numpad3, ToolkitKey::Num3},
    {keys::KeyCode::Numpad4, ToolkitKey::Num4},
    {keys::KeyCode::Numpad5, ToolkitKey::Num5},
    {keys::KeyCode::Numpad6, ToolkitKey::Num6},
    {keys::KeyCode::Numpad7, ToolkitKey::Num7},
    {keys::KeyCode::Numpad8, ToolkitKey::Num8},
    {keys::KeyCode::Numpad9, ToolkitKey::Num9},
    {keys::KeyCode::NumpadAdd, ToolkitKey::Plus},
    {keys::KeyCode::NumpadDecimal, ToolkitKey::Period},
    {keys::KeyCode::NumpadEnter, ToolkitKey::Enter},
    {keys::KeyCode::NumpadSubtract, ToolkitKey::Minus},
    {keys::KeyCode::Escape, ToolkitKey::Escape},
    {keys::KeyCode::F1, ToolkitKey::F1},
    {keys::KeyCode::F2, ToolkitKey::F2},
    {keys::KeyCode::F3, ToolkitKey::F3},
    {keys::KeyCode::F4, ToolkitKey::F4},
    {keys::KeyCode::F5, ToolkitKey::F5},
    {keys::KeyCode::F6, ToolkitKey::F6},
    {keys::KeyCode::F7, ToolkitKey::F7},
    {keys::KeyCode::F8, ToolkitKey::F8},
    {keys::KeyCode::F9, ToolkitKey::F9},
    {keys::KeyCode::F10, ToolkitKey::F10},
    {keys::KeyCode::F11, ToolkitKey::F11},
    {keys::KeyCode::F12, ToolkitKey::F12},
};
// A row added or removed must change this count too, and the one the header states.
static_assert(std::size(kToolkitKeyRows) == 88);
// The order is that of the `KeyCode` values, not of the names, so a new row goes where its
// enumerator's value falls. A row out of place would stop the build here rather than make the
// search miss keys. Equal neighbours pass this check, and the search would then find only the
// first of them.
static_assert(std::ranges::is_sorted(kToolkitKeyRows, {}, &std::pair<keys::KeyCode, ToolkitKey>::first), "in key-code order, for the search");

// The toolkit's named keys and the toolkit keys they are.
constexpr std::pair<ImGuiKey, ToolkitKey> kNamedToolkitKeys[] = {
    {ImGuiKey_Tab, ToolkitKey::Tab},          {ImGuiKey_LeftArrow, ToolkitKey::ArrowLeft}, {ImGuiKey_RightArrow, ToolkitKey::ArrowRight},
    {ImGuiKey_UpArrow, ToolkitKey::ArrowUp},  {ImGuiKey_DownArrow, ToolkitKey::ArrowDown}, {ImGuiKey_PageUp, ToolkitKey::PageUp},
    {ImGuiKey_PageDown, ToolkitKey::PageDown}, {ImGuiKey_Home, ToolkitKey::Home},          {ImGuiKey_End, ToolkitKey::End},
    {ImGuiKey_Insert, ToolkitKey::Insert},    {ImGuiKey_Delete, ToolkitKey::Delete},       {ImGuiKey_Backspace, ToolkitKey::Backspace},
    {ImGuiKey_Space, ToolkitKey::Space},      {ImGuiKey_Enter, ToolkitKey::Enter},         {ImGuiKey_Escape, ToolkitKey::Escape},
    {ImGuiKey_KeyPadEnter, ToolkitKey::Enter}, {ImGuiKey_A, ToolkitKey::A},                {ImGuiKey_C, ToolkitKey::C},
    {ImGuiKey_V, ToolkitKey::V},              {ImGuiKey_X, ToolkitKey::X},                 {ImGuiKey_Y, ToolkitKey::Y},
    {ImGuiKey_Z, ToolkitKey::Z},
};

}  // namespace

// The span views the constant array itself, which lives as long as the program, so callers may
// keep it.
std::span<const std::pair<keys::KeyCode, ToolkitKey>> key_table() noexcept { return kToolkitKeyRows; }

// Takes at most seven halving steps over the 88 rows. `NumpadEnter`, for example, lands on its own
// row and gives `ToolkitKey::Enter`, the same answer as the main `Enter`.
std::optional<ToolkitKey> toolkit_key(keys::KeyCode key) noexcept {
  // Finds the first row whose key code is not below `key`, which is not yet a match.
  const auto* row = std::ranges::lower_bound(kToolkitKeyRows, key, {}, &std::pair<keys::KeyCode, ToolkitKey>::first);
  // The end must be tested first: a key code above the last row's gives the end pointer, which may
  // not be read. A code that falls between two rows stops at the next higher one, and the
  // comparison turns that into no result.
  if (row == std::end(kToolkitKeyRows) || row->first != key) return std::nullopt;
  return row->second;
}

// Writes only the entries listed in `kNamedToolkitKeys`, and the same values each time, so calling
// it again on the same IO changes nothing.
void name_toolkit_keys(ImGuiIO& io) {
  // The stored number is the enumerator's position: `ImGuiKey_Tab` gets 5, and both
  // `ImGuiKey_Enter` and `ImGuiKey_KeyPadEnter` get 7. Reordering `ToolkitKey` therefore moves
  // these indices, and an IO filled earlier would have to be filled again.
  for (const auto& [named, key] : kNamedToolkitKeys) io.KeyMap[named] = static_cast<int>(key);
}

}  // namespace vey_client::play::ui::pass

// The physical keys that chords and rebinds name, by their W3C UI Events KeyboardEvent `code`
// values ("KeyW", "BracketLeft", "F13"): 194 names, and a key's code is its index in this order.
//
//   KeyCode::KeyW                      // a key in code
//   key_named("PageDown")              // KeyCode::PageDown (77); nothing for "W" or "keyw"
//   name(KeyCode::ArrowUp)             // "ArrowUp" (82)
//
// The order is that of the W3C table, section by section, with three names as the windowing layer
// spells them (SuperLeft, SuperRight and Meta for MetaLeft, MetaRight and Super, Meta standing
// before Hyper) and the function keys F1 to F35 gathered at the end. A saved rebind names its key
// by this text, so a name never changes once written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// One line per key, in code order; the enumeration and the names are both made from it, so the two
// cannot drift apart.
#define VEY_KEY_CODES(X) \
  X(Backquote) X(Backslash) X(BracketLeft) X(BracketRight) X(Comma) X(Digit0) X(Digit1) X(Digit2) X(Digit3) \
  X(Digit4) X(Digit5) X(Digit6) X(Digit7) X(Digit8) X(Digit9) X(Equal) X(IntlBackslash) X(IntlRo) X(IntlYen) \
  X(KeyA) X(KeyB) X(KeyC) X(KeyD) X(KeyE) X(KeyF) X(KeyG) X(KeyH) X(KeyI) X(KeyJ) X(KeyK) X(KeyL) X(KeyM) \
  X(KeyN) X(KeyO) X(KeyP) X(KeyQ) X(KeyR) X(KeyS) X(KeyT) X(KeyU) X(KeyV) X(KeyW) X(KeyX) X(KeyY) X(KeyZ) \
  X(Minus) X(Period) X(Quote) X(Semicolon) X(Slash) X(AltLeft) X(AltRight) X(Backspace) X(CapsLock) \
  X(ContextMenu) X(ControlLeft) X(ControlRight) X(Enter) X(SuperLeft) X(SuperRight) X(ShiftLeft) \
  X(ShiftRight) X(Space) X(Tab) X(Convert) X(KanaMode) X(Lang1) X(Lang2) X(Lang3) X(Lang4) X(Lang5) \
  X(NonConvert) X(Delete) X(End) X(Help) X(Home) X(Insert) X(PageDown) X(PageUp) X(ArrowDown) X(ArrowLeft) \
  X(ArrowRight) X(ArrowUp) X(NumLock) X(Numpad0) X(Numpad1) X(Numpad2) X(Numpad3) X(Numpad4) X(Numpad5) \
  X(Numpad6) X(Numpad7) X(Numpad8) X(Numpad9) X(NumpadAdd) X(NumpadBackspace) X(NumpadClear) \
  X(NumpadClearEntry) X(NumpadComma) X(NumpadDecimal) X(NumpadDivide) X(NumpadEnter) X(NumpadEqual) \
  X(NumpadHash) X(NumpadMemoryAdd) X(NumpadMemoryClear) X(NumpadMemoryRecall) X(NumpadMemoryStore) \
  X(NumpadMemorySubtract) X(NumpadMultiply) X(NumpadParenLeft) X(NumpadParenRight) X(NumpadStar) \
  X(NumpadSubtract) X(Escape) X(Fn) X(FnLock) X(PrintScreen) X(ScrollLock) X(Pause) X(BrowserBack) \
  X(BrowserFavorites) X(BrowserForward) X(BrowserHome) X(BrowserRefresh) X(BrowserSearch) X(BrowserStop) \
  X(Eject) X(LaunchApp1) X(LaunchApp2) X(LaunchMail) X(MediaPlayPause) X(MediaSelect) X(MediaStop) \
  X(MediaTrackNext) X(MediaTrackPrevious) X(Power) X(Sleep) X(AudioVolumeDown) X(AudioVolumeMute) \
  X(AudioVolumeUp) X(WakeUp) X(Meta) X(Hyper) X(Turbo) X(Abort) X(Resume) X(Suspend) X(Again) X(Copy) X(Cut) \
  X(Find) X(Open) X(Paste) X(Props) X(Select) X(Undo) X(Hiragana) X(Katakana) X(F1) X(F2) X(F3) X(F4) X(F5) \
  X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12) X(F13) X(F14) X(F15) X(F16) X(F17) X(F18) X(F19) X(F20) X(F21) \
  X(F22) X(F23) X(F24) X(F25) X(F26) X(F27) X(F28) X(F29) X(F30) X(F31) X(F32) X(F33) X(F34) X(F35)

namespace vey_client::play::ui::keys {

#define VEY_KEY_CODE_ENUMERATOR(name) name,
enum class KeyCode : std::uint8_t { VEY_KEY_CODES(VEY_KEY_CODE_ENUMERATOR) };
#undef VEY_KEY_CODE_ENUMERATOR

#define VEY_KEY_CODE_NAME(name) #name,
inline constexpr auto kKeyNames = std::to_array<std::string_view>({VEY_KEY_CODES(VEY_KEY_CODE_NAME)});
#undef VEY_KEY_CODE_NAME

inline constexpr std::size_t kKeyCodeCount = kKeyNames.size();
static_assert(kKeyCodeCount == 194);
static_assert(static_cast<std::size_t>(KeyCode::PageDown) == 77 && static_cast<std::size_t>(KeyCode::ArrowUp) == 82);

// The key's code name.
[[nodiscard]] constexpr std::string_view name(KeyCode key) noexcept {
  return kKeyNames[static_cast<std::size_t>(key)];
}

// The key whose code name is exactly `text` (case counts); nothing for any other text.
[[nodiscard]] std::optional<KeyCode> key_named(std::string_view text) noexcept;

// The key at code `index`; nothing past the last.
[[nodiscard]] constexpr std::optional<KeyCode> key_at(std::size_t index) noexcept {
  if (index >= kKeyCodeCount) return std::nullopt;
  return static_cast<KeyCode>(index);
}

}  // namespace vey_client::play::ui::keys

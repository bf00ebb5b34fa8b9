#include "vey-client/src/play/ui/keys/preset.hpp"

namespace vey_client::play::ui::keys {

namespace {

using K = KeyCode;

constexpr Chord bare(KeyCode key) { return Chord{key, false, false}; }
constexpr Chord shifted(KeyCode key) { return Chord{key, true, false}; }
constexpr Chord with_ctrl(KeyCode key) { return Chord{key, false, true}; }

struct PresetRow {
  Chord wasd_friendly;
  Chord mnemonic;
};

// One row per command kind, in kind order; the `SelectShip` row is a placeholder, its chords
// follow the ship's number.
constexpr std::array<PresetRow, kCommandKindNames.size()> kPresetRows{{
    {bare(K::KeyW), bare(K::KeyW)},                  // Move
    {shifted(K::KeyW), shifted(K::KeyW)},            // Extend
    {bare(K::KeyS), shifted(K::Space)},              // Stop
    {bare(K::KeyA), bare(K::KeyA)},                  // Approach
    {bare(K::KeyD), bare(K::KeyO)},                  // Orbit
    {bare(K::KeyG), bare(K::KeyG)},                  // Formation
    {bare(K::KeyF), bare(K::KeyH)},                  // Facing
    {shifted(K::KeyF), shifted(K::KeyH)},            // ClearFacing
    {bare(K::Space), bare(K::Space)},                // FocusShip
    {bare(K::KeyE), bare(K::KeyF)},                  // FocusItem
    {bare(K::Tab), bare(K::Tab)},                    // NextContact
    {shifted(K::Tab), shifted(K::Tab)},              // PrevContact
    {bare(K::KeyR), bare(K::KeyT)},                  // Lock
    {bare(K::KeyQ), bare(K::KeyQ)},                  // NextTarget
    {with_ctrl(K::KeyZ), with_ctrl(K::KeyZ)},        // Undo
    {bare(K::KeyB), bare(K::Delete)},                // Delete
    {bare(K::KeyQ), bare(K::KeyQ)},                  // RollLeft
    {bare(K::KeyE), bare(K::KeyE)},                  // RollRight
    {bare(K::KeyR), bare(K::KeyR)},                  // Reverse
    {bare(K::KeyZ), bare(K::KeyZ)},                  // Lasers
    {bare(K::KeyX), bare(K::KeyX)},                  // Missiles
    {bare(K::KeyC), bare(K::BracketLeft)},           // SalvoLess
    {bare(K::KeyV), bare(K::BracketRight)},          // SalvoMore
    {bare(K::Digit0), bare(K::Digit0)},              // SelectShip (by number, below)
    {bare(K::Escape), bare(K::Escape)},              // Cancel
    {bare(K::F1), bare(K::F1)},                      // Controls
}};

}  // namespace

std::optional<Preset> preset_named(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kPresetNames.size(); ++i) {
    if (kPresetNames[i] == text) return static_cast<Preset>(i);
  }
  return std::nullopt;
}

std::optional<Chord> preset_chord(Preset preset, Command command) noexcept {
  if (command.kind == CommandKind::SelectShip) {
    if (command.ship < 1 || command.ship > 10) return std::nullopt;
    // Digit1 … Digit9 follow Digit0 in code order; ship 10 takes Digit0, as on the keyboard's row.
    const auto digit = command.ship == 10 ? 0u : static_cast<unsigned>(command.ship);
    return bare(static_cast<KeyCode>(static_cast<unsigned>(KeyCode::Digit0) + digit));
  }
  if (command.ship != 0) return std::nullopt;
  const auto& row = kPresetRows[static_cast<std::size_t>(command.kind)];
  return preset == Preset::WasdFriendly ? row.wasd_friendly : row.mnemonic;
}

}  // namespace vey_client::play::ui::keys

// The one chord of every in-match command: a preset with the player's rebinds over it.
//
//   const auto bindings = Bindings::of(Preset::WasdFriendly, settings.bindings);
//   bindings.bound(0, Chord{KeyCode::KeyQ})      // NextTarget
//   bindings.bound(1, Chord{KeyCode::KeyQ})      // RollLeft: the rolls answer while aiming
//   bindings.label(Command{CommandKind::Undo})   // "Ctrl+Z"
//   bindings.clashes()                           // commands that share a chord in one context
//   bindings.clashes(Command{CommandKind::Stop}) // whether Stop is one of them
//
// A rebind that names no command or no key is skipped, never an error; each such rebind is warned
// about once per run (`first_skip`), at target `vey_client::play::ui::keys` with the field `rebind`.
// Bindings are values, built again whole when the preset or the rebinds change. Main thread.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/keys/chord.hpp"
#include "vey-client/src/play/ui/keys/command.hpp"
#include "vey-client/src/play/ui/keys/preset.hpp"
#include "vey-client/src/play/ui/keys/rebind.hpp"

namespace vey_client::play::ui::keys {

inline constexpr std::string_view kNoCommand = "a rebind names no command, so it was skipped";
inline constexpr std::string_view kNoKey = "a rebind names no key, so it was skipped";

class Bindings {
 public:
  // The preset's chords, then each rebind in list order; a later rebind of a command wins. Nothing
  // stops two commands from ending on one chord (`clashes` finds them).
  [[nodiscard]] static Bindings of(Preset preset, std::span<const Rebind> rebinds);

  // The command that `chord` triggers in `context`: the first command of that context with the
  // chord, else the first context-0 command with it, else nothing.
  [[nodiscard]] std::optional<Command> bound(std::uint8_t context, Chord chord) const noexcept;

  // "Ctrl+" with the command flag, "⇧" with shift, then the key's label; nothing for a command
  // outside the full set.
  [[nodiscard]] std::optional<std::string> label(Command command) const;

  // Every command whose chord a different command of the same context also has, in order.
  [[nodiscard]] std::vector<Command> clashes() const;
  // Whether `command` is one of those: found when the bindings are built, so a frame that shows
  // every row's clash asks without making a list.
  [[nodiscard]] bool clashes(Command command) const noexcept;

  // The (command, chord) rows in command order.
  [[nodiscard]] std::span<const std::pair<Command, Chord>> rows() const& noexcept { return rows_; }
  // A temporary's rows would be gone before a loop over them ran.
  std::span<const std::pair<Command, Chord>> rows() const&& = delete;

  friend bool operator==(const Bindings&, const Bindings&) = default;

 private:
  std::array<std::pair<Command, Chord>, kFullSetSize> rows_{};
  std::bitset<kFullSetSize> clashing_;  // by row
};

}  // namespace vey_client::play::ui::keys

namespace vey_client::play::ui {
using keys::Bindings;
using keys::Chord;
using keys::Command;
}  // namespace vey_client::play::ui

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
  // The same label as a view into the bindings, valid while they live: the labels are made with
  // the rows, so a frame that shows a key on many rows writes none of them.
  [[nodiscard]] std::optional<std::string_view> label_view(Command command) const noexcept;

  // Every command whose chord a different command of the same context also has, in order.
  [[nodiscard]] std::vector<Command> clashes() const;
  // Whether `command` is one of those: found when the bindings are built, so a frame that shows
  // every row's clash asks without making a list.
  [[nodiscard]] bool clashes(Command command) const noexcept;

  // The (command, chord) rows in command order.
  [[nodiscard]] std::span<const std::pair<Command, Chord>> rows() const& noexcept { return rows_; }
  // A temporary's rows would be gone before a loop over them ran.
  std::span<const std::pair<Command, Chord>> rows() const&& = delete;

  // Bindings with no row set: every row the default command on the default chord.
  Bindings() { label_rows(); }

  // The labels are the rows' own: bindings with equal rows have equal labels.
  friend bool operator==(const Bindings& a, const Bindings& b) {
    return a.rows_ == b.rows_ && a.clashing_ == b.clashing_;
  }

  // Room for a label: the command flag's and shift's words and the longest key label fit.
  static constexpr std::size_t kLabelRoom = 40;

 private:
  // A row's label in place: bindings are values, copied whole, and a copy takes no heap.
  struct RowLabel {
    std::array<char, kLabelRoom> text{};
    std::uint8_t size = 0;
    [[nodiscard]] std::string_view view() const noexcept { return {text.data(), size}; }
  };
  // Writes every row's label; called whenever the rows are set.
  void label_rows();
  // The row `label` reads for the command: its own row in the full set's order, else the first
  // row that names it (a table not made by `of`).
  [[nodiscard]] std::optional<std::size_t> row_of(Command command) const noexcept;

  std::array<std::pair<Command, Chord>, kFullSetSize> rows_{};
  std::bitset<kFullSetSize> clashing_;  // by row
  std::array<RowLabel, kFullSetSize> labels_{};  // by row
};

}  // namespace vey_client::play::ui::keys

namespace vey_client::play::ui {
using keys::Bindings;
using keys::Chord;
using keys::Command;
}  // namespace vey_client::play::ui

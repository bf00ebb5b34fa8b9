/*
 * Builds one chord row per command and answers lookups from chord to command and from command to
 * label or clash. `of` fills the rows from the preset, lays the rebinds over them, then derives
 * the clash bits and the labels from the final chords. Rows, bits and labels share one index, the
 * place in `kFullSet`, so a chord must not change without both being derived again.
 */
#include "vey-client/src/play/ui/keys/bindings.hpp"

#include <algorithm>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

#include "vey-client/src/os/command_key.hpp"
#include "vey-client/src/play/ui/keys/first_skip.hpp"
#include "vey-client/src/play/ui/keys/key_label.hpp"

namespace vey_client::play::ui::keys {

VEY_LOG_TARGET("vey_client::play::ui::keys");

namespace {

constexpr std::string_view kShiftLabel = "⇧";

// The longest label a key has: its code name, or a short label no longer than "Space".
constexpr std::size_t kLongestKeyLabel = std::max(
    std::string_view("Space").size(), std::ranges::max(kKeyNames, {}, &std::string_view::size).size());
// Sizes count UTF-8 bytes, not characters: the shift arrow alone takes three.
static_assert(os::kCommandLabel.size() + kShiftLabel.size() + kLongestKeyLabel <= Bindings::kLabelRoom,
              "a row's label must fit its room");

void skip_rebind(std::string_view message, const Rebind& rebind) {
  if (first_skip(rebind)) VEY_WARN(message, "rebind"_f = vey_common::error::json(rebind));
}

}  // namespace

Bindings Bindings::of(Preset preset, std::span<const Rebind> rebinds) {
  Bindings bindings;
  for (std::size_t i = 0; i < kFullSetSize; ++i) {
    // Every command of the full set has a chord in both presets.
    bindings.rows_[i] = {kFullSet[i], *preset_chord(preset, kFullSet[i])};
  }
  for (const Rebind& rebind : rebinds) {
    const auto command = command_named(rebind.command);
    if (!command) {
      skip_rebind(kNoCommand, rebind);
      continue;
    }
    const auto key = key_named(rebind.key);
    if (!key) {
      skip_rebind(kNoKey, rebind);
      continue;
    }
    for (auto& [row_command, chord] : bindings.rows_) {
      // The whole chord is replaced, modifiers included: a rebind of Undo to KeyU with `ctrl`
      // false drops the preset's Ctrl.
      if (row_command == *command) chord = Chord{*key, rebind.shift, rebind.ctrl};
    }
  }
  // Runs after all rebinds, since a later one can make or end a clash. Stop rebound to a bare KeyW
  // sets both its own bit and Move's, while NextTarget and RollLeft may share KeyQ because their
  // contexts differ.
  for (std::size_t i = 0; i < kFullSetSize; ++i) {
    const auto& [command, chord] = bindings.rows_[i];
    for (const auto& [other, other_chord] : bindings.rows_) {
      if (other != command && other_chord == chord && keys::context(other) == keys::context(command)) {
        bindings.clashing_.set(i);
        break;
      }
    }
  }
  bindings.label_rows();
  return bindings;
}

std::optional<Command> Bindings::bound(std::uint8_t context, Chord chord) const noexcept {
  // The context's own commands need a full pass first: in context 1, KeyQ must reach RollLeft,
  // though the context-0 NextTarget stands earlier in the rows.
  for (const auto& [command, bound_chord] : rows_) {
    if (bound_chord == chord && keys::context(command) == context) return command;
  }
  for (const auto& [command, bound_chord] : rows_) {
    if (bound_chord == chord && keys::context(command) == 0) return command;
  }
  return std::nullopt;
}

std::optional<std::string> Bindings::label(Command command) const {
  const auto view = label_view(command);
  if (!view) return std::nullopt;
  return std::string(*view);
}

std::optional<std::string_view> Bindings::label_view(Command command) const noexcept {
  const auto row = row_of(command);
  if (!row) return std::nullopt;
  return labels_[*row].view();
}

std::optional<std::size_t> Bindings::row_of(Command command) const noexcept {
  // The rows follow the full set: the command's own row is tried first (the panels ask a label of
  // each row every frame), then the walk, which a table of rows not made by `of` needs.
  if (const auto row = full_set_index(command); row && rows_[*row].first == command) return row;
  for (std::size_t i = 0; i < kFullSetSize; ++i) {
    if (rows_[i].first == command) return i;
  }
  return std::nullopt;
}

void Bindings::label_rows() {
  for (std::size_t i = 0; i < kFullSetSize; ++i) {
    const Chord& chord = rows_[i].second;
    RowLabel& label = labels_[i];
    const auto written = fmt::format_to_n(label.text.data(), label.text.size(), FMT_COMPILE("{}{}{}"),
                                          chord.ctrl ? os::kCommandLabel : "", chord.shift ? kShiftLabel : "",
                                          key_label(chord.key));
    // `format_to_n` returns the length of the uncut text, so it is capped at the room in the
    // buffer, 40, which fits the one-byte size.
    label.size = static_cast<std::uint8_t>(std::min(written.size, label.text.size()));
  }
}

std::vector<Command> Bindings::clashes() const {
  std::vector<Command> out;
  for (std::size_t i = 0; i < kFullSetSize; ++i) {
    if (clashing_.test(i)) out.push_back(rows_[i].first);
  }
  return out;
}

bool Bindings::clashes(Command command) const noexcept {
  const std::optional<std::size_t> row = full_set_index(command);
  // Bits are numbered by `kFullSet` place, so no walk over the rows is needed; a command outside
  // the set gives false.
  return row && clashing_.test(*row);
}

}  // namespace vey_client::play::ui::keys

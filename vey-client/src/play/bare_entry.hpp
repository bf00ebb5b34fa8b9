#pragma once
// The bare entry: the shortest road from the menu into a match. A small window of the UI toolkit
// asks for the player's name and offers Play, then says "Joining..." while the join runs; once the
// match is shown it says nothing, unless the match's points buy no frigate.
//
//   BareEntry entry;                                   // lasts across frames
//   toolkit.begin(shape);
//   if (auto name = entry.show(bare_view(phase, note, …))) ask_join(*name);
//   toolkit.end(frame);
//
// `show` lays out into the toolkit's current frame (between `begin` and `end`); main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/src/names.hpp"
#include "vey-client/src/play/lobby/lobby.hpp"

namespace vey_client::play::bare_entry {

inline constexpr const char* kWindow = "bare entry";
inline constexpr const char* kNameLabel = "Name";
inline constexpr const char* kPlay = "Play";
inline constexpr std::string_view kJoining = "Joining...";
inline constexpr std::string_view kNoFrigate = "The match's points buy no frigate, so you stay unready.";

// What the entry shows.
namespace view {
struct Form {  // the name form, with a note under the field when there is one
  std::optional<std::string> note;
  friend bool operator==(const Form&, const Form&) = default;
};
struct Pending {  // "Joining..."
  friend bool operator==(const Pending&, const Pending&) = default;
};
struct NoFrigate {  // the match's points buy no frigate
  friend bool operator==(const NoFrigate&, const NoFrigate&) = default;
};
struct Hidden {  // nothing
  friend bool operator==(const Hidden&, const Hidden&) = default;
};
}  // namespace view
using BareView = std::variant<view::Form, view::Pending, view::NoFrigate, view::Hidden>;

// Where the play root stands, as far as the entry cares.
enum class Phase : std::uint8_t {
  Open,      // no join wanted or under way
  Joining,   // a join is wanted or runs, or the session waits for its welcome
  Welcomed,  // the match is shown
};

// What the entry shows: the form with the menu's note while open, the joining line until the
// welcome; once welcomed the no-frigate line while the bare lobby is on and the viewer sits in the
// lobby (seat kind 0 or 3) of a match whose points buy no frigate, else nothing. `match` is the
// shown match's lobby while welcomed.
[[nodiscard]] BareView bare_view(Phase phase, std::optional<std::string> note, bool lobby_on,
                                 const lobby::LobbyMatch* match);

// The name to play with: a text the name rule accepts, of at most 96 bytes; none otherwise.
[[nodiscard]] std::optional<vey_protocol::PlayerName> acceptable(std::string_view text);

class BareEntry {
 public:
  // Lays the entry out for `view`. Gives the typed name when it is acceptable and either Play was
  // clicked or the name field lost focus this frame with Enter pressed; otherwise none. The field
  // takes the keyboard focus whenever no widget holds it.
  [[nodiscard]] std::optional<vey_protocol::PlayerName> show(const BareView& view);

  std::string name;  // the name field's text
};

}  // namespace vey_client::play::bare_entry

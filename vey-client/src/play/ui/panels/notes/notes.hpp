#pragma once
// The player notes of one match: the toasts that come and go, and the latest refusal of a command,
// which the pointer's tip shows for a moment while the refused command's key shakes in the deck.
//
//   notes.toast("Not sent: no link", ToastKind::Flagged, now);
//   notes.refuse("Only an enemy ship can be locked", keys::Command{keys::CommandKind::Lock}, now);
//   notes.set_refusal("A path holds at most 32 waypoints", now);   // a pick mode's refusal
//
// A toast lives 3.5 s; at most five are held, the oldest giving way. Ages are whole nanoseconds,
// and an instant earlier than a note's own counts as age zero. Nothing here fails. Main thread only.
//
// The record sits in a folder of its own, below the UI state that holds it, so that the panels,
// which read the UI state, can sit above both.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "vey-client/src/play/ui/keys/command.hpp"

namespace vey_client::play::ui::panels::notes {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::size_t kMaxToasts = 5;
inline constexpr std::chrono::nanoseconds kToastLife{3'500'000'000};
// The diagnostic event of every refusal, with the fields `button` and `tip`.
inline constexpr std::string_view kRefusedEvent = "the UI refused a command";

// The toast's kind: a flagged toast (a warning) reports something that went wrong.
enum class ToastKind : std::uint8_t { Plain = 0, Flagged = 1 };

struct Toast {
  std::string text;
  ToastKind kind;
  Instant at;  // when it was made
  friend bool operator==(const Toast&, const Toast&) = default;
};

// The latest refusal's words and when they were set.
struct Refusal {
  std::string text;
  Instant at;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

class Notes {
 public:
  // Drops the toasts 3.5 s old or older at `now`, then the oldest while five are held, and adds
  // this one last.
  void toast(std::string text, ToastKind kind, Instant now);
  // Logs the refusal at info, then makes it the latest: its words, the refused command and the
  // start of its key's shake all at `now`. No toast.
  void refuse(std::string reason, keys::Command command, Instant now);
  // A refusal that no command made (a click a pick mode cannot take): only the words and their
  // instant change; the refused command and its shake stay as they were.
  void set_refusal(std::string text, Instant now);

  // Oldest first.
  [[nodiscard]] const std::deque<Toast>& toasts() const noexcept { return toasts_; }
  // None until the first refusal; never cleared afterwards.
  [[nodiscard]] const std::optional<Refusal>& refusal() const noexcept { return refusal_; }
  // The command last refused and when its key began to shake; none until a command is refused.
  [[nodiscard]] const std::optional<keys::Command>& refused() const noexcept { return refused_; }
  [[nodiscard]] const std::optional<Instant>& shake_since() const noexcept { return shake_since_; }

 private:
  std::deque<Toast> toasts_;
  std::optional<Refusal> refusal_;
  std::optional<keys::Command> refused_;
  std::optional<Instant> shake_since_;
};

// How old a note made at `made` is at `now`: zero when `now` is earlier.
[[nodiscard]] inline std::chrono::nanoseconds age(Instant made, Instant now) {
  return now < made ? std::chrono::nanoseconds{0} : std::chrono::duration_cast<std::chrono::nanoseconds>(now - made);
}

}  // namespace vey_client::play::ui::panels::notes

namespace vey_client::play::ui {
using panels::notes::Notes;
using panels::notes::ToastKind;
}  // namespace vey_client::play::ui

#pragma once
// The player notes of one match: the toasts that come and go, and the
// latest refusal of a command, which the notes panel keeps on its own line.
//
//   notes.toast("Not sent: no link", ToastKind::Flagged, now);
//   notes.refuse(12, "Only an enemy ship can be locked", now);
//   notes.set_refusal("A path holds at most 32 waypoints", now);   // a draft's refusal
//
// A toast lives 3.5 s; at most five are held, the oldest giving way. Nothing here fails. Main
// thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace vey_client::play::ui::panels::notes {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::size_t kMaxToasts = 5;
inline constexpr std::chrono::milliseconds kToastLife{3500};

// The toast's kind byte: a flagged toast reports something that went wrong.
enum class ToastKind : std::uint8_t { Plain = 0, Flagged = 1 };

struct Toast {
  std::string text;
  ToastKind kind;
  Instant at;
  friend bool operator==(const Toast&, const Toast&) = default;
};

struct Refusal {
  std::string text;
  Instant at;
  std::optional<std::uint16_t> command;  // none for a draft's refusal, which names no command
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

class Notes {
 public:
  // Drops the toasts 3.5 s old or older at `now`, then the oldest while five are held, and adds
  // this one last.
  void toast(std::string text, ToastKind kind, Instant now);
  // The refusal of the command numbered `command` becomes the latest.
  void refuse(std::uint16_t command, std::string text, Instant now);
  // A refusal that no command made (a draft's, a pick state's help) becomes the latest.
  void set_refusal(std::string text, Instant now);

  // Oldest first.
  [[nodiscard]] const std::deque<Toast>& toasts() const noexcept { return toasts_; }
  [[nodiscard]] const std::optional<Refusal>& refusal() const noexcept { return refusal_; }

 private:
  std::deque<Toast> toasts_;
  std::optional<Refusal> refusal_;
};

}  // namespace vey_client::play::ui::panels::notes

namespace vey_client::play::ui {
using panels::notes::Notes;
using panels::notes::ToastKind;
}  // namespace vey_client::play::ui

#pragma once
// The feedback overlay's body: what to write, the text box, and "send", which hands the note over
// as `act::SaveFeedback` and thanks the player for 4 whole seconds. A blank note is refused.
// Beside "send", "feedback on Discord" opens the feedback channel (`act::OpenLink`); when the
// browser did not open, the note with the link shows under the two.
//
//   overlays::feedback(ui, paint, body, acts);
//
// The form never learns here whether the file was written: a failed save gives the note back to
// the editor and clears `sent_at` (`feedback_saved`, after the frame), so no thanks shows.
#include <chrono>
#include <string_view>

#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"

namespace vey_client::play::screens::overlays {

inline constexpr std::string_view kAsk = "What happened, what felt wrong, what you liked.";
inline constexpr std::string_view kReports =
    "If the game fails it sends us a report. Reports and logs hold your player name and IP address, which we use "
    "only to fix the game.";
inline constexpr std::string_view kSavedWith = "Your feedback is saved with your name and the game's build.";
inline constexpr std::string_view kWriteFirst = "Write something first";
inline constexpr std::string_view kThanks = "Saved. Thank you.";
inline constexpr std::chrono::seconds kThanksFor{4};
inline constexpr std::string_view kLinkLabel = "feedback on Discord";

// Whether `text` (UTF-8) holds nothing but Unicode white space (U+00A0 and U+3000 among it). A
// malformed byte counts as something.
[[nodiscard]] bool blank(std::string_view text);

void feedback(UiContext& ui, PaintState& paint, Rect body, ScreenActs& acts);

}  // namespace vey_client::play::screens::overlays

// Showing a player notice: the notice's text and a line break on standard error, unchanged (no
// "vey: " prefix), then, on the process's main thread only, an error alert titled "Korvane" that
// waits until the player dismisses it. Off the main thread only the line is written.
//
// Called at most once per process, right before it exits: by start-up before a run exists, or by
// the run's end after the run log was closed. It cannot fail: a write error is dropped, and an
// alert that cannot be shown (no display) is skipped.
//
// `quiet` (a successor not in the foreground) would keep the alert from rising above other
// windows and from activating the application; SDL's alert offers neither, so here it only shows
// in the debug log.
#pragma once

#include "vey-client/src/notice/player_notice.hpp"

namespace vey_client::notice {

void show_notice(const notice::PlayerNotice& notice, bool quiet);

}  // namespace vey_client::notice

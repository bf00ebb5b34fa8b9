// Handing a link to the desktop's opener (`xdg-open`, which starts the default browser), and
// reaping the openers that ended, so that none stays behind as a zombie.
//
//   Openers openers;
//   if (auto started = openers.start(kSystemOpener, "https://example.net"); !started) log(started.error());
//   openers.reap();                                   // now and then: at each start and once a second
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "vey-common/src/error/io_failure.hpp"

namespace vey_client::os::linux {

// The desktop's opener on Linux. Never a program named "open": on Debian that may be kbd's openvt.
inline constexpr std::string_view kSystemOpener = "xdg-open";

// The opener children this process started and has not reaped yet. Main thread only.
class Openers {
 public:
  // Starts `opener` (looked up on PATH) with `link` as its one argument, without waiting: stdin
  // reads /dev/null, stdout and stderr are inherited, every other descriptor is closed, and the
  // child leads a session of its own (no terminal signal of ours reaches the browser it starts).
  // Reaps the children that ended first. Fails with the spawn's error (ENOENT: no such opener).
  [[nodiscard]] std::expected<void, vey_common::error::IoFailure> start(std::string_view opener,
                                                                        std::string_view link);
  // Waits for none: collects the children that ended, and gives how many are still running.
  std::size_t reap();

 private:
  std::vector<pid_t> children_;
};

}  // namespace vey_client::os::linux

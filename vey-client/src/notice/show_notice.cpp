/*
 * Tells the player in two steps, the plain one first: the sentence goes to standard error, then
 * into an SDL alert, so a failing alert loses nothing.
 */
#include "vey-client/src/notice/show_notice.hpp"

#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "vey-client/src/os/linux/shell.hpp"
#include "vey-client/src/product/product.hpp"
#include "vey-common/src/logging/log.hpp"

namespace vey_client::notice {
namespace {

VEY_LOG_TARGET("vey_client::os");

// `write` may take only part of the text, so the loop drops what was written and goes on. An
// interrupted call is repeated; any other failure ends it.
void write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void show_notice(const notice::PlayerNotice& notice, bool quiet) {
  std::string line = notice::text(notice);
  line.push_back('\n');
  write_all(line);
  // On Linux the two ids are equal only on the main thread.
  if (::gettid() != ::getpid()) return;

  os::linux::set_regular_activation_policy();
  if (quiet) {
    VEY_DEBUG("the notice is quiet: it neither rises nor activates the game");
  } else {
    os::linux::activate(true);
  }
  // The line break was for standard error only.
  line.pop_back();
  const std::string title(product::kProductTitle);
  // Without a display the call fails at once; the line above has told the player already.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), line.c_str(), nullptr) != 0) {
    VEY_DEBUG("the notice's alert was not shown", "error"_f = std::string_view(SDL_GetError()));
  }
}

}  // namespace vey_client::notice

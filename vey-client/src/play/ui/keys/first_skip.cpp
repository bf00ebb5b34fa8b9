/*
 * Remembers skipped rebinds in one process-wide set, where `insert` reports whether an equal one
 * was already there.
 */
#include "vey-client/src/play/ui/keys/first_skip.hpp"

namespace vey_client::play::ui::keys {

SkipsLogged& skips_logged() {
  static SkipsLogged logged;
  return logged;
}

bool first_skip(const Rebind& rebind) {
  const auto guard = skips_logged().lock();
  if (guard.was_poisoned()) return true;
  return guard->insert(rebind).second;
}

}  // namespace vey_client::play::ui::keys

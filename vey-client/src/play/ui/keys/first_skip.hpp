// The run's record of the rebinds already warned about as skipped, so that a rebind that stays in
// the settings is warned about once per run however often the bindings are rebuilt.
//
//   if (first_skip(rebind)) VEY_WARN(...);
//
// Any thread may ask; the lock is held for the insertion alone.
#pragma once

#include <set>

#include "vey-common/src/isolation/poison.hpp"

#include "vey-client/src/play/ui/keys/rebind.hpp"

namespace vey_client::play::ui::keys {

using SkipsLogged = vey_common::isolation::PoisonMutex<std::set<Rebind>>;

// The process's set; it only grows. Tests reach it to poison it.
[[nodiscard]] SkipsLogged& skips_logged();

// True when `rebind` (all four fields) was not in the set yet, and adds it. When the lock is
// poisoned the answer is true and the set is left alone: a warning too many beats a lost one.
[[nodiscard]] bool first_skip(const Rebind& rebind);

}  // namespace vey_client::play::ui::keys

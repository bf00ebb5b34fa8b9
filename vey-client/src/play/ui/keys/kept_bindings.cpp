/*
 * Compares each call's inputs with stored copies and rebuilds the bindings only on a difference.
 */
#include "vey-client/src/play/ui/keys/kept_bindings.hpp"

#include <algorithm>

namespace vey_client::play::ui::keys {

const Bindings& KeptBindings::of(Preset preset, std::span<const Rebind> rebinds) {
  if (built_ && preset == preset_ && std::ranges::equal(rebinds, rebinds_)) return bindings_;
  built_ = true;
  preset_ = preset;
  // Copied, because the span only borrows the caller's list, which may change before the next
  // comparison.
  rebinds_.assign(rebinds.begin(), rebinds.end());
  bindings_ = Bindings::of(preset, rebinds);
  return bindings_;
}

std::optional<std::string_view> KeptBindings::label(Command command) const noexcept {
  if (!full_set_index(command)) return std::nullopt;
  return bindings_.label_view(command);
}

}  // namespace vey_client::play::ui::keys

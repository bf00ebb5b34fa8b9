#include "vey-client/src/play/ui/keys/kept_bindings.hpp"

#include <algorithm>

namespace vey_client::play::ui::keys {

const Bindings& KeptBindings::of(Preset preset, std::span<const Rebind> rebinds) {
  if (built_ && preset == preset_ && std::ranges::equal(rebinds, rebinds_)) return bindings_;
  built_ = true;
  preset_ = preset;
  rebinds_.assign(rebinds.begin(), rebinds.end());
  bindings_ = Bindings::of(preset, rebinds);
  for (std::size_t i = 0; i < kFullSetSize; ++i) labels_[i] = bindings_.label(kFullSet[i]).value_or(std::string());
  return bindings_;
}

std::optional<std::string_view> KeptBindings::label(Command command) const noexcept {
  const std::optional<std::size_t> row = full_set_index(command);
  if (!row) return std::nullopt;
  return labels_[*row];
}

}  // namespace vey_client::play::ui::keys

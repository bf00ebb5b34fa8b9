#pragma once
// The bindings of a preset and its rebinds with every command's label, kept between frames and
// built again only when the preset or a rebind changes: a frame that shows all the key rows
// (the settings' keys section) then makes no list and no text.
//
//   KeptBindings kept;
//   const Bindings& bindings = kept.of(settings.preset, settings.bindings);  // each frame
//   kept.label(Command{CommandKind::Undo})   // "Ctrl+Z", as `Bindings::label` says it
//   bindings.clashes(Command{CommandKind::Stop})
//
// The reference `of` gives stays valid, and unchanged, until the next call. Main thread.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vey-client/src/play/ui/keys/bindings.hpp"

namespace vey_client::play::ui::keys {

class KeptBindings {
 public:
  // The bindings of `preset` and `rebinds`; built again when either differs from the last call's.
  const Bindings& of(Preset preset, std::span<const Rebind> rebinds);

  // The label of the command in the bindings `of` last gave; nothing for a command outside the
  // full set.
  [[nodiscard]] std::optional<std::string_view> label(Command command) const noexcept;

 private:
  bool built_ = false;
  Preset preset_{};
  std::vector<Rebind> rebinds_;
  Bindings bindings_ = Bindings::of(Preset{}, {});
};

}  // namespace vey_client::play::ui::keys

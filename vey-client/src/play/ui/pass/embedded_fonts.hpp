#pragma once
// The UI's font files and their licences, carried in the executable (the build embeds the files
// that scripts/setup.sh installs: Rajdhani and IBM Plex Mono from npm, Noto Sans Symbols 2 and
// Noto Sans Math from Debian's fonts-noto-core).
#include <span>
#include <string_view>

namespace vey_client::play::ui::pass {

// One font file carried in the executable.
struct EmbeddedFont {
  std::string_view name;  // as registered: "Rajdhani 600", "NotoSansMath"
  std::span<const unsigned char> data;
};
// The seven, in registration order: "NotoSansSymbols2", "NotoSansMath", then the families'
// own in the order of `Family`.
[[nodiscard]] std::span<const EmbeddedFont> embedded_fonts();
// The licence texts of the carried fonts, one after the other: the SIL Open Font License of
// Rajdhani, of IBM Plex Mono, and the copyright file of Debian's Noto fonts.
[[nodiscard]] std::string_view font_licences();

}  // namespace vey_client::play::ui::pass

/*
 * Carries a reduced render scale from one run to the next through a small TOML file tied to the
 * build. `save_below` writes the file, and `load` reads it back through `from_toml`, falling back
 * to the highest quality when it can't be used. Removal goes through `delete_file`, whose result
 * is only logged and never changes the quality returned.
 */
#include "vey-client/src/preset/preset.hpp"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "protocol/src/build_id.hpp"
#include "vey-client/src/data_file/read.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/face/quality.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::preset {

VEY_LOG_TARGET("vey_client::preset");

namespace {

using data_file::Refusal;
using vey_common::error::json;
using vey_render::quality::Knob;
using vey_render::quality::Quality;

// Reading and writing share these keys, so a saved file is found under the names it was written
// with.
constexpr std::string_view kBuildKey = "build";
constexpr std::string_view kCeilingKey = "ceiling";
constexpr std::string_view kTextPastCap = "a text past its cap";

std::string_view this_build() { return vey_protocol::BuildId::this_build().text(); }

}  // namespace

std::expected<QualityPreset, Refusal> QualityPreset::from_toml(const toml::table& document) {
  const toml::node* build = document.get(kBuildKey);
  const toml::node* ceiling = document.get(kCeilingKey);
  // With both keys missing, the refusal names the ceiling.
  if (ceiling == nullptr) return std::unexpected(data_file::missing_field(document, kCeilingKey));
  if (build == nullptr) return std::unexpected(data_file::missing_field(document, kBuildKey));
  const auto* levels = ceiling->as_table();
  if (levels == nullptr) return std::unexpected(data_file::invalid_type(*ceiling, "struct Quality"));
  // A bad knob is refused at the position of the whole ceiling table, with the reader's own
  // message saying what was wrong.
  const auto read = VEY_TRY(vey_render::quality::read_quality(*levels),
                            [&](auto&& error) { return Refusal::at(vey_render::quality::display(error), *ceiling); });
  const auto* text = build->as_string();
  if (text == nullptr) return std::unexpected(data_file::invalid_type(*build, "a string"));
  // Counts bytes, not characters: 64 pass, 65 are refused.
  if (text->get().size() > kBuildCap) return std::unexpected(Refusal::at(std::string(kTextPastCap), *build));
  return QualityPreset{read, text->get()};
}

// The build has to come before the table header, since in TOML a key after `[ceiling]` would
// belong to that table.
std::string QualityPreset::toml_text() const {
  return fmt::format("{} = {}\n\n[{}]\n{}", kBuildKey, data_file::quoted(build), kCeilingKey,
                     vey_render::quality::toml_text(ceiling));
}

Quality QualityPreset::load(const std::filesystem::path& data_dir) {
  const auto path = data_dir / kPresetFile;
  auto read = data_file::read<QualityPreset>(path);
  if (!read) {
    if (std::holds_alternative<data_file::read_failure::Read>(read.error())) {
      VEY_WARN(kUnreadable, "path"_f = path, "error"_f = json(read.error()));
      return Quality::highest();
    }
    // Deleted before the warning so that the entry can tell the outcome; a failed delete adds its
    // own entry first.
    const bool deleted = delete_file(path);
    VEY_WARN(kDamaged, "path"_f = path, "error"_f = json(read.error()), "deleted"_f = deleted);
    return Quality::highest();
  }
  // A read can succeed and still hold nothing, which means there is no file; that isn't logged.
  if (!*read) return Quality::highest();
  const QualityPreset& preset = **read;
  if (preset.build != this_build()) {
    const bool deleted = delete_file(path);
    VEY_INFO(kForeign, "path"_f = path, "build"_f = preset.build, "deleted"_f = deleted);
    return Quality::highest();
  }
  // Stored levels of the other knobs are dropped here. The render scale is clamped because a file
  // may hold any level up to 255.
  Quality start = Quality::highest();
  start[Knob::RenderScale] = vey_render::quality::clamp(Knob::RenderScale, preset.ceiling[Knob::RenderScale]);
  return start;
}

void QualityPreset::save_below(const std::filesystem::path& data_dir, const Quality& fitted) {
  const auto lower = vey_render::gpu::step_down(fitted);
  if (!lower) {
    VEY_WARN(kNoLower, "ceiling"_f = json(fitted));
    return;
  }
  const auto path = data_dir / kPresetFile;
  // The step down is already in the stored ceiling, so `load` uses it without lowering it again.
  const auto written = data_file::write(path, QualityPreset{*lower, std::string(this_build())});
  if (!written) {
    VEY_WARN(kNotSaved, "path"_f = path, "error"_f = json(written.error()));
    return;
  }
  VEY_INFO(kSaved, "ceiling"_f = json(*lower));
}

Quality ceiling(const std::filesystem::path& data_dir) { return QualityPreset::load(data_dir); }

// Unlinking removes only the name: for a symbolic link the link goes and its target stays.
bool delete_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return true;
  VEY_WARN(kNotDeleted, "path"_f = path, "error"_f = json(vey_common::error::IoFailure::os(errno)));
  return false;
}

}  // namespace vey_client::preset

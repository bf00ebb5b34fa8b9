#include "vey-client/src/preset/preset.hpp"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "protocol/src/build_id.hpp"
#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-render/src/gpu/step_down.hpp"
#include "vey-common/src/error/try.hpp"

namespace vey_client::preset {

VEY_LOG_TARGET("vey_client::preset");

namespace {

using data_file::Refusal;
using vey_common::error::json;
using vey_render::quality::Knob;
using vey_render::quality::Quality;

constexpr std::string_view BUILD_KEY = "build";
constexpr std::string_view CEILING_KEY = "ceiling";
constexpr std::string_view TEXT_PAST_CAP = "a text past its cap";

std::string_view this_build() { return vey_protocol::BuildId::this_build().text(); }

}  // namespace

std::expected<QualityPreset, Refusal> QualityPreset::from_toml(const toml::table& document) {
  const toml::node* build = document.get(BUILD_KEY);
  const toml::node* ceiling = document.get(CEILING_KEY);
  if (ceiling == nullptr) return std::unexpected(data_file::missing_field(document, CEILING_KEY));
  if (build == nullptr) return std::unexpected(data_file::missing_field(document, BUILD_KEY));
  const auto* levels = ceiling->as_table();
  if (levels == nullptr) return std::unexpected(data_file::invalid_type(*ceiling, "struct Quality"));
  const auto read = VEY_TRY(vey_render::quality::read_quality(*levels),
                            [&](auto&& error) { return Refusal::at(vey_render::quality::display(error), *ceiling); });
  const auto* text = build->as_string();
  if (text == nullptr) return std::unexpected(data_file::invalid_type(*build, "a string"));
  if (text->get().size() > BUILD_CAP) return std::unexpected(Refusal::at(std::string(TEXT_PAST_CAP), *build));
  return QualityPreset{read, text->get()};
}

std::string QualityPreset::toml_text() const {
  return fmt::format("{} = {}\n\n[{}]\n{}", BUILD_KEY, data_file::quoted(build), CEILING_KEY,
                     vey_render::quality::toml_text(ceiling));
}

Quality QualityPreset::load(const std::filesystem::path& data_dir) {
  const auto path = data_dir / PRESET_FILE;
  auto read = data_file::read<QualityPreset>(path);
  if (!read) {
    if (std::holds_alternative<data_file::read_failure::Read>(read.error())) {
      VEY_WARN(UNREADABLE, "path"_f = path, "error"_f = json(read.error()));
      return Quality::highest();
    }
    const bool deleted = delete_file(path);
    VEY_WARN(DAMAGED, "path"_f = path, "error"_f = json(read.error()), "deleted"_f = deleted);
    return Quality::highest();
  }
  if (!*read) return Quality::highest();
  const QualityPreset& preset = **read;
  if (preset.build != this_build()) {
    const bool deleted = delete_file(path);
    VEY_INFO(FOREIGN, "path"_f = path, "build"_f = preset.build, "deleted"_f = deleted);
    return Quality::highest();
  }
  Quality start = Quality::highest();
  start[Knob::RenderScale] = vey_render::quality::clamp(Knob::RenderScale, preset.ceiling[Knob::RenderScale]);
  return start;
}

void QualityPreset::save_below(const std::filesystem::path& data_dir, const Quality& fitted) {
  const auto lower = vey_render::gpu::step_down(fitted);
  if (!lower) {
    VEY_WARN(NO_LOWER, "ceiling"_f = json(fitted));
    return;
  }
  const auto path = data_dir / PRESET_FILE;
  const auto written = data_file::write(path, QualityPreset{*lower, std::string(this_build())});
  if (!written) {
    VEY_WARN(NOT_SAVED, "path"_f = path, "error"_f = json(written.error()));
    return;
  }
  VEY_INFO(SAVED, "ceiling"_f = json(*lower));
}

Quality ceiling(const std::filesystem::path& data_dir) { return QualityPreset::load(data_dir); }

bool delete_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return true;
  VEY_WARN(NOT_DELETED, "path"_f = path, "error"_f = json(vey_common::error::IoFailure::os(errno)));
  return false;
}

}  // namespace vey_client::preset

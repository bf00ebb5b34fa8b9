// The readers of the body, field, impostor, rock material, sky, smoke and credits files, chosen by
// the input's kind byte (a byte naming none of them goes to the body reader, which refuses it at
// the header), and the helpers that later code runs on a file that passes. No input may crash,
// read out of bounds or allocate beyond what its bytes justify.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vey-asset/src/body.hpp"
#include "vey-asset/src/credits.hpp"
#include "vey-asset/src/field.hpp"
#include "vey-asset/src/impostor.hpp"
#include "vey-asset/src/rock.hpp"
#include "vey-asset/src/sky.hpp"
#include "vey-asset/src/smoke.hpp"

namespace {

using namespace vey_asset;

void body_file(std::span<const std::uint8_t> bytes) {
  const auto body = body::BodyFile::decode(bytes);
  if (!body) return;
  const auto capsule = body->capsule();
  (void)capsule.signed_m(vey_shader_common::vec3(body->length_m(), 0, 0));
}

void field_layout(std::span<const std::uint8_t> bytes) {
  const auto field = field::FieldLayout::decode(bytes);
  if (!field) return;
  for (const auto& [place, pose] : field->spawns()) {
    (void)field->play_area.holds(pose.position);
    (void)field->play_area.way_in(pose.position);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto kind = size > 7 ? file::kind_of_byte(data[7]) : std::nullopt;
  switch (kind.value_or(file::FileKind::Body)) {
    case file::FileKind::Field:
      field_layout(bytes);
      break;
    case file::FileKind::Impostor:
      (void)impostor::ImpostorFile::decode(bytes);
      break;
    case file::FileKind::RockMaterial:
      (void)rock::RockMaterialFile::decode(bytes);
      break;
    case file::FileKind::Sky:
      (void)sky::SkyFile::decode(bytes);
      break;
    case file::FileKind::Smoke:
      (void)smoke::SmokeFile::decode(bytes);
      break;
    case file::FileKind::Credits:
      (void)credits::CreditsFile::decode(bytes);
      break;
    default:
      body_file(bytes);
      break;
  }
  return 0;
}

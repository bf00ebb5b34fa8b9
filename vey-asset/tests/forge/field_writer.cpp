/*
 * Turns a field description into root bytes and wraps them, with any sections given, in a
 * container of kind 4. The order of the writes is the layout: play area, both sides, rock kinds,
 * rocks.
 */
#include "vey-asset/tests/forge/field_writer.hpp"

#include "vey-asset/tests/forge/container_writer.hpp"

namespace vey_asset::forge {
namespace {

void write_side(RootWriter& out, const SideSpec& side) {
  write_pose(out, side.station);
  // Counts nest: spawns of {{a, b}, {}} write 2, then 2, a, b, then 0.
  out.count(side.spawns.size());
  for (const auto& layer : side.spawns) {
    out.count(layer.size());
    for (const PoseSpec& pose : layer) write_pose(out, pose);
  }
}

}  // namespace

void write_pose(RootWriter& out, const PoseSpec& pose) {
  for (const std::int32_t step : pose.position) out.i32(step);
  for (const float q : pose.rotation) out.f32(q);
}

Bytes FieldSpec::root() const {
  RootWriter out;
  for (const float half : play_area) out.f32(half);
  write_side(out, alpha);
  write_side(out, bravo);
  out.count(rock_kinds.size());
  for (const std::string& kind : rock_kinds) out.text(kind);
  out.count(rocks.size());
  for (const RockSpec& rock : rocks) {
    // Written without comparing it with the number of `rock_kinds`, so a test can store one out of
    // range.
    out.u16(rock.kind);
    write_pose(out, rock.pose);
    out.f32(rock.scale);
  }
  return out.bytes();
}

Bytes FieldSpec::write() const { return ContainerSpec{.kind = 4, .root = root(), .sections = sections}.write(); }

}  // namespace vey_asset::forge

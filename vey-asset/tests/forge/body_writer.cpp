/*
 * Turns a body description into root bytes and wraps them in a container of kind 1. The lists go
 * out as a count followed by their entries, and the order of the writes is the layout, so moving
 * one shifts everything after it. No value is checked here.
 */
#include "vey-asset/tests/forge/body_writer.hpp"

#include "vey-asset/tests/forge/container_writer.hpp"

namespace vey_asset::forge {
namespace {

void write_cones(RootWriter& out, const std::vector<ConeSpec>& cones) {
  out.count(cones.size());
  for (const ConeSpec& cone : cones) {
    write_frame(out, cone.frame);
    out.f32(cone.half_angle);
  }
}

}  // namespace

void write_frame(RootWriter& out, const FrameSpec& frame) {
  for (const float p : frame.position) out.f32(p);
  for (const float q : frame.rotation) out.f32(q);
}

Bytes BodySpec::root() const {
  RootWriter out;
  for (const float axis : ellipsoid) out.f32(axis);
  write_cones(out, laser_cones);
  // The model text is written once, after the frames of all cells. An engaged `launch_cells` with
  // no cells still writes the present mark and a count of 0, unlike an unset one.
  if (launch_cells) {
    out.present().count(launch_cells->cells.size());
    for (const FrameSpec& cell : launch_cells->cells) write_frame(out, cell);
    out.text(launch_cells->model);
  } else {
    out.absent();
  }
  out.count(turrets.size());
  for (const TurretSpec& turret : turrets) {
    write_frame(out, turret.frame);
    out.f32(turret.half_turn).f32(turret.low).f32(turret.high).text(turret.model);
  }
  write_cones(out, cone_mounts);
  out.count(engines.size());
  for (const EngineSpec& engine : engines) {
    write_frame(out, engine.frame);
    out.f32(engine.size);
  }
  return out.bytes();
}

Bytes BodySpec::write() const { return ContainerSpec{.kind = 1, .root = root()}.write(); }

}  // namespace vey_asset::forge

/*
 * Builds ready-made picture inputs from a few numbers, each through the real record types. The
 * pieces fit together by name and position: bodies is keyed by asset names of the shown classes,
 * and salvo wraps a chain that launch made. Results of the make, decode, round and of calls are
 * dereferenced unchecked, so arguments must be values that those calls accept.
 */
#pragma once
// Small builders for the picture's tests: ids, motion segments, shown classes (a launcher class
// "frigate" and the station "station"), a body with launch cells, launch records.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "protocol/src/codec/bit_reader.hpp"
#include "protocol/src/codec/bit_writer.hpp"
#include "protocol/src/records.hpp"
#include "protocol/tests/class_fixture.hpp"
#include "shader-common/src/motion.hpp"
#include "vey-asset/src/body.hpp"
#include "vey-client/src/play/picture/salvo.hpp"
#include "vey-client/src/play/picture/ship_motion.hpp"

namespace vey_client::play::picture::testing {

inline vey_protocol::ShipId ship(std::uint64_t n) { return *vey_protocol::ShipId::make(n); }
inline vey_protocol::MissileId missile(std::uint64_t n) { return *vey_protocol::MissileId::make(n); }
inline vey_protocol::PlayerId player(std::uint64_t n) { return *vey_protocol::PlayerId::make(n); }
inline vey_protocol::AssetName asset(std::string_view name) { return *vey_protocol::AssetName::make(name); }

// A segment at (x, y, z) steps moving at (vx, 0, 0) steps of 1/64 m/s and accelerating (ax, 0, 0).
inline vey_shader_common::MotionSegment segment(int x, int y, int z, int vx = 0, int ax = 0) {
  // Value-initialised, so whatever is not set below stays zero.
  vey_shader_common::MotionSegment s{};
  s.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  s.position = vey_shader_common::GridPos{x, y, z};
  s.velocity = {vx, 0, 0};
  s.acceleration = {ax, 0, 0};
  return s;
}

inline ShipMotion motion(Tick tick, int x, int vx = 0) { return ShipMotion{tick, segment(x, 0, 0, vx)}; }

// The launcher class stays first: salvo below writes ClassId{0}.
inline std::vector<vey_protocol::testing::ClassSpec> class_specs() {
  vey_protocol::testing::ClassSpec frigate;
  frigate.launcher = vey_protocol::testing::FlightSpec{};
  frigate.laser = true;
  return {frigate, vey_protocol::testing::station_spec()};
}

// Goes through the wire format, writing the specs as bits and decoding them again, so a test gets
// classes exactly as the decoder makes them.
inline vey_protocol::ShownClasses shown_classes(const std::vector<vey_protocol::testing::ClassSpec>& specs = class_specs()) {
  std::vector<std::uint8_t> bytes;
  vey_protocol::codec::BitWriter writer(bytes);
  vey_protocol::testing::write_classes(writer, specs);
  // Seven bits are the most that a partly filled last byte can lack.
  writer.bits(0, 7);
  // Made only after the last write, since growing the vector can move its storage.
  vey_protocol::codec::BitReader reader(bytes);
  return *vey_protocol::ShownClasses::decode(reader);
}

// With `cells` false, launch_cells is left as BodyFile makes it.
inline std::shared_ptr<const vey_asset::body::BodyFile> body(bool cells = true) {
  auto file = std::make_shared<vey_asset::body::BodyFile>();
  file->ellipsoid = vey_asset::body::Ellipsoid{30.0f, 8.0f, 8.0f};
  if (cells) {
    // From here to the end of the block `cells` is this vector, hiding the flag of the same name.
    std::vector<vey_asset::body::MountFrame> cells;
    for (float y : {-6.0f, -2.0f, 2.0f, 6.0f}) {
      cells.push_back(vey_asset::body::MountFrame{vey_shader_common::vec3(0.0f, y, 8.0f),
                                                  vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f)});
    }
    file->launch_cells = vey_asset::body::LaunchCells{std::move(cells), asset("missile")};
  }
  return file;
}

// The flag reaches the frigate only; the station's body is built without cells either way.
inline BodyFiles bodies(bool cells = true) { return BodyFiles{{asset("frigate"), body(cells)}, {asset("station"), body(false)}}; }

// `first` and `count` give a run of missile ids: first 10 and count 4 cover 10 to 13.
inline vey_protocol::LaunchChain launch(ShipId launcher, std::uint64_t first, std::uint64_t count, ShipId target,
                                        Tick at, std::uint32_t interval, std::optional<std::uint32_t> fuel = {}) {
  return vey_protocol::LaunchChain{
      vey_protocol::Launch{launcher, *vey_protocol::MissileIdBlock::make(first, count), target, at, interval, 0,
                           *vey_protocol::Direction::of(0.0f, 0.0f, 1.0f), false},
      fuel};
}

// The target is copied from the chain, so the two agree; `tick` is given apart from the launch's
// own `at`.
inline Salvo salvo(const vey_protocol::LaunchChain& chain, Tick tick) {
  return Salvo{.kind = Salvo::Kind::Launched,
               .freeze = std::nullopt,
               .chain = chain,
               .tick = tick,
               .class_id = ClassId{0},
               .team = 0,
               .target = chain.launch.target};
}

}  // namespace vey_client::play::picture::testing

#pragma once
// Stand-ins for what the picture is opened with (a render scene that the test fills, a field, a
// welcome, installed kinds) and record builders. Free of the test framework, so that the fuzz
// target can use them too.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "protocol/src/records.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/tests/support/picture/fixture.hpp"

namespace vey_client::play::picture::testing {

namespace proto = vey_protocol;

// The render scene as the picture sees it: rows that the test sets.
class FakeScene final : public SceneHandle {
 public:
  explicit FakeScene(std::shared_ptr<std::map<ShipId, vey_shader_common::ShipRow>> rows) : rows_(std::move(rows)) {}
  [[nodiscard]] std::optional<vey_shader_common::ShipRow> ship_row(ShipId ship) const override {
    const auto found = rows_->find(ship);
    if (found == rows_->end()) return std::nullopt;
    return found->second;
  }

 private:
  std::shared_ptr<std::map<ShipId, vey_shader_common::ShipRow>> rows_;
};

class FakeGpu final : public SceneOpener {
 public:
  [[nodiscard]] std::expected<std::unique_ptr<SceneHandle>, OpenSceneError> open_scene(
      const vey_asset::field::FieldLayout* field) override {
    opened.push_back(field);
    if (refusal) return std::unexpected(*refusal);
    return std::make_unique<FakeScene>(rows);
  }

  std::optional<OpenSceneError> refusal;
  std::vector<const vey_asset::field::FieldLayout*> opened;
  std::shared_ptr<std::map<ShipId, vey_shader_common::ShipRow>> rows =
      std::make_shared<std::map<ShipId, vey_shader_common::ShipRow>>();
};

inline proto::WirePosition wire(int x, int y = 0, int z = 0) { return *proto::WirePosition::from_wire(x, y, z); }

inline proto::WireMotion wire_motion(Tick from, int x, int vx = 0) {
  return proto::WireMotion{
      from, proto::WireSegment{wire(x), {vx, 0, 0}, std::nullopt, std::nullopt, std::nullopt,
                               *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f))}};
}

// The whole state of missile `id`, member `index` of its salvo, aimed at ship `target`.
inline proto::MissileWhole missile_whole(std::uint64_t id, std::uint16_t index, std::uint64_t target) {
  return proto::MissileWhole{missile(id), index, proto::ClassId{0}, ship(target), wire(10), {}, proto::MissilePhase::Boost,
                             18, 400, std::nullopt, std::nullopt, std::nullopt};
}

inline vey_asset::field::FieldLayout field_layout() {
  const vey_shader_common::vec4 turned(0.0f, 0.0f, 0.0f, 1.0f);
  vey_asset::field::FieldLayout layout{};
  layout.play_area = {100000.0f, 100000.0f, 100000.0f};
  layout.sides = {vey_asset::field::FieldSide{{{-1280000, 0, 0}, turned}, {}},
                  vey_asset::field::FieldSide{{{1280000, 0, 0}, turned}, {}}};
  return layout;
}

inline proto::MatchSettings settings(std::string_view field = "field") {
  return proto::MatchSettings{asset(field), 10, 100, *proto::ClassPrices::make({})};
}

inline proto::Welcome welcome(std::uint64_t viewer = 1, proto::MatchStatus status = proto::match_status::NotStarted{}) {
  return proto::Welcome{player(viewer), 41, settings(), shown_classes(), std::move(status)};
}

// Kinds for every asset the tests' classes name.
inline Kinds kinds() { return Kinds{{asset("frigate"), 7}, {asset("station"), 8}}; }

inline proto::ShipAppears appears(std::uint64_t id, std::optional<std::uint64_t> owner = {},
                                  proto::Team team = proto::Team::Alpha, std::uint16_t number = 1,
                                  std::uint16_t class_id = 0) {
  proto::Owner o = proto::owner::Station{};
  if (owner) o = proto::owner::Player{player(*owner)};
  return proto::ShipAppears{ship(id), proto::ClassId{class_id}, team, o, *proto::NonZeroU16::make(number)};
}

}  // namespace vey_client::play::picture::testing

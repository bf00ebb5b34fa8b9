#pragma once
// The room the in-match panels keep across frames for the lists they work through (the ships, the
// locks, the rows' icons), held by the panel pass's record so that a frame like the last takes no
// heap. Each list belongs to one panel, which empties it (or writes over it) before use; nothing
// here carries meaning from one frame to the next.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vey-client/src/play/ui/panels/arms.hpp"
#include "vey-client/src/play/ui/panels/fleet.hpp"
#include "vey-client/src/play/ui/panels/hint.hpp"
#include "vey-client/src/play/ui/panels/item.hpp"
#include "vey-client/src/play/ui/panels/overview.hpp"
#include "vey-client/src/play/ui/panels/records.hpp"
#include "vey-client/src/play/ui/panels/top.hpp"
#include "vey-client/src/play/ui/tactical/locks.hpp"
#include "vey-client/src/play/ui/volleys.hpp"

namespace vey_client::play::ui::panels {

// The enemy locks on the viewer's ships and their threats, which the fleet, item and overview
// panels all read: the frame's lent record, else made by the first of them to ask in a pass
// (`frame_locks`), so the lock table is walked once a frame; `PanelsOut::clear` marks them unmade.
struct LocksRoom {
  bool made = false;
  tactical::FrameLocks locks;  // made here only while no frame lends its record
};

struct FleetRoom {
  std::vector<picture::SeenShip> mates;
  std::vector<std::optional<std::size_t>> leaders;
  fleet::TreeOrder order;
  fleet::TreeOrder stack;
  std::vector<bool> done;
  Ui::GroupRoom group_room;
  std::vector<vey_protocol::ShipId> group;
  std::vector<vey_protocol::ShipId> followers;
  std::vector<fleet::RowIcon> icons;  // written over, their texts' room kept
  std::vector<Vec2> outline;
  std::vector<Vec2> turned;
};

struct OverviewRoom {
  std::vector<std::pair<float, picture::SeenShip>> contacts;
  volleys::NearestRoom volley_keys;
  std::vector<VolleyRow> volleys;  // the nearest volleys' only
  overview::Reads reads;
};

struct DeckRoom {
  arms::Room arms;
  std::vector<vey_protocol::ShipId> followers;
  std::vector<PathPoint> points;
};

struct CardsRoom {
  std::vector<picture::SeenLock> locks;
  std::vector<Vec2> points;  // a ring's, or the class icon's
  std::vector<Vec2> turned;
};

struct ItemRoom {
  std::vector<item::Button> buttons;  // written over, their labels' room kept
  std::vector<std::string_view> keys;  // each button's key label, empty for none
  std::vector<float> widths;
  std::vector<Rect> boxes;
};

struct TopRoom {
  std::vector<top::Part> parts;
  std::vector<float> widths;
};

struct HintRoom {
  hint::Hint hint;  // rebuilt each frame in its kept room
  Ui::GroupRoom group_room;
  std::vector<vey_protocol::ShipId> group;
  std::vector<TextRun> runs;
};

struct Room {
  LocksRoom locks;
  HintRoom hint;
  TopRoom top;
  ItemRoom item;
  CardsRoom cards;
  FleetRoom fleet;
  OverviewRoom overview;
  DeckRoom deck;
};

}  // namespace vey_client::play::ui::panels

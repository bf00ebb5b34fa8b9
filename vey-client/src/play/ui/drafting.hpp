#pragma once
// The order the player is drafting on screen: at most one at a time. Tags 3 to 7 are the pick
// states, in which the next click on the picture picks what the order aims at.
//
//   if (std::holds_alternative<drafting::None>(ui.drafting)) …
//   ui.drafting = drafting::FormationSlot{lead, slot};
#include <variant>

#include "protocol/src/orders.hpp"

namespace vey_client::play::ui {

// FIXME: stand-ins for the path, facing and orbit drafts, which the drafting code fills in.
struct PathDraft {
  friend bool operator==(const PathDraft&, const PathDraft&) = default;
};
struct FacingDraft {
  friend bool operator==(const FacingDraft&, const FacingDraft&) = default;
};
struct OrbitDraft {
  friend bool operator==(const OrbitDraft&, const OrbitDraft&) = default;
};

namespace drafting {
struct None {  // 0
  friend bool operator==(const None&, const None&) = default;
};
struct Path {  // 1
  PathDraft draft;
  friend bool operator==(const Path&, const Path&) = default;
};
struct Facing {  // 2
  FacingDraft draft;
  friend bool operator==(const Facing&, const Facing&) = default;
};
struct OrbitCentre {  // 3: picking the centre
  friend bool operator==(const OrbitCentre&, const OrbitCentre&) = default;
};
struct OrbitRadius {  // 4: the centre picked, the radius follows the pointer
  OrbitDraft draft;
  friend bool operator==(const OrbitRadius&, const OrbitRadius&) = default;
};
struct ApproachTarget {  // 5
  friend bool operator==(const ApproachTarget&, const ApproachTarget&) = default;
};
struct FormationLead {  // 6
  friend bool operator==(const FormationLead&, const FormationLead&) = default;
};
struct FormationSlot {  // 7: the lead picked, the slot follows the pointer
  vey_protocol::ShipId lead;
  vey_protocol::Slot slot;
  friend bool operator==(const FormationSlot&, const FormationSlot&) = default;
};
}  // namespace drafting

// The alternative's index is the slot's tag.
using Drafting = std::variant<drafting::None, drafting::Path, drafting::Facing, drafting::OrbitCentre,
                              drafting::OrbitRadius, drafting::ApproachTarget, drafting::FormationLead,
                              drafting::FormationSlot>;

}  // namespace vey_client::play::ui

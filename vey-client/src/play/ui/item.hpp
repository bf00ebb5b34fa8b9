#pragma once
// A thing in the match that the pick states, the radial menu and the commands act on: a ship, a
// rock of the field (by its index in the field's rock list) or a volley (by its id, the salvo's
// first missile).
//
//   const Item picked{item::Ship{ship}};
//   if (auto aim = picked.aim(view)) order.facing = Facing{*aim};   // none: a volley gone
//   panel.title(picked.name(view));                                  // "Frigate 3", "Rock", …
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/src/orders.hpp"

namespace vey_client::play::ui {

class PictureView;

namespace item {
struct Ship {  // 0
  vey_protocol::ShipId ship;
  friend bool operator==(const Ship&, const Ship&) = default;
};
struct Rock {  // 1
  std::uint32_t index;
  friend bool operator==(const Rock&, const Rock&) = default;
};
struct Volley {  // 2
  vey_protocol::MissileId volley;
  friend bool operator==(const Volley&, const Volley&) = default;
};
}  // namespace item

inline constexpr std::string_view kRockName = "Rock";
inline constexpr std::string_view kVolleyName = "Volley";

struct Item {
  // The alternative's index is the item's tag.
  std::variant<item::Ship, item::Rock, item::Volley> is;

  // What an order aimed at the item targets: the ship, the rock, or the first live missile of the
  // volley's held salvo; none for a volley the picture no longer holds or whose members are gone.
  [[nodiscard]] std::optional<vey_protocol::Aim> aim(const PictureView& view) const;
  // "Rock", "Volley", or the ship's class and number ("a ship" when the picture doesn't show it
  // or its class is not a shown one).
  [[nodiscard]] std::string name(const PictureView& view) const;

  friend bool operator==(const Item&, const Item&) = default;
};

}  // namespace vey_client::play::ui

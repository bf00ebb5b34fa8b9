#pragma once
// Kinds of records that the picture can't place whole, counted per kind. The first record of a
// kind logs the warning `kUnplacedWarning` with the kind's debug text; later ones only count.
//
//   counts.count(Unplaced::change(ChangeDropped::Span));   // logs once: kind "Change(Span)"
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vey_client::play::picture {

inline constexpr std::string_view kUnplacedWarning =
    "the picture couldn't place a record whole, and counts its kind from here";

// Why a ship's control change was dropped.
enum class ChangeDropped : std::uint8_t { UnknownShip, NoSegment, Span, OffGrid, OutOfRange };
// Why a missile's launch can't be computed.
enum class Unflown : std::uint8_t { NoFlight, NoCells, NoLauncher, OffGrid };

[[nodiscard]] std::string_view name(ChangeDropped reason);
[[nodiscard]] std::string_view name(Unflown reason);

// Ordered by kind, then by the reason of the two kinds that carry one.
struct Unplaced {
  enum class Kind : std::uint8_t {
    Change,
    OlderWhole,
    OfGoneShip,
    OlderContact,
    Unflown,
    WholeOffset,
    WholeNoTeam,
    WholeNoBody,
  };
  Kind kind;
  std::uint8_t reason = 0;  // a ChangeDropped or an Unflown for those kinds, else 0

  [[nodiscard]] static Unplaced of(Kind kind) { return Unplaced{kind, 0}; }
  [[nodiscard]] static Unplaced change(ChangeDropped reason) {
    return Unplaced{Kind::Change, static_cast<std::uint8_t>(reason)};
  }
  [[nodiscard]] static Unplaced unflown(Unflown reason) {
    return Unplaced{Kind::Unflown, static_cast<std::uint8_t>(reason)};
  }
  // "OlderWhole", "Change(Span)", "Unflown(NoCells)", …
  [[nodiscard]] std::string debug() const;
  friend constexpr auto operator<=>(const Unplaced&, const Unplaced&) = default;
};

class UnplacedCounts {
 public:
  void count(Unplaced kind);
  [[nodiscard]] std::uint64_t of(Unplaced kind) const;
  [[nodiscard]] const std::map<Unplaced, std::uint64_t>& all() const { return counts_; }

 private:
  std::map<Unplaced, std::uint64_t> counts_;
};

}  // namespace vey_client::play::picture

/*
 * Turns the kinds of unplaceable records into text and keeps one tally per kind. `count` adds to
 * the map and logs `debug()`'s text on a kind's first record, while `of` reads the tally back.
 */
#include "vey-client/src/play/picture/unplaced.hpp"

#include <fmt/format.h>

#include "vey-common/src/logging/log.hpp"

namespace vey_client::play::picture {

VEY_LOG_TARGET("vey_client::play::picture");

std::string_view name(ChangeDropped reason) {
  switch (reason) {
    case ChangeDropped::UnknownShip: return "UnknownShip";
    case ChangeDropped::NoSegment: return "NoSegment";
    case ChangeDropped::Span: return "Span";
    case ChangeDropped::OffGrid: return "OffGrid";
    case ChangeDropped::OutOfRange: return "OutOfRange";
  }
  // Reached only by a byte cast to no enumerator.
  return "?";
}

std::string_view name(Unflown reason) {
  switch (reason) {
    case Unflown::NoFlight: return "NoFlight";
    case Unflown::NoCells: return "NoCells";
    case Unflown::NoLauncher: return "NoLauncher";
    case Unflown::OffGrid: return "OffGrid";
  }
  return "?";
}

std::string Unplaced::debug() const {
  switch (kind) {
    // The kind decides which enum the raw byte is read as: 2 is Span under Change but NoLauncher
    // under Unflown.
    case Kind::Change: return fmt::format("Change({})", name(static_cast<ChangeDropped>(reason)));
    case Kind::OlderWhole: return "OlderWhole";
    case Kind::OfGoneShip: return "OfGoneShip";
    case Kind::OlderContact: return "OlderContact";
    case Kind::Unflown: return fmt::format("Unflown({})", name(static_cast<Unflown>(reason)));
    case Kind::WholeOffset: return "WholeOffset";
    case Kind::WholeNoTeam: return "WholeNoTeam";
    case Kind::WholeNoBody: return "WholeNoBody";
  }
  return "?";
}

void UnplacedCounts::count(Unplaced kind) {
  // A new kind goes in already at 1, so only repeats are incremented, and they return before any
  // text is built.
  const auto [entry, first] = counts_.try_emplace(kind, 1);
  if (!first) {
    ++entry->second;
    return;
  }
  const std::string text = kind.debug();
  VEY_WARN(kUnplacedWarning, "kind"_f = text);
}

std::uint64_t UnplacedCounts::of(Unplaced kind) const {
  // Looks up without inserting, so asking about an unseen kind gives 0 and leaves `all()`
  // unchanged.
  const auto found = counts_.find(kind);
  return found == counts_.end() ? 0 : found->second;
}

}  // namespace vey_client::play::picture

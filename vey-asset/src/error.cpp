/*
 * Supplies the out-of-line descriptions of the error types that carry no data, each reduced to a
 * bare name.
 */
#include "vey-asset/src/error.hpp"

#include <array>

namespace vey_asset::error {
namespace {

using vey_common::error::describing::unit_variant;
using vey_common::error::describing::UnitVariant;

// Indexed by the enumerator's value, so the names must stay in RootFault's order and number.
constexpr std::array<std::string_view, 3> kRootFaultNames{"End", "Refused", "Malformed"};

}  // namespace

UnitVariant describe(RootFault fault) {
  return unit_variant(kRootFaultNames[static_cast<std::size_t>(fault)]);
}

namespace at {
UnitVariant describe(const Header&) { return unit_variant("Header"); }
UnitVariant describe(const Root&) { return unit_variant("Root"); }
UnitVariant describe(const Checks&) { return unit_variant("Checks"); }
}  // namespace at

}  // namespace vey_asset::error

/*
 * Reads the two look records number by number, each through the range type that refuses values
 * outside its bounds. The first refusal ends the read, and no partly filled record is returned.
 */
#include "vey-asset/src/look.hpp"

#include "protocol/src/ranged.hpp"
#include "vey-asset/src/root_values.hpp"

namespace vey_asset::root {
namespace {

using vey_protocol::AtLeastZero;
using vey_protocol::Ranged;
using vey_protocol::ZeroToOne;

// Reads numbers [from, to) of `out` as values of one range kind.
template <class Rule, std::size_t N>
Result<bool> read_range(Reader& r, std::array<float, N>& out, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) out[i] = VEY_TRY(r.read<Ranged<Rule>>()).get();
  return true;
}

}  // namespace

Result<look::MaterialLook> Codec<look::MaterialLook>::read(Reader& r) {
  look::MaterialLook look{};
  // Ranges are half-open and must join up to cover the array: 0 to 6, then 7 alone, then 8 and 9.
  VEY_TRY(read_range<ZeroToOne>(r, look.numbers, 0, 7));
  VEY_TRY(read_range<AtLeastZero>(r, look.numbers, 7, 8));
  VEY_TRY(read_range<ZeroToOne>(r, look.numbers, 8, 10));
  return look;
}

Result<look::PlumeLook> Codec<look::PlumeLook>::read(Reader& r) {
  look::PlumeLook look{};
  VEY_TRY(read_range<ZeroToOne>(r, look.numbers, 0, 3));
  VEY_TRY(read_range<AtLeastZero>(r, look.numbers, 3, 5));
  return look;
}

}  // namespace vey_asset::root

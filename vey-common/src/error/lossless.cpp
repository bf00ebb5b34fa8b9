/*
 * Applies the float rule of the lossless writer, to a single float or throughout an existing
 * `Json` tree. Values are classified by their bits: without the sign, anything below the all-ones
 * exponent is finite, equal to it is an infinity, and above it is a NaN.
 */
#include "vey-common/src/error/lossless.hpp"

#include <fmt/format.h>

namespace vey_common::error::lossless {
namespace {

constexpr std::string_view kNanPrefix = "nan:";
constexpr std::string_view kInfinity = "inf";
constexpr std::string_view kNegativeInfinity = "-inf";

}  // namespace

Json float64(double value) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  constexpr std::uint64_t kExponent = 0x7ff0000000000000;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if ((bits & ~kSign) < kExponent) return Json(value);
  // Prints the full bits, sign included: the usual quiet NaN gives "nan:7ff8000000000000".
  if ((bits & ~kSign) > kExponent) return Json(fmt::format("{}{:016x}", kNanPrefix, bits));
  return Json(std::string((bits & kSign) != 0 ? kNegativeInfinity : kInfinity));
}

Json float32(float value) {
  constexpr std::uint32_t kSign = std::uint32_t{1} << 31;
  constexpr std::uint32_t kExponent = 0x7f800000;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  if ((bits & ~kSign) < kExponent) return Json(static_cast<double>(value));
  // Formats the 32-bit pattern itself, before any widening, hence eight digits.
  if ((bits & ~kSign) > kExponent) return Json(fmt::format("{}{:08x}", kNanPrefix, bits));
  return Json(std::string((bits & kSign) != 0 ? kNegativeInfinity : kInfinity));
}

// Recurses through arrays and objects, building a new tree and leaving `value` untouched; other
// types are copied as they are.
Json rebuilt(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float:
      return float64(value.get<double>());
    case Json::value_t::array: {
      Json out = Json::array();
      for (const Json& element : value) out.push_back(rebuilt(element));
      return out;
    }
    case Json::value_t::object: {
      Json out = Json::object();
      for (const auto& [key, element] : value.items()) out[key] = rebuilt(element);
      return out;
    }
    default:
      return value;
  }
}

}  // namespace vey_common::error::lossless

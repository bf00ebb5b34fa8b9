// The lossless JSON value writer: turns any describable value (see describe.hpp) into a `Json`
// tree, never losing a float. A finite float stays a JSON number (a 32-bit float is widened
// exactly, so 0.1f becomes 0.10000000149011612); an infinity becomes the string "inf" or "-inf";
// a NaN becomes "nan:" and its bit pattern in lower-case hexadecimal (16 digits for 64-bit, 8 for
// 32-bit), sign and payload included. The rule holds at every depth because every nested value
// goes through the same writer.
//
// The writer refuses a whole value, returning no partial tree, when it meets a path that is not
// valid UTF-8, a system time before 1970, or a map key that is neither text nor an enumeration.
// Two more refusals come from the C++ types, which can hold what the value model cannot: a 128-bit
// integer outside the signed/unsigned 64-bit range, and a negative duration. `json()` (json.hpp)
// turns every refusal into the debug text.
#pragma once

#include <bit>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/try.hpp"
#include "vey-common/src/text/text.hpp"

namespace vey_common::error::lossless {

enum class Refusal : std::uint8_t {
  PathNotUtf8,        // a file-system path whose bytes are not valid UTF-8
  TimeBeforeEpoch,    // a system time before 1970-01-01T00:00:00Z
  MapKeyNotText,      // a map key that is neither text nor an enumeration variant
  IntegerOutOfRange,  // a 128-bit integer that fits neither 64-bit form
  NegativeDuration,   // a duration below zero
};

// The float rule, 64-bit and 32-bit.
[[nodiscard]] Json float64(double value);
[[nodiscard]] Json float32(float value);

// A JSON value written again member by member: unchanged, except that a non-finite float that was
// put into it by hand gets the float rule too.
[[nodiscard]] Json rebuilt(const Json& value);

// Splits a non-negative count of nanoseconds-or-coarser into whole seconds and nanoseconds.
struct SecsNanos {
  std::uint64_t secs;
  std::uint32_t nanos;
};
template <class Rep, class Period>
[[nodiscard]] SecsNanos split(std::chrono::duration<Rep, Period> d) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(d);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
  return SecsNanos{static_cast<std::uint64_t>(secs.count()), static_cast<std::uint32_t>(nanos.count())};
}

inline constexpr std::string_view kSecs = "secs";
inline constexpr std::string_view kNanos = "nanos";
inline constexpr std::string_view kSecsSinceEpoch = "secs_since_epoch";
inline constexpr std::string_view kNanosSinceEpoch = "nanos_since_epoch";
inline constexpr std::string_view kOk = "Ok";
inline constexpr std::string_view kErr = "Err";

// The writer adapter: every value, at every depth, is written through `value`.
struct LosslessFloats {
  template <class T>
  [[nodiscard]] static std::expected<Json, Refusal> value(const T& v);

 private:
  template <class Tuple>
  [[nodiscard]] static std::expected<Json, Refusal> object_of(const Tuple& fields);
  template <class Tuple>
  [[nodiscard]] static std::expected<Json, Refusal> array_of(const Tuple& values);
  template <class K>
  [[nodiscard]] static std::expected<std::string, Refusal> key(const K& k);
  template <class T>
  [[nodiscard]] static std::expected<Json, Refusal> single(std::string_view name, const T& v) {
    Json out = Json::object();
    out[std::string(name)] = VEY_TRY(value(v));
    return out;
  }
};

// Writes one value; the entry point under the generic `json()`.
template <class T>
[[nodiscard]] std::expected<Json, Refusal> write(const T& value) {
  return LosslessFloats::value(value);
}

template <class Tuple>
std::expected<Json, Refusal> LosslessFloats::object_of(const Tuple& fields) {
  Json out = Json::object();
  std::optional<Refusal> refused;
  auto put = [&](const auto& f) {
    auto v = value(f.value);
    if (!v) {
      refused = v.error();
      return false;
    }
    out[std::string(f.name)] = std::move(*v);
    return true;
  };
  describing::apply_values([&](const auto&... f) { static_cast<void>((put(f) && ...)); }, fields);
  if (refused) return std::unexpected(*refused);
  return out;
}

template <class Tuple>
std::expected<Json, Refusal> LosslessFloats::array_of(const Tuple& values) {
  Json out = Json::array();
  std::optional<Refusal> refused;
  auto push = [&](const auto& element) {
    auto v = value(element);
    if (!v) {
      refused = v.error();
      return false;
    }
    out.push_back(std::move(*v));
    return true;
  };
  describing::apply_values([&](const auto&... e) { static_cast<void>((push(e) && ...)); }, values);
  if (refused) return std::unexpected(*refused);
  return out;
}

template <class K>
std::expected<std::string, Refusal> LosslessFloats::key(const K& k) {
  using namespace describing;
  if constexpr (kinds::Text<K>) {
    return std::string(std::string_view(k));
  } else if constexpr (Described<K>) {
    if constexpr (std::is_same_v<decltype(describe(k)), UnitVariant>) {
      return std::string(describe(k).name);
    } else {
      return std::unexpected(Refusal::MapKeyNotText);
    }
  } else {
    return std::unexpected(Refusal::MapKeyNotText);
  }
}

template <class T>
std::expected<Json, Refusal> LosslessFloats::value(const T& v) {
  using namespace describing;
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return Json(v);
  } else if constexpr (std::is_same_v<U, char>) {
    return Json(std::string(1, v));
  } else if constexpr (kinds::kIsInt128<U>) {
    if (v >= 0 && static_cast<unsigned __int128>(v) <= UINT64_MAX) return Json(static_cast<std::uint64_t>(v));
    if constexpr (std::is_same_v<U, __int128>) {
      if (v < 0 && v >= INT64_MIN) return Json(static_cast<std::int64_t>(v));
    }
    return std::unexpected(Refusal::IntegerOutOfRange);
  } else if constexpr (kinds::Integer<U>) {
    return Json(v);
  } else if constexpr (std::is_same_v<U, float>) {
    return float32(v);
  } else if constexpr (std::is_same_v<U, double>) {
    return float64(v);
  } else if constexpr (std::is_same_v<U, Json>) {
    return rebuilt(v);
  } else if constexpr (kinds::Text<U>) {
    return Json(std::string(std::string_view(v)));
  } else if constexpr (std::is_same_v<U, std::filesystem::path>) {
    if (!text::valid_utf8(v.native())) return std::unexpected(Refusal::PathNotUtf8);
    return Json(v.native());
  } else if constexpr (kinds::Unit<U>) {
    return Json(nullptr);
  } else if constexpr (kIsNode<U>) {
    if constexpr (std::is_same_v<U, UnitRecord>) {
      return Json(nullptr);
    } else if constexpr (std::is_same_v<U, UnitVariant>) {
      return Json(std::string(v.name));
    } else if constexpr (std::is_same_v<U, Shown>) {
      return Json(v.text);
    } else if constexpr (kIsRecord<U>) {
      return object_of(v.fields);
    } else if constexpr (kIsNewtype<U>) {
      return value(v.value);
    } else if constexpr (kIsVariantRecord<U>) {
      Json out = Json::object();
      out[std::string(v.name)] = VEY_TRY(object_of(v.fields));
      return out;
    } else if constexpr (kIsNewtypeVariant<U>) {
      return single(v.name, v.value);
    } else {
      Json out = Json::object();
      out[std::string(v.name)] = VEY_TRY(array_of(v.values));
      return out;
    }
  } else if constexpr (Described<U>) {
    return value(describe(v));
  } else if constexpr (kinds::kIsOptional<U>) {
    if (!v) return Json(nullptr);
    return value(*v);
  } else if constexpr (kinds::kIsExpected<U>) {
    if (v.has_value()) {
      if constexpr (std::is_void_v<typename U::value_type>) {
        return single(kOk, nullptr);
      } else {
        return single(kOk, *v);
      }
    }
    return single(kErr, v.error());
  } else if constexpr (kinds::kIsVariant<U>) {
    return std::visit([](const auto& alternative) { return value(alternative); }, v);
  } else if constexpr (kinds::kIsDuration<U>) {
    if (v < U::zero()) return std::unexpected(Refusal::NegativeDuration);
    const SecsNanos s = split(v);
    Json out = Json::object();
    out[std::string(kSecs)] = s.secs;
    out[std::string(kNanos)] = s.nanos;
    return out;
  } else if constexpr (kinds::kIsSystemTime<U>) {
    const auto since = v.time_since_epoch();
    if (since < decltype(since)::zero()) return std::unexpected(Refusal::TimeBeforeEpoch);
    const SecsNanos s = split(since);
    Json out = Json::object();
    out[std::string(kSecsSinceEpoch)] = s.secs;
    out[std::string(kNanosSinceEpoch)] = s.nanos;
    return out;
  } else if constexpr (kinds::Map<U>) {
    Json out = Json::object();
    for (const auto& [k, element] : v) {
      std::string name = VEY_TRY(key(k));
      out[std::move(name)] = VEY_TRY(value(element));
    }
    return out;
  } else if constexpr (kinds::kIsTuple<U>) {
    return array_of(v);
  } else if constexpr (kinds::Sequence<U>) {
    Json out = Json::array();
    for (const auto& element : v) out.push_back(VEY_TRY(value(element)));
    return out;
  } else {
    static_assert(kinds::unsupported<U>, "give the type a describe() found by argument-dependent lookup");
  }
}

}  // namespace vey_common::error::lossless

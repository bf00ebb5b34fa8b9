#pragma once
// Whether two values are the same bit for bit, as a memo that kept what was computed from their
// bits must ask: a value that is not a number matches itself, and 0 and -0 differ. Only for types
// made of four-byte fields, which have no padding to compare.
//
//   if (!same_bits(room.eye_offset, eye_offset)) …   // computed anew
#include <cstring>
#include <type_traits>

namespace vey_client::play::ui {

template <class T>
[[nodiscard]] bool same_bits(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace vey_client::play::ui

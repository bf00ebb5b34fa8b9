#pragma once
// Storage for large buffers that are written whole once and then kept: a decoded level, a mesh's
// vertex and index records. Fresh small pages are dear on a virtual machine (each first touch is a
// trap through the hypervisor, several microseconds), while one 2 MiB huge page costs about as
// much as two dozen small ones and spares 512. So a buffer of a few MiB is placed on huge-page
// boundaries and the kernel is asked for huge pages there:
//
//   std::vector<Vertex, large_storage::Allocator<Vertex>> records;
//   records.reserve(count);                      // 2 MiB-aligned, huge pages advised
//   prefault::for_writing(records.data(), count);
//   records.resize(count);                       // not cleared: see below
//   std::memcpy(records.data(), section, count * sizeof(Vertex));
//
// The rule, per buffer of `size` bytes (`huge_span`): every whole huge page inside it is advised;
// the part past the last whole one is advised too (its page then maps in full) when it fills at
// least half of that page, else it is left to small pages. So a buffer maps at most 1 MiB it does
// not need, and a tail of 1 MiB or more (the index records of a 65,000-vertex mesh: 1.5 MiB less
// a few KiB) costs one huge page's fault instead of 256 or more small ones. A large buffer is a mapping of its own (`mmap`, given back whole on
// release); below kSmallest, and under AddressSanitizer, the request goes to `malloc` as usual.
// Advice only: where the system gives no huge pages, the buffer behaves as before.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace vey_asset::large_storage {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
// The smallest buffer that can fill a huge page under the rule above.
inline constexpr std::size_t kSmallest = kHugePage / 2;

// The bytes from the start of a buffer of `size` bytes that are advised to take huge pages.
[[nodiscard]] std::size_t huge_span(std::size_t size) noexcept;

// `size` bytes (at least one), uninitialised, aligned for any type; throws std::bad_alloc like
// `operator new`. Give them back with `release` and the same size.
[[nodiscard]] void* allocate(std::size_t size);
void release(void* bytes, std::size_t size) noexcept;

// The standard allocator's interface over `allocate` and `release`, for containers of records.
// A record made without a value (`resize`, a vector of a count) is default-initialised, so plain
// records are left unwritten rather than cleared: they are about to be overwritten whole, and a
// container with an allocator of its own would otherwise clear and copy them one by one.
template <class T>
struct Allocator {
  using value_type = T;

  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}  // NOLINT: rebinding keeps the (empty) state

  [[nodiscard]] T* allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(large_storage::allocate(count * sizeof(T)));
  }
  void deallocate(T* records, std::size_t count) noexcept { release(records, count * sizeof(T)); }

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  template <class U>
  friend bool operator==(const Allocator&, const Allocator<U>&) noexcept {
    return true;
  }
};

}  // namespace vey_asset::large_storage

// Replaces the global allocation functions to count heap allocations, kept in its own translation
// unit so the compiler never pairs an inlined allocation with an inlined release.
#include "bench/support/allocation_counter.hpp"

#include <cstdlib>
#include <new>

std::atomic<std::uint64_t> allocations{0};

// The replacements pair malloc with free on purpose; GCC's check sees only the operator names.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#include "vey-asset/src/large_storage.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace vey_asset::large_storage {

std::size_t huge_span(std::size_t size) noexcept {
  const std::size_t whole = size / kHugePage * kHugePage;
  // Rounding the tail up maps a full huge page for it: worth it when at least half the page is
  // used, so that no buffer holds more than half a huge page it does not need.
  return 2 * (size - whole) >= kHugePage ? whole + kHugePage : whole;
}

namespace {

// Under AddressSanitizer every buffer comes from `malloc`, which the sanitizer owns, so that it
// keeps watching the bounds of each.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool small(std::size_t size) noexcept { return kSanitized || size < kSmallest; }

std::size_t page_size() noexcept {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// The bytes a large buffer maps: its huge span, or its size in whole small pages past that.
std::size_t mapped_size(std::size_t size) noexcept {
  const std::size_t span = huge_span(size);
  const std::size_t page = page_size();
  return span >= size ? span : (size + page - 1) / page * page;
}

}  // namespace

// A large buffer is a mapping of its own, cut to start on a huge-page boundary: the allocator would
// place it inside its arenas once it has seen a few such sizes, where a later trim hands the pages
// back and the next buffer faults them in again one small page at a time.
void* allocate(std::size_t size) {
  if (small(size)) {
    if (void* bytes = std::malloc(size == 0 ? 1 : size)) return bytes;
    throw std::bad_alloc();
  }
  const std::size_t mapped = mapped_size(size);
  if (mapped > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const std::size_t reserved = mapped + kHugePage;
  void* region = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(region);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned != start) ::munmap(region, aligned - start);
  if (const std::uintptr_t end = start + reserved; end != aligned + mapped) {
    ::munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  }
  auto* bytes = reinterpret_cast<void*>(aligned);
  // Advice only: a refusal leaves small pages, which is what the buffer would have had anyway.
  if (const std::size_t span = huge_span(size); span != 0) static_cast<void>(::madvise(bytes, span, MADV_HUGEPAGE));
  return bytes;
}

void release(void* bytes, std::size_t size) noexcept {
  if (bytes == nullptr) return;
  if (small(size)) return std::free(bytes);
  ::munmap(bytes, mapped_size(size));
}

}  // namespace vey_asset::large_storage

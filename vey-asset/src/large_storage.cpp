#include "vey-asset/src/large_storage.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace vey_asset::large_storage {

std::size_t huge_span(std::size_t size) noexcept {
  const std::size_t whole = size / kHugePage * kHugePage;
  // Rounding the tail up maps a full huge page for it: worth it when the page is mostly used, so
  // that no buffer holds more than a quarter of a huge page it does not need.
  return 4 * (size - whole) >= 3 * kHugePage ? whole + kHugePage : whole;
}

// A large buffer sits at the first huge-page boundary past one pointer from the start of its
// `malloc` block; that pointer, just before the buffer, is the block to free.
void* allocate(std::size_t size) {
  if (size < kSmallest) {
    if (void* bytes = std::malloc(size == 0 ? 1 : size)) return bytes;
    throw std::bad_alloc();
  }
  const std::size_t span = huge_span(size);
  const std::size_t mapped = span > size ? span : size;
  if (mapped > SIZE_MAX - kHugePage - sizeof(void*)) throw std::bad_alloc();
  void* block = std::malloc(mapped + kHugePage + sizeof(void*));
  if (block == nullptr) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
  auto* bytes = reinterpret_cast<std::uint8_t*>((start + kHugePage - 1) & ~(kHugePage - 1));
  std::memcpy(bytes - sizeof(void*), &block, sizeof(void*));
  // Advice only: a refusal leaves small pages, which is what the buffer would have had anyway.
  if (span != 0) static_cast<void>(::madvise(bytes, span, MADV_HUGEPAGE));
  return bytes;
}

void release(void* bytes, std::size_t size) noexcept {
  if (bytes == nullptr) return;
  if (size < kSmallest) return std::free(bytes);
  void* block = nullptr;
  std::memcpy(&block, static_cast<std::uint8_t*>(bytes) - sizeof(void*), sizeof(void*));
  std::free(block);
}

}  // namespace vey_asset::large_storage

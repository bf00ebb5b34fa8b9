#pragma once
// Fresh memory that is about to be written whole (a decoded level, a mesh's vertex records, a file
// read into a buffer) takes one page fault per page on its first write. Asking the kernel to map the
// whole range writable first does the same work in one call, which on a virtual machine (where
// every fault is a trap through the hypervisor) costs about half as much as faulting page by page.
//
//   auto level = Level::for_overwrite(due);
//   prefault::for_writing(level.writable());
//   decode_into(level.writable());
//
// Best effort: a range below kSmallest bytes, or a kernel without the request, is left to fault on
// demand as before. The contents of the range are never changed, but one byte of each huge page
// it spans is written with its own value: no other thread may use the range during the call.
#include <cstddef>
#include <cstdint>
#include <span>

namespace vey_asset::prefault {

// Below this, the call would cost about as much as the few faults it saves.
inline constexpr std::size_t kSmallest = 256 * 1024;

// Maps every page that holds a byte of `bytes` writable, including the partial pages at its ends
// (they belong to the same mapping, and mapping a page changes none of its bytes).
void for_writing(std::span<std::uint8_t> bytes) noexcept;

template <class T>
void for_writing(T* data, std::size_t count) noexcept {
  for_writing(std::span(reinterpret_cast<std::uint8_t*>(data), count * sizeof(T)));
}

}  // namespace vey_asset::prefault

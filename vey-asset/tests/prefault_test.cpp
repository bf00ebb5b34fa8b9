#include "vey-asset/src/prefault.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace vey_asset::prefault {
namespace {

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Under AddressSanitizer the memset also reads the range's shadow, whose pages fault by where the
// mapping lands: a run's shadow faults can differ from the other run's by a page or two (seen: the
// prefaulted run took one the plain run did not).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kShadowSlack = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kShadowSlack = 2;
#else
constexpr long kShadowSlack = 0;
#endif
#else
constexpr long kShadowSlack = 0;
#endif

// A fresh anonymous mapping of `pages`, each page untouched.
struct Fresh {
  explicit Fresh(std::size_t pages)
      : size(pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))),
        bytes(static_cast<std::uint8_t*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
  ~Fresh() { ::munmap(bytes, size); }
  Fresh(const Fresh&) = delete;
  Fresh& operator=(const Fresh&) = delete;
  std::size_t size;
  std::uint8_t* bytes;
};

// Writing a whole fresh range after a prefault takes no fault for any page of it, including the
// partial pages at both ends of a range that starts and ends inside a page. A range below the
// smallest is left to fault page by page.
TEST(Prefault, WritesAfterItFaultNoPageOfTheRangeUpToThePartialEndPages) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = 2 * kSmallest / page;
  const auto faults_writing = [&](bool prefaulted) {
    Fresh fresh(pages + 2);
    EXPECT_NE(fresh.bytes, MAP_FAILED);
    if (prefaulted) for_writing(std::span(fresh.bytes + page + 100, pages * page - 200));
    const long before = minor_faults();
    std::memset(fresh.bytes + page, 0xa5, pages * page);
    return minor_faults() - before;
  };
  const long plain = faults_writing(false);
  const long prefaulted = faults_writing(true);
  // Every page of the range is spared its fault; a sanitizer's shadow pages fault either way.
  EXPECT_GE(plain - prefaulted + kShadowSlack, static_cast<long>(pages)) << plain << " faults against " << prefaulted;

  Fresh small(4);
  for_writing(std::span(small.bytes, 4 * page));
  const long small_before = minor_faults();
  std::memset(small.bytes, 0x5a, 4 * page);
  EXPECT_GE(minor_faults() - small_before, 4);
}

// The contents of pages already written are kept.
TEST(Prefault, KeepsWhatThePagesHold) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = 2 * kSmallest / page;
  Fresh fresh(pages);
  ASSERT_NE(fresh.bytes, MAP_FAILED);
  for (std::size_t i = 0; i < fresh.size; i += 97) fresh.bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  for_writing(std::span(fresh.bytes + 1, fresh.size - 1));
  // A range that starts on a byte already written, as the first byte of a huge page would be.
  for_writing(std::span(fresh.bytes + 97, fresh.size - 97));
  for (std::size_t i = 0; i < fresh.size; ++i) {
    const std::uint8_t due = i % 97 == 0 ? static_cast<std::uint8_t>(i * 13 + 1) : 0;
    ASSERT_EQ(fresh.bytes[i], due) << "byte " << i;
  }
}

}  // namespace
}  // namespace vey_asset::prefault

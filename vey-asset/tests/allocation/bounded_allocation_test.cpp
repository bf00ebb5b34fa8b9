// Damaged files must not make the readers allocate more than their own bytes justify, and the
// triangle tree's walks must not allocate at all. This program replaces malloc, and mmap (which
// large buffers are mapped with), to watch the requests made while a reader or a query runs, so it
// runs alone and without the address sanitizer (which owns malloc itself).
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vey-asset/tests/json_forms.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-asset/src/file.hpp"
#include "vey-asset/src/texture.hpp"
#include "vey-asset/src/tree.hpp"
#include "vey-asset/tests/forge/container_writer.hpp"
#include "vey-asset/tests/forge/ktx2_writer.hpp"
#include "vey-asset/tests/forge/root_writer.hpp"
#include "vey-common/tests/helpers/sanitizer.hpp"

namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> requests{0};
std::atomic<std::size_t> requested{0};

void note(std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  requests.fetch_add(1, std::memory_order_relaxed);
  requested.fetch_add(size, std::memory_order_relaxed);
  std::size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
}
}  // namespace

#if !VEY_ADDRESS_SANITIZER
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  note(size);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  note(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* old, std::size_t size) {
  note(size);
  return __libc_realloc(old, size);
}
void free(void* p) { __libc_free(p); }
// The C library's own allocator maps through an internal call, so only other callers land here.
void* mmap(void* at, std::size_t size, int protection, int flags, int fd, off_t offset) {
  note(size);
  const long mapped = ::syscall(SYS_mmap, at, size, protection, flags, fd, offset);
  return mapped == -1 ? MAP_FAILED : reinterpret_cast<void*>(mapped);
}
}
#endif

namespace vey_asset {
namespace {

using forge::Bytes;

// What was allocated while `run` ran.
struct Allocations {
  std::size_t largest = 0;    // the largest single request
  std::size_t requests = 0;   // how many requests
  std::size_t requested = 0;  // their bytes together
};

template <class Run>
Allocations during(Run run) {
  largest = 0;
  requests = 0;
  requested = 0;
  watching = true;
  run();
  watching = false;
  return {.largest = largest, .requests = requests, .requested = requested};
}

constexpr std::size_t kMib = 1024 * 1024;

// A zstd frame header: magic, then a descriptor.
Bytes frame(std::initializer_list<std::uint8_t> descriptor) {
  Bytes out;
  forge::put_le(out, 0xFD2FB528, 4);
  for (const std::uint8_t byte : descriptor) out.push_back(byte);
  return out;
}
// An RLE block of `size` copies of one byte.
void rle_block(Bytes& out, std::uint32_t size, bool last) {
  const std::uint32_t header = (last ? 1U : 0U) | (1U << 1) | (size << 3);
  forge::put_le(out, header, 3);
  out.push_back(0x5A);
}

struct Case {
  std::string name;
  Bytes level;
  std::string expected;
  std::size_t limit;
};

TEST(BoundedAllocation, ZstdLevelsThatLieAboutTheirSize) {
  if (vey_common::testing::kAddressSanitizer) GTEST_SKIP() << "malloc belongs to the sanitizer in this build";
  // Single segment, an 8-byte content size of 256 MiB, one 128 KiB block.
  Bytes declared = frame({0xE0});
  forge::put_le(declared, 256 * kMib, 8);
  rle_block(declared, 128 * 1024, true);
  // No content size, a window of 2 GiB, then blocks that stop short.
  Bytes windowed = frame({0x00, (31 - 10) << 3});
  rle_block(windowed, 128 * 1024, false);
  rle_block(windowed, 128 * 1024, false);
  // An honest window of 128 KiB and four real blocks: 512 KiB of a 256 MiB level.
  Bytes honest = frame({0x00, (17 - 10) << 3});
  for (int i = 0; i < 4; ++i) rle_block(honest, 128 * 1024, i == 3);

  // No content size and the common window of 8 MiB that streaming compressors ask for: granted,
  // and the window is all that is allocated beyond the output really produced.
  Bytes common = frame({0x00, (23 - 10) << 3});
  rle_block(common, 128 * 1024, true);

  const std::vector<Case> cases{
      {"declared 256 MiB", declared, R"({"Zstd":{"level":0}})", 1 * kMib},
      {"the common window of 8 MiB", common,
       R"({"LevelBytes":{"level":0,"bytes":131072,"expected":268435456}})", 9 * kMib},
      {"window of 2 GiB", windowed, R"({"Zstd":{"level":0}})", 1 * kMib},
      {"real output short of the level", honest,
       R"({"LevelBytes":{"level":0,"bytes":524288,"expected":268435456}})", 2 * kMib},
  };
  for (const Case& c : cases) {
    forge::Ktx2Spec spec{.vk_format = forge::vk::kRgba8Unorm, .width = 8192, .height = 8192, .zstd = true};
    spec.levels = {Bytes{}};
    spec.forged_uncompressed[0] = 8192ULL * 8192 * 4;
    spec.stored[0] = c.level;
    const Bytes file = spec.write();
    std::string outcome;
    const std::size_t peak = during([&] {
      const auto read = texture::Texture::from_ktx2(file, true);
      outcome = vey_common::error::compact(testing::outcome(read));
    }).largest;
    EXPECT_EQ(outcome, vey_common::error::compact(testing::expected_json(c.expected))) << c.name;
    EXPECT_LT(peak, c.limit) << c.name;
  }
}

// A level that compresses far past the ratio up to which its size is trusted outright (a smooth sky)
// but whose frame states its size, as a one-shot compressor writes it, is decoded straight into one
// storage of that size: no buffer is grown and copied on the way, which would ask for about twice.
TEST(BoundedAllocation, ALevelWhoseFrameStatesItsSizeIsGivenItsStorageOnce) {
  if (vey_common::testing::kAddressSanitizer) GTEST_SKIP() << "malloc belongs to the sanitizer in this build";
  forge::Ktx2Spec flat{.vk_format = forge::vk::kRgba8Unorm, .width = 2048, .height = 2048, .zstd = true};
  flat.levels = {Bytes(std::size_t{2048} * 2048 * 4, 0x42)};
  const Bytes file = flat.write();
  ASSERT_GT(flat.levels[0].size(), 32 * file.size() + 64 * 1024)
      << "the level must compress past the trusted ratio";
  std::optional<texture::Texture> read;
  const std::size_t total = during([&] {
    auto decoded = texture::Texture::from_ktx2(file, true);
    if (decoded) read = std::move(*decoded);
  }).requested;
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->levels(), flat.levels);
  // The level's storage, with its alignment's room, and a little for the texture's own records.
  EXPECT_LT(total, flat.levels[0].size() + 5 * kMib);
}

TEST(BoundedAllocation, ForgedLengthsAndCounts) {
  if (vey_common::testing::kAddressSanitizer) GTEST_SKIP() << "malloc belongs to the sanitizer in this build";
  forge::ContainerSpec forged{.kind = 1, .sections = {Bytes(3, 0)}};
  forged.forged_lengths[0] = std::numeric_limits<std::uint64_t>::max();
  const Bytes container = forged.write();
  EXPECT_LT(during([&] { EXPECT_FALSE(file::read(container, file::FileKind::Body)); }).largest, 1024U);

  const Bytes root = forge::RootWriter().count(std::uint64_t{1} << 60).u32(1).bytes();
  EXPECT_LT(during([&] {
              root::Reader reader(root);
              EXPECT_FALSE(reader.list<std::uint64_t>());
            }).largest,
            1024U);

  // Plain levels all pointing at the same bytes are refused before anything is copied.
  forge::Ktx2Spec plain{.vk_format = forge::vk::kRgba8Unorm, .width = 512, .height = 512};
  plain.levels = forge::pattern_levels(plain.vk_format, 512, 512, 2);
  plain.forged_range[1] = {0, 512 * 512 * 4};
  plain.forged_uncompressed[1] = 512 * 512 * 4;
  const Bytes texture = plain.write();
  EXPECT_LT(during([&] { EXPECT_FALSE(texture::Texture::from_ktx2(texture, false)); }).largest, 4096U);
}

// Nearest points and first hits walk with a fixed stack: no query of theirs allocates.
TEST(TreeWalk, NearestAndFirstHitAllocateNothing) {
  if (vey_common::testing::kAddressSanitizer) GTEST_SKIP() << "malloc belongs to the sanitizer in this build";
  std::mt19937 random(4);
  std::uniform_real_distribution<float> place(-40, 40);
  const auto any = [&] { return tree::vec3(place(random), place(random), place(random)); };
  std::vector<triangle::Triangle> triangles;
  for (int i = 0; i < 3000; ++i) {
    const tree::vec3 at = any();
    triangles.push_back({at, at + tree::vec3(2, 0, 0), at + tree::vec3(0, 2, 1)});
  }
  const tree::TriangleTree tree(triangles);
  std::vector<tree::vec3> points(600);
  for (auto& p : points) p = any();

  std::size_t found = 0;
  const std::size_t walks = during([&] {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      found += tree.nearest(points[i], 5.0f).has_value();
      found += tree.nearest_m(points[i], 1e30f).has_value();
      tree::FirstHit first{.origin = points[i], .delta = points[i + 1] - points[i]};
      tree.walk(first);
      found += first.found;
    }
  }).requests;
  EXPECT_EQ(walks, 0U);
  EXPECT_GT(found, points.size());  // the queries did find things
}

}  // namespace
}  // namespace vey_asset

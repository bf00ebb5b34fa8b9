// Read-back rings on the device: results held back by the GPU, rings grown under pending slots,
// merged demand results and a lost device. The GPU is held with the layer's submission hook, so
// "not mapped yet" is a state the test chooses rather than a race.
#include "vey-render/src/readback/readbacks.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/readback/demand.hpp"
#include "vey-render/tests/support/gpu_memory_test.hpp"

namespace vey_render::readback {
namespace {

namespace vk = vey_render::vk;
namespace testing = vk::testing;

// The tag each result travels with: the number handed to map_on_submit comes back from drain
// beside the bytes, so a test can tell which submission an arrival belongs to and which one is
// absent.
struct Frame {
  std::uint32_t number = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct Arrival {
  std::uint32_t frame;
  std::vector<std::uint32_t> words;
  friend bool operator==(const Arrival&, const Arrival&) = default;
};

class Rings : public vk::test::GpuMemoryTest {
 protected:

  // One frame: the source gets `words` by a queue write, the ring copies `size` bytes of it.
  template <class T>
  void frame(Readbacks<T>& ring, T meta, std::vector<std::uint32_t> words) {
    // Byte size of the words, used for the source buffer and for both sizes given to the ring, so
    // the whole source is copied.
    const auto size = words.size() * 4;
    auto source = device_->create_buffer({"result", size, vk::BufferUsage::kCopySrc | vk::BufferUsage::kCopyDst});
    device_->queue().write_buffer(source, 0, vk::test::bytes_of(words));
    auto encoder = device_->create_command_encoder("frame");
    ring.map_on_submit(encoder, size, std::move(meta), source, size);
    device_->queue().submit(encoder.finish());
    // Polls without waiting, because several tests call this while they hold the GPU themselves
    // and have yet to release it.
    device_->poll(vk::Wait::no);
  }

  // Copies every result out of the callback into words of its own, so the arrivals can be compared
  // after the drain has ended. The order of the vector is the order in which the ring handed the
  // results on.
  std::vector<Arrival> drain(Readbacks<Frame>& ring) {
    std::vector<Arrival> arrived;
    ring.drain([&](Frame f, std::span<const std::byte> bytes) {
      std::vector<std::uint32_t> words(bytes.size() / 4);
      std::memcpy(words.data(), bytes.data(), bytes.size());
      arrived.push_back({f.number, words});
    });
    return arrived;
  }

};

TEST_F(Rings, AFourthResultWhileThreeAreUnmappedIsDroppedAndTheThreeArriveInSlotOrder) {
  auto ring = Readbacks<Frame>::make(context(), "frames", memory::Subsystem::Timing, 8);
  ASSERT_TRUE(ring);
  // Three slots of 8 bytes each are counted as soon as the ring is made, before any frame uses
  // them.
  EXPECT_EQ(memory_->counted(memory::Subsystem::Timing), 3u * 8);
  // The hold has to come before the first frame; it keeps the later submissions from completing
  // too, so all four frames meet an unmapped ring.
  testing::hold_next_submission(*device_);
  for (std::uint32_t f = 1; f <= 4; ++f) {
    frame(*ring, Frame{f}, {f * 10, f * 10 + 1});
    EXPECT_TRUE(drain(*ring).empty()) << "frame " << f << ": nothing is mapped while the GPU is held";
  }
  EXPECT_TRUE(ring->pending(0) && ring->pending(1) && ring->pending(2));
  testing::release_submission(*device_);
  device_->poll(vk::Wait::yes);
  // Frame f carries {10f, 10f + 1}, so a slot with the wrong contents would show. Frame 4 found
  // slots 0 to 2 pending and left nothing behind.
  EXPECT_EQ(drain(*ring), (std::vector<Arrival>{{1, {10, 11}}, {2, {20, 21}}, {3, {30, 31}}}));
  EXPECT_FALSE(ring->pending(0) || ring->pending(1) || ring->pending(2));
  frame(*ring, Frame{5}, {50, 51});
  device_->poll(vk::Wait::yes);
  EXPECT_EQ(drain(*ring), (std::vector<Arrival>{{5, {50, 51}}})) << "the ring goes on after a dropped result";
}

TEST_F(Rings, AGrowLeavesAPendingSlotSmallAndUnchosenUntilDrained) {
  // Starts with slots of one word, so frame 1 fits and the 16-byte frames below fit only in slots
  // that have grown.
  auto ring = Readbacks<Frame>::make(context(), "frames", memory::Subsystem::Mesh, 4);
  ASSERT_TRUE(ring);
  testing::hold_next_submission(*device_);
  frame(*ring, Frame{1}, {7});
  // Slot 0 is waiting for frame 1, so only slots 1 and 2 get new buffers. Replacing slot 0 here
  // would lose the result that is still on its way, and the account stands at 4 + 16 + 16 = 36
  // bytes.
  ASSERT_TRUE(ring->grow(context(), 16));
  EXPECT_EQ((std::array{ring->capacity(0), ring->capacity(1), ring->capacity(2)}), (std::array<std::uint64_t, 3>{4, 16, 16}));
  EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), 4u + 16 + 16);
  frame(*ring, Frame{2}, {1, 2, 3, 4});
  frame(*ring, Frame{3}, {5, 6, 7, 8});
  frame(*ring, Frame{4}, {9, 9, 9, 9});  // no idle slot of 16 bytes: dropped
  testing::release_submission(*device_);
  device_->poll(vk::Wait::yes);
  EXPECT_EQ(drain(*ring), (std::vector<Arrival>{{1, {7}}, {2, {1, 2, 3, 4}}, {3, {5, 6, 7, 8}}}));
  EXPECT_EQ(ring->capacity(0), 4u) << "draining does not grow";
  // Slot 0 is idle after the drain, so the same request now reaches it. The other two already have
  // 16 bytes and stay as they are, which makes the total 48.
  ASSERT_TRUE(ring->grow(context(), 16));
  EXPECT_EQ(ring->capacity(0), 16u);
  EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), 3u * 16) << "the small buffer was given back";
  frame(*ring, Frame{5}, {1, 1, 1, 1});
  EXPECT_TRUE(ring->pending(0)) << "the grown slot is chosen first again";
}

TEST_F(Rings, RefusalsKeepWhatWasThere) {
  constexpr std::uint64_t kMib = 1ull << 20;
  testing::fake_memory_figures(*device_, vk::MemoryFigures{1024 * kMib, 700 * kMib});  // 68 MiB below the line
  memory_.emplace(memory::Memory::of(*device_));
  auto ring = Readbacks<Frame>::make(context(), "frames", memory::Subsystem::Mesh, 4);
  ASSERT_TRUE(ring);
  // 100 MiB is more than the 68 MiB left, and the error names the size of one slot, not of three.
  // All three slots keep their 4 bytes, so a refused grow leaves a usable ring.
  EXPECT_EQ(ring->grow(context(), 100 * kMib).error(), (memory::OutOfBudget{memory::Subsystem::Mesh, quality::Bytes{100 * kMib}}));
  EXPECT_EQ((std::array{ring->capacity(0), ring->capacity(1), ring->capacity(2)}), (std::array<std::uint64_t, 3>{4, 4, 4}));
  EXPECT_EQ(memory_->counted(memory::Subsystem::Mesh), 3u * 4);
  // 70 MiB is just above the room that is left, so making a ring this large is refused as well and
  // its account stays at 0.
  auto refused = Readbacks<Frame>::make(context(), "frames", memory::Subsystem::Timing, 70 * kMib);
  EXPECT_EQ(refused.error(), (memory::OutOfBudget{memory::Subsystem::Timing, quality::Bytes{70 * kMib}}));
  EXPECT_EQ(memory_->counted(memory::Subsystem::Timing), 0u);
  testing::real_memory_figures(*device_);
}

TEST_F(Rings, TwoDemandResultsMergeInOneDrain) {
  auto ring = Readbacks<Uploads>::make(context(), kDemandLabel, memory::Subsystem::Mesh, kDemandFirstSize);
  ASSERT_TRUE(ring);
  // The second result below has three words, 12 bytes, so the slots must hold that much before it
  // is submitted.
  ASSERT_TRUE(ring->grow(context(), 12));
  frame(*ring, Uploads{8}, {5, 9});
  frame(*ring, Uploads{6}, {3, 10, 2});
  device_->poll(vk::Wait::yes);
  DemandMerge merge;
  ring->drain(merge);
  // Word by word the smaller value is expected: 3 of 5 and 3, then 9 of 9 and 10. The third word,
  // 2, exists only in the second result and is kept. Of the uploads 8 and 6, the result is 6.
  EXPECT_EQ(merge.take(), (Demand{{3, 9, 2}, 6}));
}

TEST_F(Rings, ALostDeviceFreesTheSlotAndHandsNothingOn) {
  auto ring = Readbacks<Frame>::make(context(), "frames", memory::Subsystem::Mesh, 8);
  ASSERT_TRUE(ring);
  testing::hold_next_submission(*device_);
  frame(*ring, Frame{1}, {1, 2});
  // The device is lost while frame 1's slot is still pending, which is the case where a slot could
  // stay taken for good.
  testing::lose(*device_);
  // The hook's loss leaves the held work running; the layer waits it out when it polls.
  testing::release_submission(*device_);
  frame(*ring, Frame{2}, {3, 4});  // a submission the lost device drops
  device_->poll(vk::Wait::yes);
  EXPECT_TRUE(drain(*ring).empty());
  // Empty arrivals alone would not prove this: a slot still marked pending could take no further
  // result.
  EXPECT_FALSE(ring->pending(0) || ring->pending(1) || ring->pending(2));
}

}  // namespace
}  // namespace vey_render::readback

// The font set's bakes: new sizes off the frame, a new scale at once, the carried bytes read in
// place.
#include "vey-client/src/play/ui/pass/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "vey-common/src/thread/identity.hpp"

namespace vey_client::play::ui::pass {
namespace {

// Drives a font set through its bakes and checks which atlas is in service after each step. Asking
// for a size with font() records it, the next update() bakes it or hands a job to the runner, and
// a later update() takes the finished atlas and returns its image. HeldBakes keeps those jobs in a
// list, so a test decides when a bake ends. The remaining tests look at who owns the font bytes
// and at the thread the program itself bakes on.
constexpr FontSize kMove{Family::Rajdhani700, 11.0f};
constexpr FontSize kFigures{Family::PlexMono400, 14.0f};

// A font set whose bakes of new sizes wait until the test runs them.
struct HeldBakes {
  // Declared before the font set, so it is built first and destroyed last: the runner below pushes
  // into it.
  std::vector<std::function<void()>> jobs;
  // The runner holds this struct's address, so a HeldBakes has to stay where it was made.
  FontSet fonts{[this](std::function<void()> job) { jobs.push_back(std::move(job)); }};
};

TEST(FontSet, ANewSizeIsBakedOffTheFrameAndTakenIntoServiceByTheUpdateAfterItsBakeEnded) {
  HeldBakes held;
  FontSet& fonts = held.fonts;
  ASSERT_TRUE(fonts.update(1.0f)) << "the first atlas is baked at once";
  EXPECT_TRUE(held.jobs.empty());
  // Kept by address: while the bake waits, the same atlas object must stay in service.
  ImFontAtlas* first = &fonts.atlas();
  EXPECT_EQ(fonts.font(kMove.family, kMove.size), first->Fonts[0]) << "the default font stands in meanwhile";

  EXPECT_FALSE(fonts.update(1.0f));
  ASSERT_EQ(held.jobs.size(), 1u) << "the bake of the new size";
  EXPECT_TRUE(fonts.baking());
  // Called for its side effect, which is to record the size as wanted while the other bake is
  // still waiting.
  static_cast<void>(fonts.font(kFigures.family, kFigures.size));
  EXPECT_FALSE(fonts.update(1.0f)) << "nothing is taken before the bake ends";
  EXPECT_EQ(held.jobs.size(), 1u) << "one bake at a time";
  EXPECT_EQ(&fonts.atlas(), first);
  EXPECT_EQ(fonts.baked(kMove), nullptr);

  // Running the job ends the bake but changes nothing in service; the update that follows makes
  // the swap.
  held.jobs[0]();
  const auto image = fonts.update(1.0f);
  ASSERT_TRUE(image) << "the ended bake's atlas, handed out";
  EXPECT_NE(fonts.baked(kMove), nullptr);
  EXPECT_EQ(fonts.baked(kFigures), nullptr) << "asked for after its bake began";
  EXPECT_EQ(fonts.builds(), 2u);
  EXPECT_EQ(image->width, static_cast<std::uint32_t>(fonts.atlas().TexWidth));
  EXPECT_EQ(image->height, static_cast<std::uint32_t>(fonts.atlas().TexHeight));

  EXPECT_FALSE(fonts.update(1.0f));
  ASSERT_EQ(held.jobs.size(), 2u) << "the size asked for meanwhile gets a bake of its own";
  held.jobs[1]();
  EXPECT_TRUE(fonts.update(1.0f));
  EXPECT_NE(fonts.baked(kFigures), nullptr);
  // The second atlas replaces the first one whole, so it has to hold the earlier size too.
  EXPECT_NE(fonts.baked(kMove), nullptr);
  EXPECT_FALSE(fonts.baking());
}

TEST(FontSet, ANewScaleBakesAtOnceAndDropsTheBakeUnderWay) {
  HeldBakes held;
  FontSet& fonts = held.fonts;
  ASSERT_TRUE(fonts.update(1.0f));
  static_cast<void>(fonts.font(kMove.family, kMove.size));
  EXPECT_FALSE(fonts.update(1.0f));
  ASSERT_EQ(held.jobs.size(), 1u);

  ASSERT_TRUE(fonts.update(2.0f)) << "a new scale is baked within the update";
  EXPECT_FLOAT_EQ(fonts.pixels_per_point(), 2.0f);
  ASSERT_NE(fonts.baked(kMove), nullptr) << "with every size asked for";
  // 11 points at 2 pixels per point are baked at 22 pixels.
  EXPECT_FLOAT_EQ(fonts.baked(kMove)->FontSize, 22.0f);
  EXPECT_FALSE(fonts.baking());

  held.jobs[0]();  // the bake at the old scale ends with no set to take it
  EXPECT_FALSE(fonts.update(2.0f));
  EXPECT_FLOAT_EQ(fonts.pixels_per_point(), 2.0f);
  // One build per scale; the dropped bake is not counted.
  EXPECT_EQ(fonts.builds(), 2u);
}

TEST(FontSet, TheCarriedBytesAreReadInPlaceAndOutliveEveryAtlas) {
  const auto files = embedded_fonts();
  const auto carried = [&](const void* data) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Compares addresses, not contents, so a copy of the same bytes does not pass.
    return std::ranges::any_of(files, [&](const EmbeddedFont& file) { return bytes == file.data.data(); });
  };
  {
    // Made without a runner, so new sizes are baked inside update(). The block ends the set's life
    // before the files are read again below.
    FontSet fonts;
    ASSERT_TRUE(fonts.update(1.0f));
    static_cast<void>(fonts.font(kMove.family, kMove.size));
    ASSERT_TRUE(fonts.update(1.0f)) << "baked at once: the first atlas is deleted";
    const auto& configs = fonts.atlas().ConfigData;
    // With the default font alone the loop below would check nothing.
    ASSERT_GT(configs.Size, 1);
    EXPECT_FALSE(carried(configs[0].FontData)) << "the toolkit's default font, its own";
    for (int i = 1; i < configs.Size; ++i) EXPECT_TRUE(carried(configs[i].FontData)) << "font " << i << ", not a copy";
  }
  // An atlas that freed them would have failed under the address sanitizer; they still read whole.
  for (const auto& file : files) {
    const bool truetype = std::memcmp(file.data.data(), "\0\1\0\0", 4) == 0;
    EXPECT_TRUE(truetype || std::memcmp(file.data.data(), "OTTO", 4) == 0) << file.name;
  }
}

TEST(FontSet, TheProgramsBakeRunsOnAThreadOfItsOwnThatTheCallerDoesNotWaitFor) {
  std::promise<void> release;
  // Shared because a promise cannot be copied, while a std::function needs a copyable job.
  auto named = std::make_shared<std::promise<std::string>>();
  auto name = named->get_future();
  // A runner that ran the job on this thread would hang here, since the release comes after the
  // call.
  bake_thread()([named, held = release.get_future().share()] {
    held.wait();
    named->set_value(vey_common::thread::this_thread_name());
  });
  // The runner returned while its job still waits: a stop never waits for a bake.
  release.set_value();
  EXPECT_EQ(name.get(), "font-bake");
}

}  // namespace
}  // namespace vey_client::play::ui::pass

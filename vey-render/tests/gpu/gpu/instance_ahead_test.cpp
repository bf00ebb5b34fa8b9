// The instance made ahead: on a thread of its own, its maker's outcome handed over whole, and the
// process's one taken once, by the build's system maker.
#include "vey-render/src/gpu_root/instance_ahead.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "vey-render/src/gpu_root/gpu.hpp"

namespace vey_render::gpu_root {
namespace {

TEST(InstanceAhead, TheMakerRunsOnAThreadOfItsOwnAndItsFailureIsHandedOver) {
  std::thread::id maker_thread;
  auto ahead = InstanceAhead::start([&]() -> MadeInstance {
    maker_thread = std::this_thread::get_id();
    return std::unexpected(vk::setup_error::NoAdapter{});
  });
  const MadeInstance made = std::move(ahead).take();
  EXPECT_NE(maker_thread, std::this_thread::get_id());
  ASSERT_FALSE(made.has_value());
  EXPECT_TRUE(std::holds_alternative<vk::setup_error::NoAdapter>(made.error()));
}

TEST(InstanceAhead, TheProcesssInstanceGoesToTheBuildsMakerOnce) {
  EXPECT_FALSE(take_instance_ahead().has_value()) << "none was started";
  start_instance_ahead();
  start_instance_ahead();  // ignored: one is untaken
  auto made = BuildHooks::system().make_instance();
  ASSERT_TRUE(made.has_value());
  EXPECT_FALSE(made->adapters().empty());
  // The build's maker took it: nothing is left ahead, and the next build makes its own.
  EXPECT_FALSE(take_instance_ahead().has_value());
  auto next = BuildHooks::system().make_instance();
  ASSERT_TRUE(next.has_value());
  EXPECT_FALSE(next->adapters().empty());
}

}  // namespace
}  // namespace vey_render::gpu_root

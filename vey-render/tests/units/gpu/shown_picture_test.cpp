// The key of a frame's picture and what the window shows: a view or a UI without a key leaves the
// frame uncompared; size and format are part of the picture; a loss forgets what was shown.
#include "vey-render/src/gpu/shown_picture.hpp"

#include <gtest/gtest.h>

namespace vey_render::gpu {
namespace {

TEST(ShownPicture, KeysSetThePictureApartBySizeAndFormatAndNeedNoViewAndAUiKey) {
  const vk::SurfaceConfiguration config{vk::TextureFormat::Bgra8UnormSrgb, 1280, 800};
  const auto key = ShownPicture::key(true, 5, config);
  ASSERT_TRUE(key);
  EXPECT_EQ(ShownPicture::key(true, 5, config), key);
  EXPECT_FALSE(ShownPicture::key(false, 5, config)) << "a view";
  EXPECT_FALSE(ShownPicture::key(true, std::nullopt, config)) << "a UI without a key";
  const vk::SurfaceConfiguration others[] = {
      {vk::TextureFormat::Bgra8UnormSrgb, 800, 1280},
      {vk::TextureFormat::Bgra8UnormSrgb, 1280, 801},
      {vk::TextureFormat::Rgba8UnormSrgb, 1280, 800},
  };
  for (const auto& other : others) EXPECT_NE(ShownPicture::key(true, 5, other), key) << other.width << "×" << other.height;
  EXPECT_NE(ShownPicture::key(true, 6, config), key);
}

TEST(ShownPicture, ShowsThePresentedKeyUntilLost) {
  ShownPicture shown;
  EXPECT_FALSE(shown.shows(1)) << "nothing presented yet";
  EXPECT_FALSE(shown.shows(std::nullopt));
  shown.presented(1);
  EXPECT_TRUE(shown.shows(1));
  EXPECT_FALSE(shown.shows(2));
  EXPECT_FALSE(shown.shows(std::nullopt)) << "a frame without a key is always drawn";
  shown.presented(std::nullopt);
  EXPECT_FALSE(shown.shows(1)) << "a frame without a key replaced the picture";
  shown.presented(1);
  shown.lost();
  EXPECT_FALSE(shown.shows(1));
}

}  // namespace
}  // namespace vey_render::gpu

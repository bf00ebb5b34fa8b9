// The key of a frame's picture and what the window shows: views or a UI without a key leave the
// frame uncompared; the views' key, size and format are part of the picture; a loss forgets what
// was shown.
#include "vey-render/src/gpu/shown_picture.hpp"

#include <gtest/gtest.h>

namespace vey_render::gpu {
namespace {

TEST(ShownPicture, KeysSetThePictureApartByViewsSizeAndFormatAndNeedBothKeys) {
  const vk::SurfaceConfiguration config{vk::TextureFormat::Bgra8UnormSrgb, 1280, 800};
  const auto key = ShownPicture::key(0, 5, config);
  ASSERT_TRUE(key);
  EXPECT_EQ(ShownPicture::key(0, 5, config), key);
  EXPECT_FALSE(ShownPicture::key(std::nullopt, 5, config)) << "views without a key";
  EXPECT_FALSE(ShownPicture::key(0, std::nullopt, config)) << "a UI without a key";
  const vk::SurfaceConfiguration others[] = {
      {vk::TextureFormat::Bgra8UnormSrgb, 800, 1280},
      {vk::TextureFormat::Bgra8UnormSrgb, 1280, 801},
      {vk::TextureFormat::Rgba8UnormSrgb, 1280, 800},
  };
  for (const auto& other : others) EXPECT_NE(ShownPicture::key(0, 5, other), key) << other.width << "×" << other.height;
  EXPECT_NE(ShownPicture::key(0, 6, config), key);
  EXPECT_NE(ShownPicture::key(3, 5, config), key) << "views that stood still";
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

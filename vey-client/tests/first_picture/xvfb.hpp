#pragma once
// An X server of the test's own, whose screen is also a file: Xvfb with `-fbdir`, so that what the
// window system shows can be read back and held against what the GPU presented.
//
//   XvfbScreen screen(folder, 1280, 720);   // waits until the server accepts connections
//   setenv("DISPLAY", screen.display().c_str(), 1);
//   … draw and present …
//   auto shown = screen.snapshot(folder / "screen.png");   // the screen as a PNG (ImageMagick)
//
// The server is stopped (and waited for) when the object goes.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace vey_client::first_picture {

class XvfbScreen {
 public:
  // Starts Xvfb on a display number it picks itself, with a `width` × `height` 24-bit screen kept
  // in `folder`; returns once the server has written its number, which it does when it is ready.
  // An Xvfb that does not start leaves `display()` empty.
  XvfbScreen(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height);
  ~XvfbScreen();
  XvfbScreen(const XvfbScreen&) = delete;
  XvfbScreen& operator=(const XvfbScreen&) = delete;

  // ":N", or empty when the server did not start.
  [[nodiscard]] const std::string& display() const { return display_; }
  // Converts the screen file (XWD) into a PNG at `png` with ImageMagick; false when that failed.
  [[nodiscard]] bool snapshot(const std::filesystem::path& png) const;

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace vey_client::first_picture

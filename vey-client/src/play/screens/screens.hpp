#pragma once
// The screens' lasting state: what the menus, the lobby and the overlays keep for the whole
// process, and what the play session sets in it. Main thread only.
//
//   Screens screens(spoke_text, assets_folder, attempt != 1);
//   screens.frame_at(now);                // every UI frame, first
//   screens.from_menu = true;             // the menu's Play asked the join that was taken
//   screens.match_once = !screens.from_menu;   // every welcome: arms the lobby's side pick
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "vey-client/src/os/linux/open_with.hpp"
#include "vey-client/src/play/screens/paint_state.hpp"
#include "vey-client/src/play/screens/store.hpp"
#include "vey-client/src/play/screens/view.hpp"

namespace vey_client::play::screens {

// The frame times of the last second, oldest first, in a fixed ring: a frame allocates nothing.
// Past 1024 frames in one second the oldest go early, which no real frame rate reaches.
class FrameWindow {
 public:
  static constexpr std::size_t kCapacity = 1024;

  // Appends `at`, then drops from the front every time more than 1 s older than `at` (a time
  // exactly 1 s old stays).
  void record(Instant at);
  // (count − 1) / span of the window in seconds; none for fewer than two frames or no span.
  [[nodiscard]] std::optional<float> fps() const;
  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  [[nodiscard]] Instant at(std::size_t i) const { return times_[(first_ + i) % kCapacity]; }
  std::array<Instant, kCapacity> times_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

class Screens {
 public:
  // `spoke` is the spoke's address text the menus show, `assets` the folder the credits come from
  // (read here, once), `successor` whether this process was started by a run that ended.
  Screens(std::string spoke, std::filesystem::path assets, bool successor)
      : credits(store::Credits::read(assets)), spoke_(std::move(spoke)), assets_(std::move(assets)),
        successor_(successor) {}

  [[nodiscard]] const std::string& spoke() const { return spoke_; }
  [[nodiscard]] const std::filesystem::path& assets() const { return assets_; }
  // Whether the menu says the game restarted after a problem; the menu's Play clears it.
  [[nodiscard]] bool successor() const { return successor_; }
  void set_successor(bool successor) { successor_ = successor; }

  void frame_at(Instant at) { frames.record(at); }
  [[nodiscard]] std::optional<float> fps() const { return frames.fps(); }

  PaintState paint;
  store::Credits credits;
  FrameWindow frames;
  // The join that was taken came from the main menu's Play: cleared by every join ask that is
  // taken, set by the menu's.
  bool from_menu = false;
  // The lobby's automatic side pick is spent (or not wanted) for this session: every welcome sets
  // it to `!from_menu`, the first lobby view that finds it clear sets it.
  bool match_once = false;
  // The main menu's note: set by the loss policy and by a cancelled join, cleared by a welcome and
  // by the menu's Play.
  std::optional<view::Note> note;
  // The connecting screen's count of rejoins after losses that showed the spoke unreachable.
  std::uint32_t retries = 0;
  // The UI pass holds the settings file's player settings.
  bool settings_pushed = false;
  // The renderer's residency after the last presented frame (0 until every pipeline was built and
  // drawn once, then 1 or 2); −1 before any frame was presented. The lobby prepares while it is 0
  // or below.
  std::int8_t graphics_ready = -1;
  // The openers that links were handed to, until reaped.
  os::linux::Openers openers;

 private:
  std::string spoke_;
  std::filesystem::path assets_;
  bool successor_;
};

}  // namespace vey_client::play::screens

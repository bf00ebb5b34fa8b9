#pragma once
// The screens' lasting state: what the menus and the connecting screen keep for the whole process,
// and what the play session sets in it. Main thread only.
//
//   Screens screens(spoke_text, assets_folder, attempt != 1);
//   screens.from_menu = true;             // the menu's Play asked the join that was taken
//   screens.note.reset();                 // a welcome clears the menu's note
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "vey-client/src/play/screens/view.hpp"

namespace vey_client::play::screens {

class Screens {
 public:
  // `spoke` is the spoke's address text the menus show, `assets` the folder the credits come from,
  // `successor` whether this process was started by a run that ended.
  Screens(std::string spoke, std::filesystem::path assets, bool successor)
      : spoke_(std::move(spoke)), assets_(std::move(assets)), successor_(successor) {}

  [[nodiscard]] const std::string& spoke() const { return spoke_; }
  [[nodiscard]] const std::filesystem::path& assets() const { return assets_; }
  [[nodiscard]] bool successor() const { return successor_; }

  // The join that was taken came from the main menu's Play: cleared by every join ask that is
  // taken, set by the menu's.
  bool from_menu = false;
  // Set by a welcome unless the join came from the main menu; the screen that shows it clears it.
  bool match_once = false;
  // The main menu's note: set by the loss policy, cleared by a welcome.
  std::optional<view::Note> note;
  // The connecting screen's count of rejoins after losses that showed the spoke unreachable.
  std::uint32_t retries = 0;
  // The main thread's CPU time of the last drawn frame, from the GPU's frame report.
  std::chrono::nanoseconds frame_cpu{0};

 private:
  std::string spoke_;
  std::filesystem::path assets_;
  bool successor_;
};

}  // namespace vey_client::play::screens

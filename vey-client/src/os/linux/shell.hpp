// The desktop services the client asks of the platform around its window: the application's
// default menu, activation (taking the focus from other applications), the activation policy of an
// alert, and a process activity that keeps the game running while its window is hidden.
//
// None of them exists on Linux: the window manager decides focus, windows carry no application
// menu, and a hidden window's process is never put to sleep. Each call logs at debug level what
// was asked, so a run log still shows it, and does nothing else.
//
//   os::linux::install_default_menu();
//   os::linux::activate_at_launch(launch.attempt == 1);
//   ProcessActivity activity = os::linux::begin_activity(kGameActivityOptions, kGameActivityReason);
#pragma once

#include <cstdint>
#include <string_view>

namespace vey_client::os::linux {

// The activity the running game holds: user-initiated allowing idle system sleep, and
// latency-critical.
inline constexpr std::uint64_t kGameActivityOptions = 0xFF00EFFFFF;
inline constexpr std::string_view kGameActivityReason = "the game runs while its window is hidden";

void install_default_menu();
// `ignoring_other_apps`: take the focus even from another application (a first start only).
void activate_at_launch(bool ignoring_other_apps);
// An ordinary application with an icon of its own, as an alert needs.
void set_regular_activation_policy();
void activate(bool ignoring_other_apps);

// The token of a begun activity; the activity ends when the token is dropped.
class ProcessActivity {
 public:
  ProcessActivity() = default;
  ProcessActivity(ProcessActivity&& other) noexcept : held_(other.held_) { other.held_ = false; }
  ProcessActivity& operator=(ProcessActivity&& other) noexcept;
  ProcessActivity(const ProcessActivity&) = delete;
  ProcessActivity& operator=(const ProcessActivity&) = delete;
  ~ProcessActivity();

  [[nodiscard]] bool held() const noexcept { return held_; }

 private:
  friend ProcessActivity begin_activity(std::uint64_t options, std::string_view reason);
  explicit ProcessActivity(bool held) noexcept : held_(held) {}
  void end() noexcept;
  bool held_ = false;
};

[[nodiscard]] ProcessActivity begin_activity(std::uint64_t options, std::string_view reason);

}  // namespace vey_client::os::linux

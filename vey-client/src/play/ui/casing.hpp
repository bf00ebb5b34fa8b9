#pragma once
// Upper-casing for the UI's own English words (headings, button labels, banners, the pick word):
// ASCII letters are raised and every other byte is kept, so a player's name in UTF-8 passes
// unchanged. The one place the UI raises a text's case.
//
//   const UpperCased title("your fleet");      // "YOUR FLEET", no heap up to `kRoom` bytes
//   pen.heading(title.text(), palette::kMuted, at);
//   std::string team(name);  upper_case(team); // a string of one's own, in place
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vey_client::play::ui {

[[nodiscard]] constexpr char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
void upper_case(std::string& text);

// A text upper-cased, held without the heap when it is at most `kRoom` bytes.
class UpperCased {
 public:
  static constexpr std::size_t kRoom = 120;
  explicit UpperCased(std::string_view text);
  // Valid while the value lives (a copy holds its own).
  [[nodiscard]] std::string_view text() const { return spill_.empty() ? std::string_view(room_.data(), size_) : spill_; }

 private:
  std::array<char, kRoom> room_;
  std::size_t size_ = 0;
  std::string spill_;  // a longer text
};

}  // namespace vey_client::play::ui

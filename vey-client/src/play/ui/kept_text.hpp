#pragma once
// Room for the texts one UI frame makes (rows, tips, the words it paints), kept across frames so
// that a frame like the last takes no heap: a text kept or written here stays put, and its view
// valid, until `clear`.
//
//   KeptText room;                                      // kept with the frame's record
//   room.clear();                                       // a new frame: the old views go
//   const std::string_view tip = room.format("Locking {} of your ships", n);
//   room.open();                                        // a text written in pieces
//   room.add("◆ ");
//   room.add_format("{} · {}", name, owner);
//   const std::string_view row = room.close();
//   room.format(FMT_COMPILE("×{}"), count);             // a pattern parsed once, when compiled
//
// Views into a text still open move when the room grows: only `close` gives one. Not copyable
// (its views point into it); moving it keeps them. Main thread only.
#include <cstddef>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace vey_client::play::ui {

class KeptText {
 public:
  KeptText() = default;
  KeptText(const KeptText&) = delete;
  KeptText& operator=(const KeptText&) = delete;
  KeptText(KeptText&&) noexcept = default;
  KeptText& operator=(KeptText&&) noexcept = default;

  // Forgets every text; the room stays, grown to hold all of the last frame's texts at once.
  void clear();

  // A copy of `text`, kept until `clear`.
  [[nodiscard]] std::string_view keep(std::string_view text) {
    open();
    add(text);
    return close();
  }
  template <class... Args>
  [[nodiscard]] std::string_view format(fmt::format_string<Args...> pattern, Args&&... args) {
    open();
    add_format(pattern, std::forward<Args>(args)...);
    return close();
  }
  // The same with a pattern parsed as the program is compiled (`FMT_COMPILE`), which the rows
  // that every frame writes use: it writes the same text without reading the pattern again.
  template <class Compiled, class... Args>
    requires fmt::detail::is_compiled_string<Compiled>::value
  [[nodiscard]] std::string_view format(const Compiled& pattern, Args&&... args) {
    open();
    add_format(pattern, std::forward<Args>(args)...);
    return close();
  }

  // Starts a text written in pieces (a text already open is closed and dropped).
  void open() { open_from_ = used_; }
  void add(std::string_view piece);
  template <class... Args>
  void add_format(fmt::format_string<Args...> pattern, Args&&... args) {
    scratch_.clear();
    fmt::format_to(std::back_inserter(scratch_), pattern, std::forward<Args>(args)...);
    add({scratch_.data(), scratch_.size()});
  }
  template <class Compiled, class... Args>
    requires fmt::detail::is_compiled_string<Compiled>::value
  void add_format(const Compiled& pattern, Args&&... args) {
    scratch_.clear();
    fmt::format_to(std::back_inserter(scratch_), pattern, std::forward<Args>(args)...);
    add({scratch_.data(), scratch_.size()});
  }
  // What was written since `open`, so far.
  [[nodiscard]] std::string_view written() const { return {block_.get() + open_from_, used_ - open_from_}; }
  // Ends the open text and gives it.
  [[nodiscard]] std::string_view close() {
    const std::string_view text = written();
    open_from_ = used_;
    return text;
  }

 private:
  std::unique_ptr<char[]> block_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t open_from_ = 0;
  // Blocks outgrown in this frame, whose texts are still in use until `clear`.
  std::vector<std::unique_ptr<char[]>> outgrown_;
  std::size_t outgrown_bytes_ = 0;
  fmt::memory_buffer scratch_;  // a formatted piece on its way in
};

}  // namespace vey_client::play::ui

#pragma once
// Where the rows of a wrapped text end, shared by every facade so that they agree on a galley's
// rows: after the row's last space (which the row's width leaves out) or its last "/", so that
// words, and the links of notes, stay whole; a row holding neither breaks before the character
// that would pass the wrap.
//
//   RowBreaks rows(wrap);
//   for (each character c of `advance` and `size`) {
//     while (const auto end = rows.before(advance, laid.size())) { … end the row, move laid[end->moved…] left by end->shift … }
//     laid.push_back(…at rows.x…);
//     rows.placed(c, advance, size, laid.size());
//   }
//
// The items counted are the caller's (the glyphs it keeps), so that it knows which move down.
#include <algorithm>
#include <cstddef>
#include <optional>

namespace vey_client::play::ui::pass {

class RowBreaks {
 public:
  explicit RowBreaks(std::optional<float> wrap) : wrap_(wrap) {}

  // A row that ends: its width and height; the items from `moved` on start the next row, `shift`
  // further left.
  struct End {
    float width = 0;
    float height = 0;
    std::size_t moved = 0;
    float shift = 0;
  };

  // Before a character `advance` wide is placed, with `items` laid so far: the row's end when the
  // character would pass the wrap. Asked again until it gives none: a row's last word may still
  // be too wide for the next row, and then breaks where it passes.
  [[nodiscard]] std::optional<End> before(float advance, std::size_t items) {
    if (!wrap_ || x <= 0 || x + advance <= *wrap_) return std::nullopt;
    End end{x, height, items, x};
    if (opened_) {
      end = {opening_.width, opening_.height, opening_.items, opening_.x};
      x -= opening_.x;
      height = tail_;
    } else {
      x = 0;
      height = 0;
    }
    opened_ = false;
    tail_ = 0;
    return end;
  }

  // After the character `c` was placed, `items` then being laid.
  void placed(char32_t c, float advance, float size, std::size_t items) {
    x += advance;
    height = std::max(height, size);
    tail_ = std::max(tail_, size);
    if (c == U' ' || c == U'/') {
      opening_ = Opening{items, x, c == U' ' ? x - advance : x, height};
      opened_ = true;
      tail_ = 0;
    }
  }

  // A line break, in a run of `size`, with `items` laid: the row ends there.
  End newline(float size, std::size_t items) {
    height = std::max(height, size);
    const End end{x, height, items, 0};
    x = 0;
    height = 0;
    opened_ = false;
    tail_ = 0;
    return end;
  }

  float x = 0;       // the pen in the row
  float height = 0;  // of the row so far

 private:
  // The row's last place to break: after the item count `items`, at pen `x`.
  struct Opening {
    std::size_t items = 0;
    float x = 0;
    float width = 0;   // of the row ended there
    float height = 0;  // of the row up to there
  };
  std::optional<float> wrap_;
  Opening opening_;
  bool opened_ = false;  // the row has an opening (a plain flag: an optional here trips gcc's
                         // maybe-uninitialized)
  float tail_ = 0;  // the height of what follows the opening
};

}  // namespace vey_client::play::ui::pass

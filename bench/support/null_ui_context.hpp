/*
 * Stands in for a real drawing context by answering each question with a fixed value and
 * discarding what it is given. Draw calls only raise a counter, and input queries report no
 * pointer, clicks or keyboard use, so interface code runs its idle path. Text measurement is the
 * one method that computes something, because callers need sizes to place things. Apart from the
 * counter nothing changes between calls, so frames need no setup or reset here.
 */
#pragma once
// A drawing facade that paints nothing, for benchmarks of the code above it: it counts the draw
// calls and lays text out with the recording context's fixed metrics (each character 0.5 em wide,
// a row 1.25 em high), so what is measured is the caller's work, not the toolkit's.
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_bench {

class NullUiContext final : public vey_client::play::ui::pass::UiContext {
 public:
  using Vec2 = vey_client::play::ui::pass::Vec2;
  using Rect = vey_client::play::ui::pass::Rect;
  using Layer = vey_client::play::ui::pass::Layer;
  using Premul = vey_client::play::ui::pass::Premul;
  using Stroke = vey_client::play::ui::pass::Stroke;
  using TextRun = vey_client::play::ui::pass::TextRun;

  NullUiContext(float width, float height) : size_{width, height} {}

  [[nodiscard]] Vec2 screen() const override { return size_; }
  [[nodiscard]] float pixels_per_point() const override { return 1.0f; }
  // Every draw method adds one whatever the size of its input: a polyline of 100 points counts the
  // same as a single line.
  void rect_fill(Layer, Rect, float, Premul) override { ++calls; }
  void rect_stroke(Layer, Rect, float, Stroke) override { ++calls; }
  void circle_fill(Layer, Vec2, float, Premul) override { ++calls; }
  void circle_stroke(Layer, Vec2, float, Stroke) override { ++calls; }
  void line(Layer, Vec2, Vec2, Stroke) override { ++calls; }
  void polyline(Layer, std::span<const Vec2>, bool, Stroke) override { ++calls; }
  void convex_fill(Layer, std::span<const Vec2>, Premul) override { ++calls; }
  void fan(Layer, Vec2, std::span<const Vec2>, Premul) override { ++calls; }
  void mesh(Layer, std::span<const vey_client::play::ui::pass::MeshVertex>, std::span<const std::uint16_t>) override {
    ++calls;
  }
  // Not counted, so the total covers shapes, meshes and text but not clip changes.
  void clip(Layer, Rect) override {}
  // The optional float is ignored, so text is measured as a single row however long it is.
  [[nodiscard]] vey_client::play::ui::pass::Galley lay_out(std::span<const TextRun> runs,
                                                           std::optional<float>) override {
    float width = 0.0f;
    float size = 0.0f;
    for (const TextRun& run : runs) {
      // UTF-8 continuation bytes (10xxxxxx) add no width, so a character counts once, at its lead
      // byte: a two-byte letter at size 16 is 8 wide, not 16.
      for (const char c : run.text) width += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0.0f : run.style.size * 0.5f;
      // The largest run sets the row height: runs of size 12 and 16 give 16 × 1.25 = 20.
      size = std::fmax(size, run.style.size);
    }
    // Text without width, such as no runs at all, gets zero height and a zero count instead of an
    // empty row.
    return {{width, width > 0.0f ? size * 1.25f : 0.0f}, width > 0.0f ? 1u : 0u};
  }
  void text(Layer, Vec2, std::span<const TextRun>, std::optional<float>) override { ++calls; }
  void begin_area(std::string_view, Rect) override {}
  void begin_front_area(std::string_view, Rect) override {}
  void end_area() override {}
  [[nodiscard]] float begin_scroll(std::string_view, Rect) override { return 0; }
  void end_scroll(float) override {}
  [[nodiscard]] bool layer_under(Vec2) const override { return false; }
  [[nodiscard]] bool wants_keyboard() const override { return false; }
  void capture_keyboard() override {}
  void release_keyboard() override {}
  void drop_focus() override {}
  [[nodiscard]] bool clicked(vey_client::play::ui::pass::Button) const override { return false; }
  [[nodiscard]] bool take_click(vey_client::play::ui::pass::Button) override { return false; }
  [[nodiscard]] bool double_clicked(vey_client::play::ui::pass::Button) const override { return false; }
  [[nodiscard]] vey_client::play::ui::pass::Released released() const override { return {}; }
  [[nodiscard]] std::optional<Vec2> pointer() const override { return std::nullopt; }
  void hand_cursor() override {}
  // The string is left untouched and a default state returned, so no edit ever comes from here.
  vey_client::play::ui::pass::TextFieldState text_field(std::string_view, Rect, std::string&,
                                                        const vey_client::play::ui::pass::TextFieldLook&) override {
    return {};
  }
  vey_client::play::ui::pass::TextFieldState text_box(std::string_view, Rect, std::string&,
                                                      const vey_client::play::ui::pass::TextFieldLook&) override {
    return {};
  }
  // Stays empty even right after keep_moment, which drops its value; callers take their path for
  // no stored moment every time.
  [[nodiscard]] std::optional<Moment> moment(std::string_view) const override { return std::nullopt; }
  void keep_moment(std::string_view, std::optional<Moment>) override {}
  void keep_panels(std::span<const Rect>) override {}
  [[nodiscard]] bool over_panels(Vec2) const override { return false; }

  // A running total that is never reset here; for a per-frame figure, take the difference around a
  // frame.
  std::uint64_t calls = 0;

 private:
  Vec2 size_;
};

}  // namespace vey_bench

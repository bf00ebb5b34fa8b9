#pragma once
// A `UiContext` that draws nothing and keeps every call as data, for tests of code that paints
// through the facade. Text has fixed metrics: every character is 0.5 em wide (plus the run's
// spacing) and a row is 1.25 em high, the em being the run's size.
//
//   RecordingUiContext ui({1280, 720});
//   paint_hub(ui, {640, 360});
//   const auto& hub = std::get<RecordingUiContext::CircleFill>(ui.calls().at(0).call);
//   EXPECT_EQ(hub.radius, 22);
//
// What the input routing asks is set by the test: `under`, `keyboard`, `clicks`.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "vey-client/src/play/ui/pass/context.hpp"

namespace vey_client::play::ui::pass::testing {

class RecordingUiContext final : public UiContext {
 public:
  struct RectFill {
    Rect rect;
    float rounding;
    Premul colour;
    friend bool operator==(const RectFill&, const RectFill&) = default;
  };
  struct RectStroke {
    Rect rect;
    float rounding;
    Stroke stroke;
    friend bool operator==(const RectStroke&, const RectStroke&) = default;
  };
  struct CircleFill {
    Vec2 centre;
    float radius;
    Premul colour;
    friend bool operator==(const CircleFill&, const CircleFill&) = default;
  };
  struct CircleStroke {
    Vec2 centre;
    float radius;
    Stroke stroke;
    friend bool operator==(const CircleStroke&, const CircleStroke&) = default;
  };
  struct Line {
    Vec2 from;
    Vec2 to;
    Stroke stroke;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Polyline {
    std::vector<Vec2> points;
    bool closed;
    Stroke stroke;
    friend bool operator==(const Polyline&, const Polyline&) = default;
  };
  struct ConvexFill {
    std::vector<Vec2> points;
    Premul colour;
    friend bool operator==(const ConvexFill&, const ConvexFill&) = default;
  };
  struct Fan {
    Vec2 centre;
    std::vector<Vec2> rim;
    Premul colour;
    friend bool operator==(const Fan&, const Fan&) = default;
  };
  struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    friend bool operator==(const Mesh&, const Mesh&) = default;
  };
  struct RecordedRun {
    std::string text;
    TextStyle style;
    friend bool operator==(const RecordedRun&, const RecordedRun&) = default;
  };
  struct Text {
    Vec2 at;
    std::vector<RecordedRun> runs;
    std::optional<float> wrap;
    Galley galley;  // as `lay_out` gives it
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct BeginArea {
    std::string id;
    Rect rect;
    bool front = false;  // begun by `begin_front_area`
    friend bool operator==(const BeginArea&, const BeginArea&) = default;
  };
  struct EndArea {
    friend bool operator==(const EndArea&, const EndArea&) = default;
  };
  struct CaptureKeyboard {
    friend bool operator==(const CaptureKeyboard&, const CaptureKeyboard&) = default;
  };
  struct ReleaseKeyboard {
    friend bool operator==(const ReleaseKeyboard&, const ReleaseKeyboard&) = default;
  };
  struct DropFocus {
    friend bool operator==(const DropFocus&, const DropFocus&) = default;
  };
  struct Clip {
    Rect rect;
    friend bool operator==(const Clip&, const Clip&) = default;
  };
  struct BeginScroll {
    std::string id;
    Rect rect;
    friend bool operator==(const BeginScroll&, const BeginScroll&) = default;
  };
  struct EndScroll {
    float content_height;
    friend bool operator==(const EndScroll&, const EndScroll&) = default;
  };
  struct KeepPanels {
    std::vector<Rect> panels;
    friend bool operator==(const KeepPanels&, const KeepPanels&) = default;
  };
  struct TextField {
    std::string id;
    Rect rect;
    std::string text;  // after the call
    bool take_focus;
    bool multi_line = false;  // a `text_box`
    TextStyle style;
    Vec2 padding;
    friend bool operator==(const TextField&, const TextField&) = default;
  };
  using Call = std::variant<RectFill, RectStroke, CircleFill, CircleStroke, Line, Polyline, ConvexFill, Fan, Mesh, Text,
                            BeginArea, EndArea, BeginScroll, EndScroll, CaptureKeyboard, KeepPanels, Clip, TextField,
                            ReleaseKeyboard, DropFocus>;
  // One call and its layer (none for calls that paint nothing).
  struct Recorded {
    std::optional<Layer> layer;
    Call call;
  };

  // The fixed metrics, in ems.
  // FIXME: the monospace faces draw wider than 0.5 em, so a layout check over a recorded frame
  // gives monospace texts less room than they take in the game.
  static constexpr float kGlyphEm = 0.5f;
  static constexpr float kLineEm = 1.25f;

  explicit RecordingUiContext(Vec2 screen = {1280, 720}, float pixels_per_point = 1.0f)
      : screen_(screen), pixels_per_point_(pixels_per_point) {}

  [[nodiscard]] const std::vector<Recorded>& calls() const { return calls_; }
  // The calls on one layer, in order.
  [[nodiscard]] std::vector<Call> on(Layer layer) const;
  // A new frame: the calls recorded and the clicks taken so far go.
  void clear() {
    calls_.clear();
    clicks_taken_ = {};
  }

  // Set by the test: the rectangles of toolkit layers (areas, popups), whether a text field is
  // active, and the buttons clicked and double-clicked this frame.
  std::vector<Rect> under;
  bool text_field_active = false;
  std::array<bool, 5> clicks{};
  std::array<bool, 5> double_clicks{};
  Released releases;  // the pointer and the clicks released this frame
  // The pointer's place (none: unknown), and whether a painter asked for the hand this frame.
  std::optional<Vec2> pointer_at;
  bool hand = false;
  // What every text field gives, and the text typed into it (replacing its text) when set.
  TextFieldState field_state;
  std::optional<std::string> typed;
  // How far every scrolling region is scrolled down.
  float scrolled = 0;

  [[nodiscard]] Vec2 screen() const override { return screen_; }
  [[nodiscard]] float pixels_per_point() const override { return pixels_per_point_; }
  void rect_fill(Layer layer, Rect rect, float rounding, Premul colour) override;
  void rect_stroke(Layer layer, Rect rect, float rounding, Stroke stroke) override;
  void circle_fill(Layer layer, Vec2 centre, float radius, Premul colour) override;
  void circle_stroke(Layer layer, Vec2 centre, float radius, Stroke stroke) override;
  void line(Layer layer, Vec2 from, Vec2 to, Stroke stroke) override;
  void polyline(Layer layer, std::span<const Vec2> points, bool closed, Stroke stroke) override;
  void convex_fill(Layer layer, std::span<const Vec2> points, Premul colour) override;
  void fan(Layer layer, Vec2 centre, std::span<const Vec2> rim, Premul colour) override;
  void mesh(Layer layer, std::span<const MeshVertex> vertices, std::span<const std::uint16_t> indices) override;
  void clip(Layer layer, Rect rect) override;
  [[nodiscard]] Galley lay_out(std::span<const TextRun> runs, std::optional<float> wrap) override;
  void text(Layer layer, Vec2 at, std::span<const TextRun> runs, std::optional<float> wrap) override;
  void begin_area(std::string_view id, Rect rect) override;
  void begin_front_area(std::string_view id, Rect rect) override;
  void end_area() override;
  [[nodiscard]] float begin_scroll(std::string_view id, Rect rect) override;
  void end_scroll(float content_height) override;
  [[nodiscard]] bool layer_under(Vec2 point) const override;
  [[nodiscard]] bool wants_keyboard() const override;
  void capture_keyboard() override;
  void release_keyboard() override;
  void drop_focus() override { calls_.push_back({std::nullopt, DropFocus{}}); }
  [[nodiscard]] bool clicked(Button button) const override;
  [[nodiscard]] bool double_clicked(Button button) const override;
  // The first taker of a set click gets it; `clear` gives it back.
  [[nodiscard]] bool take_click(Button button) override;
  [[nodiscard]] Released released() const override { return releases; }
  [[nodiscard]] std::optional<Vec2> pointer() const override { return pointer_at; }
  void hand_cursor() override { hand = true; }
  TextFieldState text_field(std::string_view id, Rect rect, std::string& text, const TextFieldLook& look) override;
  TextFieldState text_box(std::string_view id, Rect rect, std::string& text, const TextFieldLook& look) override;
  void keep_panels(std::span<const Rect> panels) override;
  [[nodiscard]] bool over_panels(Vec2 point) const override;
  [[nodiscard]] std::optional<Moment> moment(std::string_view id) const override {
    const auto found = moments_.find(std::string(id));
    return found == moments_.end() ? std::nullopt : std::optional(found->second);
  }
  void keep_moment(std::string_view id, std::optional<Moment> at) override {
    if (at) {
      moments_.insert_or_assign(std::string(id), *at);
    } else {
      moments_.erase(std::string(id));
    }
  }

 private:
  std::map<std::string, Moment> moments_;
  std::array<bool, 5> clicks_taken_{};
  Vec2 screen_;
  float pixels_per_point_;
  std::vector<Recorded> calls_;
  std::vector<Rect> panels_;
  bool captured_ = false;
};

}  // namespace vey_client::play::ui::pass::testing

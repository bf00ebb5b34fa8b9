#pragma once
// The UI's one way to draw: painters on named layers, laid-out text (galleys), areas that hold the
// toolkit's widgets, and the few questions the input routing asks of the toolkit. The in-match UI,
// the look helpers and the screens paint through it and never touch the toolkit themselves, so
// their logic runs in tests against `RecordingUiContext` (tests/support/ui/), which keeps every
// call as data.
//
//   void paint_hub(UiContext& ui, Vec2 at) {
//     const Layer radial{Order::Foreground, "radial"};
//     ui.circle_fill(radial, at, 22, Premul{0, 0, 0, 217});
//     ui.circle_stroke(radial, at, 22, {1, Premul{89, 89, 89, 89}});
//     const TextRun word{"Select", {Family::Rajdhani600, 13.0f, Premul{255, 255, 255, 255}}};
//     const Vec2 size = ui.lay_out({&word, 1}, std::nullopt).size;
//     ui.text(radial, {at.x - size.x / 2, at.y + 30}, {&word, 1}, std::nullopt);
//   }
//
// Rules for callers:
// - Places and sizes are in logical pixels (points), from the screen's top-left corner.
// - Colours are premultiplied RGBA bytes (`Premul`), as the UI's colour tables hold them; the
//   facade hands the renderer straight alpha.
// - Layers paint in their order (background, middle, foreground, tooltip); inside one order, in
//   the order of their first use in the frame; inside one layer, in call order. Areas (the
//   toolkit's windows) sit in the middle order, above the middle order's painter layers.
// - A layer's name must outlive the frame (a string literal): the facade finds a layer again by
//   where its name lies.
// - Between `begin_area` and `end_area` the toolkit's own widgets may be used; areas do not nest.
// - Every filled shape is convex; a concave fill is a programming error (drawn wrongly, not
//   refused).
// Main thread only, between the begin and the end of one UI pass.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImDrawList;
struct ImDrawData;
struct ImFont;
struct ImFontGlyph;
struct ImVec2;

namespace vey_client::play::ui::pass {

struct LaidGlyph;
class LaidTexts;

// Where a laid text's glyphs lie down the galley: the highest and lowest row tops of its glyphs and
// its smallest font size (a text whose glyphs all lie inside a clip is painted without asking).
struct GlyphRows {
  float top_least = 0;
  float top_most = 0;
  float size_least = 0;
};

struct Vec2 {
  float x = 0;
  float y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A rectangle in logical pixels; `min` is its top-left corner.
struct Rect {
  Vec2 min;
  Vec2 max;
  // Edges included: min ≤ x ≤ max and min ≤ y ≤ max.
  [[nodiscard]] bool contains(Vec2 p) const { return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A premultiplied colour: each of r, g, b is at most a.
struct Premul {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Premul&, const Premul&) = default;
};

// `colour` in straight alpha, red in the low byte (the toolkit's and the renderer's packing):
// (56, 56, 56, 56) is (255, 255, 255, 56); a zero alpha gives zero.
[[nodiscard]] std::uint32_t straight(Premul colour);

// The four paint orders of layers, bottom first.
enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip };
inline constexpr std::size_t kOrderCount = 4;

struct Layer {
  Order order = Order::Middle;
  std::string_view name;
  friend bool operator==(const Layer&, const Layer&) = default;
};

struct Stroke {
  float width = 1.0f;
  Premul colour;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// A vertex of a coloured mesh.
struct MeshVertex {
  Vec2 at;
  Premul colour;
  friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};

// The font families the UI carries (each falls back on the symbol and maths fonts).
enum class Family : std::uint8_t { Rajdhani500, Rajdhani600, Rajdhani700, PlexMono400, PlexMono500 };
inline constexpr std::size_t kFamilyCount = 5;
// The families' names, in the order of `Family`.
inline constexpr std::array<std::string_view, kFamilyCount> kFamilyNames = {
    "Rajdhani 500", "Rajdhani 600", "Rajdhani 700", "IBM Plex Mono 400", "IBM Plex Mono 500"};

struct TextStyle {
  Family family = Family::Rajdhani500;
  float size = 14.0f;  // the font's size in points
  Premul colour{255, 255, 255, 255};
  float spacing = 0.0f;  // added after every character, in points
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A run of text in one style; a galley is laid out from runs in order.
struct TextRun {
  std::string_view text;  // UTF-8; "\n" breaks the row
  TextStyle style;
};

// What laying out runs gives: the galley's size and its rows.
struct Galley {
  Vec2 size;
  std::uint32_t rows = 0;
  friend bool operator==(const Galley&, const Galley&) = default;
};

// Where a box (a text's, a label's, a button's words) sits against its point: per axis, the share
// of the box's size that lies before the point (0 the start, 0.5 the middle, 1 the end). The UI's
// one anchor type; the nine named ones are the corners, the edges' middles and the centre.
struct Anchor {
  float x = 0;
  float y = 0;
  friend bool operator==(const Anchor&, const Anchor&) = default;
  static const Anchor kTopLeft, kTop, kTopRight, kLeft, kCentre, kRight, kBottomLeft, kBottom, kBottomRight;
};
inline constexpr Anchor Anchor::kTopLeft{0.0f, 0.0f};
inline constexpr Anchor Anchor::kTop{0.5f, 0.0f};
inline constexpr Anchor Anchor::kTopRight{1.0f, 0.0f};
inline constexpr Anchor Anchor::kLeft{0.0f, 0.5f};
inline constexpr Anchor Anchor::kCentre{0.5f, 0.5f};
inline constexpr Anchor Anchor::kRight{1.0f, 0.5f};
inline constexpr Anchor Anchor::kBottomLeft{0.0f, 1.0f};
inline constexpr Anchor Anchor::kBottom{0.5f, 1.0f};
inline constexpr Anchor Anchor::kBottomRight{1.0f, 1.0f};

// The box of `size` placed so that its anchor lies on `at`: per axis at − share × size, which for
// the shares 0, ½ and 1 is exactly at, at − size / 2 and at − size.
[[nodiscard]] constexpr Rect placed(Anchor anchor, Vec2 at, Vec2 size) {
  const Vec2 corner{at.x - anchor.x * size.x, at.y - anchor.y * size.y};
  return Rect{corner, {corner.x + size.x, corner.y + size.y}};
}

// A text painted by its anchor: the galley's top-left corner and the galley.
struct PlacedText {
  Vec2 corner;
  Galley galley;
  friend bool operator==(const PlacedText&, const PlacedText&) = default;
};

// How a one-line text field looks. It draws no frame or background of its own.
struct TextFieldLook {
  TextStyle style;        // of the typed text
  std::string_view hint;  // shown in `hint_colour` while the text is empty
  Premul hint_colour;
  Vec2 padding{10, 7};    // between the field's rectangle and its text
  bool take_focus = false;  // the field asks for the keyboard focus this frame
};

// What a text field did this frame.
struct TextFieldState {
  bool focused = false;  // holds the keyboard focus at the end of its call
  bool entered = false;  // lost the focus in this frame with Enter (or the keypad's) pressed
};

// The pointer as the toolkit saw it this frame.
enum class Button : std::uint8_t { Primary, Secondary, Middle, Extra1, Extra2 };

// The pointer's place this frame and the clicks that ended in it. A click is a release whose press
// never moved further than the toolkit's drag threshold; a double click is the release that ends
// the second press of a double press. A click counts in the frame of its release, never of its
// press, so a drag that ends over something never clicks it.
struct Released {
  std::optional<Vec2> pointer;  // none: the pointer is not over the window
  bool primary = false;
  bool primary_double = false;
  bool secondary = false;
  friend bool operator==(const Released&, const Released&) = default;
};

class FontSet;

class UiContext {
 public:
  virtual ~UiContext() = default;

  // The fonts baked for the toolkit, whose label font the GPU labels draw with; none for a
  // context that bakes no fonts (a recording one).
  [[nodiscard]] virtual const FontSet* font_set() const { return nullptr; }

  // The screen in logical pixels, and the physical pixels per logical one.
  [[nodiscard]] virtual Vec2 screen() const = 0;
  [[nodiscard]] virtual float pixels_per_point() const = 0;

  // Painters. Strokes of rectangles lie inside the rectangle; `rounding` is a corner radius.
  virtual void rect_fill(Layer layer, Rect rect, float rounding, Premul colour) = 0;
  virtual void rect_stroke(Layer layer, Rect rect, float rounding, Stroke stroke) = 0;
  virtual void circle_fill(Layer layer, Vec2 centre, float radius, Premul colour) = 0;
  virtual void circle_stroke(Layer layer, Vec2 centre, float radius, Stroke stroke) = 0;
  virtual void line(Layer layer, Vec2 from, Vec2 to, Stroke stroke) = 0;
  virtual void polyline(Layer layer, std::span<const Vec2> points, bool closed, Stroke stroke) = 0;
  // A convex polygon, its points in either winding.
  virtual void convex_fill(Layer layer, std::span<const Vec2> points, Premul colour) = 0;
  // Triangles from `centre` to each pair of neighbouring `rim` points, in one colour.
  virtual void fan(Layer layer, Vec2 centre, std::span<const Vec2> rim, Premul colour) = 0;
  // Triangles of coloured vertices, three indices each.
  virtual void mesh(Layer layer, std::span<const MeshVertex> vertices, std::span<const std::uint16_t> indices) = 0;
  // Cuts what is painted on the layer from now on to `rect`, until the next call; each frame a
  // layer starts cut to the screen.
  virtual void clip(Layer layer, Rect rect) = 0;

  // Text. `wrap` is the widest a row may be (none: rows break at "\n" only); a row that would pass
  // it breaks after its last space or "/" (words and links stay whole), else before the character
  // that would pass it (`RowBreaks`).
  [[nodiscard]] virtual Galley lay_out(std::span<const TextRun> runs, std::optional<float> wrap) = 0;
  // Paints the runs laid out as `lay_out` does, the galley's top-left corner at `at`.
  virtual void text(Layer layer, Vec2 at, std::span<const TextRun> runs, std::optional<float> wrap) = 0;
  // Paints the runs with the galley's top-left corner at `at` less `anchor`'s share of the galley's
  // size (per axis: at − share × size), laying them out once; gives the corner and the galley. The
  // same corner and glyphs as `lay_out` followed by `text` at that corner, which a facade that
  // paints may do in one pass.
  virtual PlacedText text_anchored(Layer layer, Vec2 at, Anchor anchor, std::span<const TextRun> runs,
                                   std::optional<float> wrap) {
    const Galley galley = lay_out(runs, wrap);
    const Vec2 corner = placed(anchor, at, galley.size).min;
    text(layer, corner, runs, wrap);
    return {corner, galley};
  }

  // Areas: a window of the toolkit at `rect`, brought to the display's front each frame (in
  // the order areas are begun), without title, frame or background; the toolkit's widgets go
  // between the two calls. `id` names it for the toolkit and must be unique in the frame.
  virtual void begin_area(std::string_view id, Rect rect) = 0;
  // An area whose widgets show above the foreground painters, for a modal panel that paints its
  // own ground on a foreground layer and holds widgets (a text box) over it.
  virtual void begin_front_area(std::string_view id, Rect rect) = 0;
  virtual void end_area() = 0;

  // A vertically scrolling region at `rect`, inside an area; regions do not nest. Gives how far its
  // content is scrolled down: the caller lays its content from (rect.min.y − scroll) and cuts its
  // layers to `rect`. `end_scroll` gives the content's height from the region's top, so the region
  // scrolls (wheel, bar) when that is taller than `rect`. `id` names it within the area.
  [[nodiscard]] virtual float begin_scroll(std::string_view id, Rect rect) = 0;
  virtual void end_scroll(float content_height) = 0;

  // Whether a toolkit layer that takes the pointer (an area, a popup, a tooltip window) lies
  // under `point`. Painter layers never do.
  [[nodiscard]] virtual bool layer_under(Vec2 point) const = 0;
  // Whether the toolkit wants the keyboard: a text field is active, or `capture_keyboard` was
  // called in this pass or the last and not released since, for a key-capture row waiting for
  // its key (a text field that asks for the focus only when nothing wants the keyboard then
  // leaves it to the capture from its first frame on).
  [[nodiscard]] virtual bool wants_keyboard() const = 0;
  // The key-capture row takes the keyboard: a text field holding the focus loses it, so a pressed
  // key reaches the capture and types nothing. Focus never moves on Tab, the arrows or Escape
  // here (the toolkit's keyboard navigation is off), so those reach the capture too.
  virtual void capture_keyboard() = 0;
  // The capture ended: from now on nothing but an active text field wants the keyboard.
  virtual void release_keyboard() = 0;
  // The widget holding the keyboard focus (a text field) loses it; a field asking for the focus
  // later in the frame takes it again.
  virtual void drop_focus() = 0;
  // Whether `button` was clicked (pressed) this frame, and whether that press made a double
  // click (two presses within 0.4 s).
  [[nodiscard]] virtual bool clicked(Button button) const = 0;
  [[nodiscard]] virtual bool double_clicked(Button button) const = 0;
  // Takes this frame's click of `button` for one act: true for the first taker only, so where two
  // hit rectangles both hold the pointer one click still makes one act. `clicked` keeps answering.
  [[nodiscard]] virtual bool take_click(Button button) = 0;
  // The pointer and the clicks released this frame, read at once.
  [[nodiscard]] virtual Released released() const = 0;
  // The pointer's place this frame; none while the toolkit does not know it (off the window).
  [[nodiscard]] virtual std::optional<Vec2> pointer() const = 0;
  // The pointing hand for this frame's cursor (a button under the pointer).
  virtual void hand_cursor() = 0;

  // A one-line text field over `text` at `rect`, inside an area; `id` names it within the area.
  virtual TextFieldState text_field(std::string_view id, Rect rect, std::string& text, const TextFieldLook& look) = 0;
  // A multi-line text box over `text` at `rect`, inside an area: Return breaks the line, the text
  // has no length limit, and the box scrolls its own rows when they are taller than `rect`. `look`
  // as for `text_field` (its hint unused); `entered` is always false.
  virtual TextFieldState text_box(std::string_view id, Rect rect, std::string& text, const TextFieldLook& look) = 0;

  // This frame's panel rectangles, replacing the ones stored before; `over_panels` tells whether
  // `point` lies in one of them (edges included), false when none are stored.
  virtual void keep_panels(std::span<const Rect> panels) = 0;
  [[nodiscard]] virtual bool over_panels(Vec2 point) const = 0;

  // A moment kept across frames under a fixed identifier (the per-widget memory of the panels'
  // hover tip): none until kept, and none again once cleared.
  using Moment = std::chrono::steady_clock::time_point;
  [[nodiscard]] virtual std::optional<Moment> moment(std::string_view id) const = 0;
  virtual void keep_moment(std::string_view id, std::optional<Moment> at) = 0;
};

// The facade over the toolkit (Dear ImGui 1.86), owned by the UI pass. Painter layers are draw
// lists of their own, merged around the toolkit's own lists when the pass ends (`merge`).
class ToolkitContext final : public UiContext {
 public:
  ToolkitContext(FontSet& fonts, std::vector<Rect>& panels);
  ~ToolkitContext() override;
  ToolkitContext(const ToolkitContext&) = delete;
  ToolkitContext& operator=(const ToolkitContext&) = delete;

  // After the toolkit's frame began: empties the layers and starts a pass.
  void begin_frame(Vec2 screen, float pixels_per_point);
  // After the toolkit rendered: the toolkit's draw data with the layers in their orders around
  // its lists (the middle order's painters first), valid until the next `merge`.
  [[nodiscard]] const ImDrawData& merge(const ImDrawData& toolkit);

  [[nodiscard]] const FontSet* font_set() const override { return &fonts_; }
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
  PlacedText text_anchored(Layer layer, Vec2 at, Anchor anchor, std::span<const TextRun> runs,
                           std::optional<float> wrap) override;
  void begin_area(std::string_view id, Rect rect) override;
  void begin_front_area(std::string_view id, Rect rect) override;
  void end_area() override;
  [[nodiscard]] float begin_scroll(std::string_view id, Rect rect) override;
  void end_scroll(float content_height) override;
  [[nodiscard]] bool layer_under(Vec2 point) const override;
  [[nodiscard]] bool wants_keyboard() const override;
  void capture_keyboard() override;
  void release_keyboard() override;
  void drop_focus() override;
  [[nodiscard]] bool clicked(Button button) const override;
  [[nodiscard]] bool double_clicked(Button button) const override;
  [[nodiscard]] bool take_click(Button button) override;
  [[nodiscard]] Released released() const override;
  [[nodiscard]] std::optional<Vec2> pointer() const override;
  void hand_cursor() override;
  TextFieldState text_field(std::string_view id, Rect rect, std::string& text, const TextFieldLook& look) override;
  TextFieldState text_box(std::string_view id, Rect rect, std::string& text, const TextFieldLook& look) override;
  void keep_panels(std::span<const Rect> panels) override;
  [[nodiscard]] bool over_panels(Vec2 point) const override;
  [[nodiscard]] std::optional<Moment> moment(std::string_view id) const override;
  void keep_moment(std::string_view id, std::optional<Moment> at) override;

 private:
  struct PainterLayer {
    Layer layer;
    std::string name;  // the layer's own copy: its list outlives the frame that named it
    ImDrawList* list;
    bool used;  // in this frame
    // The characters this frame last named it by. A name outlives the frame, so while the layer
    // is used the same characters name it again: a draw call finds its list by their address.
    const char* named_by;
    [[nodiscard]] bool named_by_same(Layer other) const noexcept {
      return named_by == other.name.data() && layer.order == other.order && name.size() == other.name.size();
    }
  };
  // The layer's list: by the characters it was named by this frame, else by its name.
  ImDrawList& list(Layer layer) {
    if (last_layer_ < layers_.size()) {
      const PainterLayer& last = layers_[last_layer_];
      if (last.used && last.named_by_same(layer)) return *last.list;
    }
    return list_named(layer);
  }
  ImDrawList& list_named(Layer layer);
  // `straight(colour)`, from the last colour asked when it is that again (most calls in a row are).
  std::uint32_t straight_of(Premul colour) {
    if (!(colour == last_premul_)) {
      last_premul_ = colour;
      last_straight_ = straight(colour);
    }
    return last_straight_;
  }
  // Lays the runs out; with `glyphs`, keeps every glyph there (emptied first). Gives the galley.
  Galley lay_glyphs(std::span<const TextRun> runs, std::optional<float> wrap, std::vector<LaidGlyph>* glyphs);
  // The runs laid out: as kept from an earlier frame, else laid out now and kept. The glyphs stay
  // valid until the next text is laid out.
  struct Laid {
    Galley galley;
    std::span<const LaidGlyph> glyphs;
    GlyphRows rows;
  };
  Laid laid(std::span<const TextRun> runs, std::optional<float> wrap);
  // Paints laid-out glyphs with the galley's corner at `at`.
  void paint_glyphs(ImDrawList& list, Vec2 at, const Laid& text);
  const std::vector<ImVec2>& scratch(std::span<const Vec2> points, bool clockwise);

  FontSet& fonts_;
  std::vector<Rect>& panels_;
  Vec2 screen_;
  float pixels_per_point_ = 1.0f;
  std::vector<PainterLayer> layers_;       // every layer ever named, kept with its list
  std::vector<std::size_t> frame_layers_;  // this frame's, in first-use order
  std::size_t last_layer_ = 0;             // the layer asked last, asked first (most calls repeat it)
  Premul last_premul_;               // straight of nothing is nothing: the cache starts true
  std::uint32_t last_straight_ = 0;
  std::vector<ImVec2> points_;      // a shape's points as the toolkit takes them
  std::unique_ptr<LaidTexts> texts_;  // the texts laid out, kept from frame to frame
  std::vector<ImDrawList*> merged_lists_;
  std::string area_id_;
  std::string scroll_id_;
  std::vector<const void*> front_areas_;  // this frame's front areas (their toolkit windows)
  std::vector<ImDrawList*> front_lists_;   // their lists and their children's, merged last
  std::string hint_;  // the text field's hint as the toolkit takes it, its room kept
  std::vector<std::pair<std::string, Moment>> moments_;  // a few fixed identifiers
  std::array<bool, 5> clicks_taken_{};  // per `Button`: this pass's clicks that made their act
  bool captured_ = false;       // by this pass, or between passes by the last
  bool captured_last_ = false;  // by the pass before, while a pass is under way
  ImDrawData* merged_ = nullptr;
};

}  // namespace vey_client::play::ui::pass

#include "vey-client/src/play/ui/pass/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vey-client/src/play/ui/pass/fonts.hpp"
#include "vey-client/src/play/ui/pass/laid_texts.hpp"
#include "vey-client/src/play/ui/pass/row_breaks.hpp"

// The facade reads the toolkit's window list and draw-list internals, which change between
// versions: a new toolkit is checked here first.
static_assert(IMGUI_VERSION_NUM == 18600, "the UI facade is written against Dear ImGui 1.86's internals");

namespace vey_client::play::ui::pass {

static_assert(sizeof(ImDrawIdx) == sizeof(std::uint16_t), "meshes carry 16-bit indices, as the toolkit does");

std::uint32_t straight(Premul colour) {
  if (colour.a == 0) return 0;
  // Rounded to the nearest byte, and never above 255 for a colour that is not truly premultiplied.
  const auto undo = [&](std::uint8_t c) -> std::uint32_t {
    return std::min<std::uint32_t>(255, (std::uint32_t{c} * 255 + colour.a / 2) / colour.a);
  };
  return undo(colour.r) | undo(colour.g) << 8 | undo(colour.b) << 16 | std::uint32_t{colour.a} << 24;
}

namespace {

ImVec2 facade_point(Vec2 v) { return {v.x, v.y}; }

// The character at the front of `text` and its length (a malformed byte is U+FFFD, one byte).
std::pair<unsigned int, int> facade_next_character(std::string_view text) {
  // Most of the UI's text is ASCII, which is its own code point.
  if (const auto byte = static_cast<unsigned char>(text.front()); byte < 0x80) return {byte, 1};
  unsigned int c = 0;
  const int length = ImTextCharFromUtf8(&c, text.data(), text.data() + text.size());
  return {c, std::max(length, 1)};
}

}  // namespace

ToolkitContext::ToolkitContext(FontSet& fonts, std::vector<Rect>& panels)
    : fonts_(fonts), panels_(panels), texts_(std::make_unique<LaidTexts>()), merged_(new ImDrawData) {}

ToolkitContext::~ToolkitContext() {
  for (auto& layer : layers_) IM_DELETE(layer.list);
  delete merged_;
}

void ToolkitContext::begin_frame(Vec2 screen, float pixels_per_point) {
  screen_ = screen;
  pixels_per_point_ = pixels_per_point;
  for (const std::size_t i : frame_layers_) layers_[i].used = false;
  frame_layers_.clear();
  front_areas_.clear();
  captured_last_ = captured_;
  captured_ = false;
  clicks_taken_ = {};
  texts_->new_frame(fonts_.builds());
}

ImDrawList& ToolkitContext::list_named(Layer layer) {
  // This frame's layers first, by the characters that named them; then every layer by its name.
  const auto named_by = [&](std::size_t i) { return layers_[i].named_by_same(layer); };
  if (const auto used = std::ranges::find_if(frame_layers_, named_by); used != frame_layers_.end()) {
    last_layer_ = *used;
    return *layers_[*used].list;
  }
  const auto named = [&](const PainterLayer& l) { return l.layer.order == layer.order && l.name == layer.name; };
  auto found = std::ranges::find_if(layers_, named);
  if (found == layers_.end()) {
    layers_.push_back({layer, std::string(layer.name), IM_NEW(ImDrawList)(ImGui::GetDrawListSharedData()), false, nullptr});
    found = layers_.end() - 1;
  }
  found->named_by = layer.name.data();
  if (!found->used) {
    // A layer's list starts each frame empty, covering the screen, sampling the font atlas.
    found->used = true;
    frame_layers_.push_back(static_cast<std::size_t>(found - layers_.begin()));
    ImDrawList& list = *found->list;
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRectFullScreen();
  }
  last_layer_ = static_cast<std::size_t>(found - layers_.begin());
  return *found->list;
}

const ImDrawData& ToolkitContext::merge(const ImDrawData& toolkit) {
  // The pass is over: until the next, only its own capture holds the keyboard.
  captured_last_ = false;
  merged_lists_.clear();
  const auto add_order = [&](Order order) {
    for (const std::size_t i : frame_layers_) {
      if (layers_[i].layer.order == order && !layers_[i].list->CmdBuffer.empty()) merged_lists_.push_back(layers_[i].list);
    }
  };
  add_order(Order::Background);
  add_order(Order::Middle);
  // The lists of front areas' windows (and of the windows inside them) go above the foreground.
  front_lists_.clear();
  for (const ImGuiWindow* w : GImGui->Windows) {
    if (w->RootWindow != nullptr && std::ranges::find(front_areas_, w->RootWindow) != front_areas_.end()) {
      front_lists_.push_back(w->DrawList);
    }
  }
  for (int l = 0; l < toolkit.CmdListsCount; ++l) {
    if (std::ranges::find(front_lists_, toolkit.CmdLists[l]) == front_lists_.end()) merged_lists_.push_back(toolkit.CmdLists[l]);
  }
  add_order(Order::Foreground);
  for (int l = 0; l < toolkit.CmdListsCount; ++l) {
    if (std::ranges::find(front_lists_, toolkit.CmdLists[l]) != front_lists_.end()) merged_lists_.push_back(toolkit.CmdLists[l]);
  }
  add_order(Order::Tooltip);
  ImDrawData& merged = *merged_;
  merged = toolkit;
  merged.CmdLists = merged_lists_.data();
  merged.CmdListsCount = static_cast<int>(merged_lists_.size());
  merged.TotalVtxCount = 0;
  merged.TotalIdxCount = 0;
  for (const ImDrawList* list : merged_lists_) {
    merged.TotalVtxCount += list->VtxBuffer.Size;
    merged.TotalIdxCount += list->IdxBuffer.Size;
  }
  return merged;
}

void ToolkitContext::rect_fill(Layer layer, Rect rect, float rounding, Premul colour) {
  list(layer).AddRectFilled(facade_point(rect.min), facade_point(rect.max), straight_of(colour), rounding);
}

void ToolkitContext::rect_stroke(Layer layer, Rect rect, float rounding, Stroke stroke) {
  // The toolkit strokes a rectangle half a pixel inside its edges; the stroke's middle goes half
  // its width inside.
  const float in = stroke.width / 2 - 0.5f;
  list(layer).AddRect({rect.min.x + in, rect.min.y + in}, {rect.max.x - in, rect.max.y - in}, straight_of(stroke.colour),
                      std::max(0.0f, rounding - stroke.width / 2), 0, stroke.width);
}

void ToolkitContext::circle_fill(Layer layer, Vec2 centre, float radius, Premul colour) {
  list(layer).AddCircleFilled(facade_point(centre), radius, straight_of(colour));
}

void ToolkitContext::circle_stroke(Layer layer, Vec2 centre, float radius, Stroke stroke) {
  list(layer).AddCircle(facade_point(centre), radius, straight_of(stroke.colour), 0, stroke.width);
}

void ToolkitContext::line(Layer layer, Vec2 from, Vec2 to, Stroke stroke) {
  list(layer).AddLine(facade_point(from), facade_point(to), straight_of(stroke.colour), stroke.width);
}

const std::vector<ImVec2>& ToolkitContext::scratch(std::span<const Vec2> points, bool clockwise) {
  points_.clear();
  for (const Vec2 p : points) points_.push_back(facade_point(p));
  if (clockwise) {
    // The toolkit's anti-aliased fill wants clockwise points on the screen (y down): a positive
    // shoelace sum.
    float area = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const ImVec2 a = points_[i];
      const ImVec2 b = points_[(i + 1) % points_.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::ranges::reverse(points_);
  }
  return points_;
}

void ToolkitContext::polyline(Layer layer, std::span<const Vec2> points, bool closed, Stroke stroke) {
  const auto& p = scratch(points, false);
  list(layer).AddPolyline(p.data(), static_cast<int>(p.size()), straight_of(stroke.colour),
                          closed ? ImDrawFlags_Closed : ImDrawFlags_None, stroke.width);
}

void ToolkitContext::convex_fill(Layer layer, std::span<const Vec2> points, Premul colour) {
  const auto& p = scratch(points, true);
  list(layer).AddConvexPolyFilled(p.data(), static_cast<int>(p.size()), straight_of(colour));
}

void ToolkitContext::fan(Layer layer, Vec2 centre, std::span<const Vec2> rim, Premul colour) {
  if (rim.size() < 2) return;
  ImDrawList& l = list(layer);
  const ImU32 col = straight_of(colour);
  const ImVec2 uv = l._Data->TexUvWhitePixel;
  const auto triangles = static_cast<int>(rim.size() - 1);
  l.PrimReserve(triangles * 3, static_cast<int>(rim.size()) + 1);
  const auto first = static_cast<ImDrawIdx>(l._VtxCurrentIdx);
  l.PrimWriteVtx(facade_point(centre), uv, col);
  for (const Vec2 p : rim) l.PrimWriteVtx(facade_point(p), uv, col);
  for (int t = 0; t < triangles; ++t) {
    l.PrimWriteIdx(first);
    l.PrimWriteIdx(static_cast<ImDrawIdx>(first + 1 + t));
    l.PrimWriteIdx(static_cast<ImDrawIdx>(first + 2 + t));
  }
}

void ToolkitContext::mesh(Layer layer, std::span<const MeshVertex> vertices, std::span<const std::uint16_t> indices) {
  if (vertices.empty() || indices.empty()) return;
  ImDrawList& l = list(layer);
  const ImVec2 uv = l._Data->TexUvWhitePixel;
  l.PrimReserve(static_cast<int>(indices.size()), static_cast<int>(vertices.size()));
  const auto first = static_cast<ImDrawIdx>(l._VtxCurrentIdx);
  for (const MeshVertex& v : vertices) l.PrimWriteVtx(facade_point(v.at), uv, straight_of(v.colour));
  for (const std::uint16_t i : indices) l.PrimWriteIdx(static_cast<ImDrawIdx>(first + i));
}

void ToolkitContext::clip(Layer layer, Rect rect) {
  // A layer's list holds one clip rectangle on its stack (the screen's, from its first use).
  ImDrawList& l = list(layer);
  // The rectangle as the toolkit keeps it. Most texts of a panel are cut to the clip of the text
  // before, and while the list's last command holds shapes under that clip, popping and pushing it
  // again leaves the list as it was (the command the pop opens merges back at the push).
  const ImVec4 kept(rect.min.x, rect.min.y, ImMax(rect.min.x, rect.max.x), ImMax(rect.min.y, rect.max.y));
  const auto same = [&](const ImVec4& r) { return std::memcmp(&r, &kept, sizeof kept) == 0; };
  if (l._ClipRectStack.Size == 1 && same(l._ClipRectStack[0]) && same(l._CmdHeader.ClipRect) &&
      !l.CmdBuffer.empty() && l.CmdBuffer.back().ElemCount != 0 && same(l.CmdBuffer.back().ClipRect)) {
    return;
  }
  l.PopClipRect();
  l.PushClipRect(facade_point(rect.min), facade_point(rect.max), false);
}

Galley ToolkitContext::lay_glyphs(std::span<const TextRun> runs, std::optional<float> wrap,
                                  std::vector<LaidGlyph>* glyphs) {
  // Rows of glyphs side by side, each run in its own font; a row is as high as its largest run,
  // and breaks at "\n" or where `RowBreaks` puts it.
  if (glyphs != nullptr) glyphs->clear();
  Galley galley;
  float row_top = 0;
  RowBreaks rows(wrap);
  const auto end_row = [&](const RowBreaks::End& end) {
    galley.size.x = std::max(galley.size.x, end.width);
    row_top += end.height;
    ++galley.rows;
    if (glyphs == nullptr) return;
    for (std::size_t i = end.moved; i < glyphs->size(); ++i) {
      (*glyphs)[i].x -= end.shift;
      (*glyphs)[i].row_top = row_top;
    }
  };
  const auto laid = [&] { return glyphs != nullptr ? glyphs->size() : 0; };
  for (const TextRun& run : runs) {
    ImFont* font = fonts_.font(run.style.family, run.style.size);
    const float size = run.style.size;
    const float scale = size / font->FontSize;
    const ImU32 col = glyphs != nullptr ? straight_of(run.style.colour) : 0;
    std::string_view text = run.text;
    while (!text.empty()) {
      const auto [c, length] = facade_next_character(text);
      text.remove_prefix(static_cast<std::size_t>(length));
      if (c == '\n') {
        end_row(rows.newline(size, laid()));
        continue;
      }
      if (c == '\r') continue;
      const ImWchar shown = c <= IM_UNICODE_CODEPOINT_MAX ? static_cast<ImWchar>(c) : font->FallbackChar;
      const float advance = font->GetCharAdvance(shown) * scale + run.style.spacing;
      while (const auto end = rows.before(advance, laid())) end_row(*end);
      if (glyphs != nullptr) {
        // As the toolkit's `RenderChar` takes it: an invisible glyph draws nothing, a coloured
        // one keeps its own colours under the run's alpha.
        const ImFontGlyph* glyph = font->FindGlyph(shown);
        if (glyph != nullptr && glyph->Visible) {
          glyphs->push_back(LaidGlyph{rows.x,
                                      row_top,
                                      size,
                                      {glyph->X0 * scale, glyph->Y0 * scale},
                                      {glyph->X1 * scale, glyph->Y1 * scale},
                                      {glyph->U0, glyph->V0},
                                      {glyph->U1, glyph->V1},
                                      glyph->Colored ? (col | ~IM_COL32_A_MASK) : col});
        }
      }
      rows.placed(c, advance, size, laid());
    }
  }
  if (rows.x > 0 || rows.height > 0 || galley.rows == 0) end_row(rows.newline(0, laid()));
  galley.size.y = row_top;
  return galley;
}

void ToolkitContext::paint_glyphs(ImDrawList& list, Vec2 at, const Laid& text) {
  // A glyph whose row lies wholly above or below the list's clip would be cut away whole: it is
  // laid out but makes no quad (a scrolled region's hidden rows cost no vertices).
  const std::span<const LaidGlyph> glyphs = text.glyphs;
  const float clip_top = list._CmdHeader.ClipRect.y;
  const float clip_bottom = list._CmdHeader.ClipRect.w;
  const auto shown = [&](const LaidGlyph& g) {
    const float top = at.y + g.row_top;
    return top <= clip_bottom && top + g.size >= clip_top;
  };
  // Most texts lie wholly inside their clip: sums of floats grow with their terms, so when the
  // lowest row's top is above the clip's bottom and the highest row's top with the smallest size
  // reaches its top, every glyph is shown and none is asked.
  const bool all_shown =
      at.y + text.rows.top_most <= clip_bottom && (at.y + text.rows.top_least) + text.rows.size_least >= clip_top;
  int quads = 0;
  if (all_shown) {
    quads = static_cast<int>(glyphs.size());
  } else {
    for (const LaidGlyph& g : glyphs) quads += shown(g) ? 1 : 0;
  }
  if (quads == 0) return;
  // The quads `RenderChar` makes, room reserved once for the whole text as the toolkit's own
  // text drawing does: each at its pen position floored to whole points, its vertices and
  // indices written as `PrimRectUV` writes them.
  list.PrimReserve(quads * 6, quads * 4);
  ImDrawVert* vertex = list._VtxWritePtr;
  ImDrawIdx* index = list._IdxWritePtr;
  auto first = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
  for (const LaidGlyph& g : glyphs) {
    if (!all_shown && !shown(g)) continue;
    const float x = IM_FLOOR(at.x + g.x);
    const float y = IM_FLOOR(at.y + g.row_top);
    const ImVec2 a{x + g.quad_min.x, y + g.quad_min.y};
    const ImVec2 c{x + g.quad_max.x, y + g.quad_max.y};
    index[0] = first;
    index[1] = static_cast<ImDrawIdx>(first + 1);
    index[2] = static_cast<ImDrawIdx>(first + 2);
    index[3] = first;
    index[4] = static_cast<ImDrawIdx>(first + 2);
    index[5] = static_cast<ImDrawIdx>(first + 3);
    vertex[0] = ImDrawVert{a, g.uv_min, g.colour};
    vertex[1] = ImDrawVert{{c.x, a.y}, {g.uv_max.x, g.uv_min.y}, g.colour};
    vertex[2] = ImDrawVert{c, g.uv_max, g.colour};
    vertex[3] = ImDrawVert{{a.x, c.y}, {g.uv_min.x, g.uv_max.y}, g.colour};
    vertex += 4;
    index += 6;
    first = static_cast<ImDrawIdx>(first + 4);
  }
  list._VtxWritePtr = vertex;
  list._IdxWritePtr = index;
  list._VtxCurrentIdx += static_cast<unsigned int>(quads * 4);
}

ToolkitContext::Laid ToolkitContext::laid(std::span<const TextRun> runs, std::optional<float> wrap) {
  LaidTexts::Text& text = texts_->find(runs, wrap);
  if (!text.laid) {
    text.galley = lay_glyphs(runs, wrap, &text.glyphs);
    text.rows = {};
    if (!text.glyphs.empty()) {
      text.rows = {text.glyphs.front().row_top, text.glyphs.front().row_top, text.glyphs.front().size};
      for (const LaidGlyph& g : text.glyphs) {
        text.rows.top_least = std::min(text.rows.top_least, g.row_top);
        text.rows.top_most = std::max(text.rows.top_most, g.row_top);
        text.rows.size_least = std::min(text.rows.size_least, g.size);
      }
    }
    text.laid = true;
  }
  return {text.galley, text.glyphs, text.rows};
}

Galley ToolkitContext::lay_out(std::span<const TextRun> runs, std::optional<float> wrap) {
  return laid(runs, wrap).galley;
}

void ToolkitContext::text(Layer layer, Vec2 at, std::span<const TextRun> runs, std::optional<float> wrap) {
  ImDrawList& l = list(layer);
  paint_glyphs(l, at, laid(runs, wrap));
}

PlacedText ToolkitContext::text_anchored(Layer layer, Vec2 at, Anchor anchor, std::span<const TextRun> runs,
                                         std::optional<float> wrap) {
  ImDrawList& l = list(layer);
  const Laid text = laid(runs, wrap);
  const Vec2 corner = placed(anchor, at, text.galley.size).min;
  paint_glyphs(l, corner, text);
  return {corner, text.galley};
}

void ToolkitContext::begin_area(std::string_view id, Rect rect) {
  area_id_.assign(id);
  ImGui::SetNextWindowPos(facade_point(rect.min));
  ImGui::SetNextWindowSize({rect.max.x - rect.min.x, rect.max.y - rect.min.y});
  constexpr ImGuiWindowFlags kAreaFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoCollapse;
  ImGui::Begin(area_id_.c_str(), nullptr, kAreaFlags);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

void ToolkitContext::begin_front_area(std::string_view id, Rect rect) {
  begin_area(id, rect);
  front_areas_.push_back(ImGui::GetCurrentWindow());
}

void ToolkitContext::end_area() { ImGui::End(); }

float ToolkitContext::begin_scroll(std::string_view id, Rect rect) {
  scroll_id_.assign(id);
  ImGui::SetCursorScreenPos(facade_point(rect.min));
  ImGui::BeginChild(scroll_id_.c_str(), {rect.max.x - rect.min.x, rect.max.y - rect.min.y}, false,
                    ImGuiWindowFlags_NoBackground);
  return ImGui::GetScrollY();
}

void ToolkitContext::end_scroll(float content_height) {
  // A room as tall as the content, from the region's top, sets how far it scrolls.
  ImGui::SetCursorPos({0, 0});
  ImGui::Dummy({1, std::max(content_height, 0.0f)});
  ImGui::EndChild();
}

bool ToolkitContext::layer_under(Vec2 point) const {
  const ImGuiContext& g = *GImGui;
  // Inside a frame the windows' last pass is their `WasActive`; between frames, `Active`.
  for (int i = g.Windows.Size - 1; i >= 0; --i) {
    const ImGuiWindow& w = *g.Windows[i];
    const bool shown = g.WithinFrameScope ? w.WasActive : w.Active;
    if (!shown || w.Hidden || (w.Flags & ImGuiWindowFlags_NoMouseInputs) != 0) continue;
    if (w.OuterRectClipped.Contains(facade_point(point))) return true;
  }
  return false;
}

bool ToolkitContext::wants_keyboard() const {
  return ImGui::GetIO().WantTextInput || captured_ || captured_last_;
}

void ToolkitContext::capture_keyboard() {
  captured_ = true;
  drop_focus();
}

void ToolkitContext::drop_focus() {
  // Only text fields hold the toolkit's focus here; the active one stops taking keys.
  if (ImGui::GetActiveID() != 0) ImGui::ClearActiveID();
}

void ToolkitContext::release_keyboard() {
  captured_ = false;
  captured_last_ = false;
}

bool ToolkitContext::clicked(Button button) const { return ImGui::IsMouseClicked(static_cast<ImGuiMouseButton>(button)); }

bool ToolkitContext::take_click(Button button) {
  const auto index = static_cast<std::size_t>(button);
  if (index >= clicks_taken_.size() || clicks_taken_[index] || !clicked(button)) return false;
  clicks_taken_[index] = true;
  return true;
}

bool ToolkitContext::double_clicked(Button button) const {
  return ImGui::IsMouseDoubleClicked(static_cast<ImGuiMouseButton>(button));
}

Released ToolkitContext::released() const {
  const ImGuiIO& io = ImGui::GetIO();
  const float still = io.MouseDragThreshold * io.MouseDragThreshold;
  // The press-time flags (`MouseClicked`) would count the end of a drag that began elsewhere.
  const auto click = [&](int button) { return io.MouseReleased[button] && io.MouseDragMaxDistanceSqr[button] <= still; };
  Released r;
  if (ImGui::IsMousePosValid(&io.MousePos)) r.pointer = Vec2{io.MousePos.x, io.MousePos.y};
  r.primary = click(ImGuiMouseButton_Left);
  r.primary_double = r.primary && io.MouseClickedLastCount[ImGuiMouseButton_Left] == 2;
  r.secondary = click(ImGuiMouseButton_Right);
  return r;
}

std::optional<Vec2> ToolkitContext::pointer() const {
  if (!ImGui::IsMousePosValid()) return std::nullopt;
  const ImVec2 p = ImGui::GetIO().MousePos;
  return Vec2{p.x, p.y};
}

void ToolkitContext::hand_cursor() { ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); }

TextFieldState ToolkitContext::text_field(std::string_view id, Rect rect, std::string& text, const TextFieldLook& look) {
  hint_.assign(look.hint);
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::SetCursorScreenPos(facade_point(rect.min));
  ImGui::PushFont(fonts_.font(look.style.family, look.style.size));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {look.padding.x, look.padding.y});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, straight_of(look.style.colour));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, straight_of(look.hint_colour));
  ImGui::SetNextItemWidth(rect.max.x - rect.min.x);
  if (look.take_focus) ImGui::SetKeyboardFocusHere();
  ImGui::InputTextWithHint("##field", hint_.c_str(), &text);
  TextFieldState state;
  state.focused = ImGui::IsItemActive();
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
  state.entered = ImGui::IsItemDeactivated() && enter;
  ImGui::PopStyleColor(5);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  ImGui::PopID();
  return state;
}

TextFieldState ToolkitContext::text_box(std::string_view id, Rect rect, std::string& text, const TextFieldLook& look) {
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::SetCursorScreenPos(facade_point(rect.min));
  ImGui::PushFont(fonts_.font(look.style.family, look.style.size));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {look.padding.x, look.padding.y});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, straight_of(look.style.colour));
  if (look.take_focus) ImGui::SetKeyboardFocusHere();
  ImGui::InputTextMultiline("##box", &text, {rect.max.x - rect.min.x, rect.max.y - rect.min.y});
  TextFieldState state;
  state.focused = ImGui::IsItemActive();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  ImGui::PopID();
  return state;
}

void ToolkitContext::keep_panels(std::span<const Rect> panels) { panels_.assign(panels.begin(), panels.end()); }

bool ToolkitContext::over_panels(Vec2 point) const {
  return std::ranges::any_of(panels_, [&](const Rect& r) { return r.contains(point); });
}

std::optional<UiContext::Moment> ToolkitContext::moment(std::string_view id) const {
  for (const auto& [name, at] : moments_) {
    if (name == id) return at;
  }
  return std::nullopt;
}

void ToolkitContext::keep_moment(std::string_view id, std::optional<Moment> at) {
  const auto found = std::ranges::find_if(moments_, [&](const auto& kept) { return kept.first == id; });
  if (!at) {
    if (found != moments_.end()) moments_.erase(found);
  } else if (found != moments_.end()) {
    found->second = *at;
  } else {
    moments_.emplace_back(std::string(id), *at);
  }
}

}  // namespace vey_client::play::ui::pass

#include "vey-client/src/play/ui/pass/ui_pass.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "vey-client/src/play/ui/pass/key_table.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/overloaded.hpp"

VEY_LOG_TARGET("vey_client::play::ui::pass");

namespace vey_client::play::ui::pass {

namespace {

using vey_common::logging::Level;

// Enough for any burst of typing between two frames; the log keeps its room.
constexpr std::size_t kPressLogRoom = 64;

// Makes a toolkit context current for the life of the value, and the earlier one again after.
// The context draws from `atlas`, which it does not own: the font set replaces it as it bakes.
ImGuiContext* new_toolkit_context(ImFontAtlas& atlas) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* made = ImGui::CreateContext(&atlas);
  // The toolkit makes a new context current only when none is: the settings below are the new one's.
  ImGui::SetCurrentContext(made);
  ImGuiIO& io = ImGui::GetIO();
  // No "imgui.ini" in the working folder: the layout is the code's.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendPlatformName = "vey-client";
  io.BackendRendererName = "vey-render";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.MouseDoubleClickTime = kDoubleClickSeconds;
  io.ConfigMacOSXBehaviors = false;
  name_toolkit_keys(io);
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
  return made;
}

CursorIcon icon_of(ImGuiMouseCursor cursor) {
  switch (cursor) {
    case ImGuiMouseCursor_Hand: return CursorIcon::Pointer;
    case ImGuiMouseCursor_TextInput: return CursorIcon::Text;
    case ImGuiMouseCursor_ResizeEW: return CursorIcon::ResizeEastWest;
    case ImGuiMouseCursor_ResizeNESW: return CursorIcon::ResizeNorthEastSouthWest;
    case ImGuiMouseCursor_ResizeNWSE: return CursorIcon::ResizeNorthWestSouthEast;
    case ImGuiMouseCursor_ResizeNS: return CursorIcon::ResizeNorthSouth;
    default: return CursorIcon::Default;
  }
}

}  // namespace

UiPass::UiPass(BakeRunner bakes)
    : fonts_(std::move(bakes)),
      context_imgui_(new_toolkit_context(fonts_.atlas())),
      context_(fonts_, panels_),
      bindings_(keys::Bindings::of(keys::Preset{}, {})) {
  offered_presses_.reserve(kPressLogRoom);
  frame_presses_.reserve(kPressLogRoom);
}

UiPass::~UiPass() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::DestroyContext(context_imgui_);
  if (previous != context_imgui_) ImGui::SetCurrentContext(previous);
}

void UiPass::set_settings(settings::UiSettings settings) {
  settings_ = std::move(settings);
  bindings_ = keys::Bindings::of(settings_.preset, settings_.bindings);
}

bool UiPass::over_toolkit() const {
  return pointer_ && (context_.layer_under(*pointer_) || context_.over_panels(*pointer_));
}

bool UiPass::take(const UiInput& input, bool held) {
  ImGui::SetCurrentContext(context_imgui_);
  return std::visit(
      vey_common::Overloaded{
          [&](const KeyChanged& k) {
            if (toolkit_key(k.key)) inputs_.push(k);
            if (k.down) offered_presses_.push_back(KeyPress{k.key, modifiers_});
            return k.down && context_.wants_keyboard();
          },
          [&](const Modifiers& m) {
            modifiers_ = m;
            inputs_.push(m);
            return false;
          },
          [&](const PointerMoved& p) {
            pointer_ = Vec2{p.x, p.y};
            inputs_.push(p);
            return false;
          },
          [&](const ButtonChanged& b) {
            if (pointer_ && b.button < kButtonCount) inputs_.push(b);
            if (!b.down) return false;
            const bool taken = !held && over_toolkit();
            if (b.button == 0) primary_taken_ = taken;
            if (b.button == 1) secondary_taken_ = taken;
            return taken;
          },
          [&](const Scrolled& s) {
            inputs_.push(s);
            return !held && over_toolkit();
          },
          [](const RawMotion&) { return false; },
          [&](const FocusChanged& f) {
            inputs_.push(f);
            return false;
          },
          [&](const Typed& t) {
            if (!modifiers_.command) inputs_.push(t);
            return context_.wants_keyboard();
          },
      },
      input);
}

void UiPass::begin(const FrameShape& shape) {
  auto span = VEY_SPAN(Level::Trace, "ui.begin");
  auto inside = span.enter();
  ImGui::SetCurrentContext(context_imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {shape.width, shape.height};
  io.DisplayFramebufferScale = {shape.pixels_per_point, shape.pixels_per_point};
  io.DeltaTime = std::max(shape.seconds, 1e-6f);
  pixels_per_point_ = shape.pixels_per_point;
  // A new scale bakes the fonts again, a new size off the frame; the renderer gets the atlas with
  // the frame that takes it into service.
  if (auto image = fonts_.update(shape.pixels_per_point)) atlas_ = std::move(*image);
  io.Fonts = &fonts_.atlas();
  // The toolkit's own widgets lay out in logical pixels with the default font.
  io.FontGlobalScale = 1.0f / fonts_.pixels_per_point();
  std::swap(frame_presses_, offered_presses_);
  offered_presses_.clear();
  inputs_.apply(io);
  ImGui::NewFrame();
  context_.begin_frame({shape.width, shape.height}, shape.pixels_per_point);
}

vey_render::ui::UiFrame UiPass::end() {
  vey_render::ui::UiFrame frame;
  end(frame);
  return frame;
}

void UiPass::end(vey_render::ui::UiFrame& kept) {
  ImGui::SetCurrentContext(context_imgui_);
  {
    auto span = VEY_SPAN(Level::Trace, "ui.end");
    auto inside = span.enter();
    ImGui::Render();
    cursor_icon_ = icon_of(ImGui::GetMouseCursor());
  }
  auto span = VEY_SPAN(Level::Trace, "ui.tessellate");
  auto inside = span.enter();
  kept.primitives.assign(context_.merge(*ImGui::GetDrawData()));
  kept.texture_sets.clear();
  kept.texture_frees.clear();
  kept.labels.reset();
  kept.pixels_per_point = pixels_per_point_;
  if (atlas_) {
    kept.texture_sets.emplace_back(vey_render::ui::kFontAtlasId, *std::move(atlas_));
    atlas_.reset();
  }
}

}  // namespace vey_client::play::ui::pass

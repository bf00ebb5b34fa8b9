/*
 * Runs one Dear ImGui context frame by frame and turns what was drawn into a UiFrame. begin writes
 * the frame's shape and the queued inputs into the context's IO and starts the frame, the caller
 * then lays out its widgets, and end renders and fills the output. The scale and the font atlas
 * image pass from begin to end through members. The atlas goes out once, and atlas_sent_ keeps
 * begin from building the image again.
 */
#include "vey-client/src/play/ui/pass/toolkit.hpp"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <utility>

namespace vey_client::play::ui::pass {

namespace {

// The toolkit's own keys (navigation and text editing) at their scancodes.
constexpr std::pair<ImGuiKey, SDL_Scancode> kKeyMap[] = {
    {ImGuiKey_Tab, SDL_SCANCODE_TAB},       {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
    {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
    {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN}, {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
    {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
    {ImGuiKey_End, SDL_SCANCODE_END},       {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
    {ImGuiKey_Delete, SDL_SCANCODE_DELETE}, {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
    {ImGuiKey_Space, SDL_SCANCODE_SPACE},   {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
    {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE}, {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
    {ImGuiKey_A, SDL_SCANCODE_A},           {ImGuiKey_C, SDL_SCANCODE_C},
    {ImGuiKey_V, SDL_SCANCODE_V},           {ImGuiKey_X, SDL_SCANCODE_X},
    {ImGuiKey_Y, SDL_SCANCODE_Y},           {ImGuiKey_Z, SDL_SCANCODE_Z},
};

}  // namespace

UiToolkit::UiToolkit() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // No "imgui.ini" in the working folder: the layout is the code's.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendPlatformName = "vey-client";
  io.BackendRendererName = "vey-render";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  for (const auto& [key, scancode] : kKeyMap) io.KeyMap[key] = scancode;
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
}

UiToolkit::~UiToolkit() { ImGui::DestroyContext(context_); }

void UiToolkit::begin(const FrameShape& shape) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {shape.width, shape.height};
  io.DisplayFramebufferScale = {shape.pixels_per_point, shape.pixels_per_point};
  // The toolkit needs a time step above zero, so a frame given 0 seconds runs with 0.000001.
  io.DeltaTime = std::max(shape.seconds, 1e-6f);
  pixels_per_point_ = shape.pixels_per_point;
  // The frame needs the atlas built; the renderer gets it with this frame's output.
  if (!atlas_sent_ && !atlas_) atlas_ = vey_render::ui::font_atlas_image(*io.Fonts);
  // Applied before NewFrame, which reads the IO state; anything written later would wait for
  // another frame.
  inputs_.apply(io);
  ImGui::NewFrame();
}

vey_render::ui::UiFrame UiToolkit::end() {
  vey_render::ui::UiFrame frame;
  end(frame);
  return frame;
}

void UiToolkit::end(vey_render::ui::UiFrame& kept) {
  ImGui::SetCurrentContext(context_);
  // The draw data is valid only after Render and until the next NewFrame, so it is taken here.
  ImGui::Render();
  kept.primitives.assign(*ImGui::GetDrawData());
  kept.texture_sets.clear();
  kept.texture_frees.clear();
  kept.labels.reset();
  kept.pixels_per_point = pixels_per_point_;
  if (atlas_) {
    kept.texture_sets.emplace_back(vey_render::ui::kFontAtlasId, *std::move(atlas_));
    // A moved-from optional still holds a value; without the reset the next end would hand out the
    // emptied image again.
    atlas_.reset();
    atlas_sent_ = true;
  }
}

}  // namespace vey_client::play::ui::pass

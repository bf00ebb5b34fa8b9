/*
 * Takes over Dear ImGui's output so that the renderer needs none of the toolkit's own memory.
 * assign() joins the draw lists into three flat arrays, shifting positions and clips to the
 * display's corner and offsets to the joined arrays, and hash() digests those arrays so that
 * frames can be compared. UiFrame::create() bundles them with the texture changes, and
 * with_labels() adds the labels. font_atlas_image() supplies the glyph texture that draws name by
 * kFontAtlasId.
 */
#include "vey-render/src/ui/frame.hpp"

#include <bit>
#include <cstring>
#include <span>

#include "vey-render/src/ui/word_hash.hpp"

namespace vey_render::ui {

namespace {

std::uint64_t pair(float a, float b) noexcept {
  return (std::uint64_t{std::bit_cast<std::uint32_t>(a)} << 32) | std::bit_cast<std::uint32_t>(b);
}

}  // namespace

void UiPrimitives::clear() {
  vertices_.clear();
  indices_.clear();
  commands_.clear();
}

void UiPrimitives::assign(const ImDrawData& draw_data) {
  clear();
  const ImVec2 origin = draw_data.DisplayPos;
  // One allocation a list at most, whatever the UI's size.
  std::size_t command_count = 0;
  // An upper bound, since callbacks and empty commands are counted here but skipped below.
  for (int l = 0; l < draw_data.CmdListsCount; ++l) command_count += draw_data.CmdLists[l]->CmdBuffer.size();
  vertices_.reserve(static_cast<std::size_t>(draw_data.TotalVtxCount));
  indices_.reserve(static_cast<std::size_t>(draw_data.TotalIdxCount));
  commands_.reserve(command_count);
  for (int l = 0; l < draw_data.CmdListsCount; ++l) {
    const ImDrawList& list = *draw_data.CmdLists[l];
    // Taken before this list is appended, so they are the offsets of its first vertex and index in
    // the joined arrays.
    const auto vertex_base = static_cast<std::int32_t>(vertices_.size());
    const auto index_base = static_cast<std::uint32_t>(indices_.size());
    for (const ImDrawVert& v : list.VtxBuffer) {
      vertices_.push_back(ImDrawVert{{v.pos.x - origin.x, v.pos.y - origin.y}, v.uv, v.col});
    }
    // Indices stay relative to their own list; base_vertex shifts them at draw time. If the first
    // list has 100 vertices, index 3 of the second list reaches vertex 103 when VtxOffset is 0.
    indices_.insert(indices_.end(), list.IdxBuffer.begin(), list.IdxBuffer.end());
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // Only the command is dropped; its indices stay in the array, so the IdxOffset of later
      // commands still holds.
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
      // ClipRect holds two corners, not a corner and a size, so the origin comes off both: with
      // the display at (100, 50), (110, 60, 300, 200) becomes (10, 10, 200, 150).
      commands_.push_back({
          .clip = {cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y, cmd.ClipRect.z - origin.x,
                   cmd.ClipRect.w - origin.y},
          .texture = static_cast<TextureId>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID())),
          .first_index = index_base + cmd.IdxOffset,
          .index_count = cmd.ElemCount,
          .base_vertex = vertex_base + static_cast<std::int32_t>(cmd.VtxOffset),
      });
    }
  }
}

std::uint64_t UiPrimitives::hash() const noexcept {
  static_assert(sizeof(ImDrawVert) == 20, "a vertex without padding: its bytes are its values");
  WordHash hash;
  hash.bytes(std::as_bytes(std::span(vertices_)));
  hash.bytes(std::as_bytes(std::span(indices_)));
  // Field by field: a command's padding is no value.
  hash.word(commands_.size());
  for (const UiDrawCommand& c : commands_) {
    hash.word(pair(c.clip.left, c.clip.top));
    hash.word(pair(c.clip.right, c.clip.bottom));
    hash.word(c.texture);
    // Each value is 32 bits wide, so the two halves cannot overlap.
    hash.word((std::uint64_t{c.first_index} << 32) | c.index_count);
    hash.word(std::bit_cast<std::uint32_t>(c.base_vertex));
  }
  return hash.value();
}

UiFrame UiFrame::create(UiPrimitives primitives, TexturesDelta textures, float pixels_per_point) {
  UiFrame frame{.primitives = std::move(primitives), .pixels_per_point = pixels_per_point};
  for (auto& [id, deltas] : textures.set) {
    // Order matters within a texture: a delta with a position patches the pixels that an earlier
    // one set.
    for (auto& delta : deltas) frame.texture_sets.emplace_back(id, std::move(delta));
  }
  frame.texture_frees.assign(textures.free.begin(), textures.free.end());
  return frame;
}

UiFrame UiFrame::with_labels(labels::LabelFrame labels) && {
  // The parameter hides the member of the same name, hence `this->`.
  this->labels = std::move(labels);
  return std::move(*this);
}

ImageDelta font_atlas_image(ImFontAtlas& atlas) {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(kFontAtlasId)));
  ImageDelta delta{.width = static_cast<std::uint32_t>(width), .height = static_cast<std::uint32_t>(height)};
  // Widened to size_t before multiplying, so a large atlas does not overflow 32 bits; 512 × 256
  // gives 524288 bytes.
  delta.pixels.resize(std::size_t{delta.width} * delta.height * 4);
  // The pixels belong to the atlas, so the delta takes its own copy.
  if (!delta.pixels.empty()) std::memcpy(delta.pixels.data(), pixels, delta.pixels.size());
  return delta;
}

}  // namespace vey_render::ui

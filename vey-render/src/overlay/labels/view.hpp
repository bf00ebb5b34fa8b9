#pragma once
// A view's GPU label layout: the label params, the u32 arena "overlay label words" that the eleven
// label kernels share, and the ring of read-backs that brings each frame's roots to the UI as
// `LabelGroups`, at least one frame late.
//
//   auto labels = VEY_TRY(LabelView::open(context));           // 64 labels, an empty rectangle
//   VEY_TRY(labels.prepare(context, scene, label_frame, rect));  // once a frame, before recording
//   const auto p = labels.params(atlas, atlas_size, boxes, glyphs);
//   labels.clear(encoder, p); … kernels over labels.with_words(…) … labels.read_back(encoder, p);
//   const LabelGroups& g = labels.groups();                    // the newest read-back taken
//
// Buffers (account Mesh): "overlay label params" (176 bytes, uniform), "overlay label words"
// (a power of two of the arena's words × 4, storage), three "overlay label groups" read-back slots
// of 4 bytes a label. The arena keeps groups, alphas and hold timers from frame to frame; growing
// the capacity re-makes it, so groups restart from none. A refusal keeps the old buffers.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "shader-common/src/overlay.hpp"
#include "vey-render/src/binding/buffers.hpp"
#include "vey-render/src/labels/label_frame.hpp"
#include "vey-render/src/labels/label_groups.hpp"
#include "vey-render/src/pass/pass_common.hpp"
#include "vey-render/src/readback/readbacks.hpp"
#include "vey-render/src/scene/scene.hpp"

namespace vey_render::overlay::labels {

inline constexpr std::uint32_t kFirstCapacity = 64;

// What a read-back slot's copy was made of.
struct ReadbackMeta {
  std::uint64_t frame = 0;
  std::uint32_t ship_labels = 0;
};

// The screen rectangle of the view in overlay pixels: left, top, width, height.
using ScreenRect = std::array<float, 4>;

class LabelView {
 public:
  [[nodiscard]] static pass::Made<LabelView> open(const pass::ContextView& context);

  // Takes the newest mapped read-back into the groups, then, with a label frame, sizes the arena
  // to the scene's labels and uploads the frame's tables. Without a label frame labels stay off.
  [[nodiscard]] pass::Done prepare(const pass::ContextView& context, const scene::Scene& scene,
                                   const vey_render::labels::LabelFrame* frame, const ScreenRect& rect);

  // This frame's params: the prepared ones with the atlas and section capacities and labels on,
  // or, without prepared params or atlas, the empty layout for 64 labels with labels off.
  [[nodiscard]] vey_shader_common::LabelParams params(bool atlas, std::array<float, 2> atlas_size,
                                                      std::uint32_t box_quads, std::uint32_t text_quads) const;

  // Clears the cell counts, the group records and the two glyph counters of `p`.
  void clear(vk::CommandEncoder& encoder, const vey_shader_common::LabelParams& p) const;

  // The bind group "overlay labels": params, words, the glyph quads of both sections.
  [[nodiscard]] vk::BindGroup with_words(const vk::Device& device, const vk::BindGroupLayout& layout,
                                         const vk::Buffer& glyph_quads) const;

  // Queues the copy of this frame's roots into an idle slot; skipped when none is large enough.
  void read_back(vk::CommandEncoder& encoder, const vey_shader_common::LabelParams& p);

  [[nodiscard]] const vey_render::labels::LabelGroups& groups() const { return groups_; }
  [[nodiscard]] std::uint32_t capacity() const { return capacity_; }
  [[nodiscard]] const vk::Buffer& params_buffer() const { return params_buffer_.get(); }
  [[nodiscard]] const vk::Buffer& words() const { return words_.get(); }

 private:
  LabelView(binding::TrackedBuffer params_buffer, binding::TrackedBuffer words,
            readback::Readbacks<ReadbackMeta> ring)
      : params_buffer_(std::move(params_buffer)), words_(std::move(words)), ring_(std::move(ring)) {}

  // Step 1 and 2 of a prepare: the newest mapped slot's roots into `groups_`.
  void take_read_back(const scene::Scene& scene);
  // The uploads of one frame's tables into the arena laid out by `p`.
  void upload(const pass::ContextView& context, const scene::Scene& scene, const vey_render::labels::LabelFrame& frame,
              const vey_shader_common::LabelParams& p);

  binding::TrackedBuffer params_buffer_;
  binding::TrackedBuffer words_;
  readback::Readbacks<ReadbackMeta> ring_;
  std::uint32_t capacity_ = kFirstCapacity;
  std::optional<vey_shader_common::LabelParams> prepared_;
  std::uint64_t frame_ = 0;
  std::vector<vey_render::labels::ShipNumber> uploaded_numbers_;
  bool numbers_uploaded_ = false;
  vey_render::labels::LabelGroups groups_;
};

}  // namespace vey_render::overlay::labels

#pragma once
// The device of the GPU layer and the objects made from it, with the portable API's semantics on
// top of Vulkan:
// - new buffers and textures read zero;
// - `Queue::write_buffer` lands before the commands of the next submission, in call order, so the
//   last write to a byte wins;
// - every compute dispatch sees the writes of the dispatches and passes recorded before it, and
//   every render pass the writes of everything recorded before it;
// - render passes draw in y-up clip space (a negative viewport height) with counter-clockwise
//   front faces, as the shared maths assume;
// - an object dropped while a submission may still use it is destroyed once the GPU is done;
// - `Buffer::map_async` completes, in `Device::poll`, only after the submissions made before it.
//
//   auto buffer = device.create_buffer({"values", 256, BufferUsage::kStorage | BufferUsage::kCopySrc});
//   device.queue().write_buffer(buffer, 0, bytes);
//   auto encoder = device.create_command_encoder("frame");
//   … record …
//   device.queue().submit(encoder.finish());
//   device.poll(Wait::no);                       // once per frame: completes maps, frees the dead
//
// Threads: the main thread records and submits. Other threads may create shader modules, layouts
// and pipelines, push and pop their own error scopes, and drop any object. A pipeline may be made
// from the layout of another device (its layout is then made anew on this one).
//
// Where the layer lives (src/vk/), one job a file:
//   instance.cpp        the instance, adapters and `Adapter::request_device`
//   device.cpp          the device and its queue: the core's lifetime, figures, memory types and
//                       allocation, object names, `Queue::submit` and the submission prologue
//   staging.cpp         staging blocks and the queue's writes (`write_buffer`, `write_texture`)
//   resources.cpp       buffers, shader modules, bind group layouts and bind groups, pipeline
//                       layouts, compute pipelines
//   texture.cpp         textures, their views and zero fills, copies in and out of them
//   sampler.cpp         samplers and the pipeline cache
//   error_scope.cpp     error scopes, raising errors, the lost and uncaptured-error callbacks
//   poll.cpp            `Device::poll`, buffer maps and the deletion queue of retired objects
//   query_set.cpp       query sets, pass timestamps and their resolve
//   encoder.cpp         command encoders, compute passes and the recording they share
//   render.cpp          render pipelines and render passes
//   surface.cpp         the window's surface and its swapchain
//   warm_up.cpp         one tiny draw or dispatch per pipeline on placeholders (warm_up.hpp)
//   testing.cpp         the test hooks of testing.hpp
//   internal/core.hpp   the shared state behind the handles
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vey-render/src/vk/error.hpp"
#include "vey-render/src/vk/instance.hpp"
#include "vey-render/src/vk/limits.hpp"
#include "vey-render/src/vk/map_callback.hpp"
#include "vey-render/src/vk/texture_format.hpp"

namespace vey_render::vk {

namespace internal {
struct BufferState;
struct TextureState;
struct QuerySetState;
struct ShaderModuleState;
struct BindGroupLayoutState;
struct PipelineLayoutState;
struct BindGroupState;
struct ComputePipelineState;
struct SamplerState;
struct PipelineCacheState;
struct RenderPipelineState;
struct Recording;
struct DeviceOwner;
}  // namespace internal
class CommandEncoder;
class QuerySet;
namespace internal {
[[nodiscard]] std::shared_ptr<Recording>& recording_of(CommandEncoder& encoder);
[[nodiscard]] const std::shared_ptr<QuerySetState>& query_state(const QuerySet& set);
}  // namespace internal

namespace BufferUsage {
inline constexpr std::uint32_t kMapRead = 1u << 0;
inline constexpr std::uint32_t kMapWrite = 1u << 1;
inline constexpr std::uint32_t kCopySrc = 1u << 2;
inline constexpr std::uint32_t kCopyDst = 1u << 3;
inline constexpr std::uint32_t kIndex = 1u << 4;
inline constexpr std::uint32_t kVertex = 1u << 5;
inline constexpr std::uint32_t kUniform = 1u << 6;
inline constexpr std::uint32_t kStorage = 1u << 7;
inline constexpr std::uint32_t kIndirect = 1u << 8;
inline constexpr std::uint32_t kQueryResolve = 1u << 9;
}  // namespace BufferUsage

struct BufferDescriptor {
  std::string label;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  // A new buffer reads as zero, and the fill that makes it so commits all its memory at once on a
  // CPU driver. A buffer whose every byte is written before it is read goes without the fill: its
  // memory is committed only as it is written, and a byte read before it was written is undefined.
  bool uncleared = false;
};


class Buffer {
 public:
  Buffer() = default;
  [[nodiscard]] bool valid() const;  // false when the creation failed (the error went to a scope)
  [[nodiscard]] std::uint64_t size() const;
  [[nodiscard]] std::uint32_t usage() const;
  [[nodiscard]] const std::string& label() const;

  // Asks for the range to become readable by the CPU once the submissions made so far are done.
  // The callback runs inside a later `Device::poll` on the polling thread. Needs `kMapRead`.
  void map_async(std::uint64_t offset, std::uint64_t size, MapCallback callback) const;
  // The mapped bytes; empty unless a map of a range holding this one has completed.
  [[nodiscard]] std::span<const std::byte> mapped_range(std::uint64_t offset, std::uint64_t size) const;
  void unmap() const;

  friend bool operator==(const Buffer& a, const Buffer& b) { return a.state_ == b.state_; }

 private:
  friend class Device;
  friend class Queue;
  friend class CommandEncoder;
  friend class RenderPass;
  friend class ComputePass;
  friend struct internal::Recording;
  std::shared_ptr<internal::BufferState> state_;
};

// An image in the device's memory. Textures are made and used on the main thread only. A texture
// is bound and drawn into whole: its view covers every level and layer. A level view
// (`Device::create_level_view`) is a texture of its own that is one level of another: bound, drawn
// into and copied as a texture of that level's size with one level, sharing the other's memory.
class Texture {
 public:
  Texture() = default;
  [[nodiscard]] bool valid() const;  // false when the creation failed (the error went to a scope)
  [[nodiscard]] const TextureDescriptor& descriptor() const;

  // The same texture, not an equal one.
  friend bool operator==(const Texture& a, const Texture& b) { return a.state_ == b.state_; }

 private:
  friend class Device;
  friend class Queue;
  friend class CommandEncoder;
  friend class RenderPass;
  friend class Surface;
  friend class WarmUp;
  std::shared_ptr<internal::TextureState> state_;
};

enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };

// The address mode of each axis; one mode given alone applies to all three.
struct AddressModes {
  AddressMode u = AddressMode::ClampToEdge;
  AddressMode v = AddressMode::ClampToEdge;
  AddressMode w = AddressMode::ClampToEdge;
  constexpr AddressModes() = default;
  constexpr AddressModes(AddressMode all) : u(all), v(all), w(all) {}  // NOLINT(google-explicit-constructor)
  constexpr AddressModes(AddressMode u_, AddressMode v_, AddressMode w_) : u(u_), v(v_), w(w_) {}
  friend constexpr bool operator==(const AddressModes&, const AddressModes&) = default;
};

struct SamplerDescriptor {
  std::string label;
  AddressModes address_mode;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::uint16_t max_anisotropy = 1;  // 1 to 16; above 1 needs linear filters
};

class Sampler {
 public:
  [[nodiscard]] bool valid() const;
  friend bool operator==(const Sampler& a, const Sampler& b) { return a.state_ == b.state_; }

 private:
  friend class Device;
  std::shared_ptr<internal::SamplerState> state_;
};

// The driver's pipeline cache: pipelines made with it are kept, and `data` gives them back as a
// blob that a later run passes to `Device::create_pipeline_cache`. Needs the pipeline-cache feature.
class PipelineCache {
 public:
  [[nodiscard]] bool valid() const;
  // The blob; empty when the cache is invalid or the driver gave nothing.
  [[nodiscard]] std::vector<std::uint8_t> data() const;

 private:
  friend class Device;
  std::shared_ptr<internal::PipelineCacheState> state_;
};

// A set of timestamp slots. Slots not written since their last resolve resolve to zero.
class QuerySet {
 public:
  [[nodiscard]] std::uint32_t count() const;

 private:
  friend class Device;
  friend const std::shared_ptr<internal::QuerySetState>& internal::query_state(const QuerySet&);
  std::shared_ptr<internal::QuerySetState> state_;
};

// Where a pass writes its start and end times.
struct TimestampWrites {
  QuerySet query_set;
  std::optional<std::uint32_t> beginning;
  std::optional<std::uint32_t> end;
};

class ShaderModule {
 private:
  friend class Device;
  std::shared_ptr<internal::ShaderModuleState> state_;
};

enum class BindingType : std::uint8_t { Uniform, Storage, ReadOnlyStorage, SampledTexture, Sampler };

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  BindingType type = BindingType::Storage;
  bool has_dynamic_offset = false;
  // Above 1: a binding array of sampled textures; a bind group may fill fewer elements, and a
  // shader may index it non-uniformly.
  std::uint32_t count = 1;
  // A sampled texture of four samples, read by sample with texelFetch (no sampler, no array).
  bool multisampled = false;
};

struct BindGroupLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};

class BindGroupLayout {
 public:
  friend bool operator==(const BindGroupLayout& a, const BindGroupLayout& b) { return a.state_ == b.state_; }

 private:
  friend class Device;
  friend class WarmUp;
  std::shared_ptr<internal::BindGroupLayoutState> state_;
};

class PipelineLayout {
 private:
  friend class Device;
  std::shared_ptr<internal::PipelineLayoutState> state_;
};

// One binding: a buffer range, the textures of a sampled-texture binding (element i of the array
// is textures[i]), or a sampler, as its layout entry says.
struct BindGroupEntry {
  std::uint32_t binding = 0;
  Buffer buffer;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> size;  // none: to the end of the buffer
  std::vector<Texture> textures;
  Sampler sampler;

  // The same resources at the same binding.
  friend bool operator==(const BindGroupEntry&, const BindGroupEntry&) = default;
};

struct BindGroupDescriptor {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
};

class BindGroup {
 private:
  friend class Device;
  friend class ComputePass;
  friend class RenderPass;
  std::shared_ptr<internal::BindGroupState> state_;
};

struct ComputePipelineDescriptor {
  std::string label;
  PipelineLayout layout;
  ShaderModule module;
  std::string entry_point = "main";
  PipelineCache cache;  // optional
};

enum class VertexFormat : std::uint8_t { Float32, Float32x2, Float32x3, Float32x4, Uint32, Uint32x2, Uint32x4, Unorm8x4 };
enum class VertexStepMode : std::uint8_t { Vertex, Instance };

struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32x4;
  std::uint32_t offset = 0;
  std::uint32_t shader_location = 0;
};

struct VertexBufferLayout {
  std::uint32_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes;
};

enum class PrimitiveTopology : std::uint8_t { TriangleList, TriangleStrip, LineList, PointList };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class CompareFunction : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha, DstAlpha, OneMinusDstAlpha };

// How the two weighted terms meet: their sum, or per channel the larger (Max keeps the brighter of
// the source and what the target holds; Vulkan ignores the factors then, so keep them One).
enum class BlendOperation : std::uint8_t { Add, Max };

// result = source × src_factor (operation) destination × dst_factor.
struct BlendComponent {
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
  BlendOperation operation = BlendOperation::Add;
};

struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
};

// The channels a colour target keeps of what the fragment writes.
namespace ColorWrite {
inline constexpr std::uint32_t kRed = 1u << 0;
inline constexpr std::uint32_t kGreen = 1u << 1;
inline constexpr std::uint32_t kBlue = 1u << 2;
inline constexpr std::uint32_t kAlpha = 1u << 3;
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kAll = kRed | kGreen | kBlue | kAlpha;
}  // namespace ColorWrite

struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;
  std::uint32_t write_mask = ColorWrite::kAll;  // ColorWrite bits
};

struct DepthStencilState {
  TextureFormat format = TextureFormat::Depth32Float;
  bool depth_write_enabled = true;
  CompareFunction depth_compare = CompareFunction::Greater;
};

// Clip space is y-up, as the shared maths assume, and front faces are counter-clockwise in it.
struct RenderPipelineDescriptor {
  std::string label;
  PipelineLayout layout;
  ShaderModule vertex_module;
  std::string vertex_entry = "main";
  std::vector<VertexBufferLayout> buffers;
  ShaderModule fragment_module;  // none: depth only
  std::string fragment_entry = "main";
  std::vector<ColorTargetState> targets;
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  CullMode cull_mode = CullMode::None;
  std::optional<DepthStencilState> depth_stencil;
  std::uint32_t sample_count = 1;  // 1 or 4
  bool alpha_to_coverage = false;
  PipelineCache cache;  // optional
};

class RenderPipeline {
 private:
  friend class Device;
  friend class WarmUp;
  friend class RenderPass;
  std::shared_ptr<internal::RenderPipelineState> state_;
};

class ComputePipeline {
 private:
  friend class Device;
  friend class WarmUp;
  friend class ComputePass;
  std::shared_ptr<internal::ComputePipelineState> state_;
};

enum class LoadOp : std::uint8_t { Clear, Load };
enum class StoreOp : std::uint8_t { Store, Discard };
enum class IndexFormat : std::uint8_t { Uint16, Uint32 };

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};

struct RenderPassColorAttachment {
  Texture view;
  Texture resolve_target;  // none unless valid: the four-sample view is averaged into it
  LoadOp load_op = LoadOp::Clear;
  StoreOp store_op = StoreOp::Store;
  Color clear_value;
};

struct RenderPassDepthStencilAttachment {
  Texture view;
  LoadOp depth_load_op = LoadOp::Clear;
  StoreOp depth_store_op = StoreOp::Store;
  float depth_clear_value = 0.0f;
};

// The colour attachments of a render pass, held inline so that a descriptor made every frame
// costs no heap allocation: a pass names at most kCapacity of them, the least every device this
// runs on allows (gpu/requirements). Built like a vector (a braced list, push_back); more than
// kCapacity keep the first kCapacity and make the list overfull, which begin_render_pass refuses.
class ColorAttachments {
 public:
  static constexpr std::size_t kCapacity = 8;

  ColorAttachments() = default;
  ColorAttachments(std::initializer_list<RenderPassColorAttachment> list) {
    for (const RenderPassColorAttachment& a : list) push_back(a);
  }
  void push_back(const RenderPassColorAttachment& a) {
    if (size_ < kCapacity) items_[size_++] = a;
    else overfull_ = true;
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] bool overfull() const { return overfull_; }
  [[nodiscard]] const RenderPassColorAttachment* begin() const { return items_.data(); }
  [[nodiscard]] const RenderPassColorAttachment* end() const { return items_.data() + size_; }
  [[nodiscard]] const RenderPassColorAttachment& operator[](std::size_t i) const { return items_[i]; }

 private:
  std::array<RenderPassColorAttachment, kCapacity> items_{};
  std::size_t size_ = 0;
  bool overfull_ = false;
};

struct RenderPassDescriptor {
  std::string label;
  ColorAttachments color_attachments;
  std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment;
  std::optional<TimestampWrites> timestamp_writes;
};

// Arguments of an indirect draw, as a compute pass may write them.
struct DrawIndirectArgs {
  std::uint32_t vertex_count, instance_count, first_vertex, first_instance;
};
struct DrawIndexedIndirectArgs {
  std::uint32_t index_count, instance_count, first_index;
  std::int32_t base_vertex;
  std::uint32_t first_instance;
};
// Workgroup counts of an indirect dispatch, as a compute kernel may write them.
struct DispatchIndirectArgs {
  std::uint32_t x, y, z;
};

// Drawing into the pass's attachments. The viewport starts as the whole attachment; viewport and
// scissor rectangles are in pixels from the top-left corner, while clip space stays y-up.
class RenderPass {
 public:
  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group, std::span<const std::uint32_t> dynamic_offsets = {});
  void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0);
  void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0);
  void set_viewport(float x, float y, float width, float height, float min_depth = 0.0f, float max_depth = 1.0f);
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1, std::uint32_t first_vertex = 0,
            std::uint32_t first_instance = 0);
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1, std::uint32_t first_index = 0,
                    std::int32_t base_vertex = 0, std::uint32_t first_instance = 0);
  // The arguments are read from the buffer when the GPU gets there (`DrawIndirectArgs`).
  void draw_indirect(const Buffer& buffer, std::uint64_t offset);
  void draw_indexed_indirect(const Buffer& buffer, std::uint64_t offset);
  // Groups pushed in the pass are popped in it; `end` closes (and reports) any left open.
  void push_debug_group(std::string_view label);
  void pop_debug_group();
  void end();

 private:
  friend class CommandEncoder;
  [[nodiscard]] bool live();
  [[nodiscard]] bool has_pipeline(std::string_view what);
  // Pipeline, vertex buffers and bind groups all set for a draw.
  [[nodiscard]] bool ready(std::string_view what);
  std::shared_ptr<internal::DeviceCore> core_;
  // Let go at `end`, so that a pass object kept after it holds nothing of the submission.
  std::shared_ptr<internal::Recording> recording_;
  std::shared_ptr<internal::RenderPipelineState> pipeline_;
  std::optional<TimestampWrites> timestamps_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t sample_count_ = 1;
  std::uint32_t pushed_ = 0;  // debug groups pushed in the pass and not yet popped
  std::uint32_t groups_set_ = 0;  // bit i: bind group i is set
  std::uint32_t vertex_buffers_set_ = 0;  // bit i: slot i has a buffer
  bool index_set_ = false;
  bool labelled_ = false;
  bool open_ = false;
  bool ended_ = false;
};

// A finished recording, ready for `Queue::submit`. It keeps every object it recorded alive.
class CommandBuffer {
 private:
  friend class CommandEncoder;
  friend class Queue;
  std::shared_ptr<internal::Recording> recording_;
};

class ComputePass {
 public:
  void set_pipeline(const ComputePipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group, std::span<const std::uint32_t> dynamic_offsets = {});
  void dispatch(std::uint32_t x, std::uint32_t y = 1, std::uint32_t z = 1);
  // The workgroup counts are read from the buffer when the GPU gets there (`DispatchIndirectArgs`);
  // the writer keeps them within the device's per-axis limit, which nothing checks here.
  void dispatch_indirect(const Buffer& buffer, std::uint64_t offset);
  // Groups pushed in the pass are popped in it; `end` closes (and reports) any left open.
  void push_debug_group(std::string_view label);
  void pop_debug_group();
  void end();

 private:
  friend class CommandEncoder;
  [[nodiscard]] bool live();
  std::shared_ptr<internal::DeviceCore> core_;
  // Null when the pass did not begin (its error was raised) and after `end`.
  std::shared_ptr<internal::Recording> recording_;
  std::shared_ptr<internal::ComputePipelineState> pipeline_;
  std::optional<TimestampWrites> timestamps_;
  std::uint32_t pushed_ = 0;  // debug groups pushed in the pass and not yet popped
  std::uint32_t groups_set_ = 0;  // bit i: bind group i is set
  bool dispatched_ = false;
  bool labelled_ = false;
  bool ended_ = false;
};

class CommandEncoder {
 public:
  void copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                             std::uint64_t destination_offset, std::uint64_t size);
  void clear_buffer(const Buffer& buffer, std::uint64_t offset = 0, std::optional<std::uint64_t> size = {});
  // Copies one mip level (every layer); rows of the buffer are `bytes_per_row` apart, a multiple of 256.
  void copy_texture_to_buffer(const Texture& texture, std::uint32_t mip_level, const Buffer& buffer,
                              std::uint64_t offset, std::uint32_t bytes_per_row);
  // Copies one mip level (every layer) from rows `bytes_per_row` apart, a multiple of 256.
  void copy_buffer_to_texture(const Buffer& buffer, std::uint64_t offset, std::uint32_t bytes_per_row,
                              const Texture& texture, std::uint32_t mip_level);
  [[nodiscard]] ComputePass begin_compute_pass(std::string_view label = {},
                                               std::optional<TimestampWrites> timestamps = {});
  [[nodiscard]] RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);
  // Writes slots [first, first + count) as 64-bit nanosecond counts; unwritten slots give zero.
  void resolve_query_set(const QuerySet& set, std::uint32_t first, std::uint32_t count, const Buffer& destination,
                         std::uint64_t offset);
  // Asks, once this recording's submission is made, for the range to become readable by the CPU
  // when that submission is done (`Buffer::map_async` called right after the submit). A submission
  // that is refused, or an encoder dropped unsubmitted, completes the callback as aborted.
  void map_buffer_on_submit(const Buffer& buffer, std::uint64_t offset, std::uint64_t size, MapCallback callback);
  void push_debug_group(std::string_view label);
  void pop_debug_group();
  [[nodiscard]] CommandBuffer finish();

 private:
  friend class Device;
  friend std::shared_ptr<internal::Recording>& internal::recording_of(CommandEncoder&);
  // The recording, or none (a validation error) once finished or when it could not be made.
  [[nodiscard]] internal::Recording* live(std::string_view what) const;
  std::shared_ptr<internal::DeviceCore> core_;
  std::shared_ptr<internal::Recording> recording_;
};

class Queue {
 public:
  // Copies the bytes now; they reach the buffer before the next submission's commands run.
  void write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> bytes) const;
  // Copies the bytes now; they fill one mip level (every layer) of the texture before the next
  // submission's commands, after the writes queued before them. Rows of blocks are `bytes_per_row`
  // apart (a multiple of the block's bytes), and each layer follows the previous one's last row.
  void write_texture(const Texture& texture, std::uint32_t mip_level, std::span<const std::byte> bytes,
                     std::uint32_t bytes_per_row) const;
  // Copies the bytes now; as many whole rows of blocks as they hold (`bytes_per_row` apart), from
  // row `first_row` of one mip level of a texture of one layer, reach it as `write_texture`'s do. A
  // large image is written a band at a time so that no submission carries all of it.
  void write_texture_rows(const Texture& texture, std::uint32_t mip_level, std::uint32_t first_row,
                          std::span<const std::byte> bytes, std::uint32_t bytes_per_row) const;
  // The submission first zeroes the new buffers and textures the commands and the queued writes
  // use (a new one reads zero, but its zeroing waits for its first use or a zero step).
  void submit(CommandBuffer&& commands) const;
  // Submits nothing but the queued writes and every zeroing still owed.
  void submit() const;
  // Submits the queued writes and zeroes up to about `budget` bytes of the new buffers and textures
  // that no submission used yet, textures first, oldest first (at least one band of rows or part of
  // a buffer while any is owed), so that a later present waits behind no more than that; nothing
  // while the previous step's submission still runs. The bytes zeroed.
  std::uint64_t zero_step(std::uint64_t budget) const;
  // The last zero step's submission still runs: a step now would submit nothing, and writes queued
  // meanwhile wait for the next submission.
  [[nodiscard]] bool stepping() const;

 private:
  // A whole level, or a band of rows from `first_row` on.
  void write_texture_band(const Texture& texture, std::uint32_t mip_level, std::optional<std::uint32_t> first_row,
                          std::span<const std::byte> bytes, std::uint32_t bytes_per_row) const;
  friend class Device;
  std::shared_ptr<internal::DeviceOwner> owner_;
  std::shared_ptr<internal::DeviceCore> core_;
};

// The working-set figures of the device's memory, in bytes.
struct MemoryFigures {
  std::uint64_t recommended = 0;  // what the system recommends the program stays under
  std::uint64_t current = 0;      // what is allocated now
};

// One memory heap as the driver's budget tells it, in bytes.
struct HeapBudget {
  bool device_local = false;
  std::uint64_t budget = 0;
  std::uint64_t usage = 0;
};

// The working-set figures of a device of `type` from its driver's heap budgets: the sums over the
// device-local heaps. None on a CPU device: its driver's budget is the machine's whole memory and its
// usage every process's, so a machine busy with other work would refuse this program's smallest
// buffer.
[[nodiscard]] std::optional<MemoryFigures> working_set(DeviceType type, std::span<const HeapBudget> heaps);

enum class Wait : std::uint8_t { no, yes };

class Device {
 public:
  [[nodiscard]] Features features() const;
  // The limits that were requested, not the adapter's: code sized by them behaves alike everywhere.
  [[nodiscard]] Limits limits() const;
  [[nodiscard]] const AdapterInfo& adapter_info() const;
  [[nodiscard]] Queue queue() const;

  [[nodiscard]] Buffer create_buffer(const BufferDescriptor& descriptor) const;
  // New textures read zero in every level and layer. Main thread only.
  [[nodiscard]] Texture create_texture(const TextureDescriptor& descriptor) const;
  // Level `mip_level` of `texture` (itself a level view or not) as a texture of its own, keeping
  // `texture`'s memory alive. A level it lacks or a multisampled texture is a validation error and
  // gives an invalid texture. Main thread only.
  [[nodiscard]] Texture create_level_view(const Texture& texture, std::uint32_t mip_level) const;
  // `texture` seen in `format`, one of its descriptor's `view_formats` (the same texels coded the
  // other way), as a texture of its own sharing its memory: drawn into, a plain view of an sRGB
  // texture takes and blends coded values as they are. Any other format is a validation error and
  // gives an invalid texture. A swapchain image's view in its other format is the one made with the
  // swapchain, given back each time. Main thread only.
  [[nodiscard]] Texture create_format_view(const Texture& texture, TextureFormat format) const;
  [[nodiscard]] ShaderModule create_shader_module(std::string_view label, std::span<const std::uint32_t> words) const;
  [[nodiscard]] BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const;
  [[nodiscard]] PipelineLayout create_pipeline_layout(std::string_view label,
                                                      std::span<const BindGroupLayout> groups) const;
  [[nodiscard]] BindGroup create_bind_group(const BindGroupDescriptor& descriptor) const;
  [[nodiscard]] ComputePipeline create_compute_pipeline(const ComputePipelineDescriptor& descriptor) const;
  [[nodiscard]] RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
  [[nodiscard]] Sampler create_sampler(const SamplerDescriptor& descriptor) const;
  // Starts from `data` when it is a blob of this driver and device, else empty.
  [[nodiscard]] PipelineCache create_pipeline_cache(std::string_view label, std::span<const std::uint8_t> data) const;
  [[nodiscard]] CommandEncoder create_command_encoder(std::string_view label = {}) const;
  // Needs the timestamp feature.
  [[nodiscard]] QuerySet create_query_set(std::string_view label, std::uint32_t count) const;
  // Nanoseconds per timestamp tick.
  [[nodiscard]] float timestamp_period() const;

  // Error scopes belong to the calling thread; pop returns the first error the scope caught.
  void push_error_scope(ErrorFilter filter) const;
  [[nodiscard]] std::optional<GpuError> pop_error_scope() const;

  // The callbacks may run on any thread. The lost callback runs at most once per device; dropping
  // the device does not run it.
  void on_lost(std::function<void(LostReason, std::string)> callback) const;
  void on_uncaptured_error(std::function<void(GpuError)> callback) const;

  // Completes the maps and frees the objects whose submissions are done; with Wait::yes, first
  // waits for every submission.
  void poll(Wait wait) const;

  // The device's working-set figures, or none when the driver does not tell them (`working_set`).
  [[nodiscard]] std::optional<MemoryFigures> memory_figures() const;

  [[nodiscard]] void* handle() const;  // VkDevice

  friend bool operator==(const Device& a, const Device& b) { return a.core_ == b.core_; }

 private:
  friend class Adapter;
  friend struct DeviceAccess;
  // `layout` when it is this device's; a layout of another device is made anew here from its
  // groups' entries, so that a pipeline described for one device can be compiled on another.
  [[nodiscard]] std::shared_ptr<internal::PipelineLayoutState> own_layout(
      const std::shared_ptr<internal::PipelineLayoutState>& layout) const;
  std::shared_ptr<internal::DeviceOwner> owner_;
  std::shared_ptr<internal::DeviceCore> core_;
};

}  // namespace vey_render::vk

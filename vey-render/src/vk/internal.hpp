#pragma once
// The shared state behind the layer's handles. Nothing outside src/vk includes this.
#include <volk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/error.hpp"
#include "vey-render/src/vk/instance.hpp"

namespace vey_render::vk::testing {
struct CommandLog;
using RenderPipelineRewrite = std::function<void(RenderPipelineDescriptor&)>;
}

namespace vey_render::vk::internal {

struct DeviceCore;
struct Recording;

struct InstanceCore {
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  bool debug = false;
  std::atomic<std::uint64_t> messages{0};
  std::mutex mutex;  // guards last_message and device
  std::string last_message;
  // The device that validation messages are raised on (the messenger belongs to the instance).
  std::weak_ptr<DeviceCore> device;

  ~InstanceCore();
};

// An object waiting for the GPU to finish with it.
struct Retired {
  std::uint64_t serial = 0;
  VkObjectType type = VK_OBJECT_TYPE_UNKNOWN;
  std::uint64_t handle = 0;
  VkDeviceMemory memory = VK_NULL_HANDLE;  // freed with a buffer or image
  VkDescriptorPool pool = VK_NULL_HANDLE;  // for descriptor sets
};

// A host-visible block that queued writes are copied into.
// Queue writes are staged in host-visible blocks of this size; a larger write gets a block of its own.
inline constexpr std::uint64_t kStagingBlockSize = 4u << 20;
// Spare blocks kept for the next frames' writes once their submission is done, at least. A one-off
// upload (a sky's 128 MiB top level) gives its memory back rather than keeping it mapped for the run.
inline constexpr std::size_t kSpareStagingBlocks = 4;

struct StagingBlock {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::byte* mapped = nullptr;
  std::uint64_t size = 0;
  std::uint64_t used = 0;
};

struct BufferState;
struct TextureState;

// A queued write: into `destination`, or into `texture` when that is set.
struct PendingCopy {
  std::shared_ptr<BufferState> destination;
  VkBuffer source = VK_NULL_HANDLE;
  VkBufferCopy region{};
  bool barrier_before = false;
  std::shared_ptr<TextureState> texture;
  VkBufferImageCopy image_region{};
};

// A map that a recording asks for once it is submitted.
struct MapOnSubmit {
  Buffer buffer;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  MapCallback callback;
};

struct PendingMap {
  std::uint64_t serial = 0;
  std::shared_ptr<BufferState> buffer;
  std::uint64_t generation = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  MapCallback callback;
};

struct InFlight {
  std::uint64_t serial = 0;
  std::shared_ptr<Recording> recording;
  VkCommandBuffer prologue = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<void>> retained;
  std::vector<StagingBlock> staging;
};

struct ErrorScope {
  const DeviceCore* device;
  ErrorFilter filter;
  std::optional<GpuError> caught;
};

struct DeviceCore {
  std::shared_ptr<InstanceCore> instance;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  std::uint32_t family = 0;
  VkPhysicalDeviceMemoryProperties memory_properties{};
  bool memory_budget = false;  // VK_EXT_memory_budget enabled
  bool mutable_swapchain = false;  // VK_KHR_swapchain_mutable_format enabled
  bool partially_bound = false;  // binding arrays may be left partly unwritten
  std::uint64_t sampled_images_per_stage = 0;  // without update-after-bind, which layouts do not use
  AdapterInfo info;
  Features features;
  Limits limits;

  VkSemaphore timeline = VK_NULL_HANDLE;
  VkCommandPool command_pool = VK_NULL_HANDLE;  // main thread only

  // Submission state: main thread only.
  std::uint64_t submitted = 0;
  std::vector<VkCommandBuffer> free_command_buffers;
  std::vector<InFlight> in_flight;
  std::vector<StagingBlock> free_staging;
  std::vector<StagingBlock> staging;  // the blocks holding the next submission's writes
  std::vector<PendingCopy> copies;
  std::vector<PendingMap> maps;
  std::vector<PendingMap> ready_maps;
  std::vector<MapOnSubmit> spare_maps_on_submit;  // main thread: the list a submission swaps in
  std::vector<std::vector<std::shared_ptr<void>>> free_retained;
  std::vector<std::shared_ptr<Recording>> free_recordings;
  std::vector<std::vector<StagingBlock>> spare_staging_lists;

  // New buffers and textures that still owe their zeroing (zeroing.cpp), oldest first; any thread
  // adds, the main thread pays. The zeroing state of every buffer and texture is guarded here too.
  std::mutex zero_mutex;
  std::vector<std::weak_ptr<BufferState>> zero_fills;
  std::vector<std::weak_ptr<TextureState>> texture_inits;
  // Zeroed device memory that colour images are copied from, band by band; made at its first need.
  VkBuffer zero_source = VK_NULL_HANDLE;
  VkDeviceMemory zero_source_memory = VK_NULL_HANDLE;
  bool zero_source_filled = false;
  std::uint64_t zero_step_serial = 0;  // the last zero step's submission; main thread only
  std::uint64_t zeroed_bytes = 0;  // by every submission so far (a test hook reads it)

  std::mutex retire_mutex;
  std::vector<Retired> retired;
  std::atomic<std::uint64_t> last_submitted{0};
  // The newest submission a poll found complete. An object let go with nothing newer submitted is
  // destroyed at once rather than at the next poll: a loop that makes and drops objects without
  // polling (a loading step, a recording benchmark) would otherwise hold every one of them, and a
  // software driver maps each descriptor set and memory block on its own, until the process runs
  // out of mappings.
  std::atomic<std::uint64_t> seen_completed{0};

  std::mutex descriptor_mutex;
  std::vector<VkDescriptorPool> descriptor_pools;
  std::mutex view_mutex;  // guards the first making of each texture's view

  std::mutex callback_mutex;
  std::function<void(LostReason, std::string)> lost_callback;
  std::function<void(GpuError)> uncaptured_callback;
  std::atomic<bool> lost{false};

  // Test hooks.
  std::atomic<std::int64_t> allocations_left{-1};  // negative: no limit
  std::mutex fake_mutex;
  std::optional<std::optional<MemoryFigures>> fake_figures;
  // The fake in force before this one, if any: what the readings before this fake's answer.
  std::optional<std::optional<MemoryFigures>> earlier_fake;
  std::uint64_t real_readings_left = 0;  // readings answered as before the fake
  VkSemaphore hold = VK_NULL_HANDLE;  // when set, the next submission waits for it
  std::uint64_t hold_value = 0;
  bool hold_pending = false;
  std::atomic<bool> logging{false};  // a command log is attached (command_log.cpp)
  std::atomic<std::uint64_t> bind_groups_made{0};
  std::atomic<std::uint64_t> views_made{0};
  std::mutex log_mutex;
  std::shared_ptr<testing::CommandLog> log;
  std::mutex rewrite_mutex;
  std::shared_ptr<const testing::RenderPipelineRewrite> rewrite;  // none: descriptors stand as given

  ~DeviceCore();

  // Appends to the test command log, when one is attached: `what` and its detail.
  void note(std::string_view what, std::string_view detail = {});

  void raise(GpuError error) const;
  void raise(ErrorFilter kind, std::string description) const { raise(GpuError{kind, std::move(description), {}}); }
  // Reports a failed Vulkan call: loss to the lost callback, memory exhaustion as an out-of-memory
  // error, anything else as an internal error.
  void failed(VkResult result, std::string_view call) const;
  void lose(LostReason reason, std::string message) const;

  // Destroys `object` once the GPU is done with every submission made so far: at once when a poll
  // already saw them complete, else at the poll that sees it.
  void retire(Retired object);
  void destroy(const Retired& object) const;
  [[nodiscard]] std::uint64_t completed() const;
  // Allocates device memory for `requirements` of a type with the `wanted` properties, one with the
  // `preferred` ones too when there is such a type; out of device memory when no type fits, or
  // when the test hook makes allocations fail.
  [[nodiscard]] VkResult allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted,
                                  VkMemoryPropertyFlags preferred, VkDeviceMemory* memory) const;
  [[nodiscard]] std::optional<std::uint32_t> memory_type(std::uint32_t bits, VkMemoryPropertyFlags wanted,
                                                         VkMemoryPropertyFlags preferred = 0) const;
  void name(VkObjectType type, std::uint64_t handle, std::string_view label) const;
  // A command buffer from the free list, or a new one, begun for one submission; none (the error
  // was raised) when the driver refused a new one. Main thread only.
  [[nodiscard]] VkCommandBuffer begin_commands();
};

struct BufferState {
  std::shared_ptr<DeviceCore> core;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::byte* mapped = nullptr;  // persistently mapped when host-visible
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  std::string label;
  // Map state: main thread only.
  enum class Map : std::uint8_t { unmapped, pending, mapped } map = Map::unmapped;
  std::uint64_t map_offset = 0;
  std::uint64_t map_size = 0;
  std::uint64_t map_generation = 0;
  // The queued-write range since the last barrier of the next submission's prologue.
  std::uint64_t write_serial = 0;
  std::uint64_t write_begin = 0;
  std::uint64_t write_end = 0;
  // The zero fill still owed from `zeroed` on (the core's zero_mutex guards both).
  bool zero_owed = false;
  std::uint64_t zeroed = 0;

  ~BufferState();
};

struct TextureState {
  std::shared_ptr<DeviceCore> core;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkImageAspectFlags aspects = 0;
  TextureDescriptor descriptor;
  VkImageView view = VK_NULL_HANDLE;  // every level and layer; made when first bound or drawn into
  // A level view: the texture it shows one level of (kept alive by it), and that level. The view
  // shares the image and its memory and owns neither.
  std::shared_ptr<TextureState> whole;
  // A view of the whole in another format that its owner keeps (a swapchain image's, made with the
  // swapchain): `Device::create_format_view` gives it back rather than make a view each frame.
  std::weak_ptr<TextureState> kept_format_view;
  std::uint32_t base_level = 0;
  std::uint64_t write_serial = 0;  // the submission its last queued write goes with
  bool owned = true;  // false for swapchain images, which the surface destroys
  // The zeroing still owed (the core's zero_mutex guards these): the image leaves the undefined
  // layout first (`laid_out`), then its rows of blocks are zeroed from `zero_row` of `zero_slice`
  // (array layer or depth slice) of `zero_level` on.
  bool zero_owed = false;
  bool laid_out = false;
  std::uint32_t zero_level = 0;
  std::uint32_t zero_slice = 0;
  std::uint32_t zero_row = 0;
  ~TextureState();
};

struct QuerySetState {
  std::shared_ptr<DeviceCore> core;
  VkQueryPool pool = VK_NULL_HANDLE;
  std::uint32_t count = 0;
  ~QuerySetState();
};

// An entry point of a shader module: its SPIR-V execution model and its name.
struct EntryPoint {
  std::uint32_t model = 0;
  std::string name;
};
inline constexpr std::uint32_t kModelVertex = 0;
inline constexpr std::uint32_t kModelFragment = 4;
inline constexpr std::uint32_t kModelCompute = 5;

struct ShaderModuleState {
  std::shared_ptr<DeviceCore> core;
  VkShaderModule module = VK_NULL_HANDLE;
  std::string label;
  std::vector<EntryPoint> entry_points;
  ~ShaderModuleState();
};

// The entry points a module's words declare (entry_points.cpp).
[[nodiscard]] std::vector<EntryPoint> read_entry_points(std::span<const std::uint32_t> words);
// Raises a validation error and returns false when `module` has no entry point `name` of `model`:
// Vulkan leaves a pipeline naming one undefined.
[[nodiscard]] bool check_entry_point(const DeviceCore& core, const ShaderModuleState& module, std::uint32_t model,
                                     std::string_view name, std::string_view pipeline);

struct BindGroupLayoutState {
  std::shared_ptr<DeviceCore> core;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  std::vector<BindGroupLayoutEntry> entries;
  ~BindGroupLayoutState();
};

struct PipelineLayoutState {
  std::shared_ptr<DeviceCore> core;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<BindGroupLayoutState>> groups;
  ~PipelineLayoutState();
};

struct BindGroupState {
  std::shared_ptr<DeviceCore> core;
  VkDescriptorSet set = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  std::shared_ptr<BindGroupLayoutState> layout;
  std::vector<std::shared_ptr<BufferState>> buffers;
  std::vector<std::shared_ptr<TextureState>> textures;
  std::vector<std::shared_ptr<void>> others;  // samplers
  // For each binding with a dynamic offset, in binding order (the order Vulkan takes the offsets
  // in): its offset alignment and the largest offset that keeps the range inside its buffer.
  struct Dynamic {
    std::uint32_t binding;
    std::uint64_t alignment;
    std::uint64_t room;
  };
  std::vector<Dynamic> dynamic;
  ~BindGroupState();
};

struct SamplerState {
  std::shared_ptr<DeviceCore> core;
  VkSampler sampler = VK_NULL_HANDLE;
  std::string state;  // its state text (sampled.hpp), for the command log
  ~SamplerState();
};

struct PipelineCacheState {
  std::shared_ptr<DeviceCore> core;
  VkPipelineCache cache = VK_NULL_HANDLE;
  ~PipelineCacheState();
};

struct RenderPipelineState {
  std::shared_ptr<DeviceCore> core;
  VkPipeline pipeline = VK_NULL_HANDLE;
  std::shared_ptr<PipelineLayoutState> layout;
  std::vector<VkFormat> color_formats;
  VkFormat depth_format = VK_FORMAT_UNDEFINED;
  std::uint32_t sample_count = 1;
  std::uint32_t vertex_buffers = 0;
  ~RenderPipelineState();
};

struct ComputePipelineState {
  std::shared_ptr<DeviceCore> core;
  VkPipeline pipeline = VK_NULL_HANDLE;
  std::shared_ptr<PipelineLayoutState> layout;
  ~ComputePipelineState();
};

struct Recording {
  std::shared_ptr<DeviceCore> core;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<void>> retained;
  std::vector<std::shared_ptr<BufferState>> used_buffers;
  std::vector<std::shared_ptr<TextureState>> used_textures;  // each as drawn, bound or copied (maybe a view)
  // The uses among `used_textures` (their indices, ascending) that write the whole image before
  // anything reads it: an attachment its pass clears, a resolve target. A texture first used so
  // owes no zeroing, only its layout.
  std::vector<std::size_t> overwriting_uses;
  // The open render pass's colour attachments and their formats; kept for their capacity.
  std::vector<VkRenderingAttachmentInfo> attachments;
  std::vector<VkFormat> pass_formats;
  VkFormat pass_depth_format = VK_FORMAT_UNDEFINED;
  // Map requests made when this recording is submitted, after its commands (in request order).
  std::vector<MapOnSubmit> maps_on_submit;
  bool open_pass = false;
  bool finished = false;
  bool submitted = false;
  int debug_depth = 0;
  ~Recording();

  void retain(std::shared_ptr<void> object) { retained.push_back(std::move(object)); }
  // Makes the writes of everything recorded so far visible to what comes next.
  void barrier() const;
  // Debug groups: counted always, and labelled in the commands when the debug-utils layer is on.
  void push_label(std::string_view label);
  void pop_label();
};

// Held by the device's handles: when the last one goes, the submissions are waited for and every
// object the device still keeps for them is let go, so the objects and the core can die.
struct DeviceOwner {
  std::shared_ptr<DeviceCore> core;
  ~DeviceOwner();
};

// Whether the offsets fit the group's dynamic bindings: one each, aligned, inside the buffer.
// Raises the validation error when not.
[[nodiscard]] bool dynamic_offsets_fit(const BindGroupState& group, std::span<const std::uint32_t> offsets);

// Whether every group of the layout is among the `set` bits (bit i: group i); raises the
// validation error when not.
[[nodiscard]] bool groups_bound(const PipelineLayoutState& layout, std::uint32_t set);

// A barrier from every write recorded so far to the given later stages and accesses; without them,
// to everything that follows.
void full_barrier(VkCommandBuffer commands, VkPipelineStageFlags2 dst_stage, VkAccessFlags2 dst_access);
void full_barrier(VkCommandBuffer commands);

// Whether a pass may write these timestamps: the device has the feature and each slot is inside
// its set.
[[nodiscard]] bool timestamps_allowed(const DeviceCore& core, const TimestampWrites& writes);
// Records a timestamp into `slot`, resetting it just before so that a slot left out stays
// unwritten (and resolves to zero).
void write_timestamp(Recording& rec, const QuerySet& set, std::uint32_t slot);

// Access to a device's core for the test hooks and the memory line.
[[nodiscard]] const std::shared_ptr<DeviceCore>& core_of(const Device& device);
// Room for `size` bytes in the staging blocks of the next submission, or none (an out-of-memory
// error was raised) when a new block was refused. Main thread only.
[[nodiscard]] std::optional<std::pair<StagingBlock*, std::uint64_t>> stage(DeviceCore& core, std::uint64_t size);
// Unmaps and frees a staging block the GPU no longer reads.
void release_staging(const DeviceCore& core, const StagingBlock& block);
[[nodiscard]] VkFormat vk_format(TextureFormat format);
// The texture's view of every level and layer, made on first use; none (an error was raised) when
// the driver refused it.
[[nodiscard]] VkImageView view_of(TextureState& texture);
// A view's state over the image of `source` (itself a view or the whole): it owns nothing and keeps
// the whole texture alive; its level, format and descriptor start as the source's.
[[nodiscard]] std::shared_ptr<TextureState> view_state(const std::shared_ptr<TextureState>& source);
// Zeroing (zeroing.cpp). A new buffer or texture reads zero, but its zeroing is owed rather than
// paid at once: a CPU driver commits the memory as it zeroes it, and the first submission would
// otherwise wait for every resource made before it. A submission pays first what it uses; a zero
// step pays the oldest debts, a band at a time. A texture's debt includes leaving the undefined
// layout, so no command may touch an image before a submission paid it.
void owe_zeroing(DeviceCore& core, const std::shared_ptr<BufferState>& buffer);
void owe_zeroing(DeviceCore& core, const std::shared_ptr<TextureState>& texture);

// What a prologue zeroes, in order; made under the core's zero_mutex, recorded after.
struct ZeroPiece {
  std::shared_ptr<BufferState> buffer;  // filled from `offset`, `size` bytes (0: to its end)
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::shared_ptr<TextureState> texture;  // laid out first when `lay_out`, then cleared whole or copied
  bool lay_out = false;
  bool clear = false;
  std::vector<VkBufferImageCopy> regions;  // from the core's zero source
};
struct ZeroWork {
  std::vector<ZeroPiece> pieces;
  std::uint64_t bytes = 0;
};
// The zeroing owed by what `recording` (if any) and the queued copies use, paid whole (a texture
// whose first use in `recording` writes it whole pays its layout only); with `all`,
// every debt. Main thread only.
[[nodiscard]] ZeroWork owed_by_use(DeviceCore& core, const Recording* recording, bool all);
// The oldest debts up to about `budget` bytes (at least one band while any is owed). Main thread.
[[nodiscard]] ZeroWork owed_step(DeviceCore& core, std::uint64_t budget);
// Records `work` into a prologue after its opening barrier (the zero source made and filled first
// where it is needed), keeping each zeroed object in `retained`; false when the driver refused the
// zero source's memory (the error was raised).
[[nodiscard]] bool record_zeroing(DeviceCore& core, VkCommandBuffer commands, ZeroWork& work,
                                  std::vector<std::shared_ptr<void>>& retained);

// Submits the queued writes and the zeroing owed by what they and the recording (if any) use (every
// debt with `pay_all`), then the recording; signals `present_ready` (if given) with the rest.
void submit(DeviceCore& core, std::shared_ptr<Recording> recording, VkSemaphore present_ready, bool pay_all = false);
// Submits the queued writes and the oldest zeroing debts up to about `budget` bytes; the bytes zeroed.
std::uint64_t submit_zero_step(DeviceCore& core, std::uint64_t budget);
// Completes the recording's maps-on-submit as aborted: its submission will not happen.
void abort_maps_on_submit(Recording& recording);

// A new handle that owns the core.
[[nodiscard]] Device make_device(std::shared_ptr<DeviceCore> core);
// A handle that does not own the core (dropping it never waits for the device).
[[nodiscard]] Device make_device_view(std::shared_ptr<DeviceCore> core);

}  // namespace vey_render::vk::internal

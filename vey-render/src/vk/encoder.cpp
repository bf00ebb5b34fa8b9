// Command encoders and compute passes (render passes are in render.cpp), and the recording they
// share: its barriers, debug labels and bind-group checks.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

namespace internal {

// Records copies, clears and compute dispatches into a Vulkan command buffer, checking arguments
// first and raising a validation error instead of recording a call that fails the checks. An
// encoder takes a recording from a pool or makes one, shares it with the pass it opens, and hands
// it over to the returned command buffer in finish. An open pass sets a flag on that shared
// recording, which blocks copies, clears, a second pass and finish until the pass ends. Hazards
// are not tracked per resource: one broad memory barrier goes before each copy, clear and pass,
// and between dispatches.
void full_barrier(VkCommandBuffer commands, VkPipelineStageFlags2 dst_stage, VkAccessFlags2 dst_access) {
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  // Only writes need to be made available. For an earlier read followed by a later write, the
  // ordering given by the stage masks is enough.
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = dst_stage;
  barrier.dstAccessMask = dst_access;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(commands, &dependency);
}

// The general form: any later command waits for all earlier ones and sees their writes, at the
// price of no overlap across the barrier.
void full_barrier(VkCommandBuffer commands) {
  full_barrier(commands, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
}

// The count is compared first, so the loop never indexes past group.dynamic. An alignment of 0
// turns off the multiple check, and room is the largest offset accepted. With alignment 256 and
// room 1024, offset 512 passes, 300 fails (remainder 44) and 1280 fails as too large.
bool dynamic_offsets_fit(const BindGroupState& group, std::span<const std::uint32_t> offsets) {
  bool fit = offsets.size() == group.dynamic.size();
  for (std::size_t i = 0; fit && i < offsets.size(); ++i) {
    const auto& d = group.dynamic[i];
    fit = (d.alignment == 0 || offsets[i] % d.alignment == 0) && offsets[i] <= d.room;
  }
  if (!fit) {
    group.core->raise(ErrorFilter::Validation,
                      fmt::format("{} dynamic offsets for a bind group with {} dynamic bindings, or one misaligned "
                                  "or past its buffer",
                                  offsets.size(), group.dynamic.size()));
  }
  return fit;
}

bool groups_bound(const PipelineLayoutState& layout, std::uint32_t set) {
  // One bit per group the layout expects: 3 groups give (1 << 3) - 1 = 7, so a set of 5 (groups 0
  // and 2) fails. Extra bits in the set are ignored, and a layout without groups is satisfied at
  // once. 32 or more is handled apart because shifting a 32-bit value by 32 is undefined.
  const std::uint32_t wanted = layout.groups.size() >= 32 ? ~0u : (1u << layout.groups.size()) - 1;
  if ((set & wanted) == wanted) return true;
  layout.core->raise(ErrorFilter::Validation, "a draw or dispatch before every bind group of its pipeline was set");
  return false;
}
// Returns a reference to the encoder's own pointer, so a caller can replace or empty it as well as
// read it.
std::shared_ptr<Recording>& recording_of(CommandEncoder& encoder) { return encoder.recording_; }

Recording::~Recording() {
  if (!submitted) abort_maps_on_submit(*this);
  // A recording dropped without submission gives its command buffer back.
  if (commands && !submitted) {
    // finish has already ended a finished buffer, and Vulkan allows the end call only while a
    // buffer is still recording.
    if (!finished) vkEndCommandBuffer(commands);
    core->free_command_buffers.push_back(commands);
  }
}

void Recording::barrier() const { full_barrier(commands); }

void Recording::push_label(std::string_view label) {
  // Counted even when labels are not emitted, so push and pop checks give the same result with
  // debugging on or off.
  ++debug_depth;
  if (!core->instance->debug || !vkCmdBeginDebugUtilsLabelEXT) return;
  char text[128];
  // A string_view need not end in a zero byte but Vulkan wants one, hence the copy. Longer labels
  // are cut: 200 characters become 127 plus the terminator.
  const auto n = std::min(label.size(), sizeof text - 1);
  std::memcpy(text, label.data(), n);
  text[n] = '\0';
  VkDebugUtilsLabelEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
  info.pLabelName = text;
  vkCmdBeginDebugUtilsLabelEXT(commands, &info);
}

// Does not check the depth itself; callers make sure that a group is open before calling.
void Recording::pop_label() {
  --debug_depth;
  if (core->instance->debug && vkCmdEndDebugUtilsLabelEXT) vkCmdEndDebugUtilsLabelEXT(commands);
}

}  // namespace internal

using namespace internal;

CommandEncoder Device::create_command_encoder(std::string_view label) const {
  auto& core = *core_;
  CommandEncoder encoder;
  encoder.core_ = core_;
  if (!core.free_recordings.empty()) {
    encoder.recording_ = std::move(core.free_recordings.back());
    core.free_recordings.pop_back();
  } else {
    // Only core and commands are set below, so a pooled recording has to come back with its flags,
    // depth and lists already reset.
    encoder.recording_ = std::make_shared<internal::Recording>();
  }
  auto& rec = *encoder.recording_;
  rec.core = core_;
  rec.commands = core.begin_commands();
  // The encoder goes back with a recording but no command buffer, a state that live() reports on
  // each later call.
  if (!rec.commands) return encoder;
  // Every submission starts after the writes of all earlier ones.
  rec.barrier();
  // The encoder's and passes' own labels are not the caller's groups: not logged as pushes.
  if (!label.empty()) rec.push_label(label);
  return encoder;
}

void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                                           std::uint64_t destination_offset, std::uint64_t size) {
  auto* live_rec = live("copy_buffer_to_buffer");
  if (!live_rec) return;
  auto& rec = *live_rec;
  // Each offset is checked against the buffer size before it is subtracted, since the unsigned
  // difference would otherwise wrap to a huge number. For a 256-byte source and offset 192, 64
  // bytes pass and 68 fail.
  if (!source.valid() || !destination.valid() || !(source.usage() & BufferUsage::kCopySrc) ||
      !(destination.usage() & BufferUsage::kCopyDst) || size % 4 != 0 || source_offset > source.size() ||
      size > source.size() - source_offset || destination_offset > destination.size() ||
      size > destination.size() - destination_offset || rec.open_pass || rec.finished) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("copy of {} bytes from \"{}\" to \"{}\" is not allowed", size,
                                                         source.label(), destination.label()));
    return;
  }
  // Vulkan forbids a copy region of zero bytes, so an empty but otherwise valid copy ends here
  // without an error.
  if (size == 0) return;
  rec.barrier();
  const VkBufferCopy region{source_offset, destination_offset, size};
  vkCmdCopyBuffer(rec.commands, source.state_->buffer, destination.state_->buffer, 1, &region);
  rec.used_buffers.push_back(source.state_);
  rec.used_buffers.push_back(destination.state_);
}

void CommandEncoder::map_buffer_on_submit(const Buffer& buffer, std::uint64_t offset, std::uint64_t size,
                                          MapCallback callback) {
  auto* live_rec = live("map_buffer_on_submit");
  if (!live_rec) {
    // The callback still gets an answer when the request cannot be queued. Queued requests wait on
    // the recording, whose destructor aborts them if it was never submitted.
    if (callback) callback(MapStatus::ValidationError);
    return;
  }
  live_rec->maps_on_submit.push_back({buffer, offset, size, std::move(callback)});
}

void CommandEncoder::clear_buffer(const Buffer& buffer, std::uint64_t offset, std::optional<std::uint64_t> size) {
  auto* live_rec = live("clear_buffer");
  if (!live_rec) return;
  auto& rec = *live_rec;
  // Without a size the clear runs to the end of the buffer: 256 bytes and offset 64 give 192. An
  // offset past the end gives 0 here, and the offset check below then rejects it instead of
  // letting it pass as an empty clear.
  const std::uint64_t bytes = size.value_or(buffer.size() >= offset ? buffer.size() - offset : 0);
  if (!buffer.valid() || !(buffer.usage() & BufferUsage::kCopyDst) || offset % 4 != 0 || bytes % 4 != 0 ||
      offset > buffer.size() || bytes > buffer.size() - offset || rec.open_pass || rec.finished) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("clear of buffer \"{}\" is not allowed", buffer.label()));
    return;
  }
  if (bytes == 0) return;
  rec.barrier();
  vkCmdFillBuffer(rec.commands, buffer.state_->buffer, offset, bytes, 0);
  rec.used_buffers.push_back(buffer.state_);
}

ComputePass CommandEncoder::begin_compute_pass(std::string_view label, std::optional<TimestampWrites> timestamps) {
  ComputePass pass;
  auto* live_rec = live("begin_compute_pass");
  if (!live_rec) return pass;
  auto& rec = *live_rec;
  // Set before the checks, while recording_ is set only after them. A refused pass therefore
  // ignores its calls quietly, the error having been raised here.
  pass.core_ = rec.core;
  if (rec.open_pass || rec.finished || (timestamps && !timestamps_allowed(*rec.core, *timestamps))) {
    rec.core->raise(ErrorFilter::Validation, "a pass began while another was open, after finish, or with bad timestamps");
    return pass;
  }
  pass.recording_ = recording_;
  rec.open_pass = true;
  rec.core->note("begin_compute_pass", label);
  rec.barrier();
  if (!label.empty()) rec.push_label(label);
  pass.labelled_ = !label.empty();
  if (timestamps && timestamps->beginning) write_timestamp(rec, timestamps->query_set, *timestamps->beginning);
  // Moved last because the beginning timestamp above still reads it; end() uses the stored copy
  // for the closing one.
  pass.timestamps_ = std::move(timestamps);
  return pass;
}

void CommandEncoder::push_debug_group(std::string_view label) {
  auto* live_rec = live("push_debug_group");
  if (!live_rec) return;
  live_rec->core->note("push_debug_group", label);
  live_rec->push_label(label);
}

void CommandEncoder::pop_debug_group() {
  auto* live_rec = live("pop_debug_group");
  if (!live_rec) return;
  auto& rec = *live_rec;
  // While a pass is open, only the pass's own groups may be popped (through the pass).
  if (rec.debug_depth == 0 || rec.open_pass) {
    rec.core->raise(ErrorFilter::Validation, "pop_debug_group without a pushed group or inside an open pass");
    return;
  }
  rec.core->note("pop_debug_group");
  rec.pop_label();
}

// The recording is gone after finish has moved it out, and its commands are null if the command
// buffer could not be started. Callers must stop on null. An encoder without a core has nowhere to
// report and fails silently.
internal::Recording* CommandEncoder::live(std::string_view what) const {
  if (recording_ && recording_->commands) return recording_.get();
  if (core_) core_->raise(ErrorFilter::Validation, fmt::format("{} on a finished or failed command encoder", what));
  return nullptr;
}

CommandBuffer CommandEncoder::finish() {
  CommandBuffer result;
  auto* live_rec = live("finish");
  if (!live_rec) return result;
  auto& rec = *live_rec;
  // A refusal leaves the recording with the encoder, so after an open pass is ended finish can be
  // called again.
  if (rec.finished || rec.open_pass || !rec.commands) {
    rec.core->raise(ErrorFilter::Validation, "finish with an open pass, twice, or on a failed encoder");
    return result;
  }
  while (rec.debug_depth > 0) rec.pop_label();
  // Whatever the CPU reads after the submission (mapped buffers) sees every write of it.
  full_barrier(rec.commands, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
  vkEndCommandBuffer(rec.commands);
  rec.finished = true;
  // Moving the pointer out is what makes later calls on this encoder fail in live().
  result.recording_ = std::move(recording_);
  return result;
}

// Tells a pass that has ended, which raises an error, from one that never began properly, which
// stays silent.
bool ComputePass::live() {
  if (recording_) return true;
  if (ended_ && core_) core_->raise(ErrorFilter::Validation, "a compute pass used after its end");
  return false;
}

void ComputePass::set_pipeline(const ComputePipeline& pipeline) {
  if (!live()) return;
  auto& rec = *recording_;
  if (!pipeline.state_ || !pipeline.state_->pipeline) {
    rec.core->raise(ErrorFilter::Validation, "set_pipeline with an invalid pipeline");
    return;
  }
  // Kept for later calls: set_bind_group checks groups against this layout, so the pipeline has to
  // be set first. A rejected pipeline leaves the previous one in place.
  pipeline_ = pipeline.state_;
  rec.core->note("set_pipeline");
  vkCmdBindPipeline(rec.commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->pipeline);
  rec.retain(pipeline_);
}

void ComputePass::set_bind_group(std::uint32_t index, const BindGroup& group, std::span<const std::uint32_t> dynamic_offsets) {
  if (!live()) return;
  auto& rec = *recording_;
  if (!pipeline_ || !group.state_ || !group.state_->set || index >= pipeline_->layout->groups.size() ||
      pipeline_->layout->groups[index] != group.state_->layout) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("set_bind_group {} does not match the pipeline", index));
    return;
  }
  if (!internal::dynamic_offsets_fit(*group.state_, dynamic_offsets)) return;
  // Marked only after the checks pass, for groups_bound to test at dispatch. Setting groups 0 and
  // 2 gives 1 | 4 = 5, and setting an index again changes nothing.
  groups_set_ |= 1u << index;
  vkCmdBindDescriptorSets(rec.commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->layout->layout, index, 1,
                          &group.state_->set, static_cast<std::uint32_t>(dynamic_offsets.size()), dynamic_offsets.data());
  rec.retain(group.state_);
  for (const auto& b : group.state_->buffers) rec.used_buffers.push_back(b);
  for (const auto& t : group.state_->textures) rec.used_textures.push_back(t);
}

void ComputePass::dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  if (!live()) return;
  auto& rec = *recording_;
  const auto most = rec.core->limits[Limit::max_compute_workgroups_per_dimension];
  // A limit of 0 means no limit is applied. The pipeline test comes first because groups_bound
  // reads its layout.
  if (!pipeline_ || (most && (x > most || y > most || z > most)) || !internal::groups_bound(*pipeline_->layout, groups_set_)) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("dispatch ({}, {}, {}) is not allowed", x, y, z));
    return;
  }
  // Each dispatch sees the writes of the dispatches before it, as the portable API promises.
  if (dispatched_) rec.barrier();
  // The first dispatch needs no barrier of its own, as begin_compute_pass has just recorded one.
  dispatched_ = true;
  rec.core->note("dispatch", fmt::format("{} {} {}", x, y, z));
  vkCmdDispatch(rec.commands, x, y, z);
}

void ComputePass::dispatch_indirect(const Buffer& buffer, std::uint64_t offset) {
  if (!live()) return;
  auto& rec = *recording_;
  if (!pipeline_ || !internal::groups_bound(*pipeline_->layout, groups_set_) || !buffer.valid() ||
      !(buffer.usage() & BufferUsage::kIndirect) || offset % 4 != 0 || offset > buffer.size() ||
      sizeof(DispatchIndirectArgs) > buffer.size() - offset) {
    rec.core->raise(ErrorFilter::Validation, "dispatch_indirect is not allowed");
    return;
  }
  // The counts may come from the dispatch just before: the barrier makes them visible.
  if (dispatched_) rec.barrier();
  dispatched_ = true;
  rec.core->note("dispatch_indirect", fmt::format("{}", offset));
  vkCmdDispatchIndirect(rec.commands, buffer.state_->buffer, offset);
  rec.used_buffers.push_back(buffer.state_);
}

void ComputePass::push_debug_group(std::string_view label) {
  if (!live()) return;
  recording_->core->note("push_debug_group", label);
  recording_->push_label(label);  // the pass pops its own
  ++pushed_;
}

void ComputePass::pop_debug_group() {
  if (!live()) return;
  auto& rec = *recording_;
  // The pass's own count is tested, not the shared depth, which also includes the pass label and
  // groups opened on the encoder. Those must not be popped from here.
  if (pushed_ == 0) {
    rec.core->raise(ErrorFilter::Validation, "pop_debug_group without a group pushed in the pass");
    return;
  }
  rec.core->note("pop_debug_group");
  --pushed_;
  rec.pop_label();
}

void ComputePass::end() {
  if (!live()) return;
  auto& rec = *recording_;
  // Leftover groups are an error, but the pass still ends. They are popped before the pass label
  // so that the labels close in nested order.
  if (pushed_ > 0) {
    rec.core->raise(ErrorFilter::Validation, fmt::format("compute pass ended with {} debug groups open", pushed_));
    while (pushed_ > 0) pop_debug_group();
  }
  if (timestamps_ && timestamps_->end) {
    // Places the closing timestamp behind the work of the pass's dispatches.
    rec.barrier();
    write_timestamp(rec, timestamps_->query_set, *timestamps_->end);
  }
  if (labelled_ && rec.debug_depth > 0) rec.pop_label();
  rec.core->note("end_compute_pass");
  rec.open_pass = false;
  // Dropped only after the last use of rec, which refers to the same object. With ended_ set, any
  // later call on the pass raises an error.
  recording_.reset();
  pipeline_.reset();
  ended_ = true;
}

}  // namespace vey_render::vk

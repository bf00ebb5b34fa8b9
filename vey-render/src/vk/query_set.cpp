// Timestamp query sets: their creation, the timestamps that passes write and their resolve into
// a buffer, in which a slot left unwritten reads zero.
#include <optional>

#include <fmt/format.h>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/vk/internal.hpp"

namespace vey_render::vk {

std::uint32_t QuerySet::count() const { return state_ ? state_->count : 0; }

namespace internal {
QuerySetState::~QuerySetState() {
  if (pool) core->retire({0, VK_OBJECT_TYPE_QUERY_POOL, reinterpret_cast<std::uint64_t>(pool), {}, {}});
}
const std::shared_ptr<QuerySetState>& query_state(const QuerySet& set) { return set.state_; }

bool timestamps_allowed(const DeviceCore& core, const TimestampWrites& writes) {
  const auto inside = [&](std::optional<std::uint32_t> slot) { return !slot || writes.query_set.count() > *slot; };
  return core.features.contains(Feature::TimestampQuery) && inside(writes.beginning) && inside(writes.end);
}

void write_timestamp(Recording& rec, const QuerySet& set, std::uint32_t slot) {
  const auto& state = query_state(set);
  // Each slot is reset just before it is written, so that one left out stays unavailable.
  vkCmdResetQueryPool(rec.commands, state->pool, slot, 1);
  vkCmdWriteTimestamp2(rec.commands, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, state->pool, slot);
  rec.retain(state);
}
}  // namespace internal

QuerySet Device::create_query_set(std::string_view label, std::uint32_t count) const {
  QuerySet result;
  result.state_ = std::make_shared<internal::QuerySetState>();
  result.state_->core = core_;
  if (!core_->features.contains(Feature::TimestampQuery) || count == 0 || count > 4096) {
    core_->raise(ErrorFilter::Validation, fmt::format("query set \"{}\" is not allowed", label));
    return result;
  }
  VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
  info.queryType = VK_QUERY_TYPE_TIMESTAMP;
  info.queryCount = count;
  if (VkResult r = vkCreateQueryPool(core_->device, &info, nullptr, &result.state_->pool); r != VK_SUCCESS) {
    result.state_->pool = VK_NULL_HANDLE;
    core_->failed(r, "vkCreateQueryPool");
    return result;
  }
  result.state_->count = count;
  // Every slot starts reset: a slot that is never written resolves to zero.
  vkResetQueryPool(core_->device, result.state_->pool, 0, count);
  core_->name(VK_OBJECT_TYPE_QUERY_POOL, reinterpret_cast<std::uint64_t>(result.state_->pool), label);
  return result;
}

float Device::timestamp_period() const {
  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(core_->physical, &properties);
  return properties.limits.timestampPeriod;
}

void CommandEncoder::resolve_query_set(const QuerySet& set, std::uint32_t first, std::uint32_t count,
                                       const Buffer& destination, std::uint64_t offset) {
  auto* live_rec = live("resolve_query_set");
  if (!live_rec) return;
  auto& rec = *live_rec;
  const auto& state = internal::query_state(set);
  if (!state || !state->pool || first > state->count || count > state->count - first || !destination.valid() ||
      !(destination.usage() & BufferUsage::kQueryResolve) || offset % 256 != 0 || offset > destination.size() ||
      std::uint64_t{count} * 8 > destination.size() - offset || rec.open_pass || rec.finished) {
    rec.core->raise(ErrorFilter::Validation, "resolve_query_set is not allowed");
    return;
  }
  if (count == 0) return;
  rec.barrier();
  // Unavailable slots are not written by the copy, so the zeros stay.
  vkCmdFillBuffer(rec.commands, destination.state_->buffer, offset, std::uint64_t{count} * 8, 0);
  rec.barrier();
  vkCmdCopyQueryPoolResults(rec.commands, state->pool, first, count, destination.state_->buffer, offset, 8,
                            VK_QUERY_RESULT_64_BIT);
  // Resolved slots start over, so that a slot not written again resolves to zero next time.
  vkCmdResetQueryPool(rec.commands, state->pool, first, count);
  rec.retain(state);
  rec.used_buffers.push_back(destination.state_);
}

}  // namespace vey_render::vk

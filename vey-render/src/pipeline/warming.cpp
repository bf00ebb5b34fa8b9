// One pipeline's warm-up per submission, the next once the previous ended and its code was compiled
// ahead (see warming.hpp).
#include "vey-render/src/pipeline/warming.hpp"

#include <algorithm>

namespace vey_render::pipeline {

namespace {

constexpr std::uint64_t kWarmSignalBytes = 8;

}  // namespace

Warming Warming::of(const std::vector<PipelineJob>& jobs, std::shared_ptr<const AheadProgress> ahead) {
  Warming warming;
  warming.ahead_ = std::move(ahead);
  warming.entries_.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) warming.entries_.push_back({jobs[i].slot, jobs[i].label, i});
  return warming;
}

bool Warming::in_flight() const { return ended_ && !*ended_; }

bool Warming::done() const { return entries_.empty() && !in_flight(); }

void Warming::step(const vk::Device& device, const vk::Queue& queue, bool pool_done) {
  if (in_flight()) return;
  if (ended_) {
    signal_.unmap();
    ended_.reset();
  }
  const auto built = std::ranges::find_if(entries_, [this](const Entry& entry) {
    return ahead_->passed(entry.index) &&
           std::visit([](const auto& slot) { return slot->get() != nullptr; }, entry.slot);
  });
  if (built == entries_.end()) {
    // An empty slot of a finished pool stays empty: an optional pipeline that failed.
    if (pool_done && ahead_->all_passed()) entries_.clear();
    // The placeholders go once the last warm-up ended.
    if (entries_.empty()) {
      warm_.reset();
      signal_ = {};
    }
    return;
  }
  if (!warm_) {
    warm_.emplace(device);
    signal_ = device.create_buffer({"warm-up signal", kWarmSignalBytes, vk::BufferUsage::kMapRead});
  }
  auto encoder = device.create_command_encoder(kWarmEncoderLabel);
  std::visit([&](const auto& slot) { warm_->record(encoder, *slot->get(), built->label); }, built->slot);
  entries_.erase(built);
  queue.submit(encoder.finish());
  ended_ = std::make_shared<bool>(false);
  signal_.map_async(0, kWarmSignalBytes, [ended = ended_](vk::MapStatus) { *ended = true; });
}

}  // namespace vey_render::pipeline

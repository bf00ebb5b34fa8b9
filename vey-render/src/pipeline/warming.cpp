// The built pipelines' warm-ups, a batch a submission, the next once the previous ended and their
// code was compiled ahead (see warming.hpp).
#include "vey-render/src/pipeline/warming.hpp"

#include <algorithm>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

VEY_LOG_TARGET("vey_render::pipeline");

namespace vey_render::pipeline {

namespace {

constexpr std::uint64_t kWarmSignalBytes = 8;

}  // namespace

Warming Warming::of(const std::vector<PipelineJob>& jobs, std::shared_ptr<const AheadProgress> ahead, Clock now,
                    WarmPace pace) {
  Warming warming;
  warming.ahead_ = std::move(ahead);
  warming.now_ = std::make_shared<const Clock>(std::move(now));
  warming.pace_ = pace;
  warming.entries_.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) warming.entries_.push_back({jobs[i].slot, jobs[i].label, i});
  return warming;
}

bool Warming::in_flight() const { return submitted_ && !submitted_->ended; }

bool Warming::done() const { return entries_.empty() && !in_flight(); }

bool Warming::ready(const Entry& entry) const {
  return ahead_->passed(entry.index) &&
         std::visit([](const auto& slot) { return slot->get() != nullptr; }, entry.slot);
}

void Warming::step(const vk::Device& device, const vk::Queue& queue, bool pool_done) {
  if (in_flight()) return;
  if (submitted_) {
    pace_.ended(submitted_->count, *submitted_->ended - submitted_->at);
    signal_.unmap();
    submitted_.reset();
  }
  auto next = std::ranges::find_if(entries_, [this](const Entry& entry) { return ready(entry); });
  if (next == entries_.end()) {
    // An empty slot of a finished pool stays empty: an optional pipeline that failed.
    if (pool_done && ahead_->all_passed()) entries_.clear();
    // The placeholders go once the last warm-up ended.
    if (entries_.empty()) {
      warm_.reset();
      signal_ = {};
      if (record_) {
        if (const auto kept = record_->keep(); !kept) {
          VEY_WARN(kWarmRecordNotKept, "error"_f = vey_common::error::json(kept.error()));
        }
        record_.reset();
      }
    }
    return;
  }
  if (!warm_) {
    warm_.emplace(device);
    signal_ = device.create_buffer({"warm-up signal", kWarmSignalBytes, vk::BufferUsage::kMapRead});
  }
  // Every warm-up clears its own placeholders first, so one submission holds several without one
  // reading what another wrote.
  auto encoder = device.create_command_encoder(kWarmEncoderLabel);
  std::size_t count = 0;
  for (auto entry = next; entry != entries_.end() && count < pace_.batch();) {
    if (!ready(*entry)) {
      ++entry;
      continue;
    }
    std::visit([&](const auto& slot) { warm_->record(encoder, *slot->get(), entry->label); }, entry->slot);
    ++count;
    entry = entries_.erase(entry);
  }
  queue.submit(encoder.finish());
  submitted_ = std::make_shared<Submitted>(Submitted{(*now_)(), count, std::nullopt});
  signal_.map_async(0, kWarmSignalBytes, [submitted = submitted_, now = now_](vk::MapStatus) {
    submitted->ended = (*now)();
  });
}

}  // namespace vey_render::pipeline

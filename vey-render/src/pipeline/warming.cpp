// The built pipelines' warm-ups, a batch a submission, the next once the previous ended and their
// code was compiled ahead (see warming.hpp).
#include "vey-render/src/pipeline/warming.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "vey-common/src/error/json.hpp"
#include "vey-common/src/logging/log.hpp"

// Gets built pipelines warmed up on the frame's queue, with at most one submission in flight. Each
// `step` first feeds the ended submission's time to the pace, then records as many ready entries
// as the pace allows and submits them. Mapping the signal buffer tells when that submission ended:
// its callback writes the end time into a state shared with the object. Once no entry is left, a
// further `step` frees the GPU objects and keeps the record.
VEY_LOG_TARGET("vey_render::pipeline");

namespace vey_render::pipeline {

namespace {

// The two stamps, as 64-bit counts: the submission's start and its end.
constexpr std::uint32_t kStampCount = 2;
constexpr std::uint64_t kWarmSignalBytes = kStampCount * sizeof(std::uint64_t);

}  // namespace

Warming Warming::of(const std::vector<PipelineJob>& jobs, std::shared_ptr<const AheadProgress> ahead, WarmTiming timing,
                    WarmPace pace) {
  Warming warming;
  warming.ahead_ = std::move(ahead);
  // Shared, because the map callback holds the clock too and may outlive this object or its move.
  warming.now_ = std::make_shared<const Clock>(std::move(timing.now));
  warming.use_stamps_ = timing.stamps;
  warming.tick_ns_ = timing.tick_ns;
  warming.pace_ = pace;
  warming.entries_.reserve(jobs.size());
  // The index is the job's place in `jobs`, by which `ready` asks the progress of compiling ahead.
  // The slot is shared with the job, so a pipeline set by a worker shows up here.
  for (std::size_t i = 0; i < jobs.size(); ++i) warming.entries_.push_back({jobs[i].slot, jobs[i].label, i});
  return warming;
}

bool Warming::in_flight() const { return submitted_ && !submitted_->ended; }

// Entries leave the list when recorded, not when drawn, so an empty list alone does not mean the
// last batch has ended.
bool Warming::done() const { return entries_.empty() && !in_flight(); }

std::chrono::nanoseconds Warming::took(const Submitted& submitted) const {
  // Needs `ended` to be set, and the signal still mapped where stamps are used. The clock's span
  // is the fallback wherever the stamps cannot be used.
  const std::chrono::nanoseconds clock = *submitted.ended - submitted.at;
  if (!stamps_) return clock;
  const auto bytes = signal_.mapped_range(0, kWarmSignalBytes);
  if (bytes.size() < kWarmSignalBytes) return clock;
  std::array<std::uint64_t, kStampCount> ticks{};
  std::memcpy(ticks.data(), bytes.data(), kWarmSignalBytes);
  // An unwritten stamp resolves to zero.
  if (ticks[0] == 0 || ticks[1] < ticks[0]) return clock;
  // Ticks 1000 and 4000 at 10 ns a tick give 30000 ns. A tick length given in `WarmTiming` goes
  // before the device's.
  const double ns = static_cast<double>(ticks[1] - ticks[0]) * tick_ns_.value_or(tick_period_);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

bool Warming::ready(const Entry& entry) const {
  return ahead_->passed(entry.index) &&
         std::visit([](const auto& slot) { return slot->get() != nullptr; }, entry.slot);
}

void Warming::step(const vk::Device& device, const vk::Queue& queue, bool pool_done) {
  if (in_flight()) return;
  if (submitted_) {
    // The time is taken before the unmap, since `took` reads the stamps through the mapping.
    pace_.ended(submitted_->count, took(*submitted_));
    signal_.unmap();
    submitted_.reset();
  }
  auto next = std::ranges::find_if(entries_, [this](const Entry& entry) { return ready(entry); });
  // Nothing is ready: either some jobs are still pending and a later call looks again, or the
  // warm-up is over.
  if (next == entries_.end()) {
    // An empty slot of a finished pool stays empty: an optional pipeline that failed.
    if (pool_done && ahead_->all_passed()) entries_.clear();
    // The placeholders go once the last warm-up ended.
    if (entries_.empty()) {
      // No submission can still be using these, as the call returns at its top while one is in
      // flight.
      warm_.reset();
      signal_ = {};
      stamps_.reset();
      resolved_ = {};
      if (record_) {
        if (const auto kept = record_->keep(); !kept) {
          VEY_WARN(kWarmRecordNotKept, "error"_f = vey_common::error::json(kept.error()));
        }
        // Dropped whether or not it was saved, so later calls do not write it again; a failure is
        // only logged.
        record_.reset();
      }
    }
    return;
  }
  // Made at the first ready entry and reused by later batches.
  if (!warm_) {
    warm_.emplace(device);
    signal_ = device.create_buffer(
        {"warm-up signal", kWarmSignalBytes, vk::BufferUsage::kMapRead | vk::BufferUsage::kCopyDst});
    if (use_stamps_ && device.features().contains(vk::Feature::TimestampQuery)) {
      stamps_ = device.create_query_set("warm-up times", kStampCount);
      resolved_ = device.create_buffer(
          {"warm-up times", kWarmSignalBytes, vk::BufferUsage::kQueryResolve | vk::BufferUsage::kCopySrc});
      tick_period_ = device.timestamp_period();
    }
  }
  // Every warm-up clears its own placeholders first, so one submission holds several without one
  // reading what another wrote.
  auto encoder = device.create_command_encoder(kWarmEncoderLabel);
  // An empty pass whose only work is to write stamp 0 before the warm-ups; its twin after them
  // writes stamp 1.
  if (stamps_) encoder.begin_compute_pass(kWarmStartLabel, vk::TimestampWrites{*stamps_, 0, std::nullopt}).end();
  std::size_t count = 0;
  // Entries not ready are passed over and keep their place: with a batch of 2 and A, C and D ready
  // but not B, A and C are recorded, and B and D stay. At least one is recorded, since `next` is
  // ready and a batch is never below 1.
  for (auto entry = next; entry != entries_.end() && count < pace_.batch();) {
    if (!ready(*entry)) {
      ++entry;
      continue;
    }
    std::visit([&](const auto& slot) { warm_->record(encoder, *slot->get(), entry->label); }, entry->slot);
    ++count;
    entry = entries_.erase(entry);
  }
  if (stamps_) {
    encoder.begin_compute_pass(kWarmEndLabel, vk::TimestampWrites{*stamps_, std::nullopt, 1}).end();
    // The stamps go through a second buffer because the signal is created only for copying into
    // and map reading, not for resolving queries.
    encoder.resolve_query_set(*stamps_, 0, kStampCount, resolved_, 0);
    encoder.copy_buffer_to_buffer(resolved_, 0, signal_, 0, kWarmSignalBytes);
  }
  queue.submit(encoder.finish());
  submitted_ = std::make_shared<Submitted>(Submitted{(*now_)(), count, std::nullopt});
  // The callback captures the shared state and not `this`. It sets the end whatever the map
  // status, so a failed mapping does not leave the warm-up in flight for good.
  signal_.map_async(0, kWarmSignalBytes, [submitted = submitted_, now = now_](vk::MapStatus) {
    submitted->ended = (*now)();
  });
}

}  // namespace vey_render::pipeline

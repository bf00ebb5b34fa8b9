#pragma once
// The recorder layer: encodes every event its filter admits, with the spans around it and all
// their fields, into one framed record of the calling thread's ring.
//
// Install it behind the filter `recorded`. Encoding happens in per-thread buffers that are reused,
// so a recorded event costs no allocation once the thread's ring and buffers exist. A thread's span
// references are encoded once for as long as no span changes and stay at the start of the thread's
// record, so an event whose fields all go in whole is written after them in one pass and copied
// into the ring at once. Nothing here
// fails: a record larger than the ring is dropped, a field that does not fit is left out, a text
// that does not fit whole is cut and marked as cut, and an event raised while this thread is
// already encoding one (or is ending) is dropped.
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>

#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/src/recorder/recorder.hpp"
#include "vey-common/src/recorder/wire.hpp"

namespace vey_common::recorder {

// Whether the recorder wants a callsite: DEBUG and more severe for targets beginning with "vey",
// INFO and more severe for the others; never TRACE.
[[nodiscard]] bool recorded(const logging::Metadata& metadata) noexcept;

struct Limits {
  std::size_t record_limit;       // the largest framed record body, reserved length bytes included
  std::size_t span_limit;         // the spans of a record end within this many bytes
  std::size_t span_fields_limit;  // the largest encoded fields of one span

  [[nodiscard]] static Limits of(std::uint64_t ring_bytes) noexcept;
};

// The encoded fields of a span, kept in the span's extension slot. A span may be recorded on one
// thread while an event on another copies its fields into a record, so both go through the lock;
// events take it only when a thread's cached span references are rebuilt.
class SpanFields final : public logging::SpanExtension {
 public:
  explicit SpanFields(wire::Bytes bytes) noexcept : bytes_(std::move(bytes)) {}

  // Merges `changed` in, as `update_span_fields` does.
  void update(std::span<const std::uint8_t> changed, std::size_t limit);
  // Appends the span reference of `callsite_id` with these fields, as `wire::put_span` does.
  [[nodiscard]] bool put_span(wire::Bytes& out, std::size_t span_limit, std::uint64_t callsite_id) const;

 private:
  mutable std::mutex mutex_;
  wire::Bytes bytes_;
};

// A field visitor that appends each field's encoding to a buffer within a byte limit. A field
// index met again replaces its earlier encoding, so each index occurs once, with its last value.
class Encoder {
 public:
  Encoder(wire::Bytes& buffer, const logging::Metadata& metadata, std::size_t limit, std::size_t start) noexcept
      : buffer_(buffer), metadata_(metadata), limit_(limit), start_(start) {}

  void index(const logging::Field& field);

 private:
  wire::Bytes& buffer_;
  const logging::Metadata& metadata_;
  std::size_t limit_;
  std::size_t start_;
  std::bitset<256> written_;
};

// `old` updated with `changed`: the changed fields first (in their order), then the old fields
// whose index did not change (in their old order), each within `limit`.
[[nodiscard]] wire::Bytes update_span_fields(std::span<const std::uint8_t> old,
                                             std::span<const std::uint8_t> changed, std::size_t limit);

class RecorderLayer final : public logging::Layer {
 public:
  explicit RecorderLayer(std::shared_ptr<Recorder> recorder);

  [[nodiscard]] const Limits& limits() const noexcept { return limits_; }

  void on_register(const logging::Callsite& callsite) override;
  void on_new_span(logging::SpanRef span, std::span<const logging::Field> attributes, unsigned self) override;
  void on_record(logging::SpanRef span, std::span<const logging::Field> values, unsigned self) override;
  void on_event(const logging::Event& event, unsigned self) override;
  [[nodiscard]] bool reads_raw() const noexcept override { return true; }

 private:
  std::shared_ptr<Recorder> recorder_;
  Limits limits_;
};

}  // namespace vey_common::recorder

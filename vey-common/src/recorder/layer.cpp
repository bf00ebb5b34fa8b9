#include "vey-common/src/recorder/layer.hpp"

#include <cstring>

#include "vey-common/src/text.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::recorder {
namespace {

// The per-thread encoding buffer. Plain thread-locals point at it, so that an event raised while
// the thread's storage is being destroyed finds it gone instead of touching freed memory.
struct Scratch {
  wire::Bytes bytes;
  bool borrowed = false;
};
thread_local Scratch* scratch = nullptr;
thread_local bool scratch_ended = false;

struct ScratchOwner {
  Scratch value;
  ~ScratchOwner() {
    scratch_ended = true;
    scratch = nullptr;
  }
};

// Borrows the buffer for one encoding; empty when it is in use on this thread or the thread ends.
class Borrowed {
 public:
  Borrowed() noexcept {
    if (scratch_ended) return;
    if (scratch == nullptr) {
      static thread_local ScratchOwner owner;
      scratch = &owner.value;
    }
    if (scratch->borrowed) return;
    scratch->borrowed = true;
    held_ = scratch;
  }
  ~Borrowed() {
    if (held_ != nullptr) held_->borrowed = false;
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  [[nodiscard]] wire::Bytes* bytes() const noexcept { return held_ != nullptr ? &held_->bytes : nullptr; }

 private:
  Scratch* held_ = nullptr;
};

wire::FieldValue plain_value(const logging::Value& value) {
  switch (value.kind) {
    case logging::ValueKind::U64: return value.u64;
    case logging::ValueKind::I64: return value.i64;
    case logging::ValueKind::U128: return value.u128v;
    case logging::ValueKind::I128: return value.i128v;
    case logging::ValueKind::F64: return value.f64;
    case logging::ValueKind::Bool: return value.boolean;
    default: return wire::Text{value.kind == logging::ValueKind::Text ? value.text : std::string_view{}};
  }
}

// Removes the encoding of field `index` from the field encodings that begin at `start`.
void remove_field(wire::Bytes& buffer, std::size_t start, std::uint8_t index) {
  wire::Reader reader(std::span<const std::uint8_t>(buffer).subspan(start));
  for (;;) {
    const std::size_t at = reader.position();
    const auto field = reader.field();
    if (!field) return;
    if (field->first == index) {
      buffer.erase(buffer.begin() + static_cast<std::ptrdiff_t>(start + at),
                   buffer.begin() + static_cast<std::ptrdiff_t>(start + reader.position()));
      return;
    }
  }
}

}  // namespace

bool recorded(const logging::Metadata& metadata) noexcept {
  if (metadata.target.starts_with("vey")) return logging::at_least(metadata.level, logging::Level::Debug);
  return logging::at_least(metadata.level, logging::Level::Info);
}

Limits Limits::of(std::uint64_t ring_bytes) noexcept {
  const std::size_t record_limit = std::max<std::size_t>(static_cast<std::size_t>(ring_bytes / 16), 27);
  const std::size_t span_limit = record_limit / 2;
  return Limits{record_limit, span_limit, span_limit > 45 ? span_limit - 45 : 0};
}

void Encoder::index(const logging::Field& field) {
  if (field.index >= 256 || field.index >= metadata_.fields.size()) return;
  if (field.value.kind == logging::ValueKind::Empty) return;
  const auto index = static_cast<std::uint8_t>(field.index);
  if (written_.test(index)) {
    remove_field(buffer_, start_, index);
  }
  written_.set(index);
  if (field.value.kind == logging::ValueKind::Debug) {
    (void)wire::put_formatted(buffer_, limit_, index, wire::Tag::Text, field.value.debug);
  } else if (field.value.kind == logging::ValueKind::Text && !text::valid_utf8(field.value.text)) {
    // The ring holds only valid UTF-8, so that its reader can trust every text.
    const std::string repaired = text::lossy_utf8(field.value.text);
    (void)wire::put_field(buffer_, limit_, index, wire::Text{repaired});
  } else {
    (void)wire::put_field(buffer_, limit_, index, plain_value(field.value));
  }
}

wire::Bytes update_span_fields(std::span<const std::uint8_t> old, std::span<const std::uint8_t> changed,
                               std::size_t limit) {
  wire::Bytes out;
  std::bitset<256> seen;
  wire::Reader fresh(changed);
  while (auto field = fresh.field()) {
    seen.set(field->first);
    (void)wire::put_field(out, limit, field->first, field->second);
  }
  wire::Reader earlier(old);
  while (auto field = earlier.field()) {
    if (!seen.test(field->first)) (void)wire::put_field(out, limit, field->first, field->second);
  }
  return out;
}

RecorderLayer::RecorderLayer(std::shared_ptr<Recorder> recorder)
    : recorder_(std::move(recorder)), limits_(Limits::of(recorder_->ring_bytes())) {}

void RecorderLayer::on_register(const logging::Callsite& callsite) { recorder_->index(callsite); }

void RecorderLayer::on_new_span(logging::SpanRef span, std::span<const logging::Field> attributes, unsigned self) {
  auto fields = std::make_unique<SpanFields>();
  Borrowed borrowed;
  if (wire::Bytes* bytes = borrowed.bytes()) {
    bytes->clear();
    Encoder encoder(*bytes, span.metadata(), limits_.span_fields_limit, 0);
    for (const logging::Field& field : attributes) encoder.index(field);
    fields->bytes.assign(bytes->begin(), bytes->end());
  }
  span.extension(self) = std::move(fields);
}

void RecorderLayer::on_record(logging::SpanRef span, std::span<const logging::Field> values, unsigned self) {
  Borrowed borrowed;
  wire::Bytes* bytes = borrowed.bytes();
  if (bytes == nullptr) return;
  bytes->clear();
  Encoder encoder(*bytes, span.metadata(), limits_.span_fields_limit, 0);
  for (const logging::Field& field : values) encoder.index(field);
  auto* fields = static_cast<SpanFields*>(span.extension(self).get());
  if (fields != nullptr) {
    fields->bytes = update_span_fields(fields->bytes, *bytes, limits_.span_fields_limit);
  }
}

void RecorderLayer::on_event(const logging::Event& event, unsigned self) {
  if (event.bridged) {
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(event.callsite.metadata().level));
    if ((recorder_->log_levels.load(std::memory_order_relaxed) & bit) == 0) {
      recorder_->index(event.callsite);
      recorder_->log_levels.fetch_or(bit, std::memory_order_relaxed);
    }
  }
  Borrowed borrowed;
  wire::Bytes* buffer = borrowed.bytes();
  if (buffer == nullptr) return;
  wire::Bytes& bytes = *buffer;
  bytes.clear();
  if (bytes.capacity() < limits_.record_limit) bytes.reserve(limits_.record_limit);
  bytes.resize(10 + 8 + 8 + 1);
  const std::uint64_t id = event.callsite.id();
  const std::uint64_t time = event.unix_nanos < 0 ? 0 : static_cast<std::uint64_t>(event.unix_nanos);
  std::memcpy(bytes.data() + 10, &id, 8);
  std::memcpy(bytes.data() + 18, &time, 8);
  constexpr std::size_t count_at = 26;
  unsigned spans = 0;
  for (logging::SpanData* span = logging::first_span(event, self); span != nullptr && spans < 255;
       span = logging::next_span(span, self)) {
    const logging::SpanRef ref(span);
    const auto* fields = static_cast<const SpanFields*>(ref.extension(self).get());
    const std::span<const std::uint8_t> encoded =
        fields != nullptr ? std::span<const std::uint8_t>(fields->bytes) : std::span<const std::uint8_t>();
    if (!wire::put_span(bytes, limits_.span_limit, ref.callsite().id(), encoded)) break;
    ++spans;
  }
  bytes[count_at] = static_cast<std::uint8_t>(spans);
  Encoder encoder(bytes, event.callsite.metadata(), limits_.record_limit, bytes.size());
  for (const logging::Field& field : event.fields) encoder.index(field);
  // The body's length goes right before the body, in the reserved bytes.
  const std::size_t body = bytes.size() - 10;
  const std::size_t length_size = wire::varint_size(body);
  std::size_t at = 10 - length_size;
  std::uint64_t v = body;
  for (std::size_t i = 0; i < length_size; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>((v & 0x7F) | (i + 1 < length_size ? 0x80 : 0));
    v >>= 7;
  }
  recorder_->record(std::span<const std::uint8_t>(bytes).subspan(at));
}

}  // namespace vey_common::recorder

#include "vey-common/src/recorder/layer.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "vey-common/src/logging/raw_fields.hpp"
#include "vey-common/src/recorder/raw_record.hpp"
#include "vey-common/src/text/text.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::recorder {
namespace {

// Moves on after every change to a span's encoded fields and every new span, so that a thread's
// cached span references serve only while nothing they were built from has changed. A new span
// may take the address of one that ended, so an unchanged innermost span alone proves nothing.
std::atomic<std::uint64_t> span_generation{1};

void spans_changed() noexcept { span_generation.fetch_add(1, std::memory_order_release); }

// The encoded span references around one thread's events, as one layer sees them. Most events of
// a thread are logged inside the same spans, so they are encoded once, not once per event.
struct SpanChain {
  const RecorderLayer* layer = nullptr;
  unsigned self = 0;
  logging::SpanData* parent = nullptr;  // the events' innermost span, whichever layers admitted it
  std::uint64_t generation = 0;
  wire::Bytes bytes;  // kSpansAt bytes of room, then the span references
  std::uint8_t spans = 0;
};

// The per-thread encoding buffers. Plain thread-locals point at them, so that an event raised while
// the thread's storage is being destroyed finds them gone instead of touching freed memory.
struct Scratch {
  wire::Bytes bytes;  // records with a field that needs care
  std::vector<logging::Field> fields;  // the fields of an event passed with its raw block alone
  // The record of an event whose fields all go in whole, of `record_size` bytes: the cached span
  // references stay at its start while they serve, and each event's fields are written after them.
  // Uninitialised, so that only the bytes records use are ever touched.
  std::unique_ptr<std::uint8_t[]> record;
  std::size_t record_size = 0;
  SpanChain chain;
  bool borrowed = false;
};
thread_local Scratch* this_thread_scratch = nullptr;
thread_local bool scratch_ended = false;

struct ScratchOwner {
  Scratch value;
  ~ScratchOwner() {
    scratch_ended = true;
    this_thread_scratch = nullptr;
  }
};

// Borrows the buffers for one encoding; empty when they are in use on this thread or the thread ends.
class Borrowed {
 public:
  Borrowed() noexcept {
    if (scratch_ended) return;
    if (this_thread_scratch == nullptr) {
      static thread_local ScratchOwner owner;
      this_thread_scratch = &owner.value;
    }
    if (this_thread_scratch->borrowed) return;
    this_thread_scratch->borrowed = true;
    held_ = this_thread_scratch;
  }
  ~Borrowed() {
    if (held_ != nullptr) held_->borrowed = false;
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  [[nodiscard]] Scratch* scratch() const noexcept { return held_; }
  [[nodiscard]] wire::Bytes* bytes() const noexcept { return held_ != nullptr ? &held_->bytes : nullptr; }

 private:
  Scratch* held_ = nullptr;
};

// The field indices a callsite's records keep: below its name count and below 256.
[[nodiscard]] std::size_t kept_indices(const logging::Metadata& metadata) noexcept {
  return std::min<std::size_t>(metadata.fields.size(), 256);
}

[[nodiscard]] bool kept(const logging::Field& field, std::size_t indices) noexcept {
  return field.index < indices && field.value.kind != logging::ValueKind::Empty;
}

[[nodiscard]] bool kept(const logging::Field& field, const logging::Metadata& metadata) noexcept {
  return kept(field, kept_indices(metadata));
}

// Most field texts are short and ASCII: those are settled here, without a call or a loop, by two
// loads that may overlap and cover the text between them.
[[nodiscard]] bool valid_text(std::string_view bytes) noexcept {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::uint64_t high = 0;
  if (size >= 8 && size <= 16) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, data, 8);
    std::memcpy(&tail, data + size - 8, 8);
    high = (head | tail) & 0x8080808080808080ULL;
  } else if (size >= 4 && size < 8) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, data, 4);
    std::memcpy(&tail, data + size - 4, 4);
    high = (head | tail) & 0x80808080U;
  } else if (size < 4) {
    // Zero to three bytes: the first, the middle and the last (some the same).
    if (size != 0) high = (data[0] | data[size / 2] | data[size - 1]) & 0x80U;
  } else {
    return text::valid_utf8(bytes);
  }
  return high == 0 || text::valid_utf8(bytes);
}

// Writes a field at `at` when it goes into the record whole and surely fits before `end`: room for
// the longest field of a fixed size (index, tag and 16 bytes), and for a text, valid UTF-8 and room
// for it with the longest length varint. Null when the careful path must decide (a debug value, a
// text to repair, a field near the limit), which then gives the bytes this would have given. An
// empty value writes nothing.
[[nodiscard]] [[gnu::always_inline]] inline std::uint8_t* put_whole(std::uint8_t* at, const std::uint8_t* end,
                                                                    std::uint8_t index,
                                                                    const logging::Value& value) noexcept {
  const std::ptrdiff_t room = end - at;
  if (room < 18) return nullptr;
  switch (value.kind) {
    case logging::ValueKind::Text:
      if (value.text.size() > static_cast<std::size_t>(room - 12) || !valid_text(value.text)) return nullptr;
      break;
    case logging::ValueKind::Debug: return nullptr;
    case logging::ValueKind::Empty: return at;
    default: break;
  }
  return wire::write_field(at, index, value);
}

// Writes an event's raw values at `at` (raw_record.hpp) when every field the layer would encode
// for them goes in whole before `end`, as a field's encoding is at most 4 bytes longer than its raw
// bytes (a 10-byte varint, index and tag in place of 8 bytes). Null otherwise, and the careful path
// decides. A text that needs repair is repaired when the record is read, and cut there if it then
// passes the limit, just as the careful path would cut it.
[[nodiscard]] [[gnu::always_inline]] inline std::uint8_t* put_raw(std::uint8_t* at, const std::uint8_t* end,
                                                                  const logging::RawLayout& layout,
                                                                  const logging::RawFields& raw) noexcept {
  const std::size_t block = layout.block_bytes;
  const std::size_t most = logging::raw_block_room(block) + 4 * layout.kinds.size() + raw.text_bytes;
  if (most > static_cast<std::size_t>(end - at)) return nullptr;
  // Most blocks are two steps or less.
  constexpr std::size_t kStep = logging::kRawBlockStep;
  std::memcpy(at, raw.block, kStep);
  std::memcpy(at + kStep, raw.block + kStep, kStep);
  for (std::size_t i = 2 * kStep; i < block; i += kStep) std::memcpy(at + i, raw.block + i, kStep);
  at += block;
  for (std::uint32_t i = 0; i < layout.texts; ++i) {
    const std::string_view text = raw.texts[i];
    wire::copy_short_or_long(at, text.data(), text.size());
    at += text.size();
  }
  return at;
}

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
  if (!kept(field, metadata_)) return;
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

void SpanFields::update(std::span<const std::uint8_t> changed, std::size_t limit) {
  std::lock_guard lock(mutex_);
  bytes_ = update_span_fields(bytes_, changed, limit);
}

bool SpanFields::put_span(wire::Bytes& out, std::size_t span_limit, std::uint64_t callsite_id) const {
  std::lock_guard lock(mutex_);
  return wire::put_span(out, span_limit, callsite_id, bytes_);
}

RecorderLayer::RecorderLayer(std::shared_ptr<Recorder> recorder)
    : recorder_(std::move(recorder)), limits_(Limits::of(recorder_->ring_bytes())) {
  // A layer made where an earlier one was must not take that one's cached span references.
  spans_changed();
}

void RecorderLayer::on_register(const logging::Callsite& callsite) { recorder_->index(callsite); }

void RecorderLayer::on_new_span(logging::SpanRef span, std::span<const logging::Field> attributes, unsigned self) {
  wire::Bytes encoded;
  Borrowed borrowed;
  if (wire::Bytes* bytes = borrowed.bytes()) {
    bytes->clear();
    Encoder encoder(*bytes, span.metadata(), limits_.span_fields_limit, 0);
    for (const logging::Field& field : attributes) encoder.index(field);
    encoded.assign(bytes->begin(), bytes->end());
  }
  span.extension(self) = std::make_unique<SpanFields>(std::move(encoded));
  spans_changed();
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
    fields->update(*bytes, limits_.span_fields_limit);
    spans_changed();
  }
}

namespace {

// The calling thread's span references for `event` as `layer` sees them, rebuilt when its spans
// changed, and copied to the start of the thread's record when it has one.
const SpanChain& span_chain(Scratch& thread_scratch, const RecorderLayer& layer, const logging::Event& event,
                            unsigned self) {
  SpanChain& chain = thread_scratch.chain;
  // Read before the spans' fields, so that a change made meanwhile leaves the chain outdated. A
  // span's parent never changes, so the same innermost span in the same generation has the same
  // spans around it.
  const std::uint64_t generation = span_generation.load(std::memory_order_acquire);
  if (chain.layer != &layer || chain.self != self || chain.parent != event.parent || chain.generation != generation) {
    logging::SpanData* const first = logging::first_span(event, self);
    chain.layer = nullptr;
    chain.bytes.assign(kSpansAt, 0);
    unsigned spans = 0;
    for (logging::SpanData* span = first; span != nullptr && spans < 255; span = logging::next_span(span, self)) {
      const logging::SpanRef ref(span);
      const auto* fields = static_cast<const SpanFields*>(ref.extension(self).get());
      const std::size_t span_limit = layer.limits().span_limit;
      const bool put = fields != nullptr ? fields->put_span(chain.bytes, span_limit, ref.callsite().id())
                                         : wire::put_span(chain.bytes, span_limit, ref.callsite().id(), {});
      if (!put) break;
      ++spans;
    }
    // The span references end within the record limit the record was made for (see `on_event`).
    if (thread_scratch.record_size >= chain.bytes.size()) {
      std::memcpy(thread_scratch.record.get(), chain.bytes.data(), chain.bytes.size());
    }
    chain.spans = static_cast<std::uint8_t>(spans);
    chain.layer = &layer;
    chain.self = self;
    chain.parent = event.parent;
    chain.generation = generation;
  }
  return chain;
}

}  // namespace

void RecorderLayer::on_event(const logging::Event& event, unsigned self) {
  if (event.bridged) {
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(event.callsite.metadata().level));
    if ((recorder_->log_levels.load(std::memory_order_relaxed) & bit) == 0) {
      recorder_->index(event.callsite);
      recorder_->log_levels.fetch_or(bit, std::memory_order_relaxed);
    }
  }
  Borrowed borrowed;
  Scratch* thread_scratch = borrowed.scratch();
  if (thread_scratch == nullptr) return;
  const std::size_t limit = limits_.record_limit;
  if (thread_scratch->record_size < limit) {
    thread_scratch->record.reset(new (std::nothrow) std::uint8_t[limit]);
    thread_scratch->record_size = thread_scratch->record != nullptr ? limit : 0;
    if (thread_scratch->record == nullptr) return;
    thread_scratch->chain.layer = nullptr;  // its span references are copied into the new record
  }
  const SpanChain& chain = span_chain(*thread_scratch, *this, event, self);
  const std::uint64_t id = event.callsite.id();
  const std::uint64_t time = event.unix_nanos < 0 ? 0 : static_cast<std::uint64_t>(event.unix_nanos);
  const logging::Metadata& metadata = event.callsite.metadata();

  std::uint8_t* const base = thread_scratch->record.get();
  const std::uint8_t* const end = base + limit;
  std::uint8_t* at = base + chain.bytes.size();
  // An event with a raw layout: its block and texts copied after the span references as they are,
  // to be encoded when the ring is read.
  if (event.raw != nullptr && metadata.raw != nullptr) [[likely]] {
    if (std::uint8_t* const raw_end = put_raw(at, end, *metadata.raw, *event.raw)) [[likely]] {
      const std::uint64_t raw_id = id | kRawRecord;
      std::memcpy(base + kIdAt, &raw_id, 8);
      std::memcpy(base + kTimeAt, &time, 8);
      base[kCountAt] = chain.spans;
      recorder_->record(framed(base, raw_end));
      return;
    }
  }

  // Otherwise one pass writes the fields after the span references while each goes in whole:
  // numbered 0, 1, 2… in order, as the logging macros number them (so none twice, none past the
  // callsite's names), no debug value, no text to repair, nothing near the limit. Any other field
  // sends the whole event to the careful path, which encodes it afresh.
  std::span<const logging::Field> fields = event.fields;
  if (event.raw != nullptr && metadata.raw != nullptr && fields.empty()) {
    raw_event_fields(*metadata.raw, *event.raw, thread_scratch->fields);
    fields = thread_scratch->fields;
  }
  if (fields.size() > kept_indices(metadata)) at = nullptr;
  for (std::size_t i = 0; i < fields.size() && at != nullptr; ++i) {
    at = fields[i].index == i ? put_whole(at, end, static_cast<std::uint8_t>(i), fields[i].value) : nullptr;
  }
  if (at != nullptr) {
    std::memcpy(base + kIdAt, &id, 8);
    std::memcpy(base + kTimeAt, &time, 8);
    base[kCountAt] = chain.spans;
    recorder_->record(framed(base, at));
    return;
  }

  wire::Bytes& bytes = thread_scratch->bytes;
  if (bytes.capacity() < limits_.record_limit) bytes.reserve(limits_.record_limit);
  bytes.assign(chain.bytes.begin(), chain.bytes.end());
  std::memcpy(bytes.data() + kIdAt, &id, 8);
  std::memcpy(bytes.data() + kTimeAt, &time, 8);
  bytes[kCountAt] = chain.spans;
  Encoder encoder(bytes, metadata, limits_.record_limit, bytes.size());
  for (const logging::Field& field : fields) encoder.index(field);
  recorder_->record(framed(bytes.data(), bytes.data() + bytes.size()));
}

}  // namespace vey_common::recorder

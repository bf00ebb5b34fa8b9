#pragma once
// Subscribers, layers and spans.
//
// A `Subscriber` is a span registry with an ordered list of layers (at most 32), each behind its own
// filter. A filter looks only at a callsite's metadata, so its answer is cached in the callsite:
// a layer receives the events and spans of the callsites its filter admits, and nothing else. When
// it walks an event's spans it sees only the spans its filter admitted.
//
// Spans form a tree through their parents (the innermost span entered on the creating thread);
// each span holds one extension slot per layer, where a layer keeps what it derived from the span's
// fields. A span ends when its `Span` handle and every child are gone.
//
// One subscriber is the process's global default (set once, kept for the process). Tests put a
// scoped subscriber in front of it for the calling thread with `ScopedDefault`.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "vey-common/src/logging/callsite.hpp"
#include "vey-common/src/logging/value.hpp"

namespace vey_common::logging {

class Subscriber;
struct SpanData;
struct RawFields;  // raw_fields.hpp

// What a layer keeps in a span's extension slot.
class SpanExtension {
 public:
  virtual ~SpanExtension() = default;
};

// A span as one layer sees it.
class SpanRef {
 public:
  explicit SpanRef(SpanData* data) noexcept : data_(data) {}
  [[nodiscard]] const Callsite& callsite() const noexcept;
  [[nodiscard]] const Metadata& metadata() const noexcept { return callsite().metadata(); }
  // The extension slot of layer `layer` (its index in the subscriber).
  [[nodiscard]] std::unique_ptr<SpanExtension>& extension(unsigned layer) const noexcept;

 private:
  SpanData* data_;
};

struct Event {
  const Callsite& callsite;
  // The event's fields in declared order: index 0 is the message.
  std::span<const Field> fields;
  // The callsite's target, or the target of a record bridged from the plain log calls.
  std::string_view target;
  bool bridged;
  // Nanoseconds since 1970-01-01T00:00:00Z, negative before it.
  std::int64_t unix_nanos;
  // The innermost span around the event, or null.
  SpanData* parent;
  // The same values as `fields` in one raw block, where the callsite has a raw layout
  // (`callsite.metadata().raw`); null otherwise.
  const RawFields* raw = nullptr;
};

class Layer {
 public:
  virtual ~Layer() = default;
  // The first time this layer's filter admits a callsite.
  virtual void on_register(const Callsite&) {}
  virtual void on_new_span(SpanRef, std::span<const Field> attributes, unsigned self) {
    (void)attributes, (void)self;
  }
  virtual void on_record(SpanRef, std::span<const Field> values, unsigned self) { (void)values, (void)self; }
  virtual void on_event(const Event&, unsigned self) = 0;
  // True for a layer that reads an event's values from its raw block where it has one: an event
  // that only such layers want is passed with its raw block alone, its `fields` empty.
  [[nodiscard]] virtual bool reads_raw() const noexcept { return false; }
  virtual void on_close(SpanRef, unsigned self) { (void)self; }
};

using Filter = std::function<bool(const Metadata&)>;

// Visits the spans of `event` that layer `layer` admitted, innermost first, until `visit` returns
// false.
void visit_spans(const Event& event, unsigned layer, const std::function<bool(SpanRef)>& visit);

// The same as a loop without a std::function: `for (SpanData* s = first_span(e, l); s; s = next_span(s, l))`.
[[nodiscard]] SpanData* first_span(const Event& event, unsigned layer) noexcept;
[[nodiscard]] SpanData* next_span(SpanData* span, unsigned layer) noexcept;

class Subscriber {
 public:
  class Builder {
   public:
    // Adds a layer behind its filter; layers see events in the order they were added.
    Builder& with(std::unique_ptr<Layer> layer, Filter filter);
    [[nodiscard]] std::unique_ptr<Subscriber> build();

   private:
    std::vector<std::unique_ptr<Layer>> layers_;
    std::vector<Filter> filters_;
  };

  ~Subscriber();
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  [[nodiscard]] std::uint32_t id() const noexcept { return id_; }
  [[nodiscard]] std::size_t layer_count() const noexcept { return layers_.size(); }

  // Whether any layer of `mask` needs an event's fields even where it has a raw block.
  [[nodiscard]] bool wants_fields(std::uint32_t mask) const noexcept { return (mask & ~reads_raw_) != 0; }

  // The mask of layers that admit `callsite`, registering it on first sight.
  std::uint32_t interest_slow(const Callsite& callsite);

  void event(const Callsite& callsite, std::uint32_t mask, std::span<const Field> fields,
             std::string_view target, bool bridged);
  // An event of a logging macro whose callsite has a raw layout: its target is the callsite's, and
  // `raw` holds the same values as `fields`, which are empty when `wants_fields(mask)` is false.
  void event(const Callsite& callsite, std::uint32_t mask, std::span<const Field> fields, const RawFields& raw);
  SpanData* new_span(const Callsite& callsite, std::uint32_t mask, std::span<const Field> attributes);
  void record(SpanData* span, std::span<const Field> values);
  void close(SpanData* span);

 private:
  Subscriber(std::vector<std::unique_ptr<Layer>> layers, std::vector<Filter> filters);

  std::uint32_t id_;
  std::vector<std::unique_ptr<Layer>> layers_;
  std::vector<Filter> filters_;
  std::uint32_t reads_raw_ = 0;  // the layers whose `reads_raw` is true
};

// Makes `subscriber` the process's global default; false (and `subscriber` is dropped) when one
// was set already. The default lives until the process ends.
[[nodiscard]] bool set_global_default(std::unique_ptr<Subscriber> subscriber);

// For the calling thread, `subscriber` stands in front of the global default while this lives.
// Spans made under it must end before it does.
class ScopedDefault {
 public:
  explicit ScopedDefault(Subscriber& subscriber) noexcept;
  ~ScopedDefault();
  ScopedDefault(const ScopedDefault&) = delete;
  ScopedDefault& operator=(const ScopedDefault&) = delete;

 private:
  Subscriber* previous_;
};

namespace detail {
inline thread_local Subscriber* scoped_subscriber = nullptr;
inline std::atomic<Subscriber*> global_subscriber{nullptr};

[[nodiscard]] inline Subscriber* current_subscriber() noexcept {
  Subscriber* s = scoped_subscriber;
  return s != nullptr ? s : global_subscriber.load(std::memory_order_acquire);
}

// The layers of the current subscriber that want `callsite`; 0 when none (or no subscriber).
[[nodiscard]] inline std::uint32_t interest(const Callsite& callsite, Subscriber*& subscriber) noexcept {
  subscriber = current_subscriber();
  if (subscriber == nullptr) return 0;
  const std::uint64_t cached = callsite.interest.load(std::memory_order_relaxed);
  if ((cached >> 32) == subscriber->id()) return static_cast<std::uint32_t>(cached);
  return subscriber->interest_slow(callsite);
}
}  // namespace detail

// An open span, or a disabled one (no layer wanted it). Move-only; the span ends when this handle
// and every span opened inside it are gone.
class Span {
 public:
  Span() noexcept = default;
  explicit Span(SpanData* data) noexcept : data_(data) {}
  Span(Span&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
  Span& operator=(Span&& other) noexcept;
  ~Span();

  // Enters the span on the calling thread until the guard is gone: events and spans made meanwhile
  // are inside it. The span must outlive the guard; guards are dropped in reverse order.
  class Entered {
   public:
    explicit Entered(SpanData* data) noexcept;
    ~Entered();
    Entered(Entered&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    SpanData* data_;
  };
  [[nodiscard]] Entered enter() const noexcept { return Entered(data_); }

  // Records values of fields the span declared (`"name"_f = v`); undeclared names are ignored.
  template <class... A>
  void record(const A&... args) {
    if (data_ == nullptr) return;
    Field fields[sizeof...(A) + 1];
    std::size_t n = 0;
    ((n = add_field(fields, n, A::name, to_value(args.value))), ...);
    record_fields(std::span<const Field>(fields, n));
  }

  [[nodiscard]] bool disabled() const noexcept { return data_ == nullptr; }

 private:
  std::size_t add_field(Field* fields, std::size_t n, std::string_view name, Value value) const noexcept;
  void record_fields(std::span<const Field> fields);

  SpanData* data_ = nullptr;
};

}  // namespace vey_common::logging

/*
 * Hands events and spans to the layers that want them and tracks the spans entered on each thread.
 * The filters' answer for a callsite is cached as a mask with one bit a layer, and that mask
 * decides which layers later calls reach. An entered span goes on its thread's stack, whose top
 * becomes the parent of new events and spans. Spans are reference counted: a child holds its
 * parent, and the last release tells the layers before the span is freed.
 */
#include "vey-common/src/logging/subscriber.hpp"

#include <atomic>
#include <cstdlib>
#include <utility>

#include "vey-common/src/logging/event_clock.hpp"

namespace vey_common::logging {

struct SpanData {
  const Callsite* callsite;
  Subscriber* subscriber;
  SpanData* parent;
  // One for the Span handle and one for each child. A place on a thread's stack is not counted, so
  // the handle must outlive the entry.
  std::atomic<std::uint32_t> refs;
  std::uint32_t mask;
  // One slot a layer, null where the layer stored nothing.
  std::vector<std::unique_ptr<SpanExtension>> extensions;
};

namespace {

// Starts at 1, so a cached interest word of 0 names no subscriber.
std::atomic<std::uint32_t> next_subscriber_id{1};

// The spans entered on this thread, innermost last. Trivially destructible, so that logging from
// another thread-local's destructor finds a valid (possibly freed and empty) stack.
struct SpanStack {
  SpanData** items;
  std::uint32_t size;
  std::uint32_t capacity;
};
thread_local SpanStack stack{nullptr, 0, 0};

struct SpanStackOwner {
  ~SpanStackOwner() {
    std::free(stack.items);
    stack = SpanStack{nullptr, 0, 0};
  }
};

void push(SpanData* span) {
  // Built by a thread's first push, so a thread that enters no span registers no destructor.
  static thread_local SpanStackOwner owner;
  if (stack.size == stack.capacity) {
    // Grows 16, 32, 64 and so on. If realloc fails, the old array is still valid and stays in use.
    const std::uint32_t capacity = stack.capacity == 0 ? 16 : stack.capacity * 2;
    auto* items = static_cast<SpanData**>(std::realloc(stack.items, capacity * sizeof(SpanData*)));
    if (items == nullptr) return;  // entering is best effort; an exit of a missing span is ignored
    stack.items = items;
    stack.capacity = capacity;
  }
  stack.items[stack.size++] = span;
}

void pop(SpanData* span) {
  // Spans may be exited out of order: popping B from A, B, C moves C down and leaves A, C.
  // Searching from the top removes the innermost entry of a span entered twice.
  for (std::uint32_t i = stack.size; i > 0; --i) {
    if (stack.items[i - 1] == span) {
      for (std::uint32_t j = i; j < stack.size; ++j) stack.items[j - 1] = stack.items[j];
      --stack.size;
      return;
    }
  }
}

SpanData* current_span() noexcept { return stack.size == 0 ? nullptr : stack.items[stack.size - 1]; }

// Every event's stamp: the counter fitted to the wall clock (event_clock.hpp), not a system read.
[[gnu::always_inline]] inline std::int64_t unix_nanos_now() noexcept {
  static EventClock clock(system_clock_sources());
  return clock.unix_nanos();
}

void release(SpanData* span) {
  // A previous count of 1 means this was the last reference; acquire-release ordering makes other
  // threads' earlier writes visible before the delete. Dropping the parent in a loop, not by
  // recursion, keeps a long chain from using up the call stack.
  while (span != nullptr && span->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    SpanData* parent = span->parent;
    // Runs while the span still holds its parent, so a layer can still walk outwards from it.
    span->subscriber->close(span);
    delete span;
    span = parent;
  }
}

}  // namespace

const Callsite& SpanRef::callsite() const noexcept { return *data_->callsite; }

std::unique_ptr<SpanExtension>& SpanRef::extension(unsigned layer) const noexcept {
  return data_->extensions[layer];
}

// Spans the layer did not admit are skipped, not treated as the end: a layer with bit 1 passes
// over a span with mask 0b01 and goes on to its parent.
SpanData* first_span(const Event& event, unsigned layer) noexcept {
  SpanData* span = event.parent;
  while (span != nullptr && (span->mask & (1u << layer)) == 0) span = span->parent;
  return span;
}

SpanData* next_span(SpanData* span, unsigned layer) noexcept {
  span = span->parent;
  while (span != nullptr && (span->mask & (1u << layer)) == 0) span = span->parent;
  return span;
}

void visit_spans(const Event& event, unsigned layer, const std::function<bool(SpanRef)>& visit) {
  for (SpanData* span = first_span(event, layer); span != nullptr; span = next_span(span, layer)) {
    if (!visit(SpanRef(span))) return;
  }
}

Subscriber::Builder& Subscriber::Builder::with(std::unique_ptr<Layer> layer, Filter filter) {
  if (layers_.size() == 32) std::abort();  // the interest mask has 32 bits
  // Both lists grow together, because a layer's index also finds its filter, its mask bit and its
  // extension slot.
  layers_.push_back(std::move(layer));
  filters_.push_back(std::move(filter));
  return *this;
}

std::unique_ptr<Subscriber> Subscriber::Builder::build() {
  return std::unique_ptr<Subscriber>(new Subscriber(std::move(layers_), std::move(filters_)));
}

Subscriber::Subscriber(std::vector<std::unique_ptr<Layer>> layers, std::vector<Filter> filters)
    : id_(next_subscriber_id.fetch_add(1, std::memory_order_relaxed)),
      layers_(std::move(layers)),
      filters_(std::move(filters)) {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i]->reads_raw()) reads_raw_ |= 1u << i;
  }
}

Subscriber::~Subscriber() = default;

// An empty filter admits everything. Nothing here locks, so threads reaching a callsite together
// may each call on_register for it.
std::uint32_t Subscriber::interest_slow(const Callsite& callsite) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (!filters_[i] || filters_[i](callsite.metadata())) {
      mask |= 1u << i;
      layers_[i]->on_register(callsite);
    }
  }
  // Id and mask share one atomic word, so a reader cannot pair one subscriber's mask with
  // another's id. Id 3 with layers 0 and 2 is stored as 0x0000000300000005.
  callsite.interest.store((static_cast<std::uint64_t>(id_) << 32) | mask, std::memory_order_relaxed);
  return mask;
}

namespace {

[[gnu::always_inline]] inline void deliver(const std::vector<std::unique_ptr<Layer>>& layers, const Event& event,
                                           std::uint32_t mask) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if ((mask & (1u << i)) != 0) layers[i]->on_event(event, static_cast<unsigned>(i));
  }
}

}  // namespace

void Subscriber::event(const Callsite& callsite, std::uint32_t mask, std::span<const Field> fields,
                       std::string_view target, bool bridged) {
  // A logging macro's target is its callsite's. `target` came on the stack (no argument register
  // was left for it), written a word at a time just before: loaded whole, it waits for the stores
  // to retire, a few nanoseconds of a recorded event's thirty.
  const std::string_view own_target = bridged ? target : callsite.metadata().target;
  // The clock and the current span are read once, so all layers see the same stamp and parent.
  deliver(layers_, Event{callsite, fields, own_target, bridged, unix_nanos_now(), current_span(), nullptr}, mask);
}

// `fields` may be empty here although the event has values: emit_event skips making them when the
// layers concerned read the raw block.
void Subscriber::event(const Callsite& callsite, std::uint32_t mask, std::span<const Field> fields,
                       const RawFields& raw) {
  deliver(layers_,
          Event{callsite, fields, callsite.metadata().target, false, unix_nanos_now(), current_span(), &raw}, mask);
}

SpanData* Subscriber::new_span(const Callsite& callsite, std::uint32_t mask, std::span<const Field> attributes) {
  SpanData* parent = current_span();
  // The child's reference to its parent, given back by release. Relaxed is enough, since the
  // entered parent is already kept alive by its handle.
  if (parent != nullptr) parent->refs.fetch_add(1, std::memory_order_relaxed);
  auto* span = new SpanData{&callsite, this, parent, {1}, mask, {}};
  // Must precede on_new_span, in which a layer may fill its slot.
  span->extensions.resize(layers_.size());
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if ((mask & (1u << i)) != 0) layers_[i]->on_new_span(SpanRef(span), attributes, static_cast<unsigned>(i));
  }
  return span;
}

void Subscriber::record(SpanData* span, std::span<const Field> values) {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    // Goes by the mask fixed when the span was made; filters are not asked again.
    if ((span->mask & (1u << i)) != 0) layers_[i]->on_record(SpanRef(span), values, static_cast<unsigned>(i));
  }
}

void Subscriber::close(SpanData* span) {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if ((span->mask & (1u << i)) != 0) layers_[i]->on_close(SpanRef(span), static_cast<unsigned>(i));
  }
}

bool set_global_default(std::unique_ptr<Subscriber> subscriber) {
  Subscriber* expected = nullptr;
  // Only the first caller succeeds. On failure the unique_ptr still owns the subscriber and
  // destroys it on return.
  if (!detail::global_subscriber.compare_exchange_strong(expected, subscriber.get(), std::memory_order_acq_rel)) {
    return false;
  }
  (void)subscriber.release();  // kept for the rest of the process
  return true;
}

// Remembers the subscriber it replaces, so nested scopes must end in reverse order.
ScopedDefault::ScopedDefault(Subscriber& subscriber) noexcept : previous_(detail::scoped_subscriber) {
  detail::scoped_subscriber = &subscriber;
}

ScopedDefault::~ScopedDefault() { detail::scoped_subscriber = previous_; }

Span& Span::operator=(Span&& other) noexcept {
  if (this != &other) {
    // The old span is released first; without the self-check, a self-move would drop the span it
    // should keep.
    release(data_);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

Span::~Span() { release(data_); }

Span::Entered::Entered(SpanData* data) noexcept : data_(data) {
  if (data_ != nullptr) push(data_);
}

Span::Entered::~Entered() {
  if (data_ != nullptr) pop(data_);
}

// Returns the new count, unchanged for an empty value or a name the callsite did not declare. With
// names "server" and "bytes", "bytes" is stored with index 1. `fields` needs room at `n`.
std::size_t Span::add_field(Field* fields, std::size_t n, std::string_view name, Value value) const noexcept {
  if (value.kind == ValueKind::Empty) return n;
  const auto names = data_->callsite->metadata().fields;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      fields[n] = Field{static_cast<std::uint16_t>(i), value};
      return n + 1;
    }
  }
  return n;
}

void Span::record_fields(std::span<const Field> fields) {
  // An empty list returns before data_ is touched, so it is harmless on a span without data.
  if (!fields.empty()) data_->subscriber->record(data_, fields);
}

}  // namespace vey_common::logging

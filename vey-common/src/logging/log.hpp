#pragma once
// Structured logging: events and spans with typed fields.
//
// Every file that logs names its target once, then logs through the macros:
//
//   VEY_LOG_TARGET("vey_common::run");
//
//   VEY_INFO("the locks were taken after a wait", "waited"_f = waited_text);
//   VEY_WARN("a stale file was skipped at startup", "error"_f = json(error));
//   VEY_DEBUG("frame", "index"_f = n, "gpu_ms"_f = 1.25, "late"_f = false);
//
//   vey_common::logging::Span span = VEY_SPAN(Level::Info, "session", "server"_f = address,
//                                              "bytes"_f = vey_common::logging::empty);
//   auto inside = span.enter();
//   span.record("bytes"_f = total);
//
// The message is a text; fields follow as `"name"_f = value` (integers up to 128 bits, floats,
// bool, texts, paths, JSON values, anything {fmt} formats). Nothing after the message is evaluated
// unless a layer of the current subscriber wants the site, and a site nobody wants costs one load
// and one compare: no allocation, no clock read. The values are borrowed for the call only. Where
// no field is a debug value, an event also passes its values as one raw block laid out when its
// callsite is compiled (raw_fields.hpp), which a layer copies without looking at each field.
//
// `VEY_LOG_TARGET` goes at namespace scope in a .cpp file (or in a block, for that block alone); it
// also makes the `_f` literal visible.
#include <cstddef>
#include <span>
#include <string_view>

#include "vey-common/src/logging/callsite.hpp"
#include "vey-common/src/logging/field.hpp"
#include "vey-common/src/logging/level.hpp"
#include "vey-common/src/logging/raw_fields.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/src/logging/value.hpp"

namespace vey_common::logging::detail {

template <class... A>
void emit_event(const Callsite& callsite, Subscriber& subscriber, std::uint32_t mask, std::string_view message,
                const A&... args) {
  using Raw = RawOf<std::string_view, typename A::type...>;
  if constexpr (Raw::fixed) {
    // Where every layer that wants the event reads its raw block, its fields are not made.
    if (!subscriber.wants_fields(mask)) [[likely]] {
      const RawBlock<Raw> raw(message, args.value...);
      subscriber.event(callsite, mask, {}, raw.fields());
      return;
    }
  }
  std::uint16_t index = 0;
  const Field fields[1 + sizeof...(A)] = {
      Field{index++, text_value(message)},
      Field{index++, to_value(args.value)}...,
  };
  const std::span<const Field> all(fields, 1 + sizeof...(A));
  if constexpr (Raw::fixed) {
    const RawBlock<Raw> raw(message, args.value...);
    subscriber.event(callsite, mask, all, raw.fields());
  } else {
    subscriber.event(callsite, mask, all, callsite.metadata().target, false);
  }
}

template <class... A>
Span open_span(const Callsite& callsite, const A&... args) {
  Subscriber* subscriber = nullptr;
  const std::uint32_t mask = interest(callsite, subscriber);
  if (mask == 0) return Span();
  Field fields[sizeof...(A) + 1];
  std::size_t n = 0;
  std::uint16_t index = 0;
  const auto add = [&](Value value) {
    if (value.kind != ValueKind::Empty) fields[n++] = Field{index, value};
    ++index;
  };
  (add(to_value(args.value)), ...);
  (void)add;
  return Span(subscriber->new_span(callsite, mask, std::span<const Field>(fields, n)));
}

}  // namespace vey_common::logging::detail

// A batch compiles several files as one, each under its own VEY_FILE_ID (cmake/vey.cmake), so each
// file's target has a name of its own and the files of one batch neither clash nor borrow a target;
// a file compiled alone has the one name below. A block may name a target of its own, which hides
// its file's.
#ifndef VEY_FILE_ID
#define VEY_FILE_ID alone
#endif
#define VEY_LOG_TARGET_JOIN_(a, b) a##b
#define VEY_LOG_TARGET_NAME_(id) VEY_LOG_TARGET_JOIN_(vey_log_target_, id)
#define VEY_LOG_TARGET_HERE_ VEY_LOG_TARGET_NAME_(VEY_FILE_ID)

#define VEY_LOG_TARGET(target)                                                          \
  [[maybe_unused]] constexpr ::std::string_view VEY_LOG_TARGET_HERE_ = target;          \
  using namespace ::vey_common::logging::literals

#define VEY_EVENT(level, message, ...)                                                                       \
  do {                                                                                                        \
    using VeyLogArgs_ = decltype(::vey_common::logging::detail::types_of(__VA_ARGS__));                      \
    using VeyLogNames_ = ::vey_common::logging::detail::FieldNames<VeyLogArgs_, true>;                       \
    static constinit const ::vey_common::logging::Callsite vey_log_callsite_{::vey_common::logging::Metadata{ \
        ::vey_common::logging::detail::EventName<__FILE__, __LINE__>::value, VEY_LOG_TARGET_HERE_, (level),  \
        ::vey_common::logging::CallsiteKind::Event, VeyLogNames_::value,                                     \
        ::vey_common::logging::detail::EventLayout<VeyLogArgs_>::value}};                                    \
    ::vey_common::logging::Subscriber* vey_log_subscriber_ = nullptr;                                        \
    if (const ::std::uint32_t vey_log_mask_ =                                                                \
            ::vey_common::logging::detail::interest(vey_log_callsite_, vey_log_subscriber_);                 \
        vey_log_mask_ != 0) [[unlikely]] {                                                                   \
      ::vey_common::logging::detail::emit_event(vey_log_callsite_, *vey_log_subscriber_, vey_log_mask_,      \
                                                (message)__VA_OPT__(, ) __VA_ARGS__);                        \
    }                                                                                                        \
  } while (false)

#define VEY_TRACE(message, ...) VEY_EVENT(::vey_common::logging::Level::Trace, message __VA_OPT__(, ) __VA_ARGS__)
#define VEY_DEBUG(message, ...) VEY_EVENT(::vey_common::logging::Level::Debug, message __VA_OPT__(, ) __VA_ARGS__)
#define VEY_INFO(message, ...) VEY_EVENT(::vey_common::logging::Level::Info, message __VA_OPT__(, ) __VA_ARGS__)
#define VEY_WARN(message, ...) VEY_EVENT(::vey_common::logging::Level::Warn, message __VA_OPT__(, ) __VA_ARGS__)
#define VEY_ERROR(message, ...) VEY_EVENT(::vey_common::logging::Level::Error, message __VA_OPT__(, ) __VA_ARGS__)

// A `Span` named `name` (a string literal) with the given fields, made inside the current span.
#define VEY_SPAN(level, name, ...)                                                                            \
  ([&]() {                                                                                                    \
    using VeyLogNames_ = ::vey_common::logging::detail::FieldNames<                                          \
        decltype(::vey_common::logging::detail::types_of(__VA_ARGS__)), false>;                              \
    static constinit const ::vey_common::logging::Callsite vey_log_callsite_{::vey_common::logging::Metadata{ \
        name, VEY_LOG_TARGET_HERE_, (level), ::vey_common::logging::CallsiteKind::Span, VeyLogNames_::value}}; \
    return ::vey_common::logging::detail::open_span(vey_log_callsite_ __VA_OPT__(, ) __VA_ARGS__);          \
  }())

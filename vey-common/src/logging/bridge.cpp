#include "vey-common/src/logging/bridge.hpp"

#include <array>
#include <atomic>

#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/src/logging/value.hpp"

namespace vey_common::logging {
namespace {

constexpr std::string_view bridge_target = "log";
constexpr std::string_view bridge_name = "log event";
constexpr std::array<std::string_view, 2> bridge_fields{"message", "log.target"};

constinit const Callsite callsites[5] = {
    Callsite(Metadata{bridge_name, bridge_target, Level::Trace, CallsiteKind::Event, bridge_fields}),
    Callsite(Metadata{bridge_name, bridge_target, Level::Debug, CallsiteKind::Event, bridge_fields}),
    Callsite(Metadata{bridge_name, bridge_target, Level::Info, CallsiteKind::Event, bridge_fields}),
    Callsite(Metadata{bridge_name, bridge_target, Level::Warn, CallsiteKind::Event, bridge_fields}),
    Callsite(Metadata{bridge_name, bridge_target, Level::Error, CallsiteKind::Event, bridge_fields}),
};

std::atomic<bool> installed{false};

}  // namespace

bool install_bridge() noexcept { return !installed.exchange(true, std::memory_order_acq_rel); }

const Callsite& bridge_callsite(Level level) noexcept { return callsites[static_cast<unsigned>(level)]; }

void plain_log(Level level, std::string_view target, std::string_view message) {
  if (!installed.load(std::memory_order_acquire)) return;
  const Callsite& callsite = bridge_callsite(level);
  Subscriber* subscriber = nullptr;
  const std::uint32_t mask = detail::interest(callsite, subscriber);
  if (mask == 0) return;
  const Field fields[2] = {Field{0, text_value(message)}, Field{1, text_value(target)}};
  subscriber->event(callsite, mask, fields, target, true);
}

}  // namespace vey_common::logging

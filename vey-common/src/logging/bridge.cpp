/*
 * Turns a plain log call into an event on a static callsite picked by level, dropping it early
 * when the bridge is not installed or the interest mask is zero.
 */
#include "vey-common/src/logging/bridge.hpp"

#include <array>
#include <atomic>

#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/src/logging/value.hpp"

namespace vey_common::logging {
namespace {

constexpr std::string_view kBridgeTarget = "log";
constexpr std::string_view kBridgeName = "log event";
constexpr std::array<std::string_view, 2> kBridgeFields{"message", "log.target"};

// Entries must stay in the numeric order of `Level`, because `bridge_callsite` indexes by the
// enum's value without a bounds check.
constinit const Callsite kCallsites[5] = {
    Callsite(Metadata{kBridgeName, kBridgeTarget, Level::Trace, CallsiteKind::Event, kBridgeFields}),
    Callsite(Metadata{kBridgeName, kBridgeTarget, Level::Debug, CallsiteKind::Event, kBridgeFields}),
    Callsite(Metadata{kBridgeName, kBridgeTarget, Level::Info, CallsiteKind::Event, kBridgeFields}),
    Callsite(Metadata{kBridgeName, kBridgeTarget, Level::Warn, CallsiteKind::Event, kBridgeFields}),
    Callsite(Metadata{kBridgeName, kBridgeTarget, Level::Error, CallsiteKind::Event, kBridgeFields}),
};

std::atomic<bool> installed{false};

}  // namespace

// `exchange` returns the previous flag, so of several racing callers exactly one gets true.
bool install_bridge() noexcept { return !installed.exchange(true, std::memory_order_acq_rel); }

const Callsite& bridge_callsite(Level level) noexcept { return kCallsites[static_cast<unsigned>(level)]; }

void plain_log(Level level, std::string_view target, std::string_view message) {
  if (!installed.load(std::memory_order_acquire)) return;
  const Callsite& callsite = bridge_callsite(level);
  Subscriber* subscriber = nullptr;
  const std::uint32_t mask = detail::interest(callsite, subscriber);
  // Leaving here on an empty mask keeps the still possibly null `subscriber` from being
  // dereferenced below.
  if (mask == 0) return;
  // Indices 0 and 1 are positions in `kBridgeFields`, so reordering the names there means changing
  // these too.
  const Field fields[2] = {Field{0, text_value(message)}, Field{1, text_value(target)}};
  subscriber->event(callsite, mask, fields, target, true);
}

}  // namespace vey_common::logging

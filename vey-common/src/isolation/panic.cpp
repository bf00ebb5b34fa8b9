/*
 * Runs the panic hook and then throws the payload, which copies of the exception share until a
 * boundary takes it out.
 */
#include "vey-common/src/isolation/panic.hpp"

#include "vey-common/src/isolation/panic_hook.hpp"

namespace vey_common::isolation {

PanicException::PanicException(Payload payload, std::uint64_t sequence, std::source_location where)
    : payload_(std::make_shared<Payload>(std::move(payload))), sequence_(sequence), where_(where) {}

Payload PanicException::take_payload() const {
  Payload taken = std::move(*payload_);
  *payload_ = OwnedValue();
  return taken;
}

std::string PanicException::message() const { return payload_text(*payload_); }

void raise_panic(Payload payload, std::source_location where) {
  // The hook reads the payload, so it has to run before the move below.
  const std::uint64_t sequence = isolation::hook(payload, where);
  throw PanicException(std::move(payload), sequence, where);
}

}  // namespace vey_common::isolation

/*
 * Derives a payload's message and wraps a foreign exception as an owned value, which makes its
 * message kNonTextPayload.
 */
#include "vey-common/src/isolation/payload.hpp"

namespace vey_common::isolation {

std::string payload_text(const Payload& payload) {
  if (const auto* text = std::get_if<StaticText>(&payload)) {
    return std::string(text->text);
  }
  if (const auto* text = std::get_if<std::string>(&payload)) {
    return *text;
  }
  return std::string(kNonTextPayload);
}

Payload foreign_payload(std::exception_ptr exception) {
  return OwnedValue::of(std::move(exception));
}

}  // namespace vey_common::isolation

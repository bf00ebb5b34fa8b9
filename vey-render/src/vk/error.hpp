#pragma once
// Errors that the GPU layer raises, as the portable API shapes them.
//
// Every error goes first to the innermost error scope of the raising thread whose filter matches
// its kind; a scope keeps the first error it catches. An error that no scope catches goes to the
// device's uncaptured-error handler.
#include <cstdint>
#include <memory>
#include <string>

#include "vey-common/src/error/describe.hpp"

namespace vey_render::vk {

// The kind of an error, and the filter of a scope that catches that kind.
enum class ErrorFilter : std::uint8_t {
  Validation,   // a call the API forbids (our own checks and the validation layer's messages)
  OutOfMemory,  // an allocation the driver refused
  Internal,     // the driver failed in a way that is neither of the above
};

// One link of an error's chain of causes: its display text and the cause behind it, if any.
struct ErrorSource {
  std::string text;
  std::shared_ptr<const ErrorSource> cause;
};

struct GpuError {
  ErrorFilter kind = ErrorFilter::Internal;
  std::string description;
  // What went wrong underneath, first link first; empty for errors the layer finds itself.
  std::shared_ptr<const ErrorSource> source;
};

// Why the device was lost, as the API reports it.
enum class LostReason : std::uint8_t { Unknown = 0, Destroyed = 1 };

inline auto describe(LostReason r) {
  return vey_common::error::describing::unit_variant(r == LostReason::Destroyed ? "Destroyed" : "Unknown");
}

}  // namespace vey_render::vk

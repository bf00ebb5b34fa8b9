/*
 * Decides from the given text alone; reading the environment is left to the caller.
 */
#include "vey-render/src/gpu/indirect_validation.hpp"

#include "vey-common/src/logging/log.hpp"

namespace vey_render::gpu {

VEY_LOG_TARGET("vey_render::gpu");

bool indirect_validation(const char* value) {
  // Null goes first: a `string_view` cannot be built from it.
  if (value == nullptr || std::string_view(value) != "1") return true;
  VEY_INFO(kIndirectValidationOff, "variable"_f = kNoIndirectValidationVariable);
  return false;
}

}  // namespace vey_render::gpu

#pragma once
// The switch for the GPU layer's validation of indirect calls. Vulkan has no such validation of
// its own; its nearest counterpart is robust buffer access, which bounds every out-of-range read
// and write of a shader (and so of the arguments an indirect draw reads), so that is what the
// switch turns off.
//
//   descriptor.robust_buffer_access = indirect_validation(std::getenv(kNoIndirectValidationVariable));
#include <string_view>

namespace vey_render::gpu {

inline constexpr std::string_view kNoIndirectValidationVariable = "VEY_NO_INDIRECT_VALIDATION";
inline constexpr std::string_view kIndirectValidationOff = "the GPU layer's validation of indirect calls is off";

// False only when `value` (the variable's value, or null when unset) is exactly "1"; then it logs
// the INFO `kIndirectValidationOff` naming the variable in `variable`. Any other value, or none,
// keeps the validation on and logs nothing.
[[nodiscard]] bool indirect_validation(const char* value);

}  // namespace vey_render::gpu

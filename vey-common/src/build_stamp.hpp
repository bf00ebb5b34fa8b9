#pragma once
// The id of this build: 12 lower-case hexadecimal digits, taken from the git commit at build time.
// It stamps run logs, failure reports and the assets manifest check.
#include <string_view>

namespace vey_common::build_stamp {

[[nodiscard]] std::string_view id();

}  // namespace vey_common::build_stamp

/*
 * Renders a source location as colon-separated text, such as `run.cpp:120:5`.
 */
#include "vey-common/src/error/error.hpp"

#include <fmt/format.h>

namespace vey_common::error {

std::string Location::text() const { return fmt::format("{}:{}:{}", file, line, column); }

}  // namespace vey_common::error

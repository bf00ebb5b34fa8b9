#pragma once
// Test helpers: a line writer that keeps the lines, and a layer that keeps what it was shown.
#include <memory>
#include <string>
#include <vector>

#include "vey-common/src/logging/json_lines.hpp"

namespace vey_common::logging::testing {

class CapturedLines final : public LineWriter {
 public:
  void write(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// The line with its 27-character timestamp value replaced by "T".
inline std::string without_timestamp(const std::string& line) {
  const std::string head = "{\"timestamp\":\"";
  if (line.rfind(head, 0) != 0 || line.size() < head.size() + 28) return line;
  return head + "T" + line.substr(head.size() + 27);
}

}  // namespace vey_common::logging::testing

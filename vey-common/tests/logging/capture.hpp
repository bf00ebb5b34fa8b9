#pragma once
// Test helpers: a line writer that keeps the lines, and a layer that keeps what it was shown.
#include <memory>
#include <string>
#include <vector>

#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"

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

// The JSON lines of the events at `level` and above that this thread logs while it lives.
class CapturedOnThisThread {
 public:
  explicit CapturedOnThisThread(Level level)
      : subscriber_(Subscriber::Builder().with(std::make_unique<JsonLinesLayer>(lines_), level_filter(level)).build()),
        scoped_(*subscriber_) {}

  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_->lines; }

 private:
  std::shared_ptr<CapturedLines> lines_ = std::make_shared<CapturedLines>();
  std::unique_ptr<Subscriber> subscriber_;
  ScopedDefault scoped_;
};

}  // namespace vey_common::logging::testing

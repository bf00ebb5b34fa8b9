#pragma once
// The human-readable text layer: each event it receives becomes one plain line, without colour
// codes, for a person reading standard error:
//
//   2026-01-02T03:04:05.678901Z ERROR session:join: vey_common::run: a bug of ours ends the run boundary="…"
//
// timestamp, level, the names of the spans this layer admitted (outermost first, each followed by
// a colon), the target, the message, then the other fields as name=value with values in their
// compact JSON text.
#include <memory>
#include <string>

#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"

namespace vey_common::logging {

class TextLayer final : public Layer {
 public:
  explicit TextLayer(std::shared_ptr<LineWriter> writer) : writer_(std::move(writer)) {}

  void on_event(const Event& event, unsigned self) override;

  // The line of `event` as `on_event` writes it.
  static void format_line(std::string& out, const Event& event, unsigned self);

 private:
  std::shared_ptr<LineWriter> writer_;
};

}  // namespace vey_common::logging

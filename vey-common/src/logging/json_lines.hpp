#pragma once
// The JSON-lines layer: each event it receives becomes one line of compact JSON
//
//   {"timestamp":"2026-01-02T03:04:05.678901Z","level":"INFO","fields":{"message":"…",…},
//    "target":"vey_common::run","span":{…,"name":"…"},"spans":[{…},…]}
//
// followed by a line feed. "fields" holds the event's fields in declared order; "span" (the
// innermost span this layer admitted: its recorded fields in ascending key order, then "name") and
// "spans" (every admitted span around the event, outermost first, the innermost included) appear
// only inside an admitted span.
#include <memory>
#include <string>
#include <string_view>

#include "vey-common/src/logging/subscriber.hpp"

namespace vey_common::logging {

// Where the lines go. `write` gets one whole line with its line feed and must not log.
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  virtual void write(std::string_view line) = 0;
};

class JsonLinesLayer final : public Layer {
 public:
  explicit JsonLinesLayer(std::shared_ptr<LineWriter> writer) : writer_(std::move(writer)) {}

  void on_new_span(SpanRef span, std::span<const Field> attributes, unsigned self) override;
  void on_record(SpanRef span, std::span<const Field> values, unsigned self) override;
  void on_event(const Event& event, unsigned self) override;

  // The line of `event` as `on_event` writes it (`self` is this layer's index).
  static void format_line(std::string& out, const Event& event, unsigned self);

 private:
  std::shared_ptr<LineWriter> writer_;
};

// A layer filter that admits `floor` and more severe levels.
[[nodiscard]] Filter level_filter(Level floor);

}  // namespace vey_common::logging

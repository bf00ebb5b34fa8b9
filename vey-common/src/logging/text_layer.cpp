/*
 * Formats one event as one text line. The line is built whole in a local string and reaches the
 * writer in a single call; format_line uses no layer state, only the event and the layer's index.
 */
#include "vey-common/src/logging/text_layer.hpp"

#include <vector>

#include "vey-common/src/logging/json_text.hpp"
#include "vey-common/src/logging/utc.hpp"

namespace vey_common::logging {

void TextLayer::format_line(std::string& out, const Event& event, unsigned self) {
  const Metadata& metadata = event.callsite.metadata();
  logging::append_timestamp(out, event.unix_nanos);
  out.push_back(' ');
  out.append(level_name(metadata.level));
  out.push_back(' ');
  // The walk yields the innermost span first, so names are collected and then printed backwards:
  // inner, outer becomes "outer: inner: ".
  std::vector<std::string_view> spans;
  for (SpanData* span = first_span(event, self); span != nullptr; span = next_span(span, self)) {
    spans.push_back(SpanRef(span).metadata().name);
  }
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    out.append(*it);
    out.append(": ");
  }
  out.append(event.target);
  out.push_back(':');
  for (const Field& field : event.fields) {
    if (field.value.kind == ValueKind::Empty || field.index >= metadata.fields.size()) continue;
    // A bridged event shows only its message.
    if (event.bridged && field.index != 0) continue;
    out.push_back(' ');
    // A text message is printed bare, without name or quoting; a message of another kind falls
    // through to name=value.
    if (field.index == 0 && field.value.kind == ValueKind::Text) {
      out.append(field.value.text);
      continue;
    }
    out.append(metadata.fields[field.index]);
    out.push_back('=');
    append_json_value(out, field.value);
  }
  out.push_back('\n');
}

void TextLayer::on_event(const Event& event, unsigned self) {
  std::string line;
  line.reserve(256);
  format_line(line, event, self);
  writer_->write(line);
}

}  // namespace vey_common::logging

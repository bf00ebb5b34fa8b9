#include "vey-common/src/logging/json_lines.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "vey-common/src/logging/json_text.hpp"
#include "vey-common/src/logging/utc.hpp"

namespace vey_common::logging {
namespace {

// A span's recorded fields as JSON texts, and the object they make with the span's name. A span may
// be recorded on one thread while an event on another writes its object into a line, so both go
// through the lock.
class JsonSpanFields final : public SpanExtension {
 public:
  void update(const Metadata& metadata, std::span<const Field> values) {
    std::lock_guard lock(mutex_);
    for (const Field& field : values) {
      if (field.index >= metadata.fields.size() || field.value.kind == ValueKind::Empty) continue;
      const std::string_view key = metadata.fields[field.index];
      std::string text;
      append_json_value(text, field.value);
      auto at = std::lower_bound(fields_.begin(), fields_.end(), key,
                                 [](const auto& entry, std::string_view k) { return entry.first < k; });
      if (at != fields_.end() && at->first == key) {
        at->second = std::move(text);
      } else {
        fields_.emplace(at, key, std::move(text));
      }
    }
    object_.clear();
    object_.push_back('{');
    for (const auto& [key, text] : fields_) {
      append_json_string(object_, key);
      object_.push_back(':');
      object_.append(text);
      object_.push_back(',');
    }
    object_.append("\"name\":");
    append_json_string(object_, metadata.name);
    object_.push_back('}');
  }

  void append_object(std::string& out) const {
    std::lock_guard lock(mutex_);
    out.append(object_);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string_view, std::string>> fields_;
  std::string object_;
};

// A span this layer made no fields for writes as an empty object.
void append_span_object(std::string& out, SpanData* span, unsigned self) {
  const SpanRef ref(span);
  const auto* fields = static_cast<const JsonSpanFields*>(ref.extension(self).get());
  if (fields != nullptr) {
    fields->append_object(out);
  } else {
    out.append("{}");
  }
}

}  // namespace

void JsonLinesLayer::on_new_span(SpanRef span, std::span<const Field> attributes, unsigned self) {
  auto fields = std::make_unique<JsonSpanFields>();
  fields->update(span.metadata(), attributes);
  span.extension(self) = std::move(fields);
}

void JsonLinesLayer::on_record(SpanRef span, std::span<const Field> values, unsigned self) {
  auto* fields = static_cast<JsonSpanFields*>(span.extension(self).get());
  if (fields != nullptr) fields->update(span.metadata(), values);
}

void JsonLinesLayer::format_line(std::string& out, const Event& event, unsigned self) {
  const Metadata& metadata = event.callsite.metadata();
  out.append("{\"timestamp\":\"");
  logging::append_timestamp(out, event.unix_nanos);
  out.append("\",\"level\":\"");
  out.append(level_name(metadata.level));
  out.append("\",\"fields\":{");
  bool first = true;
  for (const Field& field : event.fields) {
    if (field.value.kind == ValueKind::Empty || field.index >= metadata.fields.size()) continue;
    // A bridged record's own target is the line's target, not one of its fields.
    if (event.bridged && field.index != 0) continue;
    if (!first) out.push_back(',');
    first = false;
    append_json_string(out, metadata.fields[field.index]);
    out.push_back(':');
    append_json_value(out, field.value);
  }
  out.append("},\"target\":");
  append_json_string(out, event.target);
  if (SpanData* innermost = first_span(event, self); innermost != nullptr) {
    out.append(",\"span\":");
    // The innermost span is read once, so a record on another thread cannot make the line's "span"
    // and the end of its "spans" disagree.
    const std::size_t innermost_at = out.size();
    append_span_object(out, innermost, self);
    const std::size_t innermost_size = out.size() - innermost_at;
    // Outermost first: collect the chain, then write it backwards.
    SpanData* chain[256];
    std::size_t n = 0;
    std::vector<SpanData*> more;
    for (SpanData* span = innermost; span != nullptr; span = next_span(span, self)) {
      if (n < std::size(chain)) {
        chain[n++] = span;
      } else {
        more.push_back(span);
      }
    }
    out.append(",\"spans\":[");
    bool first_span_written = false;
    const auto write = [&](SpanData* span) {
      if (first_span_written) out.push_back(',');
      first_span_written = true;
      append_span_object(out, span, self);
    };
    for (auto it = more.rbegin(); it != more.rend(); ++it) write(*it);
    while (n > 1) write(chain[--n]);
    if (first_span_written) out.push_back(',');
    out.append(out, innermost_at, innermost_size);
    out.push_back(']');
  }
  out.append("}\n");
}

void JsonLinesLayer::on_event(const Event& event, unsigned self) {
  std::string line;
  line.reserve(256);
  format_line(line, event, self);
  writer_->write(line);
}

Filter level_filter(Level floor) {
  return [floor](const Metadata& metadata) { return at_least(metadata.level, floor); };
}

}  // namespace vey_common::logging

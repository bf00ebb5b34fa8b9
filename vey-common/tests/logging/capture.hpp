#pragma once
// Test helpers: line writers that keep the lines, and a subscriber that keeps what this thread logs.
#include <memory>
#include <mutex>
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

// The same for lines written from any thread, as under a global subscriber.
class LockedCapturedLines final : public LineWriter {
 public:
  void write(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  // The lines written so far.
  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The line with its 27-character timestamp value replaced by "T".
inline std::string without_timestamp(const std::string& line) {
  const std::string head = "{\"timestamp\":\"";
  if (line.rfind(head, 0) != 0 || line.size() < head.size() + 28) return line;
  return head + "T" + line.substr(head.size() + 27);
}

// The names of the spans this thread opens while it lives, at every level, in the order opened.
class SpansOnThisThread {
 public:
  SpansOnThisThread()
      : subscriber_(Subscriber::Builder().with(std::make_unique<Names>(names_), [](const Metadata&) { return true; }).build()),
        scoped_(*subscriber_) {}

  [[nodiscard]] const std::vector<std::string>& names() const { return *names_; }

 private:
  class Names final : public Layer {
   public:
    explicit Names(std::shared_ptr<std::vector<std::string>> names) : names_(std::move(names)) {}
    void on_new_span(SpanRef span, std::span<const Field>, unsigned) override {
      names_->emplace_back(span.metadata().name);
    }
    void on_event(const Event&, unsigned) override {}

   private:
    std::shared_ptr<std::vector<std::string>> names_;
  };
  std::shared_ptr<std::vector<std::string>> names_ = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<Subscriber> subscriber_;
  ScopedDefault scoped_;
};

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

// The JSON lines of the events at `level` and above that any thread logs while this lives, for work
// on threads a test cannot reach (a pool's workers). It stands as the process's global default for
// that time, if the slot is free, and frees it when it goes: the tests after it log to no global
// subscriber, as before it. The threads that log through it must have stopped logging by then.
class CapturedOnEveryThread {
 public:
  explicit CapturedOnEveryThread(Level level)
      : subscriber_(Subscriber::Builder().with(std::make_unique<JsonLinesLayer>(lines_), level_filter(level)).build()) {
    Subscriber* none = nullptr;
    taken_ = detail::global_subscriber.compare_exchange_strong(none, subscriber_.get(), std::memory_order_acq_rel);
  }
  ~CapturedOnEveryThread() {
    if (taken_) detail::global_subscriber.store(nullptr, std::memory_order_release);
  }
  CapturedOnEveryThread(const CapturedOnEveryThread&) = delete;
  CapturedOnEveryThread& operator=(const CapturedOnEveryThread&) = delete;

  // Whether the global slot was free, and this captures.
  [[nodiscard]] bool taken() const { return taken_; }
  [[nodiscard]] std::vector<std::string> lines() const { return lines_->lines(); }

 private:
  std::shared_ptr<LockedCapturedLines> lines_ = std::make_shared<LockedCapturedLines>();
  std::unique_ptr<Subscriber> subscriber_;
  bool taken_ = false;
};

}  // namespace vey_common::logging::testing

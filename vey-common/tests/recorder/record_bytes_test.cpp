// The recorder's bytes for a fixed set of events, compared with a stored copy, so that a faster
// encoder cannot change a single byte of what the ring holds. Callsite ids are addresses and
// times come from the clock: both are replaced by stable stand-ins before comparing.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/recorder/recording.hpp"

namespace vey_common::recorder {
namespace {

VEY_LOG_TARGET("vey_common::record_bytes_test");

using testing::Recording;

const std::string kExpected =
    vey_common::testing::test_path("VEY_SOURCE_DIR") + "/vey-common/tests/recorder/data/record_bytes.txt";

// One line per record: the body length, the event callsite as c<n>, the span count, each span as
// c<n> and its field bytes, then the event's field bytes, all in hex. The time is left out.
class Normaliser {
 public:
  std::string lines(const std::vector<std::uint8_t>& held) {
    std::string out;
    wire::Reader reader(held);
    while (!reader.at_end()) {
      const auto length = reader.varint();
      const auto body = length ? reader.take(*length) : std::nullopt;
      if (!body) return out + "unreadable\n";
      wire::Reader r(*body);
      const auto id = r.u64();
      const auto time = r.u64();
      const auto spans = r.byte();
      if (!id || !time || !spans) return out + "unreadable\n";
      out += hex_number(*length) + " " + name(*id) + " " + std::to_string(*spans);
      for (unsigned i = 0; i < *spans; ++i) {
        const auto span_id = r.u64();
        const auto size = span_id ? r.varint() : std::nullopt;
        const auto fields = size ? r.take(*size) : std::nullopt;
        if (!fields) return out + " unreadable\n";
        out += " | " + name(*span_id) + " " + hex(*fields);
      }
      out += " || " + hex(*r.take(r.remaining())) + "\n";
    }
    return out;
  }

 private:
  std::string name(std::uint64_t id) {
    const auto [at, added] = names_.try_emplace(id, names_.size());
    return "c" + std::to_string(at->second);
  }
  static std::string hex_number(std::uint64_t v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
  }
  static std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
    return out;
  }
  std::map<std::uint64_t, std::size_t> names_;
};

struct Point {
  double x;
  double y;
};

}  // namespace
}  // namespace vey_common::recorder

template <>
struct fmt::formatter<vey_common::recorder::Point> : fmt::formatter<double> {
  auto format(const vey_common::recorder::Point& p, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "({}, {})", p.x, p.y);
  }
};

namespace vey_common::recorder {
namespace {

// Takes what the thread's ring holds after each step, so that nothing is evicted between steps.
class Steps {
 public:
  explicit Steps(Recording& r) : r_(r) {}
  void take(const char* label) {
    out_ += std::string("# ") + label + "\n";
    take();
  }
  void take() {
    if (auto own = r_.recorder->take_own_ring()) out_ += normaliser_.lines(r_.recorder->readable(own->ring));
  }
  [[nodiscard]] const std::string& text() const noexcept { return out_; }

 private:
  Recording& r_;
  Normaliser normaliser_;
  std::string out_;
};

void every_kind(Steps& steps) {
  const std::string invalid = "bad \xC3\x28 and \xF0\x9F\x98 end";
  const nlohmann::json json = {{"error", "Io"}, {"code", 2}};
  VEY_DEBUG("draw", "mesh"_f = std::uint64_t{5}, "vertices"_f = std::uint64_t{15}, "ms"_f = 0.25, "visible"_f = true,
            "pipeline"_f = "lit");
  VEY_INFO("integers", "max"_f = ~std::uint64_t{0}, "min"_f = std::int64_t{INT64_MIN}, "zero"_f = 0, "neg"_f = -1,
           "byte"_f = std::uint8_t{200}, "wide"_f = ~logging::u128{0}, "wide_neg"_f = logging::i128{-3});
  VEY_WARN("floats and flags", "nan"_f = std::numeric_limits<double>::quiet_NaN(), "neg_zero"_f = -0.0,
           "inf"_f = -std::numeric_limits<double>::infinity(), "single"_f = 1.5f, "no"_f = false);
  VEY_ERROR("texts", "empty"_f = "", "utf8"_f = "caf\xC3\xA9 \xF0\x9F\x9A\x80", "invalid"_f = invalid,
            "long"_f = std::string(200, 'L'), "path"_f = std::filesystem::path("/tmp/x"));
  VEY_DEBUG("debug values", "json"_f = json, "point"_f = Point{1.5, -2}, "empty_field"_f = logging::empty);
  VEY_DEBUG(invalid);
  VEY_DEBUG("\xFF");
  steps.take("every kind");
}

void under_spans(Recording& r, Steps& steps) {
  logging::Span session = VEY_SPAN(logging::Level::Info, "session", "server"_f = "127.0.0.1:4000");
  auto in_session = session.enter();
  VEY_DEBUG("one span");
  logging::Span hidden = VEY_SPAN(logging::Level::Trace, "not recorded", "x"_f = 1);
  auto in_hidden = hidden.enter();
  logging::Span frame = VEY_SPAN(logging::Level::Debug, "frame", "index"_f = 7u, "late"_f = logging::empty);
  auto in_frame = frame.enter();
  VEY_DEBUG("two spans around a hidden one", "i"_f = 1);
  frame.record("late"_f = true);
  VEY_DEBUG("after a record", "i"_f = 2);
  frame.record("index"_f = 8u, "undeclared"_f = 3);
  VEY_DEBUG("after a second record", "i"_f = 3);
  for (int pass_number = 0; pass_number < 3; ++pass_number) {
    // A span ended and another made: the second often lands where the first was.
    logging::Span pass = VEY_SPAN(logging::Level::Debug, "pass", "name"_f = pass_number == 1 ? "lights" : "shadows",
                                  "draws"_f = 12 + pass_number);
    auto in_pass = pass.enter();
    VEY_DEBUG("draw", "mesh"_f = std::uint64_t(pass_number), "pipeline"_f = "lit");
    VEY_DEBUG("draw", "mesh"_f = std::uint64_t(pass_number + 10), "pipeline"_f = "lit");
  }
  VEY_DEBUG("the passes ended");
  {
    // A span entered on this thread but made elsewhere keeps its own parents.
    logging::Span made_elsewhere;
    std::thread([&] {
      logging::ScopedDefault scoped(*r.subscriber);
      made_elsewhere = VEY_SPAN(logging::Level::Info, "worker", "job"_f = 42);
    }).join();
    auto in_worker = made_elsewhere.enter();
    VEY_DEBUG("inside a span from another thread");
  }
  VEY_DEBUG("back in the frame");
  steps.take("under spans");
}

// Fields given straight to the subscriber: an index met twice, indices past the names, empties.
void raw_fields(Steps& steps) {
  static constinit const logging::Callsite site(
      logging::Metadata{"event raw", "vey_test", logging::Level::Info, logging::CallsiteKind::Event,
                        logging::detail::FieldNames<logging::detail::TypeList<>, true>::value});
  static constexpr std::string_view kNames[] = {"message", "a", "b"};
  static constinit const logging::Callsite named(logging::Metadata{
      "event named", "vey_test", logging::Level::Info, logging::CallsiteKind::Event, std::span(kNames)});
  logging::Subscriber* subscriber = nullptr;
  const auto mask = logging::detail::interest(named, subscriber);
  const logging::Field fields[] = {
      logging::Field{0, logging::text_value("raw")},  logging::Field{1, logging::to_value(std::uint64_t{1})},
      logging::Field{2, logging::to_value(true)},     logging::Field{1, logging::to_value(std::int64_t{-9})},
      logging::Field{3, logging::to_value(7)},        logging::Field{300, logging::to_value(7)},
      logging::Field{2, logging::Value{}},            logging::Field{0, logging::text_value("again")},
  };
  subscriber->event(named, mask, fields, "vey_test", false);
  const auto site_mask = logging::detail::interest(site, subscriber);
  subscriber->event(site, site_mask, fields, "vey_test", false);
  steps.take("raw fields");
}

// A ring of 1600 bytes: records up to 100 bytes and spans up to 50. The text grows a byte at a
// time across every point where fields are cut or left out.
void near_the_limits(Steps& steps) {
  steps.take("near the limits");
  for (std::size_t n = 0; n <= 90; n += 1) {
    VEY_DEBUG("m", "text"_f = std::string(n, 't'), "count"_f = std::uint64_t{1} << (n % 64), "flag"_f = true);
    VEY_DEBUG("\xC3\xA9\xC3\xA9", "text"_f = std::string(n / 2, 'u') + "\xE2\x82\xAC" + std::string(n / 2, 'v'),
              "neg"_f = -std::int64_t(n), "f"_f = double(n));
    steps.take();
  }
  logging::Span big = VEY_SPAN(logging::Level::Info, "big", "text"_f = std::string(40, 's'));
  auto in_big = big.enter();
  VEY_DEBUG("under a span that passes the span limit");
  logging::Span small = VEY_SPAN(logging::Level::Info, "small", "n"_f = 1);
  auto in_small = small.enter();
  VEY_DEBUG("under a small span inside it");
  steps.take("span limit");
}

TEST(RecordBytes, AFixedSetOfEventsGivesTheStoredBytes) {
  std::string actual;
  {
    Recording r(1 << 20);
    logging::ScopedDefault scoped(*r.subscriber);
    Steps steps(r);
    every_kind(steps);
    under_spans(r, steps);
    raw_fields(steps);
    actual += steps.text();
  }
  {
    Recording r(1600);
    logging::ScopedDefault scoped(*r.subscriber);
    Steps steps(r);
    near_the_limits(steps);
    actual += steps.text();
  }
  std::ifstream in(kExpected);
  ASSERT_TRUE(in) << kExpected << " is missing; the bytes now are:\n" << actual;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str());
}

}  // namespace
}  // namespace vey_common::recorder

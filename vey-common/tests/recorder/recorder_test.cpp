#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/recorder/raw_record.hpp"
#include "vey-common/src/text/utf8.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-common/tests/recorder/recording.hpp"

namespace vey_common::recorder {
namespace {

VEY_LOG_TARGET("vey_common::recorder_test");

using testing::held_bytes;
using testing::held_records;
using testing::Recording;
using wire::FieldValue;

TEST(RecorderLimits, FollowTheRingSize) {
  const struct {
    std::uint64_t ring_bytes;
    Limits expected;
  } cases[] = {
      {16u << 20, {1048576, 524288, 524243}},
      {300, {27, 13, 0}},
      {1440, {90, 45, 0}},
      {1600, {100, 50, 5}},
  };
  for (const auto& c : cases) {
    const Limits l = Limits::of(c.ring_bytes);
    EXPECT_EQ(l.record_limit, c.expected.record_limit) << c.ring_bytes;
    EXPECT_EQ(l.span_limit, c.expected.span_limit) << c.ring_bytes;
    EXPECT_EQ(l.span_fields_limit, c.expected.span_fields_limit) << c.ring_bytes;
  }
}

TEST(RecorderFilter, WantsOurDebugAndEveryonesInfo) {
  using logging::Level;
  const struct {
    std::string_view target;
    Level level;
    bool wanted;
  } cases[] = {
      {"vey_client::play", Level::Debug, true}, {"vey_client::play", Level::Trace, false},
      {"asio", Level::Debug, false},            {"asio", Level::Info, true},
      {"asio", Level::Error, true},             {"log", Level::Trace, false},
      {"ve", Level::Debug, false},              {"vey", Level::Warn, true},
  };
  for (const auto& c : cases) {
    const logging::Metadata metadata{"event", c.target, c.level, logging::CallsiteKind::Event, {}};
    EXPECT_EQ(recorded(metadata), c.wanted) << c.target << " " << logging::level_name(c.level);
  }
}

// A framed record of `n` bytes in all: its length varint, then filler.
std::vector<std::uint8_t> framed(std::size_t n, std::uint8_t fill) {
  std::vector<std::uint8_t> out;
  const std::size_t body = n - (n - 1 < 128 ? 1 : 2);
  wire::put_varint(out, body);
  out.resize(n, fill);
  return out;
}

TEST(Ring, EvictsTheFewestOldestRecords) {
  Ring ring(1);
  const std::uint64_t capacity = 100;
  for (std::uint8_t i = 1; i <= 3; ++i) ring.push(framed(30, i), capacity);
  EXPECT_EQ(ring.head() - ring.tail(), 90u);
  ring.push(framed(20, 4), capacity);  // 110 bytes would pass 100: only record 1 goes
  EXPECT_EQ(ring.tail(), 30u);
  EXPECT_EQ(ring.head(), 110u);
  const auto held = held_bytes(ring, capacity);
  ASSERT_EQ(held.size(), 80u);
  EXPECT_EQ(held[1], 2);
  EXPECT_EQ(held.back(), 4);  // the wrapped record reads back contiguous

  ring.push(framed(100, 5), capacity);  // exactly the capacity: everything else goes
  EXPECT_EQ(ring.head() - ring.tail(), 100u);
  EXPECT_EQ(held_bytes(ring, capacity), framed(100, 5));

  ring.push(framed(101, 6), capacity);  // too long: dropped, nothing evicted
  EXPECT_EQ(held_bytes(ring, capacity), framed(100, 5));
}

TEST(Ring, ALengthVarintSplitAcrossTheEndIsReadWhole) {
  Ring ring(1);
  const std::uint64_t capacity = 300;
  ring.push(framed(299, 1), capacity);
  ring.push(framed(140, 2), capacity);  // its two length bytes are the ring's last and first
  ring.push(framed(20, 3), capacity);
  ring.push(framed(150, 4), capacity);  // evicts record 2, whose length is read across the end
  std::vector<std::uint8_t> expected = framed(20, 3);
  const auto four = framed(150, 4);
  expected.insert(expected.end(), four.begin(), four.end());
  EXPECT_EQ(held_bytes(ring, capacity), expected);
}

// Records of one- and two-byte lengths, some landing whole and some across the end: after every
// push the ring holds exactly the newest records that fit, whichever way each was written.
TEST(Ring, HoldsTheNewestRecordsThatFitAfterEveryPush) {
  Ring ring(1);
  const std::uint64_t capacity = 1000;
  std::vector<std::vector<std::uint8_t>> pushed;
  std::uint32_t state = 7;
  for (int i = 0; i < 400; ++i) {
    state = state * 1664525u + 1013904223u;
    std::size_t size = 2 + (state >> 8) % 299;
    if (size == 129) size = 130;  // no record is 129 bytes: 128 is the longest with a one-byte length
    pushed.push_back(framed(size, static_cast<std::uint8_t>(i)));
    ring.push(pushed.back(), capacity);
    std::vector<std::uint8_t> expected;
    std::size_t held = 0;
    std::size_t first = pushed.size();
    while (first > 0 && held + pushed[first - 1].size() <= capacity) held += pushed[--first].size();
    for (std::size_t k = first; k < pushed.size(); ++k) expected.insert(expected.end(), pushed[k].begin(), pushed[k].end());
    ASSERT_EQ(held_bytes(ring, capacity), expected) << "push " << i;
  }
}

TEST(Ring, AnUnreadableLengthEmptiesTheRing) {
  Ring ring(1);
  std::vector<std::uint8_t> bad(40, 0xFF);  // a varint that never ends
  ring.push(bad, 64);
  ring.push(framed(30, 1), 64);
  EXPECT_EQ(held_bytes(ring, 64), framed(30, 1));
}

TEST(RecorderLayer, AnEventUnderSpansBecomesOneRecord) {
  Recording r(1 << 20);
  logging::ScopedDefault scoped(*r.subscriber);
  logging::Span outer = VEY_SPAN(logging::Level::Info, "outer", "id"_f = 7u);
  auto in_outer = outer.enter();
  logging::Span inner = VEY_SPAN(logging::Level::Debug, "inner", "a"_f = "x", "b"_f = logging::empty, "c"_f = 3);
  auto in_inner = inner.enter();
  inner.record("b"_f = true);
  inner.record("c"_f = -4);
  VEY_DEBUG("hello", "n"_f = std::uint64_t{300}, "f"_f = 0.5, "t"_f = std::string("text"), "neg"_f = -2);
  VEY_TRACE("never recorded");

  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_records(*r.recorder, own->ring);
  const auto& records = held.records;
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 1u);
  const wire::Record& record = records->front();
  ASSERT_EQ(record.spans.size(), 2u);
  // Innermost first; the changed fields move in front of the unchanged ones.
  const auto& inner_fields = record.spans[0].fields;
  ASSERT_EQ(inner_fields.size(), 3u);
  EXPECT_EQ(inner_fields[0].first, 2);
  EXPECT_EQ(std::get<std::int64_t>(inner_fields[0].second), -4);
  EXPECT_EQ(inner_fields[1].first, 1);
  EXPECT_EQ(std::get<bool>(inner_fields[1].second), true);
  EXPECT_EQ(inner_fields[2].first, 0);
  EXPECT_EQ(std::get<wire::Text>(inner_fields[2].second).bytes, "x");
  ASSERT_EQ(record.spans[1].fields.size(), 1u);
  EXPECT_EQ(std::get<std::uint64_t>(record.spans[1].fields[0].second), 7u);
  ASSERT_EQ(record.fields.size(), 5u);
  EXPECT_EQ(std::get<wire::Text>(record.fields[0].second).bytes, "hello");
  EXPECT_EQ(std::get<std::uint64_t>(record.fields[1].second), 300u);
  EXPECT_EQ(std::get<double>(record.fields[2].second), 0.5);
  EXPECT_EQ(std::get<wire::Text>(record.fields[3].second).bytes, "text");
  EXPECT_EQ(std::get<std::int64_t>(record.fields[4].second), -2);
  EXPECT_GT(record.time, 1'600'000'000'000'000'000u);

  // The callsites of the record are in the table, with their field names.
  const auto table = r.recorder->callsites();
  ASSERT_TRUE(table.contains(record.callsite_id));
  EXPECT_EQ(table.at(record.callsite_id).fields.size(), 5u);
  EXPECT_EQ(table.at(record.spans[0].callsite_id).name, "inner");
}

TEST(RecorderLayer, AtMost255SpansInnermostFirst) {
  Recording r(1 << 20);
  logging::ScopedDefault scoped(*r.subscriber);
  std::vector<logging::Span> spans;
  std::vector<logging::Span::Entered> entered;
  spans.reserve(300);
  entered.reserve(300);
  for (unsigned i = 0; i < 300; ++i) {
    spans.push_back(VEY_SPAN(logging::Level::Debug, "nested", "depth"_f = i));
    entered.push_back(spans.back().enter());
  }
  VEY_DEBUG("deep");
  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_records(*r.recorder, own->ring);
  const auto& records = held.records;
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->front().spans.size(), 255u);
  EXPECT_EQ(std::get<std::uint64_t>(records->front().spans.front().fields[0].second), 299u);
  EXPECT_EQ(std::get<std::uint64_t>(records->front().spans.back().fields[0].second), 45u);
  while (!entered.empty()) entered.pop_back();
}

TEST(RecorderLayer, SpansThatPassTheSpanLimitEndTheList) {
  // Ring 3200: record limit 200, span limit 100, span fields limit 55.
  Recording r(3200);
  logging::ScopedDefault scoped(*r.subscriber);
  logging::Span small_outer = VEY_SPAN(logging::Level::Debug, "small", "v"_f = 1u);
  auto a = small_outer.enter();
  logging::Span big = VEY_SPAN(logging::Level::Debug, "big", "text"_f = std::string(40, 'b'));
  auto b = big.enter();
  logging::Span inner = VEY_SPAN(logging::Level::Debug, "inner", "text"_f = std::string(20, 'i'));
  auto c = inner.enter();
  VEY_DEBUG("event");
  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_records(*r.recorder, own->ring);
  const auto& records = held.records;
  ASSERT_TRUE(records.has_value());
  // 27 + (8 + 1 + 24) fits 100; adding (8 + 1 + 44) passes it; the small outer one is not tried.
  ASSERT_EQ(records->front().spans.size(), 1u);
  EXPECT_EQ(std::get<wire::Text>(records->front().spans[0].fields[0].second).bytes, std::string(20, 'i'));
}

TEST(RecorderLayer, FieldsThatDoNotFitAreLeftOutOrCut) {
  // Ring 1600: record limit 100.
  Recording r(1600);
  logging::ScopedDefault scoped(*r.subscriber);
  VEY_DEBUG("m", "big"_f = std::string(200, 'x'), "small"_f = true);
  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_bytes(own->ring, 1600);
  const auto records = wire::read_records(held);
  ASSERT_TRUE(records.has_value());
  const auto& fields = records->front().fields;
  ASSERT_EQ(fields.size(), 2u);  // the message, then the cut text; the Boolean no longer fits
  EXPECT_EQ(fields[1].first, 1);
  EXPECT_TRUE(std::holds_alternative<wire::CutText>(fields[1].second));
  EXPECT_EQ(held.size() - 1, 100u - 10u);
}

// A text that is not UTF-8 goes into the ring raw, as it fits there; repaired when read, it passes
// the record limit and is cut then, as the layer would have cut it.
TEST(RecorderLayer, ARawTextRepairedPastTheLimitIsCutWhenRead) {
  // Ring 1600: record limit 100. 30 bytes raw, 90 repaired.
  Recording r(1600);
  logging::ScopedDefault scoped(*r.subscriber);
  VEY_DEBUG("m", "bad"_f = std::string(30, '\xFF'));
  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_records(*r.recorder, own->ring);
  ASSERT_TRUE(held.records.has_value());
  ASSERT_EQ(held.records->size(), 1u);
  const auto& fields = held.records->front().fields;
  ASSERT_EQ(fields.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<wire::CutText>(fields[1].second));
  std::string replacements;
  for (int i = 0; i < 22; ++i) replacements += "\xEF\xBF\xBD";
  EXPECT_EQ(std::get<wire::CutText>(fields[1].second).bytes, replacements);
  EXPECT_EQ(held.bytes.size() - 1, 100u - 10u);
}

// Read back, a raw record whose callsite is not in the table is left out; the records around it,
// and bytes past the last whole record, are kept as they are.
TEST(RawRecords, OneOfAnUnknownCallsiteIsLeftOutAndTheRestKept) {
  const std::vector<std::uint8_t> before = framed(30, 1);
  std::vector<std::uint8_t> unknown(17, 0);
  const std::uint64_t id = 0x1234 | kRawRecord;
  std::memcpy(unknown.data(), &id, 8);
  std::vector<std::uint8_t> held = before;
  wire::put_varint(held, unknown.size());
  held.insert(held.end(), unknown.begin(), unknown.end());
  held.insert(held.end(), before.begin(), before.end());
  held.push_back(0x85);  // a length cut short
  std::vector<std::uint8_t> expected = before;
  expected.insert(expected.end(), before.begin(), before.end());
  expected.push_back(0x85);
  EXPECT_EQ(readable_records(held, {}, 100), expected);
}

// Where another layer wants an event's fields, it gets them, and the recorder still its values.
TEST(RecorderLayer, ALayerBesideTheRecorderStillGetsTheFields) {
  auto recorder = std::make_shared<Recorder>(1 << 16);
  auto lines = std::make_shared<logging::testing::CapturedLines>();
  auto subscriber = logging::Subscriber::Builder()
                        .with(std::make_unique<RecorderLayer>(recorder), recorded)
                        .with(std::make_unique<logging::JsonLinesLayer>(lines), logging::level_filter(logging::Level::Debug))
                        .build();
  logging::ScopedDefault scoped(*subscriber);
  VEY_DEBUG("both", "n"_f = 5u, "t"_f = "x");
  ASSERT_EQ(lines->lines.size(), 1u);
  EXPECT_NE(lines->lines[0].find("\"n\":5"), std::string::npos) << lines->lines[0];
  EXPECT_NE(lines->lines[0].find("\"t\":\"x\""), std::string::npos) << lines->lines[0];
  auto own = recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_records(*recorder, own->ring);
  ASSERT_TRUE(held.records.has_value());
  ASSERT_EQ(held.records->size(), 1u);
  const auto& fields = held.records->front().fields;
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(std::get<std::uint64_t>(fields[1].second), 5u);
  EXPECT_EQ(std::get<wire::Text>(fields[2].second).bytes, "x");
}

// Short texts are checked and copied a few bytes at a time: a byte that is not ASCII, or a stray
// continuation byte, is seen at every length and every position, and each text arrives whole
// (repaired where it is not UTF-8).
TEST(RecorderLayer, TextsOfEveryShortLengthArriveWholeAndRepaired) {
  Recording r(1 << 20);
  logging::ScopedDefault scoped(*r.subscriber);
  std::vector<std::string> sent;
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string plain(length, 'a');
    for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<char>('a' + i % 26);
    sent.push_back(plain);
    for (std::size_t at = 0; at < length; ++at) {
      for (const char odd : {'\x80', '\xC3', '\xFF'}) {
        std::string text = plain;
        text[at] = odd;
        sent.push_back(text);
      }
    }
  }
  for (const std::string& text : sent) VEY_DEBUG("t", "text"_f = text);

  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_records(*r.recorder, own->ring);
  ASSERT_TRUE(held.records.has_value());
  ASSERT_EQ(held.records->size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto& fields = (*held.records)[i].fields;
    ASSERT_EQ(fields.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<wire::Text>(fields[1].second));
    EXPECT_EQ(std::get<wire::Text>(fields[1].second).bytes, text::lossy_utf8(sent[i])) << "text " << i;
  }
}

TEST(Recorder, TakeOwnRingAndTheNextRecord) {
  Recording r(1 << 16);
  logging::ScopedDefault scoped(*r.subscriber);
  EXPECT_FALSE(r.recorder->take_own_ring().has_value());  // no slot yet
  VEY_DEBUG("one");
  VEY_DEBUG("two");
  auto taken = r.recorder->take_own_ring();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(wire::read_records(r.recorder->readable(taken->ring))->size(), 2u);
  EXPECT_FALSE(r.recorder->take_own_ring().has_value());  // the ring left behind is empty
  VEY_DEBUG("three");
  auto again = r.recorder->take_own_ring();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(wire::read_records(r.recorder->readable(again->ring))->size(), 1u);
}

TEST(Recorder, SlotsOfEndedThreadsAreReusedAtTheFirstRecord) {
  Recording r(1 << 16);
  std::uint64_t first_id = 0;
  std::thread([&] {
    thread::set_this_thread_name("first");
    logging::ScopedDefault scoped(*r.subscriber);
    VEY_DEBUG("from first");
  }).join();
  std::thread([&] {
    // Unnamed: its ring carries ThreadId(N).
    logging::ScopedDefault scoped(*r.subscriber);
    first_id = thread::this_thread_id();
    // Before this thread records, the slot still shows the ended thread.
    auto slots = r.recorder->slots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slot_name(*slots[0]), "first");
    VEY_DEBUG("from second");
    VEY_DEBUG("from second again");
    slots = r.recorder->slots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slot_name(*slots[0]), "ThreadId(" + std::to_string(first_id) + ")");
    const auto held = held_records(*r.recorder, slots[0]->ring);
    const auto& records = held.records;
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), 2u);
  }).join();
  // Two threads alive at once get two slots.
  std::atomic<int> ready{0};
  const auto body = [&] {
    logging::ScopedDefault scoped(*r.subscriber);
    VEY_DEBUG("concurrent");
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
  };
  std::thread a(body);
  std::thread b(body);
  a.join();
  b.join();
  EXPECT_EQ(r.recorder->slots().size(), 2u);
}

TEST(Recorder, AnEventRaisedWhileEncodingIsDropped) {
  Recording r(1 << 16);
  logging::ScopedDefault scoped(*r.subscriber);
  struct Noisy {};
  static int formatted = 0;
  struct LogsWhileFormatted {
    static bool format(const void*, logging::TextSink& sink) {
      ++formatted;
      VEY_DEBUG("inner event");
      return sink.write("outer text");
    }
  };
  const Noisy noisy;
  logging::Value value;
  value.kind = logging::ValueKind::Debug;
  value.debug = logging::DebugValue{&noisy, &LogsWhileFormatted::format};
  // Through the layer directly: a field whose formatting logs.
  static constinit const logging::Callsite site(
      logging::Metadata{"event", "vey_test", logging::Level::Debug, logging::CallsiteKind::Event,
                        logging::detail::FieldNames<logging::detail::TypeList<>, true>::value});
  logging::Subscriber* subscriber = nullptr;
  const auto mask = logging::detail::interest(site, subscriber);
  const logging::Field fields[] = {logging::Field{0, value}};
  subscriber->event(site, mask, fields, "vey_test", false);
  EXPECT_EQ(formatted, 1);
  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_records(*r.recorder, own->ring);
  const auto& records = held.records;
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(std::get<wire::Text>(records->front().fields[0].second).bytes, "outer text");
}

// Two recorders of the same size see the same events: one is emptied after every event, so it
// never wraps; the other wraps again and again. What the second holds must be the newest records
// of the first that fit, byte for byte, wherever a record was split across the ring's end.
TEST(RecorderLayer, AWrappingRingHoldsTheNewestRecordsWhole) {
  constexpr std::uint64_t kRing = 2000;  // records up to 125 bytes
  auto wrapping = std::make_shared<Recorder>(kRing);
  auto emptied = std::make_shared<Recorder>(kRing);
  auto subscriber = logging::Subscriber::Builder()
                        .with(std::make_unique<RecorderLayer>(wrapping), recorded)
                        .with(std::make_unique<RecorderLayer>(emptied), recorded)
                        .build();
  logging::ScopedDefault scoped(*subscriber);
  logging::Span frame = VEY_SPAN(logging::Level::Debug, "frame", "index"_f = 7u);
  auto in_frame = frame.enter();
  std::vector<std::vector<std::uint8_t>> records;
  std::uint64_t state = 1;
  for (int i = 0; i < 600; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::size_t length = (state >> 33) % 120;
    const std::string text(length, static_cast<char>('a' + i % 26));
    switch (i % 4) {
      case 0: VEY_DEBUG("written whole", "text"_f = text, "n"_f = state); break;
      case 1: VEY_DEBUG("written whole", "n"_f = -static_cast<std::int64_t>(state >> 40), "t"_f = text.substr(length / 2)); break;
      case 2: VEY_DEBUG("a debug value", "json"_f = nlohmann::json(text)); break;  // formatted, maybe cut
      default: VEY_DEBUG("repaired", "text"_f = text + "\xC3"); break;            // not UTF-8
    }
    if (i % 50 == 49) frame.record("index"_f = static_cast<unsigned>(i));
    auto own = emptied->take_own_ring();
    ASSERT_TRUE(own.has_value()) << i;
    records.push_back(held_bytes(own->ring, kRing));
    std::vector<std::uint8_t> newest;
    for (auto r = records.rbegin(); r != records.rend() && newest.size() + r->size() <= kRing; ++r) {
      newest.insert(newest.begin(), r->begin(), r->end());
    }
    const auto slots = wrapping->slots();
    ASSERT_EQ(slots.size(), 1u);
    ASSERT_EQ(held_bytes(slots[0]->ring, kRing), newest) << "after event " << i;
  }
  EXPECT_GT(wrapping->slots()[0]->ring.head(), 10 * kRing);  // it did wrap, many times
  const auto held = held_records(*wrapping, wrapping->slots()[0]->ring);
  EXPECT_TRUE(held.records.has_value());
}

// A span's fields changed on another thread show in this thread's next record, although this
// thread's spans did not change.
TEST(RecorderLayer, ASpanRecordedOnAnotherThreadShowsInTheNextRecord) {
  Recording r(1 << 16);
  logging::ScopedDefault scoped(*r.subscriber);
  logging::Span job = VEY_SPAN(logging::Level::Info, "job", "state"_f = "queued");
  auto in_job = job.enter();
  VEY_DEBUG("before");
  std::thread([&] {
    logging::ScopedDefault scoped_there(*r.subscriber);
    job.record("state"_f = "running");
  }).join();
  VEY_DEBUG("after");
  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_records(*r.recorder, own->ring);
  ASSERT_TRUE(held.records.has_value());
  ASSERT_EQ(held.records->size(), 2u);
  const auto state_in = [&](std::size_t i) {
    return std::get<wire::Text>((*held.records)[i].spans.at(0).fields.at(0).second).bytes;
  };
  EXPECT_EQ(state_in(0), "queued");
  EXPECT_EQ(state_in(1), "running");
}


// Fields recorded on one thread while another thread's events copy them: every record carries one
// whole value that was recorded, and the last record the last value.
TEST(RecorderLayer, ASpanRecordedWhileAnotherThreadLogsUnderItGivesWholeValues) {
  Recording r(1 << 16);
  logging::ScopedDefault scoped(*r.subscriber);
  const std::vector<std::string> states = {"q", std::string(60, 'r'), "", std::string(7, 's')};
  logging::Span job = VEY_SPAN(logging::Level::Info, "job", "state"_f = "queued");
  auto in_job = job.enter();
  std::atomic<bool> done = false;
  std::thread recorder_thread([&] {
    logging::ScopedDefault scoped_there(*r.subscriber);
    for (int i = 0; i < 2000; ++i) job.record("state"_f = states[i % states.size()]);
    done.store(true);
  });
  while (!done.load()) VEY_DEBUG("tick");
  recorder_thread.join();
  VEY_DEBUG("last");
  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  const auto held = held_records(*r.recorder, own->ring);
  ASSERT_TRUE(held.records.has_value());
  ASSERT_FALSE(held.records->empty());
  for (const auto& record : *held.records) {
    ASSERT_EQ(record.spans.size(), 1u);
    ASSERT_EQ(record.spans[0].fields.size(), 1u);
    const std::string state(std::get<wire::Text>(record.spans[0].fields[0].second).bytes);
    EXPECT_TRUE(state == "queued" || std::ranges::find(states, state) != states.end()) << state;
  }
  EXPECT_EQ(std::get<wire::Text>(held.records->back().spans[0].fields[0].second).bytes, states[1999 % states.size()]);
}

}  // namespace
}  // namespace vey_common::recorder

/*
 * The tests pin the two texts made from one describe overload: the JSON form, through json and
 * compact, and the debug form, through debug_text. The demo types supply each kind of node
 * (record, newtype, and unit, newtype, tuple and named-field variants), and argument-dependent
 * lookup can find their describe functions in namespace demo. Later tests cover floats,
 * primitives, durations and indentation, and the values that lossless::write refuses, for which
 * json gives the debug text as one string.
 */
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "vey-common/src/error/json.hpp"

namespace demo {

using namespace vey_common::error::describing;

enum class Knob : std::uint8_t { Bloom, Shadows };
// A unit variant reads as plain text, which is what lets Knob serve as a map key in the primitives
// test.
inline auto describe(Knob k) { return unit_variant(k == Knob::Bloom ? "Bloom" : "Shadows"); }

struct Probe {
  std::vector<float> samples;
  std::optional<std::int32_t> code;
};
// The record's name shows only in the debug text; the JSON form is an object of the fields alone.
inline auto describe(const Probe& p) { return record("Probe", field("samples", p.samples), field("code", p.code)); }

// The alternatives of one error: each kind of variant node.
struct Lost {};
struct Late {
  std::chrono::nanoseconds by;
  std::string why;
};
struct Named {
  std::string name;
};
struct Pair {
  std::uint16_t a;
  double b;
};
struct Deep {
  Probe probe;
};
inline auto describe(const Lost&) { return unit_variant("Lost"); }
// The fields are listed in the opposite order to the struct. The debug text follows this list,
// whereas the JSON form sorts by name, so the two orders can be told apart.
inline auto describe(const Late& e) { return variant("Late", field("why", e.why), field("by", e.by)); }
inline auto describe(const Named& e) { return newtype_variant("Named", e.name); }
// Tuple fields have no names, so the JSON form is an array and the order of the arguments is part
// of the output.
inline auto describe(const Pair& e) { return tuple_variant("Pair", e.a, e.b); }
inline auto describe(const Deep& e) { return newtype_variant("Deep", e.probe); }
using Fault = std::variant<Lost, Late, Named, Pair, Deep>;

struct Wrapper {
  Fault inner;
};
// A newtype leaves no trace in JSON, where only the inner value appears, but the debug text wraps
// it in the name.
inline auto describe(const Wrapper& w) { return newtype("Wrapper", w.inner); }

struct Stamp {
  std::chrono::system_clock::time_point at;
  std::filesystem::path where;
};
inline auto describe(const Stamp& s) { return record("Stamp", field("at", s.at), field("where", s.where)); }

}  // namespace demo

namespace vey_common::error {
namespace {

using namespace std::chrono_literals;

std::string text_of(const auto& value) { return compact(json(value)); }

TEST(Describe, VariantNodesGiveTheirJsonFormAndDebugText) {
  struct Case {
    demo::Fault fault;
    std::string json_text;
    std::string debug;
  };
  // The std::variant holding the alternative adds no layer of its own to either text. In the Late
  // case 1500 ms splits into 1 whole second and 500000000 ns for JSON, while the debug text prints
  // 1.5s.
  const std::vector<Case> cases = {
      {demo::Lost{}, R"("Lost")", "Lost"},
      {demo::Late{1500ms, "queue"}, R"({"Late":{"by":{"nanos":500000000,"secs":1},"why":"queue"}})",
       R"(Late { why: "queue", by: 1.5s })"},
      {demo::Named{"a\"b\n"}, R"({"Named":"a\"b\n"})", R"(Named("a\"b\n"))"},
      {demo::Pair{7, 0.5}, R"({"Pair":[7,0.5]})", "Pair(7, 0.5)"},
      {demo::Deep{{{1.0f, -0.0f}, std::nullopt}}, R"({"Deep":{"code":null,"samples":[1.0,-0.0]}})",
       "Deep(Probe { samples: [1.0, -0.0], code: None })"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(c.fault), c.json_text);
    EXPECT_EQ(debug_text(c.fault), c.debug);
  }
  EXPECT_EQ(text_of(demo::Wrapper{demo::Named{"x"}}), R"({"Named":"x"})");
  EXPECT_EQ(debug_text(demo::Wrapper{demo::Named{"x"}}), R"(Wrapper(Named("x")))");
}

TEST(Describe, FloatRuleHoldsAtEveryDepth) {
  // The NaNs are built from bit patterns because the expected texts spell out the sign and
  // payload, which a NaN produced by arithmetic would not pin down.
  const double nan_bits = std::bit_cast<double>(std::uint64_t{0x7ff8000000000000});
  const double negative_nan = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});
  // The quiet bit is clear here, so a step that quietened the NaN on its way would change the
  // digits and fail the check.
  const double low_payload = std::bit_cast<double>(std::uint64_t{0x7ff0000000000001});
  const float nan32 = std::bit_cast<float>(std::uint32_t{0x7fc00000});
  const float inf32 = std::numeric_limits<float>::infinity();
  const double inf64 = std::numeric_limits<double>::infinity();

  EXPECT_EQ(json(nan_bits), Json("nan:7ff8000000000000"));
  EXPECT_EQ(json(negative_nan), Json("nan:fff8000000000000"));
  EXPECT_EQ(json(low_payload), Json("nan:7ff0000000000001"));
  // A float NaN keeps its own 32 bits, eight hex digits, and is not widened to a double first.
  EXPECT_EQ(json(nan32), Json("nan:7fc00000"));
  EXPECT_EQ(json(std::bit_cast<float>(std::uint32_t{0xffc00001})), Json("nan:ffc00001"));
  for (const Json& j : {json(inf32), json(inf64)}) EXPECT_EQ(j, Json("inf"));
  for (const Json& j : {json(-inf32), json(-inf64)}) EXPECT_EQ(j, Json("-inf"));

  // A finite float, by contrast, is printed with the digits of the double it widens to, hence the
  // long tail after 0.1.
  EXPECT_EQ(text_of(0.1f), "0.10000000149011612");
  EXPECT_EQ(text_of(-0.0), "-0.0");
  // The sign bit is tested because -0.0 == 0.0 holds, so an equality check would miss a lost sign.
  EXPECT_TRUE(std::signbit(json(-0.0).get<double>()));
  EXPECT_EQ(text_of(std::numeric_limits<double>::max()), "1.7976931348623157e308");
  EXPECT_EQ(text_of(std::numeric_limits<double>::denorm_min()), "5e-324");
  // These lines mark where the notation switches: 1e16 is still written out and 1e17 is not, and
  // on the small side 0.00001 is written out while 0.000001 becomes 1e-6.
  EXPECT_EQ(text_of(1e16), "10000000000000000.0");
  EXPECT_EQ(text_of(1e17), "1e17");
  EXPECT_EQ(text_of(0.00001), "0.00001");
  EXPECT_EQ(text_of(0.000001), "1e-6");
  EXPECT_EQ(text_of(-123.25), "-123.25");

  // A NaN in an array in a variant field in a record.
  const demo::Fault deep = demo::Deep{{{nan32, 2.5f}, 3}};
  EXPECT_EQ(text_of(deep), R"({"Deep":{"code":3,"samples":["nan:7fc00000",2.5]}})");
  // The debug text says just NaN; the payload survives in the JSON form alone.
  EXPECT_EQ(debug_text(deep), "Deep(Probe { samples: [NaN, 2.5], code: Some(3) })");
}

TEST(Describe, PrimitivesHaveTheirForms) {
  EXPECT_EQ(text_of(std::map<std::string, bool>{{"b", true}, {"a", false}}), R"({"a":false,"b":true})");
  EXPECT_EQ(text_of(std::map<demo::Knob, int>{{demo::Knob::Shadows, 2}, {demo::Knob::Bloom, -1}}),
            R"({"Bloom":-1,"Shadows":2})");
  EXPECT_EQ(text_of(std::array<std::uint8_t, 3>{1, 2, 255}), "[1,2,255]");
  EXPECT_EQ(text_of(std::pair<int, std::string>{-3, "x"}), R"([-3,"x"])");
  EXPECT_EQ(text_of(std::expected<int, std::string>{4}), R"({"Ok":4})");
  EXPECT_EQ(text_of(std::expected<void, std::string>{std::unexpect, "no"}), R"({"Err":"no"})");
  // A success without a value still needs something under its key, so it is written as null.
  EXPECT_EQ(text_of(std::expected<void, std::string>{}), R"({"Ok":null})");
  EXPECT_EQ(text_of(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(text_of(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(text_of(static_cast<unsigned __int128>(5)), "5");
  EXPECT_EQ(text_of(static_cast<__int128>(-5)), "-5");
  // Keys are sorted at each level, but array elements stay in place.
  EXPECT_EQ(text_of(Json::parse(R"({"z":[1,{"y":null}],"a":"t","f":-0.5})")), R"({"a":"t","f":-0.5,"z":[1,{"y":null}]})");
  // A non-finite float put into a built value by hand still gets the float rule.
  const Json by_hand = {{"x", std::numeric_limits<double>::infinity()}, {"n", Json::array({std::nan("")})}};
  EXPECT_EQ(text_of(by_hand), R"({"n":["nan:7ff8000000000000"],"x":"inf"})");
  EXPECT_EQ(compact(by_hand), R"({"n":["nan:7ff8000000000000"],"x":"inf"})");
  EXPECT_EQ(text_of(std::chrono::system_clock::time_point{} + 1s + 2ns),
            R"({"nanos_since_epoch":2,"secs_since_epoch":1})");
  // The control byte takes the long escape and the tab the short one, while the two UTF-8 bytes of
  // é pass through unescaped.
  EXPECT_EQ(text_of(std::string("\x01\t\xc3\xa9")), R"("\u0001\té")");
  // A truncated sequence becomes one replacement character, each stray byte one more.
  EXPECT_EQ(compact(Json(std::string("a\xe2\x82z\xff\xfe"))), "\"a\xef\xbf\xbdz\xef\xbf\xbd\xef\xbf\xbd\"");
}

TEST(Describe, RefusalsFallBackToTheDebugText) {
  const auto before_1970 = std::chrono::system_clock::time_point{} - 1s;
  const demo::Stamp early{before_1970, "/tmp/a"};
  // lossless::write exposes the reason for a refusal, whereas json hides it behind the fallback.
  // One refused field turns the whole record into a string, not just that field.
  EXPECT_EQ(lossless::write(early).error(), lossless::Refusal::TimeBeforeEpoch);
  EXPECT_EQ(json(early), Json(R"(Stamp { at: SystemTime { tv_sec: -1, tv_nsec: 0 }, where: "/tmp/a" })"));

  // The byte 0xff occurs in no valid UTF-8, so this path has no exact JSON string.
  const demo::Stamp bad_path{std::chrono::system_clock::time_point{}, std::filesystem::path("/tmp/\xff")};
  EXPECT_EQ(lossless::write(bad_path).error(), lossless::Refusal::PathNotUtf8);
  EXPECT_EQ(json(bad_path), Json(R"(Stamp { at: SystemTime { tv_sec: 0, tv_nsec: 0 }, where: "/tmp/\xff" })"));

  // Integer keys are refused, unlike the string and enum keys accepted above, and the fallback
  // again covers the whole map.
  const std::map<int, int> numbered{{1, 2}};
  EXPECT_EQ(lossless::write(numbered).error(), lossless::Refusal::MapKeyNotText);
  EXPECT_EQ(json(numbered), Json("{1: 2}"));

  // This is 2^64, one more than the largest std::uint64_t, so it comes out as a string of digits
  // rather than a number.
  const auto huge = static_cast<unsigned __int128>(1) << 64;
  EXPECT_EQ(json(huge), Json("18446744073709551616"));
  EXPECT_EQ(json(-1500ms), Json("-1.5s"));
}

TEST(Describe, DurationsShowTheirUnit) {
  struct Case {
    std::chrono::nanoseconds d;
    std::string debug;
    std::string json_text;
  };
  // The debug text uses the largest unit that leaves at least 1 before the point, so 1200 µs reads
  // 1.2ms; zero falls to ns. JSON keeps the same two keys whatever the unit.
  const std::vector<Case> cases = {
      {1500ms, "1.5s", R"({"nanos":500000000,"secs":1})"},
      {1200us, "1.2ms", R"({"nanos":1200000,"secs":0})"},
      {3us, "3µs", R"({"nanos":3000,"secs":0})"},
      {7ns, "7ns", R"({"nanos":7,"secs":0})"},
      {0ns, "0ns", R"({"nanos":0,"secs":0})"},
      {2s, "2s", R"({"nanos":0,"secs":2})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_text(c.d), c.debug);
    EXPECT_EQ(text_of(c.d), c.json_text);
  }
}

TEST(JsonText, PrettyIndentsByTwo) {
  const Json value = Json::parse(R"({"b":[1,2.5],"a":{},"c":[]})");
  // Empty containers stay on one line, and a comes first although the input starts with b.
  EXPECT_EQ(pretty(value), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2.5\n  ],\n  \"c\": []\n}");
}

}  // namespace
}  // namespace vey_common::error

/*
 * escalate and escalating wrap a source error in a VEYError together with its type name, the
 * caller's location and a backtrace, and these tests check each part. The types in namespace probe
 * stand in for source errors: each has describe for its JSON and debug texts and an
 * escalated_type_name overload for its name. Several checks compare against __LINE__ or fixed
 * columns, so they depend on the layout of the source text itself.
 */
#include <expected>
#include <string>
#include <variant>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vey-common/src/error/error.hpp"
#include "vey-common/src/error/file_error.hpp"

namespace probe {

using namespace vey_common::error::describing;

struct Stalled {
  double waited;
};
inline auto describe(const Stalled& e) { return record("Stalled", field("waited", e.waited)); }
// Argument-dependent lookup through std::type_identity<Stalled> reaches namespace probe, so an
// unqualified call can find this overload.
constexpr std::string_view escalated_type_name(std::type_identity<Stalled>) { return "probe::Stalled"; }

// A source error that is a variant of alternatives, named once for the whole variant.
struct Gone {};
struct Refused {
  std::string reason;
};
inline auto describe(const Gone&) { return unit_variant("Gone"); }
inline auto describe(const Refused& e) { return variant("Refused", field("reason", e.reason)); }
using Outcome = std::variant<Gone, Refused>;
// The text names a namespace that does not exist here, so a match shows that the name comes from
// this overload and not from the type. Lookup reaches it through the template arguments of
// std::variant.
constexpr std::string_view escalated_type_name(std::type_identity<Outcome>) { return "probe::deep::Outcome"; }

[[gnu::noinline]] std::expected<int, Stalled> stall(double waited) { return std::unexpected(Stalled{waited}); }

}  // namespace probe

namespace vey_common::error {
namespace {

using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;

// GCC places a call's column at its opening parenthesis, clang at the start of the callee's name.
auto call_column(std::uint32_t name_column, std::size_t name_length) {
  // For the name escalate, 8 characters long and starting at column 22, either 22 or 30 is
  // accepted.
  return AnyOf(Eq(name_column), Eq(name_column + static_cast<std::uint32_t>(name_length)));
}

TEST(VEYError, RecordsTheCallersLocationAndTheTypeName) {
  // clang-format off
  VEYError stalled = escalate(probe::Stalled{0.25});  const std::uint32_t stalled_line = __LINE__;
  // __LINE__ must stay on the same line as the call, since the expected location is taken from it.
  VEYError outcome = escalate(probe::Outcome{probe::Refused{"full"}});  const std::uint32_t outcome_line = __LINE__;
  // clang-format on
  EXPECT_EQ(stalled.type_name(), "probe::Stalled");
  EXPECT_EQ(stalled.location().file, std::string_view(__FILE__));
  EXPECT_EQ(stalled.location().line, stalled_line);
  EXPECT_THAT(stalled.location().column, call_column(22, std::string_view("escalate").size()));
  EXPECT_EQ(stalled.error().json(), Json::parse(R"({"waited":0.25})"));
  EXPECT_EQ(stalled.error().debug_text(), "Stalled { waited: 0.25 }");

  EXPECT_EQ(outcome.type_name(), "probe::deep::Outcome");
  EXPECT_EQ(outcome.location().line, outcome_line);
  // A variant keeps the alternative's name as an outer key, whereas the Stalled record above gives
  // its fields alone.
  EXPECT_EQ(outcome.error().json(), Json::parse(R"({"Refused":{"reason":"full"}})"));
  EXPECT_EQ(outcome.location().text(),
            std::string(__FILE__) + ":" + std::to_string(outcome_line) + ":" +
                std::to_string(outcome.location().column));
}

TEST(VEYError, ConvertingWhilePropagatingRecordsTheConvertingLine) {
  auto run = []() -> std::expected<int, VEYError> {
    // clang-format off
    const int n = VEY_TRY(probe::stall(1.5), escalating());  const std::uint32_t line = __LINE__;
    // clang-format on
    return n + static_cast<int>(line);
  };
  // The converting line lies four lines above this one; adding or removing a line between them
  // breaks the check.
  const std::uint32_t expected_line = __LINE__ - 4;
  auto result = run();
  // Stops the test here on success, because reading error() from an expected that holds a value is
  // undefined.
  ASSERT_FALSE(result.has_value());
  const VEYError& error = result.error();
  EXPECT_EQ(error.type_name(), "probe::Stalled");
  EXPECT_EQ(error.location().file, std::string_view(__FILE__));
  EXPECT_EQ(error.location().line, expected_line);
  // Inside a macro argument each compiler picks its own column within the macro's text
  // (GCC the macro's name, clang its closing parenthesis); the line is what matters.
  EXPECT_GE(error.location().column, 19u);
  // With the present indentation VEY_TRY starts at column 19 and its closing parenthesis is at
  // column 58, so renaming or reindenting anything there means adjusting both bounds.
  EXPECT_LE(error.location().column, 58u);
}

TEST(VEYError, NonFiniteFieldsKeepTheirFloatForm) {
  const VEYError error = escalate(probe::Stalled{-std::numeric_limits<double>::infinity()});
  EXPECT_EQ(compact(error.error().json()), R"({"waited":"-inf"})");
}

// Kept out of line so that the function has a frame of its own, whose name the next test looks
// for.
[[gnu::noinline]] VEYError escalate_from_a_named_function() { return escalate(probe::Stalled{1.0}); }

TEST(VEYError, CarriesTheBacktraceOfTheConvertingThread) {
  VEYError error = escalate_from_a_named_function();
  const std::string text = error.backtrace().text();
  EXPECT_THAT(text, HasSubstr("escalate_from_a_named_function"));
  EXPECT_THAT(text, HasSubstr("error_test.cpp"));
  // The conversion routine itself is not the first frame.
  EXPECT_THAT(text.substr(0, text.find('\n')), ::testing::Not(HasSubstr("escalate<")));

  VEYError moved = std::move(error);
  EXPECT_EQ(moved.type_name(), "probe::Stalled");
}

TEST(Backtrace, TextNamesEveryFrameOrItsAddress) {
  const Backtrace trace = Backtrace::capture();
  ASSERT_FALSE(trace.frames().empty());
  const std::string text = trace.text();
  EXPECT_THAT(text, HasSubstr("   0: "));
  EXPECT_THAT(text, HasSubstr("TextNamesEveryFrameOrItsAddress"));
  // A trace with no frames gives an empty text, with no heading or placeholder.
  EXPECT_EQ(Backtrace{}.text(), "");
}

}  // namespace
}  // namespace vey_common::error

/*
 * Exercises VEY_TRY and map_error on std::expected. The value of a successful step becomes the
 * value of the expression, while an error returns from the enclosing function, converted to its
 * error type implicitly or by a function given as second argument. Small functions with different
 * error types are chained, and the tests look at which error arrives and what it carries.
 */
#include <expected>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "vey-common/src/error/try.hpp"

namespace vey_common::error {
namespace {

struct Odd {
  int value;
};
struct Empty {};
using Failure = std::variant<Odd, Empty>;

std::expected<int, Odd> half(int n) {
  // The remainder of a negative odd number is -1 in C++, so comparing with 0 rather than 1 catches
  // those as well.
  if (n % 2 != 0) return std::unexpected(Odd{n});
  return n / 2;
}

std::expected<void, Empty> non_empty(const std::string& s) {
  if (s.empty()) return std::unexpected(Empty{});
  return {};
}

// Propagates both kinds of error into a wider variant; the value of each step flows on.
std::expected<std::string, Failure> quarter_of(const std::string& digits) {
  // This step has no value, so the macro stands as a statement. It has to come before std::stoi,
  // which throws on empty text.
  VEY_TRY(non_empty(digits));
  // The inner step runs first: 12 gives 6 and then 3, while 6 gives 3 and the outer half fails
  // with Odd{3}.
  const int q = VEY_TRY(half(VEY_TRY(half(std::stoi(digits)))));
  return std::to_string(q);
}

TEST(Try, PassesValuesOnAndReturnsTheFirstError) {
  EXPECT_EQ(quarter_of("12").value(), "3");
  const auto odd_late = quarter_of("6");
  ASSERT_FALSE(odd_late.has_value());
  ASSERT_TRUE(std::holds_alternative<Odd>(odd_late.error()));
  EXPECT_EQ(std::get<Odd>(odd_late.error()).value, 3);
  EXPECT_TRUE(std::holds_alternative<Empty>(quarter_of("").error()));
}

struct Wrapped {
  int odd;
};

std::expected<int, Wrapped> half_wrapped(int n) {
  return VEY_TRY(half(n), [](Odd o) { return Wrapped{o.value * 10}; });
}

TEST(Try, ConvertsTheErrorWhenAskedTo) {
  EXPECT_EQ(half_wrapped(8).value(), 4);
  EXPECT_EQ(half_wrapped(7).error().odd, 70);
  const auto mapped = map_error(half(5), [](Odd o) { return std::to_string(o.value); });
  EXPECT_EQ(mapped.error(), "5");
  EXPECT_EQ(map_error(half(4), [](Odd) { return 0; }).value(), 2);
  EXPECT_TRUE(map_error(non_empty("x"), [](Empty) { return 1; }).has_value());
}

TEST(Try, MovesOnlyValuesThrough) {
  auto make = [](bool ok) -> std::expected<std::unique_ptr<int>, std::unique_ptr<std::string>> {
    if (ok) return std::make_unique<int>(5);
    return std::unexpected(std::make_unique<std::string>("gone"));
  };
  auto use = [&](bool ok) -> std::expected<int, std::unique_ptr<std::string>> {
    // Value and error are both move-only here, so a copy inside the macro would not even compile.
    std::unique_ptr<int> p = VEY_TRY(make(ok));
    return *p + 1;
  };
  EXPECT_EQ(use(true).value(), 6);
  EXPECT_EQ(*use(false).error(), "gone");
}

}  // namespace
}  // namespace vey_common::error

/*
 * Checks that a cell lends its value to one borrower at a time. The loan lasts as long as the
 * object returned by borrow(), after which the cell can be read or lent again. The panicking cases
 * run inside isolate, which turns the panic into an error value.
 */
#include "vey-common/src/sync/borrow_cell.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/tests/isolation/recording_reporter.hpp"

namespace vey_common::isolation {
namespace {

using sync::BorrowCell;

class BorrowCellTest : public testing::ReportedPanics {};

TEST_F(BorrowCellTest, OneBorrowAtATimeAndTheCellIsFreeAgainAfterIt) {
  BorrowCell<std::vector<int>> cell(std::vector<int>{1});
  {
    auto value = cell.borrow();
    value->push_back(2);
    EXPECT_TRUE(cell.borrowed());
  }
  EXPECT_FALSE(cell.borrowed());
  EXPECT_EQ(cell.read().size(), 2u);
  auto again = cell.borrow();
  EXPECT_EQ((*again)[1], 2);
}

TEST_F(BorrowCellTest, ASecondBorrowOrAReadWhileLentPanics) {
  BorrowCell<int> cell(7);
  const auto twice = isolate([&] {
    auto first = cell.borrow();
    auto second = cell.borrow();
    return *second;
  });
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message, BorrowCell<int>::kTwice);
  EXPECT_FALSE(cell.borrowed()) << "the first borrow ended as the panic unwound";

  const auto read = isolate([&] {
    auto first = cell.borrow();
    // first is still alive at this point, so read() panics instead of handing back 7.
    return cell.read();
  });
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(cell.read(), 7);
}

}  // namespace
}  // namespace vey_common::isolation

// Orders in flight: numbering from the welcome, refused sends, answers, the link's loss and the
// welcome that settles it, saturation of the numbers, and the two information events.
#include "vey-client/src/play/picture/orders.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "vey-client/src/play/ui/linked_orders.hpp"
#include "vey-client/tests/support/picture/fixture.hpp"
#include "vey-client/tests/support/fake_link.hpp"
#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/log.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-transport/src/client/link.hpp"

namespace vey_client::play::picture::orders {
namespace {

using testing::ship;
using vey_client::testing::FakeLink;
using vey_protocol::command::Lock;
using vey_protocol::command::Movement;
using vey_transport::client::NotSent;
namespace status = order_status;

// The list sends through the transport's own sender, not only through the stand-in.
static_assert(RecordLink<vey_transport::client::LinkSender>);

constexpr OrderNumber kLast = std::numeric_limits<OrderNumber>::max();

Order hold(std::uint64_t on) { return Order{ship(on), Movement{vey_protocol::movement::Holding{}}}; }
Order lock(std::uint64_t on, std::uint64_t target) { return Order{ship(on), Lock{ship(target)}}; }

OrderAnswer applied(OrderNumber number) {
  return OrderAnswer{number, ship(7),
                     vey_protocol::StandingOrders{vey_protocol::movement::Holding{}, std::nullopt, std::nullopt,
                                                  std::nullopt}};
}
OrderAnswer refused(OrderNumber number, RejectReason reason) { return OrderAnswer{number, ship(7), reason}; }

TEST(OrderList, NumbersRunFromTheWelcomesLastTakenAndARefusedSendKeepsItsNumber) {
  OrderList list(5, 41);
  FakeLink link;
  EXPECT_EQ(list.send(link, hold(7)), Slot{0});
  link.refusal = NotSent::Full;
  EXPECT_EQ(list.send(link, hold(7)), std::unexpected(orders::NotSent::Full));
  link.refusal = NotSent::Closed;
  EXPECT_EQ(list.send(link, hold(7)), std::unexpected(orders::NotSent::Closed));
  link.refusal.reset();
  EXPECT_EQ(list.send(link, hold(7)), Slot{1});

  EXPECT_EQ(link.queued_numbers(), (std::vector<OrderNumber>{42, 43}));
  EXPECT_EQ(link.offered.size(), 4u);  // the two refused records carried 43 as well
  EXPECT_EQ(std::get<vey_protocol::session::client_record::Order>(link.offered[1]).number, 43u);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.in_flight(), (std::map<OrderNumber, Slot>{{42, 0}, {43, 1}}));
  EXPECT_EQ(list.next(), 44u);
}

TEST(OrderList, AnswersSettleAnOrderOnceAndUnknownNumbersAreIgnored) {
  OrderList list(5, 41);
  FakeLink link;
  const Slot first = *list.send(link, hold(7));
  const Slot second = *list.send(link, lock(7, 9));
  list.answered(applied(42), 900);
  EXPECT_EQ(list.status(first), OrderStatus(status::Applied{900}));
  list.answered(refused(42, RejectReason::ShipGone), 901);  // already answered
  list.answered(applied(77), 901);                           // never sent
  EXPECT_EQ(list.status(first), OrderStatus(status::Applied{900}));
  list.answered(refused(43, RejectReason::LocksFull), 905);
  EXPECT_EQ(list.status(second), OrderStatus(status::Refused{RejectReason::LocksFull, 905}));
  EXPECT_TRUE(list.in_flight().empty());
}

// Orders 42 and 43 are pending, 44 was applied, when the link ends; then a welcome settles them.
struct Rejoin {
  std::uint64_t stream;
  OrderNumber last_taken;
  std::vector<OrderStatus> settled;  // of 42, 43, 44
  std::optional<OrderNumber> next;
};

TEST(OrderList, ALostLinkLeavesOrdersOpenUntilTheNextWelcomeSettlesThem) {
  const std::vector<Rejoin> cases{
      {5, 42, {status::Taken{}, status::NotTaken{}, status::Applied{950}}, 43},
      {5, 44, {status::Taken{}, status::Taken{}, status::Applied{950}}, 45},
      {6, 42, {status::Unknown{}, status::Unknown{}, status::Applied{950}}, 43},
      {6, 3, {status::Unknown{}, status::Unknown{}, status::Applied{950}}, 4},
  };
  for (const Rejoin& c : cases) {
    OrderList list(5, 41);
    FakeLink link;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.send(link, hold(7)));
    list.answered(applied(44), 950);
    list.session_ended();
    EXPECT_EQ(list.status(0), OrderStatus(status::LinkLost{}));
    EXPECT_EQ(list.status(1), OrderStatus(status::LinkLost{}));
    EXPECT_EQ(list.status(2), OrderStatus(status::Applied{950}));
    EXPECT_EQ(list.in_flight().size(), 2u);

    list.welcomed(c.stream, c.last_taken);
    for (Slot slot = 0; slot < 3; ++slot) EXPECT_EQ(list.status(slot), c.settled[slot]) << c.stream << " " << slot;
    EXPECT_TRUE(list.in_flight().empty());
    EXPECT_EQ(list.stream(), c.stream);
    EXPECT_EQ(list.next(), c.next);

    // A late answer for a settled order changes nothing; numbering goes on after the welcome.
    list.answered(applied(43), 960);
    EXPECT_EQ(list.status(1), c.settled[1]);
    link.queued.clear();
    EXPECT_EQ(list.send(link, hold(7)), Slot{3});
    EXPECT_EQ(link.queued_numbers(), std::vector<OrderNumber>{*c.next});
  }
}

TEST(OrderList, ANumberIsNeverHandedOutTwiceOnceTheNumbersRunOut) {
  OrderList list(5, kLast - 2);
  FakeLink link;
  EXPECT_EQ(list.send(link, hold(7)), Slot{0});  // kLast − 1
  EXPECT_EQ(list.send(link, hold(7)), Slot{1});  // kLast
  EXPECT_EQ(list.next(), std::nullopt);
  EXPECT_EQ(list.send(link, lock(7, 9)), std::unexpected(orders::NotSent::NumbersUsedUp));
  EXPECT_EQ(link.queued_numbers(), (std::vector<OrderNumber>{kLast - 1, kLast}));
  EXPECT_EQ(link.offered.size(), 2u);  // the refused order never reached the link
  list.answered(applied(kLast - 1), 10);
  EXPECT_EQ(list.status(0), OrderStatus(status::Applied{10}));
  EXPECT_EQ(list.status(1), OrderStatus(status::Pending{}));

  // A welcome may say the server took the last number: nothing is left to send with.
  OrderList taken(5, kLast);
  EXPECT_EQ(taken.send(link, hold(7)), std::unexpected(orders::NotSent::NumbersUsedUp));
  // A rejoin that names a lower number opens the numbering again.
  list.session_ended();
  list.welcomed(5, 100);
  EXPECT_EQ(list.status(1), OrderStatus(status::NotTaken{}));
  EXPECT_EQ(list.send(link, hold(7)), Slot{2});
  EXPECT_EQ(link.queued_numbers().back(), 101u);
}

// A plain model of the list: every accepted order with its number and status; in flight are the
// pending and link-lost ones that no welcome has settled yet.
struct Model {
  struct Sent {
    OrderNumber number;
    OrderStatus status;
    bool open;  // no answer and no welcome has settled it
  };
  std::uint64_t stream;
  std::optional<OrderNumber> next;
  std::vector<Sent> sent;
};

TEST(OrderList, RandomSequencesAgreeWithAPlainModel) {
  std::mt19937_64 random(12);
  for (int run = 0; run < 200; ++run) {
    const OrderNumber start = random() % 4 == 0 ? kLast - random() % 6 : random() % 1000;
    OrderList list(1, start);
    Model model{1, start == kLast ? std::nullopt : std::optional(start + 1), {}};
    FakeLink link;
    for (int step = 0; step < 60; ++step) {
      switch (random() % 6) {
        case 0:
        case 1: {  // send, the link refusing one time in four
          link.refusal = random() % 4 == 0 ? std::optional(NotSent::Full) : std::nullopt;
          const auto slot = list.send(link, hold(7));
          if (!model.next) {
            ASSERT_EQ(slot, std::unexpected(orders::NotSent::NumbersUsedUp));
          } else if (link.refusal) {
            ASSERT_EQ(slot, std::unexpected(orders::NotSent::Full));
          } else {
            ASSERT_EQ(slot, static_cast<Slot>(model.sent.size()));
            ASSERT_EQ(link.queued_numbers().back(), *model.next);
            model.sent.push_back({*model.next, status::Pending{}, true});
            model.next = *model.next == kLast ? std::nullopt : std::optional(*model.next + 1);
          }
          break;
        }
        case 2: {  // an answer for a number near the ones sent
          const OrderNumber number = model.sent.empty() ? 0 : model.sent[random() % model.sent.size()].number + random() % 2;
          const Tick tick = random() % 100;
          const bool refusal = random() % 2 == 0;
          list.answered(refusal ? refused(number, RejectReason::NotRunning) : applied(number), tick);
          for (Model::Sent& sent : model.sent) {
            if (sent.number != number || !sent.open) continue;
            sent.open = false;
            sent.status = refusal ? OrderStatus(status::Refused{RejectReason::NotRunning, tick})
                                  : OrderStatus(status::Applied{tick});
          }
          break;
        }
        case 3:
          list.session_ended();
          for (Model::Sent& sent : model.sent) {
            if (sent.open && std::holds_alternative<status::Pending>(sent.status)) sent.status = status::LinkLost{};
          }
          break;
        default: {  // a rejoin's welcome, of this stream or another
          const std::uint64_t stream = 1 + random() % 2;
          const OrderNumber last = model.sent.empty() ? random() % 10 : model.sent.back().number - random() % 3;
          list.welcomed(stream, last);
          for (Model::Sent& sent : model.sent) {
            if (!sent.open) continue;
            sent.open = false;
            sent.status = stream != model.stream ? OrderStatus(status::Unknown{})
                          : sent.number <= last  ? OrderStatus(status::Taken{})
                                                 : OrderStatus(status::NotTaken{});
          }
          model.stream = stream;
          model.next = last == kLast ? std::nullopt : std::optional(last + 1);
        }
      }
      ASSERT_EQ(list.size(), model.sent.size());
      for (Slot slot = 0; slot < model.sent.size(); ++slot) {
        ASSERT_EQ(list.status(slot), model.sent[slot].status) << "run " << run << " step " << step << " slot " << slot;
      }
      ASSERT_EQ(list.next(), model.next);
    }
  }
}

TEST(OrderList, LockAndWeaponOrdersAndRefusalsAreLoggedAsInformation) {
  const vey_common::logging::testing::CapturedOnThisThread captured(vey_common::logging::Level::Info);

  OrderList list(5, 41);
  FakeLink link;
  ASSERT_TRUE(list.send(link, hold(7)));
  ASSERT_TRUE(list.send(link, Order{ship(7), vey_protocol::command::Facing{std::nullopt}}));
  EXPECT_TRUE(captured.lines().empty());  // movements and facings go silently
  ASSERT_TRUE(list.send(link, lock(7, 300)));
  list.answered(applied(42), 10);
  list.answered(refused(44, RejectReason::LocksFull), 11);
  list.answered(refused(44, RejectReason::LocksFull), 12);  // no longer in flight: no event

  // JSON fields are written as their compact text, as every log field holding a JSON form is.
  ASSERT_EQ(captured.lines().size(), 2u);
  const std::string target = ",\"target\":\"vey_client::play::picture::orders\"}\n";
  EXPECT_EQ(vey_common::logging::testing::without_timestamp(captured.lines()[0]),
            "{\"timestamp\":\"T\",\"level\":\"INFO\",\"fields\":{\"message\":\"a lock or weapon order goes\","
            "\"number\":44,\"order\":\"{\\\"command\\\":{\\\"Lock\\\":300},\\\"ship\\\":7}\"}" + target);
  EXPECT_EQ(vey_common::logging::testing::without_timestamp(captured.lines()[1]),
            "{\"timestamp\":\"T\",\"level\":\"INFO\",\"fields\":{\"message\":\"the core refused an order\","
            "\"number\":44,\"ship\":7,\"reason\":\"\\\"LocksFull\\\"\"}" + target);
}

TEST(LinkedOrders, TheUisInterfaceSendsThroughTheListAndReadsItsStatuses) {
  OrderList list(5, 41);
  FakeLink link(1);
  LinkedOrders<FakeLink> linked(list, link);
  ui::Orders& orders = linked;
  const auto slot = orders.send(lock(7, 9));
  ASSERT_EQ(slot, Slot{0});
  EXPECT_EQ(orders.send(hold(7)), std::unexpected(orders::NotSent::Full));  // the queue holds one
  list.answered(refused(42, RejectReason::NotLocked), 3);
  EXPECT_EQ(&orders.status(*slot), &list.status(*slot));
  EXPECT_EQ(orders.status(*slot), OrderStatus(status::Refused{RejectReason::NotLocked, 3}));
}

}  // namespace
}  // namespace vey_client::play::picture::orders

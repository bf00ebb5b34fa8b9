/*
 * Checks the record of running bodies, which names each by its path and reports those that outlive
 * their stop deadline. Scopes and bodies form a tree; a body counts as live until its Gone is
 * destroyed, and its number stays taken until then. Stopping a node sets a deadline for what runs
 * under it, and a body found late is added to a stuck list with one notice until the list is
 * taken. The timing tests use short graces and wait for the notice counter instead of sleeping for
 * a fixed time.
 */
#include "vey-common/src/isolation/record.hpp"

#include "vey-common/src/error/json.hpp"
#include "vey-common/tests/isolation/thread_exit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vey_common::isolation::record {
namespace {

using namespace std::chrono_literals;

// A record whose notice waker counts its wakes.
class Ledger : public ::testing::Test {
 protected:
  // Declared before the record because the record's waker copies this pointer, and members are
  // initialised in the order of their declaration.
  std::shared_ptr<std::atomic<int>> notices = std::make_shared<std::atomic<int>>(0);
  StuckRecord record = StuckRecord::make([n = notices] { n->fetch_add(1); }, 3s).value();
  std::shared_ptr<Recorded> recorded = record.recorded();

  std::shared_ptr<Node> scope(std::string_view name) { return recorded->enter_scope(nullptr, name); }
  // Enters a body and returns the object that keeps it live. value() throws if the entry is
  // refused, so the parent must still be live. The caller must hold on to the result, or the body
  // ends at once.
  Gone body(const std::shared_ptr<Node>& parent, std::string_view name, std::shared_ptr<Node>* out = nullptr) {
    auto node = recorded->enter_body(parent, name).value();
    if (out) *out = node;
    return Gone(recorded, node->id);
  }
  // Enters a body only to see which path it gets. The Gone ends on return, so the name or number
  // is free again afterwards.
  std::string path_of_next(const std::shared_ptr<Node>& parent, std::string_view name) {
    std::shared_ptr<Node> node;
    Gone gone = body(parent, name, &node);
    return node->path;
  }
};

template <class Predicate>
bool eventually(Predicate done) {
  // Polls every millisecond for up to 10 seconds, so a slow machine does not fail the test while a
  // fast one goes on at once.
  for (auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(1ms)) {
    if (done()) return true;
  }
  return done();
}

TEST_F(Ledger, NamesAreNumberedWhileHeldAndNumbersAreReused) {
  auto root = scope("pipeline");
  std::shared_ptr<Node> a, b, c;
  // Held by pointer so that each body can be ended at a chosen moment with reset().
  auto ga = std::make_unique<Gone>(body(root, "build", &a));
  auto gb = std::make_unique<Gone>(body(root, "build", &b));
  auto gc = std::make_unique<Gone>(body(root, "build", &c));
  EXPECT_EQ(a->path, "pipeline/build");
  EXPECT_EQ(b->path, "pipeline/build#2");
  EXPECT_EQ(c->path, "pipeline/build#3");

  gb.reset();
  // Numbers 1 and 3 are still held, so the gap at 2 is filled before a 4 is given out.
  EXPECT_EQ(path_of_next(root, "build"), "pipeline/build#2") << "the smallest free number first";
  ga.reset();
  gc.reset();
  EXPECT_EQ(path_of_next(root, "build"), "pipeline/build") << "all ended: the name is free again";
}

TEST_F(Ledger, SameNameUnderTwoParentsIsNumberedIndependently) {
  auto first = scope("transport");
  auto second = scope("inner-app");
  std::shared_ptr<Node> x, y;
  Gone gx = body(first, "receive", &x);
  Gone gy = body(second, "receive", &y);
  EXPECT_EQ(x->path, "transport/receive");
  EXPECT_EQ(y->path, "inner-app/receive");
  // Top-level scopes are numbered among themselves in the same way, and first still holds the
  // plain name.
  EXPECT_EQ(scope("transport")->path, "transport#2");
}

TEST_F(Ledger, EscapesTheFourReservedCharacters) {
  struct Case {
    std::string name;
    std::string segment;
  };
  // Slash, hash, percent and the NUL character are replaced by a percent sign and two hex digits.
  // Percent must be escaped too: otherwise the names "/" and "%2F" would give the same segment.
  // The explicit length 7 keeps the text after the NUL, where a plain C string would end.
  const Case cases[] = {
      {"a/b#c%", "a%2Fb%23c%25"},
      {std::string("nul\0end", 7), "nul%00end"},
      {"plain-name", "plain-name"},
      {"%2F", "%252F"},
  };
  auto root = scope("root");
  for (const Case& c : cases) {
    std::shared_ptr<Node> node;
    Gone gone = body(root, c.name, &node);
    EXPECT_EQ(node->path, "root/" + c.segment);
    // The only slash left is the separator after root, so a name cannot add a level to the path.
    EXPECT_EQ(std::count(node->path.begin(), node->path.end(), '/'), 1);
  }
  // An escaped '#' never reads as a number: "x#2" and the second "x" differ.
  std::shared_ptr<Node> literal, second;
  Gone g1 = body(root, "x", nullptr);
  Gone g2 = body(root, "x#2", &literal);
  Gone g3 = body(root, "x", &second);
  EXPECT_EQ(literal->path, "root/x%232");
  EXPECT_EQ(second->path, "root/x#2");
}

TEST_F(Ledger, AScopeWithALiveBodyKeepsItsNameAfterItIsLeft) {
  auto first = scope("watchers");
  Gone child = body(first, "signal");
  // The scope is left, but child still runs under it. If the name were freed now, two live paths
  // could read watchers/signal.
  recorded->leave_scope(first);
  auto second = scope("watchers");
  EXPECT_EQ(second->path, "watchers#2");

  // The left scope is no longer live: nothing more enters under it.
  EXPECT_FALSE(recorded->enter_body(first, "late").has_value());
}

TEST_F(Ledger, ABodyThatOutlivesItsDeadlineIsFoundOnceAndNoticedOnce) {
  auto root = scope("tree");
  Gone first = body(root, "slow");
  stop(root, 30ms);
  ASSERT_TRUE(eventually([&] { return notices->load() == 1; }));
  // The deadline passed in is already over, so the call reports what is stuck now instead of
  // waiting.
  auto waited = recorded->wait_under(root, Clock::now());
  ASSERT_TRUE(waited.has_value());
  ASSERT_EQ(waited->paths.size(), 1u);
  // The duration is the grace given to stop, not the time that really passed, which is why it can
  // be compared exactly.
  EXPECT_EQ(waited->paths[0], (StuckPath{"tree/slow", 30ms}));

  // A second stuck body before the take adds its path without another notice. Whether the sweeper
  // or the wait finds it first, it is found by the time the wait returns.
  Gone second = body(root, "slower");
  auto both = recorded->wait_under(root, Clock::now());
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->paths, (std::vector<StuckPath>{{"tree/slow", 30ms}, {"tree/slower", 30ms}}));
  // The first notice has not been answered by a take yet, so the second path joins the same list
  // silently.
  EXPECT_EQ(notices->load(), 1);
  auto taken = record.take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->paths, (std::vector<StuckPath>{{"tree/slow", 30ms}, {"tree/slower", 30ms}}));
  // Taking empties the list, so a second take finds nothing.
  EXPECT_EQ(record.take(), std::nullopt);

  // After the take the next stuck body notices again.
  auto other = scope("other");
  Gone third = body(other, "late");
  stop(other, 10ms);
  ASSERT_TRUE(eventually([&] { return notices->load() == 2; }));
}

TEST_F(Ledger, WaitUnderReturnsAsSoonAsTheLastBodyEnds) {
  auto root = scope("tree");
  auto gone = std::make_unique<Gone>(body(root, "worker"));
  Instant deadline = stop(root, 10s);
  std::thread ender([&] {
    std::this_thread::sleep_for(30ms);
    gone.reset();
  });
  auto started = Clock::now();
  EXPECT_EQ(recorded->wait_under(root, deadline), std::nullopt);
  // The body ends after about 30 ms. Five seconds leaves room for a slow machine but still lies
  // well below the 10 second deadline, so waiting it out would fail.
  EXPECT_LT(Clock::now() - started, 5s);
  ender.join();
  EXPECT_EQ(record.take(), std::nullopt);
}

// The sweeper ends with the record, and the last handle's release waits for it: no thread of the
// record outlives it. The notice waker runs on the sweeper, so it marks that thread's exit.
TEST(StuckRecordEnd, TheSweeperHasExitedWhenTheLastHandleIsReleased) {
  auto exited = std::make_shared<std::atomic<bool>>(false);
  auto noticed = std::make_shared<std::atomic<bool>>(false);
  // Held by pointer so that this handle can be released before the other one, recorded.
  auto record = std::make_unique<StuckRecord>(StuckRecord::make(
                                                  [=] {
                                                    testing::mark_when_this_thread_exits(exited);
                                                    noticed->store(true);
                                                  },
                                                  3s)
                                                  .value());
  std::shared_ptr<Recorded> recorded = record->recorded();
  {
    auto root = recorded->enter_scope(nullptr, "tree");
    // Lives in the inner block, so the body has ended before the handles are released below.
    Gone slow(recorded, recorded->enter_body(root, "slow").value()->id);
    stop(root, 1ms);
    // The waker must have run first, since it is what marks the sweeper's exit.
    ASSERT_TRUE(eventually([&] { return noticed->load(); }));
    recorded->leave_scope(root);
  }
  record.reset();
  EXPECT_FALSE(exited->load()) << "the record still has a handle";
  recorded.reset();
  EXPECT_TRUE(exited->load());
}

TEST_F(Ledger, ABodyEnteredUnderAStoppedNodeIsWatchedAtOnce) {
  auto root = scope("tree");
  stop(root, 20ms);
  Gone late = body(root, "late");
  ASSERT_TRUE(eventually([&] { return notices->load() == 1; }));
  // The late body gets the 20 ms grace of the stop that came before it, without a stop of its own.
  EXPECT_EQ(record.take(), (Stuck{{{"tree/late", 20ms}}}));
}

TEST(Stop, TheFirstStopWinsAndAChildGetsTheEarlierDeadline) {
  // No waker is given, as this test looks only at deadlines.
  auto record = StuckRecord::make(nullptr, 3s).value();
  auto recorded = record.recorded();
  auto root = recorded->enter_scope(nullptr, "tree");
  auto child = recorded->enter_body(root, "child").value();
  Gone gone(recorded, child->id);

  Instant first = stop(root, 2s);
  StopPair pair = *root->stop_pair();
  Instant again = stop(root, 1s);
  EXPECT_EQ(again, first);
  EXPECT_EQ(*root->stop_pair(), pair) << "a second stop changes nothing";

  // Asks for 10 s under a parent that was stopped with 2 s. The call returns the earlier of the
  // two, while the child's own pair keeps the later one.
  Instant child_deadline = stop(child, 10s);
  EXPECT_EQ(child_deadline, first) << "the stopped parent's earlier deadline";
  EXPECT_GT(child->stop_pair()->deadline, first) << "the child still records its own pair";

  // A grace that does not fit the clock is halved until it does.
  auto other = recorded->enter_scope(nullptr, "other");
  // The longest possible duration added to the current time would overflow the clock. The result
  // must still lie more than a year ahead.
  Instant far = stop(other, Duration::max());
  EXPECT_GT(far, Clock::now() + std::chrono::hours(24 * 365));
}

TEST(Stuck, JoinedMergesAndSortsStably) {
  Stuck a{{{"b", 1s}, {"x", 1s}}};
  Stuck b{{{"a", 2s}, {"b", 2s}}};
  EXPECT_EQ(Stuck::joined(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(Stuck::joined(a, std::nullopt), a);
  EXPECT_EQ(Stuck::joined(std::nullopt, b), b);
  // Ordered by path first. Both lists contain b, and its two entries stay separate in the order of
  // the arguments: 1s from the first list, then 2s from the second.
  EXPECT_EQ(Stuck::joined(a, b), (Stuck{{{"a", 2s}, {"b", 1s}, {"b", 2s}, {"x", 1s}}}));
  // Paths compare character by character: a comes first as the shorter prefix, and a/b comes
  // before ab because the slash sorts below letters.
  EXPECT_EQ(Stuck::sorted({{"ab", 1s}, {"a", 1s}, {"a/b", 1s}}).paths,
            (std::vector<StuckPath>{{"a", 1s}, {"a/b", 1s}, {"ab", 1s}}));
}

TEST(Stuck, JsonFormIsPathsWithTheirGrace) {
  Stuck stuck{{{"pipeline/build#2", 3s}}};
  // Compares parsed values rather than text, so the order of the keys does not matter here.
  EXPECT_EQ(error::json(stuck),
            error::Json::parse(R"({"paths":[{"path":"pipeline/build#2","waited":{"secs":3,"nanos":0}}]})"));
}

}  // namespace
}  // namespace vey_common::isolation::record

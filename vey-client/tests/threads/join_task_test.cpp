// The join task against the stand-in spoke on 127.0.0.1 with the real transport: the spoke's answer
// becomes the join's answer, lookups take the first IPv4 address (and an address needs none), a
// rejoin looks up only after its delay, and a task dropped before it answered never answers.
#include "vey-client/src/play/session/join_task.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "vey-client/src/play/session/spoke_address.hpp"
#include "vey-common/src/runtime/notify.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"
#include "vey-transport/tests/support/harness.hpp"
#include "vey-transport/tests/support/spoke.hpp"
#include "vey-client/tests/support/long_wait.hpp"

namespace vey_client::play::session {
namespace {

using namespace std::chrono_literals;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;
using vey_common::error::IoFailure;
using vey_common::error::IoKind;
using vey_transport::testing::Admit;
using vey_transport::testing::Harness;
using vey_transport::testing::StandInSpoke;
namespace proto = vey_protocol;

// Every wait here ends at once unless a test fails; the bound only turns a hang into a failure.
using vey_client::testing::kLongWait;

// A clock and a resolver that the test drives: it answers lookups from a table, records what was
// asked, and can hold the task inside its wait or its lookup until released or aborted.
class TestWorld final : public JoinWorld {
 public:
  // `StubbornLookup` holds the lookup as a resolver that cannot be cancelled would: an abort does not
  // end it, it still gives its answer.
  enum class Step { None, Wait, Lookup, StubbornLookup };
  using Found = std::expected<std::vector<udp::endpoint>, IoFailure>;

  // By default nothing is held and `found_` is a successful lookup with an empty endpoint list,
  // not a failure. A test whose spoke is a plain IPv4 address can leave it so, because its lookup
  // is not called.
  explicit TestWorld(Step hold = Step::None, Found found = {}) : hold_(hold), found_(std::move(found)) {}

  // Records the delay and returns without letting that time pass, so a rejoin after 1500 ms costs
  // the test nothing. The lock ends with the inner block: `held` takes the same non-recursive
  // mutex, and a lock must not stay held across a `co_await`.
  asio::awaitable<void> wait(std::chrono::nanoseconds delay) override {
    {
      std::lock_guard lock(mutex_);
      delays_.push_back(delay);
    }
    if (hold_ == Step::Wait) co_await held(Step::Wait);
  }

  // Logs the question as host and service joined by one space, such as "spoke.test 7777", before
  // it holds, so a lookup that is later aborted still counts as asked.
  asio::awaitable<Found> lookup(std::string host, std::string service) override {
    {
      std::lock_guard lock(mutex_);
      lookups_.push_back(host + " " + service);
    }
    if (hold_ == Step::Lookup) co_await held(Step::Lookup);
    if (hold_ == Step::StubbornLookup) co_await held_through_abort();
    co_return found_;
  }

  // Waits until the task is held, or was aborted while held.
  bool wait_held() { return wait_until([&] { return holding_ != Step::None; }); }
  bool wait_aborted() { return wait_until([&] { return aborted_; }); }
  // Frees a task suspended in `held`. A stubborn lookup waits on a timer instead and does not
  // notice it.
  void release() { release_.notify_one(); }

  // Returns a copy taken under the lock, since the task may append while the test reads.
  std::vector<std::chrono::nanoseconds> delays() const {
    std::lock_guard lock(mutex_);
    return delays_;
  }
  std::vector<std::string> lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
  }

 private:
  // Suspends until `release`. An abort shows up here as an exception out of the `co_await`: it is
  // noted for `wait_aborted`, then rethrown so that the task unwinds. Swallowing it would let the
  // task go on as if released. `holding_` is set before the suspension and does not go back to
  // `None` afterwards.
  asio::awaitable<void> held(Step step) {
    {
      std::lock_guard lock(mutex_);
      holding_ = step;
    }
    changed_.notify_all();
    try {
      co_await release_.notified();
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        aborted_ = true;
      }
      changed_.notify_all();
      throw;
    }
  }
  // Suspends on a timer set to the latest time the clock can express, so in practice cancellation
  // is what ends it. `redirect_error` stores that cancellation in `ended` where `use_awaitable`
  // alone would throw, so the coroutine runs on and `lookup` still returns `found_`.
  asio::awaitable<void> held_through_abort() {
    asio::steady_timer never(co_await asio::this_coro::executor, Clock::time_point::max());
    {
      std::lock_guard lock(mutex_);
      holding_ = Step::StubbornLookup;
    }
    changed_.notify_all();
    std::error_code ended;
    co_await never.async_wait(asio::redirect_error(asio::use_awaitable, ended));
    {
      std::lock_guard lock(mutex_);
      aborted_ = true;
    }
    changed_.notify_all();
  }
  // `wait_for` evaluates `done` with `mutex_` held, which is why the predicates read `holding_`
  // and `aborted_` directly; one that called `delays()` would lock the mutex twice. The result is
  // false if the condition still fails when the bound runs out.
  template <class Done>
  bool wait_until(Done done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLongWait, done);
  }

  // `hold_` and `found_` are const, so the task reads them without taking the mutex.
  const Step hold_;
  const Found found_;
  vey_common::runtime::Notify release_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Step holding_ = Step::None;
  bool aborted_ = false;
  std::vector<std::chrono::nanoseconds> delays_;
  std::vector<std::string> lookups_;
};

// The real transport on a manual clock, and a tree for the join tasks.
struct Fixture {
  Harness harness;
  // Must end before `harness`, whose runtime and transport the join tasks run on.
  std::optional<vey_common::isolation::testing::RootTree> tree{std::in_place, harness.recorded(), "inner-app"};
  ~Fixture() { tree.reset(); }

  // The default name has a letter outside ASCII, for the check of the opening record's bytes.
  // `value()` throws if the task cannot be started. Dropping the returned task aborts it, so a
  // test keeps it until it has the answer.
  JoinTask start(std::string spoke, std::shared_ptr<JoinWorld> world, std::string name = "Åsa",
                 std::chrono::nanoseconds delay = 0ns) {
    return JoinTask::start(tree->root(), harness.runtime(), harness.transport(),
                           Join{Login{std::move(spoke), std::move(name)}, delay}, std::move(world))
        .value();
  }
};

std::string text_of(const udp::endpoint& endpoint) { return fmt::format("127.0.0.1:{}", endpoint.port()); }

// Throws because an `ASSERT_` macro cannot be used in a function that returns a value; GoogleTest
// reports the exception as a failure of the test.
JoinAnswer answer_of(JoinTask& task) {
  auto answer = task.answer.recv_for(kLongWait);
  if (!answer) throw std::runtime_error("the join task did not answer");
  return std::move(*answer);
}

// Null for a joined answer as well as for a loss of another kind. The pointer points into
// `answer`, which must outlive it.
template <class L>
const L* loss_as(const JoinAnswer& answer) {
  return answer ? nullptr : std::get_if<L>(&answer.error());
}

TEST(JoinTask, TheSpokesAnswerIsTheJoinsAnswerAndAnAddressNeedsNoLookup) {
  struct Case {
    Admit admit;
    proto::Refusal refusal;
  };
  // The refusal of the `Joined` case is a filler that the checks do not look at.
  for (const Case c : {Case{Admit::Joined, {}}, Case{Admit::Refused, proto::Refusal::NameInUse},
                       Case{Admit::Refused, proto::Refusal::Full}}) {
    Fixture f;
    StandInSpoke spoke({.admit = c.admit, .refusal = c.refusal});
    auto world = std::make_shared<TestWorld>();
    JoinTask task = f.start(text_of(spoke.endpoint()), world);
    const JoinAnswer answer = answer_of(task);
    if (c.admit == Admit::Joined) {
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->admitted, proto::Admitted(proto::admitted::Joined{*proto::PlayerId::make(7)}));
    } else {
      ASSERT_NE(loss_as<session::lost::Refused>(answer), nullptr);
      EXPECT_EQ(loss_as<session::lost::Refused>(answer)->refusal, c.refusal);
    }
    // The wait is asked for even when the delay is zero, exactly once.
    EXPECT_EQ(world->delays(), std::vector<std::chrono::nanoseconds>{0ns});
    EXPECT_TRUE(world->lookups().empty());
    // The opening record is the name's UTF-8 bytes.
    ASSERT_TRUE(spoke.wait_for([&] { return !spoke.client_datagrams().empty(); }));
    const auto first = spoke.client_datagrams().front();
    ASSERT_TRUE(first.read);
    ASSERT_FALSE(first.read->records.empty());
    // "Å" is U+00C5, which UTF-8 writes as 0xc3 0x85, so three letters make four bytes.
    EXPECT_EQ(first.read->records[0].second, (std::vector<std::uint8_t>{0xc3, 0x85, 's', 'a'}));
  }
}

TEST(JoinTask, ASilentSpokeEndsTheJoinOnlyByTheTransportsRule) {
  Fixture f;
  StandInSpoke spoke({.answer_opens = false});
  JoinTask task = f.start(text_of(spoke.endpoint()), std::make_shared<TestWorld>());
  // The clock may move only once the open has arrived; before that the join might not have begun
  // to count its silence.
  ASSERT_TRUE(spoke.wait_for([&] { return spoke.count_of(0) >= 1; }));
  // On the transport's clock nothing has passed: no answer, however long the test waits for it.
  EXPECT_EQ(task.answer.try_recv().error(), vey_common::runtime::RecvFailure::Empty);
  f.harness.clock()->advance(1s);
  const JoinAnswer answer = answer_of(task);
  const auto* failed = loss_as<session::lost::JoinFailed>(answer);
  ASSERT_NE(failed, nullptr);
  const auto* silent = std::get_if<vey_transport::client::join_error::Silent>(&failed->error);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->spoke, spoke.endpoint());
  // Exact, not a lower bound, because the manual clock moved by one second in a single jump.
  EXPECT_EQ(silent->waited, 1s);
}

TEST(JoinTask, ALookupTakesItsFirstIpv4Address) {
  StandInSpoke spoke;
  const std::uint16_t port = spoke.endpoint().port();
  const udp::endpoint v6(asio::ip::make_address("::1"), port);
  const udp::endpoint other_v4(asio::ip::make_address("127.0.0.2"), port);
  const IoFailure unknown{IoKind::NotFound, std::nullopt, "Host not found (authoritative)"};
  struct Case {
    const char* what;
    TestWorld::Found found;
    std::optional<IoFailure> failure;  // none: the join reaches the spoke
  };
  // In the first row the task must skip the IPv6 address and stop at the spoke's; taking the last
  // IPv4 address would send it to 127.0.0.2. A lookup without an IPv4 address and one without any
  // address end in the same failure, while the resolver's own failure is passed on unchanged.
  const Case cases[] = {
      {"IPv6 first, then two IPv4", std::vector{v6, spoke.endpoint(), other_v4}, std::nullopt},
      {"IPv6 only", std::vector{v6}, IoFailure{IoKind::NotFound, std::nullopt, "the spoke has no IPv4 address"}},
      {"nothing", std::vector<udp::endpoint>{}, IoFailure{IoKind::NotFound, std::nullopt, "the spoke has no IPv4 address"}},
      {"the lookup failed", std::unexpected(unknown), unknown},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto world = std::make_shared<TestWorld>(TestWorld::Step::None, c.found);
    // A host name cannot be read as an address, so the task has to ask `world`; no real name
    // lookup takes place.
    const std::string text = fmt::format("spoke.test:{}", port);
    JoinTask task = f.start(text, world);
    const JoinAnswer answer = answer_of(task);
    EXPECT_EQ(world->lookups(), std::vector<std::string>{fmt::format("spoke.test {}", port)}) << c.what;
    if (!c.failure) {
      EXPECT_TRUE(answer) << c.what;
      continue;
    }
    const auto* unresolved = loss_as<session::lost::Unresolved>(answer);
    ASSERT_NE(unresolved, nullptr) << c.what;
    EXPECT_EQ(unresolved->spoke, text);
    EXPECT_EQ(unresolved->source, *c.failure) << c.what;
  }
}

// Uses the real resolver instead of `TestWorld`. The text is an address, but not an IPv4 one, so
// it still goes through the lookup, and the loss keeps the brackets of the text as given.
TEST(JoinTask, TheSystemsResolverFindsNoIpv4AddressForAnIpv6Address) {
  Fixture f;
  JoinTask task = f.start("[::1]:7777", system_world());
  const JoinAnswer answer = answer_of(task);
  const auto* unresolved = loss_as<session::lost::Unresolved>(answer);
  ASSERT_NE(unresolved, nullptr);
  EXPECT_EQ(unresolved->spoke, "[::1]:7777");
  EXPECT_EQ(unresolved->source, (IoFailure{IoKind::NotFound, std::nullopt, "the spoke has no IPv4 address"}));
}

TEST(JoinTask, ARejoinLooksUpOnlyAfterItsDelay) {
  Fixture f;
  StandInSpoke spoke;
  auto world = std::make_shared<TestWorld>(TestWorld::Step::Wait, std::vector{spoke.endpoint()});
  JoinTask task = f.start(fmt::format("localhost:{}", spoke.endpoint().port()), world, "Ada", 1500ms);
  // The checks that nothing was looked up or sent mean something only once the task is known to be
  // inside its delay.
  ASSERT_TRUE(world->wait_held());
  EXPECT_EQ(world->delays(), std::vector<std::chrono::nanoseconds>{1500ms});
  EXPECT_TRUE(world->lookups().empty());
  EXPECT_EQ(spoke.count_of(0), 0u);
  world->release();
  EXPECT_TRUE(answer_of(task));
  EXPECT_EQ(world->lookups().size(), 1u);
}

TEST(JoinTask, ATaskDroppedInItsDelayOrLookupNeverAnswers) {
  const IoFailure unknown{IoKind::NotFound, std::nullopt, "Host not found (authoritative)"};
  // Each step is a different place for the drop to hit: before the lookup, in a lookup that ends
  // with the abort, and in one that outlives the abort and still returns a result to the task.
  for (const auto step : {TestWorld::Step::Wait, TestWorld::Step::Lookup, TestWorld::Step::StubbornLookup}) {
    Fixture f;
    StandInSpoke spoke;
    // A lookup that ends after the abort fails, which the task would answer at once.
    auto world = std::make_shared<TestWorld>(
        step, step == TestWorld::Step::StubbornLookup ? TestWorld::Found(std::unexpected(unknown))
                                                      : TestWorld::Found(std::vector{spoke.endpoint()}));
    std::optional<JoinTask> task = f.start(fmt::format("localhost:{}", spoke.endpoint().port()), world, "Ada", 1s);
    // Dropping the task earlier could abort it before it reached the hold, and then `aborted_`
    // would never be set.
    ASSERT_TRUE(world->wait_held());
    // The receiver stays with the test, so that an answer sent after the drop would be seen.
    auto answers = std::move(task->answer);
    task.reset();
    ASSERT_TRUE(world->wait_aborted());
    // `Closed` says that the sending side went away without a value, which a mere timeout would
    // not prove.
    const auto after = answers.recv_for(kLongWait);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), vey_common::runtime::RecvFailure::Closed);
    EXPECT_EQ(world->lookups().size(), step == TestWorld::Step::Wait ? 0u : 1u);
    EXPECT_EQ(spoke.count_of(0), 0u);
  }
}

TEST(JoinTask, TheDefaultSpokeIsOneHostOnPort7777) {
  const std::string spoke = default_spoke();
  const SpokeText text = split_spoke(spoke);
  EXPECT_FALSE(text.host.empty());
  EXPECT_EQ(text.service, "7777");
}

TEST(JoinTask, AddressTextsSplitAtTheirLastColon) {
  struct Case {
    const char* text;
    const char* host;
    const char* service;
    std::optional<udp::endpoint> literal;
  };
  // The port is what decides several rows: 65536 is one above the largest 16-bit port, "77x" is
  // not a number, and an empty service is no port, so none of them gives a literal. Without a
  // colon the whole text is the host. The brackets around an IPv6 host are removed, but it gives
  // no literal either.
  const Case cases[] = {
      {"127.0.0.1:7777", "127.0.0.1", "7777", udp::endpoint(asio::ip::make_address("127.0.0.1"), 7777)},
      {"[::1]:7777", "::1", "7777", std::nullopt},
      {"spoke.example:7777", "spoke.example", "7777", std::nullopt},
      {"127.0.0.1:65536", "127.0.0.1", "65536", std::nullopt},
      {"127.0.0.1:77x", "127.0.0.1", "77x", std::nullopt},
      {"127.0.0.1:", "127.0.0.1", "", std::nullopt},
      {"127.0.0.1", "127.0.0.1", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const SpokeText text = split_spoke(c.text);
    EXPECT_EQ(text.host, c.host) << c.text;
    EXPECT_EQ(text.service, c.service) << c.text;
    EXPECT_EQ(ipv4_literal(text), c.literal) << c.text;
  }
}

}  // namespace
}  // namespace vey_client::play::session

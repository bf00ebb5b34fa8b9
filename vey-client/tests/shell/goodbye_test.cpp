// A goodbye in the middle of a run closes only the open link: the transport's receive task runs on,
// the run does not end, and a later join links again. Only the run's end stops "receive".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "vey-client/tests/shell/shell_fixture.hpp"
#include "vey-common/tests/helpers/case_name.hpp"
#include "vey-transport/tests/support/harness.hpp"
#include "vey-transport/tests/support/spoke.hpp"

namespace vey_client::shell_test {

using vey_transport::client::ClientTransport;
using vey_transport::client::JoinResult;

namespace {

// The opening is a variable: g++ 12 refuses an initializer list inside a `co_await` expression
// ("array used as initializer").
asio::awaitable<void> joining(ClientTransport transport, asio::ip::udp::endpoint spoke,
                              std::shared_ptr<std::promise<JoinResult>> promise) {
  std::vector<std::uint8_t> opening{1, 2, 3};
  promise->set_value(co_await transport.join(spoke, std::move(opening)));
}

using namespace std::chrono_literals;
using vey_protocol::GoodbyeReason;

// A join run as a task of the run's runtime, waited for on this thread.
JoinResult join(const vey_common::runtime::RuntimeHandle& runtime, const ClientTransport& transport,
                asio::ip::udp::endpoint spoke) {
  auto promise = std::make_shared<std::promise<JoinResult>>();
  auto answer = promise->get_future();
  runtime.spawn(joining(transport, spoke, promise));
  if (answer.wait_for(10s) != std::future_status::ready) throw std::runtime_error("the join did not end within 10 s");
  return answer.get();
}

std::size_t goodbyes_of(const vey_transport::testing::StandInSpoke& spoke, std::uint8_t reason) {
  std::size_t n = 0;
  for (const auto& d : spoke.client_datagrams()) {
    if (!d.read && d.plaintext == std::vector<std::uint8_t>{reason}) ++n;
  }
  return n;
}

TEST_F(Shell, AGoodbyeMidRunClosesOnlyTheLinkAndALaterJoinLinksAgain) {
  vey_transport::testing::StandInSpoke spoke;
  std::thread player;
  std::promise<bool> first_linked, second_linked;
  auto first = first_linked.get_future();
  auto second = second_linked.get_future();
  ScriptedApp::Script script;
  script.on_build = [&](const inner_app::BuildContext& context) -> std::expected<void, InnerAppFailure> {
    player = std::thread([&, runtime = context.runtime, transport = context.transport] {
      auto one = join(runtime, transport, spoke.endpoint());
      first_linked.set_value(one && one->link);
      EXPECT_EQ(transport.goodbye(GoodbyeReason::Quit), vey_transport::client::Farewell::Sent);
      spoke.wait_for([&] { return goodbyes_of(spoke, 5) == 1; });
      auto two = join(runtime, transport, spoke.endpoint());
      second_linked.set_value(two && two->link);
      push_quit();
    });
    return {};
  };
  const supervisor::Bind bind = [](const SpawnTreeNode& node) {
    return ClientTransport::bind(node, vey_transport::testing::real_config());
  };
  const auto code = run_supervised(scripted(script), bind);
  player.join();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  // The run went on after the goodbye and ended as the player's quit: no unasked end of "receive".
  EXPECT_EQ(code, 0);
  EXPECT_THAT(notices_, ::testing::IsEmpty());
  // The end's goodbye left with the run, but the spoke reads it on its own thread.
  spoke.wait_for([&] { return goodbyes_of(spoke, 5) == 2; });
  EXPECT_EQ(goodbyes_of(spoke, 5), 2u);  // the mid-run goodbye, then the end's on the second link
}

// How the run ends once the link stands, and the goodbye reason the spoke receives for it.
struct EndCase {
  const char* name;
  std::uint32_t attempt;
  bool panics;  // else the player quits
  std::uint8_t reason;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class GoodbyeAtTheEnd : public Shell, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GoodbyeAtTheEnd, TheSpokeHearsTheEndsReason) {
  const EndCase& c = GetParam();
  launch_ = launch(c.attempt);
  vey_transport::testing::StandInSpoke spoke;
  std::thread player;
  std::atomic<bool> linked{false};
  ScriptedApp::Script script;
  script.session_under_way = true;  // timed wakes step the app until the link stands
  script.on_build = [&](const inner_app::BuildContext& context) -> std::expected<void, InnerAppFailure> {
    player = std::thread([&, runtime = context.runtime, transport = context.transport] {
      auto one = join(runtime, transport, spoke.endpoint());
      EXPECT_TRUE(one && one->link);
      linked = true;
    });
    return {};
  };
  bool ended = false;
  script.on_idle = [&](ScriptedApp&) -> Handled {
    if (!linked || ended) return Step::Continue;
    ended = true;
    if (c.panics) vey_common::isolation::panic("the scripted idle panics");
    push_quit();
    return Step::Continue;
  };
  const supervisor::Bind bind = [](const SpawnTreeNode& node) {
    return ClientTransport::bind(node, vey_transport::testing::real_config());
  };
  const auto code = run_supervised(scripted(script), bind);
  player.join();
  EXPECT_EQ(code, c.panics ? 1 : 0);
  spoke.wait_for([&] { return goodbyes_of(spoke, c.reason) == 1; });
  EXPECT_EQ(goodbyes_of(spoke, c.reason), 1u);
  EXPECT_EQ(successors_.size(), c.reason == 4 ? 1u : 0u);
  // The log names the reason of the goodbye that went out (each case is named after it).
  const auto said = event("the run's end says goodbye");
  ASSERT_TRUE(said);
  EXPECT_EQ((*said)["reason"], std::string(c.name));
}

// A link the spoke ended (here by kicking the player) leaves no session for the run's end: no
// goodbye goes out, and none is logged.
TEST_F(Shell, AnEndAfterTheSpokeEndedTheLinkSaysNoGoodbye) {
  vey_transport::testing::StandInSpoke spoke;
  std::thread player;
  ScriptedApp::Script script;
  script.on_build = [&](const inner_app::BuildContext& context) -> std::expected<void, InnerAppFailure> {
    player = std::thread([&, runtime = context.runtime, transport = context.transport] {
      auto one = join(runtime, transport, spoke.endpoint());
      EXPECT_TRUE(one && one->link);
      if (one && one->link) {
        spoke.send_goodbye(GoodbyeReason::Kicked);
        // The link's end is published once the transport has dropped the link.
        for (;;) {
          auto next = one->link->events.recv_for(10s);
          if (!next || std::holds_alternative<vey_transport::client::link_event::Finished>(*next)) break;
        }
      }
      push_quit();
    });
    return {};
  };
  const supervisor::Bind bind = [](const SpawnTreeNode& node) {
    return ClientTransport::bind(node, vey_transport::testing::real_config());
  };
  const auto code = run_supervised(scripted(script), bind);
  player.join();
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(event("the run's end says goodbye"));
  EXPECT_EQ(goodbyes_of(spoke, 5), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ends, GoodbyeAtTheEnd,
                         ::testing::Values(EndCase{"Quit", 1, false, 5}, EndCase{"Relaunch", 1, true, 4},
                                           EndCase{"ErrorExit", 3, true, 3}),
                         vey_test::ByName{});

}  // namespace
}  // namespace vey_client::shell_test

// The play root on the main thread with the real transport, join tasks and session threads under a
// tree of their own, a scripted GPU, and sessions that the test feeds: the join asks, the states a
// step moves through, the batches kept before the welcome and applied after it, the losses of a
// session, the flush, the frame and the camera view it tells the spoke.
#include "vey-client/src/play/play.hpp"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vey-asset/tests/forge/tiny_set.hpp"
#include "vey-client/src/play/camera_view.hpp"
#include "vey-client/src/play/rejoin/log.hpp"
#include "vey-client/src/play/rejoin_policy.hpp"
#include "shader-common/src/overlay.hpp"
#include "vey-client/src/play/show.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"
#include "vey-client/tests/support/play_rig.hpp"
#include "vey-client/tests/support/silent_spoke.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-transport/tests/support/spoke.hpp"
#include "vey-client/tests/support/long_wait.hpp"

namespace vey_client::play {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using vey_transport::testing::StandInSpoke;
namespace proto = vey_protocol;
namespace pt = picture::testing;

// Every wait here ends at once unless a test fails; the bound only turns a hang into a failure.
using vey_client::testing::kLongWait;
// A fixed time that tests pass to steps and frames, so that the root's time moves only when a test
// adds to it. It lies far enough from the clock's epoch that `kNow - 1s` is still a time after it.
const Instant kNow = Instant{} + 1000h;

// The fields of the first captured event with `message`, or null.
nlohmann::json fields_of(const CapturedOnThisThread& captured, std::string_view message) {
  // Each captured line has to be a JSON object with `fields` and `message`, because `event` is
  // const and its `operator[]` needs the key to exist. A missing event comes back as a JSON null:
  // `is_null()` tests for it, and indexing the returned null gives another null, so a comparison
  // fails as an ordinary expectation.
  for (const std::string& line : captured.lines()) {
    const auto event = nlohmann::json::parse(line);
    if (event["fields"]["message"] == message) return event["fields"];
  }
  return nullptr;
}

// A session thread that the test stands in for: it hands over what the test sends, and ends as the
// test says (or `Finished` once its node is stopped).
struct SessionFeed {
  // Optional so that `finish` can destroy the sender, which is what closes the channel. It is
  // empty before `start` and after `finish`, and `batch` and `lost` must not be called then.
  std::optional<vey_common::runtime::Sender<session::SessionEvent>> events;
  std::promise<session::SessionEnd> end;

  // Goes once per feed, since a second `get_future` on the same promise throws. The test keeps the
  // sender and the promise; the root gets the receiver and the thread's handle, as it would from a
  // real session.
  session::Session start(const vey_common::isolation::tree::SpawnTreeNode& node) {
    auto [sender, receiver] = vey_common::runtime::channel<session::SessionEvent>(session::kSessionEventCapacity);
    events.emplace(std::move(sender));
    auto handle = node.spawn_thread(
        "session", [ended = end.get_future()](vey_common::isolation::tree::ThreadSpawnTreeNode& own) mutable {
          // Waits in slices of 10 ms so that the thread also notices a stop of its node. Waiting
          // on the future alone would block the shutdown of a test that never calls `finish`.
          while (ended.wait_for(10ms) != std::future_status::ready) {
            if (own.is_stopped()) return session::SessionEnd::Finished;
          }
          return ended.get();
        });
    return session::Session{std::move(handle).value(), std::move(receiver)};
  }
  // Every batch carries a decode time of 1 ms, which the tests can add up. A send that fails, for
  // instance on a full channel, fails the test, but the `ASSERT_` leaves just this helper and not
  // its caller.
  void batch(picture::testing::Batch records, Instant arrival = kNow) {
    ASSERT_TRUE(events->try_send(session::session_event::Batch{
        session::RecordBatch{std::move(records), arrival, 1ms, std::nullopt, 0}}));
  }
  void lost(session::Lost loss) { ASSERT_TRUE(events->try_send(session::session_event::Lost{std::move(loss)})); }
  // The thread ends: its channel closes, and its end is published.
  void finish(session::SessionEnd how) {
    // The channel is closed before the end is published, so whoever sees the end can count on no
    // further events. A second call would throw from `set_value`.
    events.reset();
    end.set_value(how);
  }
};

// The rig with the link end of its session, and the picture fixture's assets once installed.
struct Root : vey_client::testing::PlayRig {
  Root() : PlayRig(7) {}
  // The root stops before the link's transport end goes.
  ~Root() { stop(); }

  // The far side of the link given to `Linked`. Tests read from it what the client sent: the
  // records in `records` and the newest camera view in `view`.
  std::optional<vey_transport::client::LinkEnd> link_end;

  // The assets as the loader leaves them once installed: the picture fixture's tables and field.
  void assets_installed() {
    // With an empty job list the first `install` call completes at once, so no files are read. If
    // the assets already exist they are kept, and just the tables and the field layout below are
    // written again.
    if (!parts.assets) {
      parts.assets.emplace(assets::Assets::start_jobs(node(), parts.assets_folder, {}).value());
      ASSERT_TRUE(parts.assets->install(gpu)) << "no jobs: complete after the first call";
    }
    parts.assets->tables.kinds = pt::kinds();
    parts.assets->tables.bodies = pt::bodies();
    parts.assets->field_layouts[pt::asset("field")] =
        std::make_shared<const vey_asset::field::FieldLayout>(pt::field_layout());
  }

  // Steps the root and flattens its nested result. A failed step is recorded as a test failure and
  // then looks like a step with no match shown, so a test that expects a failure calls `play.step`
  // itself.
  std::optional<RenderTime> step(Instant now = kNow) {
    auto stepped = play.step(context(now));
    EXPECT_TRUE(stepped);
    return stepped.value_or(std::nullopt);
  }

  // `Linked` on a session that `feed` stands in for, with a link whose transport end the test holds.
  void linked(SessionFeed& feed, session::Login login = {"127.0.0.1:7777", "Ada"},
              std::optional<Previous> previous = {}) {
    // Puts the root straight into `Linked` without a join. The transport end is stored first, so
    // it is alive for as long as the state uses the sender. A `previous` match makes the state
    // that of a rejoin.
    auto [link, end] = vey_transport::client::make_link(nullptr);
    link_end.emplace(std::move(end));
    play.become(state::Linked{feed.start(node()), std::move(previous), {}, std::move(login), std::move(link.sender)});
  }

  // `Welcomed` the way a session gets there: the welcome's batch taken by a step.
  void welcomed(SessionFeed& feed) {
    // The assets come first because the welcome builds the match's picture from them. The welcome
    // has tick 10 and arrives at `kNow`, and the clock checks of later tests count from that pair.
    // A failed `ASSERT_` returns to the caller, which then runs on in the wrong state.
    assets_installed();
    linked(feed);
    feed.batch({{10, pt::welcome()}});
    step();
    ASSERT_TRUE(is<state::Welcomed>());
  }

  // A frame of the window's size, through a toolkit of its own.
  std::expected<Drawn, InnerAppFailure> frame(PixelSize size = {1280, 720}, Instant now = kNow) {
    // Made on the first frame and kept, so focus, settings and bindings last from frame to frame.
    // A test that offers inputs through `*toolkit` has to draw a frame or emplace it beforehand.
    if (!toolkit) toolkit.emplace();
    return play.frame(parts, node(), FrameInputs{gpu, *toolkit, ui_frame, size, 1.0f, now});
  }
  std::optional<ui::pass::UiPass> toolkit;
  vey_render::ui::UiFrame ui_frame;
};

// A shown match of its own, for the previous match of a stopped state.
Previous previous_match() {
  // Moves the picture and the orders out of a harness that dies with this function, so the result
  // owns all it needs. Its clock starts at tick 10 at `kNow`, like that of a welcomed match.
  pt::Harness h;
  Shown shown{std::move(*h.picture), PlayView{std::make_unique<testing::FakeMatchView>(), {}},
              ui::Ui::at({0, 0, 0}), {}, session::clock::RenderClock(10, kNow)};
  return Previous{std::move(shown), std::move(h.orders)};
}

// Throws `std::bad_variant_access` in any other state, so tests assert the state first. The
// reference is good until the root changes its state.
const state::Welcomed& welcomed_of(const Play& play) { return std::get<state::Welcomed>(PlayProbe::state(play)); }

// Follows one ask from an empty root to `Joining`. The join is parked in `parts.wanted` with its
// login while the assets load, and the step that makes the last install takes it from there.
TEST(PlayRoot, AJoinAskedBeforeTheAssetsAreInWaitsForTheStepOfTheLastInstall) {
  Root r;
  const CapturedOnThisThread captured(Level::Info);
  EXPECT_EQ(r.gpu.quality(), vey_render::quality::Quality::highest()) << "the asks' quality, as before";
  // The rig's folder is replaced by a small generated asset set before the ask, because the ask is
  // what starts reading that folder.
  r.parts.assets_folder = r.data.path / "tiny";
  vey_asset::forge::tiny_with_small_sky(vey_common::testing::test_path("VEY_TINY_ASSETS"), r.parts.assets_folder);
  EXPECT_EQ(PlayProbe::join(r.play, r.context(kNow), {"127.0.0.1:9", "Ada"}), join::JoinAsked::Waiting);
  ASSERT_TRUE(r.parts.assets) << "the first ask starts the loading";
  EXPECT_EQ(PlayProbe::join(r.play, r.context(kNow), {"127.0.0.1:9", "Bea"}), join::JoinAsked::AlreadyPlaying);
  EXPECT_EQ(r.parts.wanted->login.name, "Ada") << "a second ask changes nothing";

  // Each step while files arrive and installs are made leaves the join waiting, until the step of
  // the last install.
  std::size_t steps = 0;
  // While files are being read, the loop waits until the loader has something to hand over, so a
  // step does not run for nothing. The limit of 100 steps ends the test if the installs stop
  // making progress. The state is checked before the step, because the last step is the one that
  // leaves `Idle`.
  while (!r.parts.assets->all_installed()) {
    ASSERT_LT(steps++, 100U);
    if (std::holds_alternative<assets::stage::Loading>(r.parts.assets->stage)) {
      ASSERT_TRUE(r.parts.assets->receiver.ready_within(kLongWait));
    }
    EXPECT_TRUE(std::holds_alternative<state::Idle>(r.state())) << "an install is still to come";
    EXPECT_TRUE(fields_of(captured, kJoinStarts).is_null());
    r.step();
    EXPECT_TRUE(r.play.session_under_way(r.parts)) << "a wanted join keeps the loop waking";
  }
  EXPECT_EQ(r.gpu.installs.size(), 8U) << "every model, the sky, the smoke and the rock material";
  ASSERT_TRUE(std::holds_alternative<state::Joining>(r.state()));
  EXPECT_FALSE(r.parts.wanted);
  // The login is the one of the first ask, which shows that the refused ask for "Bea" left nothing
  // behind.
  EXPECT_EQ(std::get<state::Joining>(r.state()).login, (session::Login{"127.0.0.1:9", "Ada"}));
  EXPECT_EQ(fields_of(captured, kJoinStarts)["spoke"], "127.0.0.1:9");
  EXPECT_EQ(PlayProbe::join(r.play, r.context(kNow), {"127.0.0.1:9", "Cy"}), join::JoinAsked::AlreadyPlaying);
}

// A join ask opens the next match's view, so that the frames before the welcome zero its new
// memory; the welcome takes that view. A view the GPU refused at the ask is opened by the welcome.
TEST(PlayRoot, AJoinAskOpensTheMatchsViewAheadAndItsWelcomeTakesIt) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused at the ask" : "opened at the ask");
    Root r;
    r.assets_installed();
    if (refused) {
      // Makes the scripted GPU refuse to open a view for want of memory. The ask must still be
      // accepted as `Waiting`; only the head start is lost.
      r.gpu.view_refusal =
          vey_render::memory::OutOfBudget{vey_render::memory::Subsystem::Mesh, vey_render::quality::Bytes{4096}};
    }
    EXPECT_EQ(PlayProbe::join(r.play, r.context(kNow), {"127.0.0.1:9", "Ada"}), join::JoinAsked::Waiting);
    EXPECT_EQ(r.gpu.views_opened, refused ? 0u : 1u);
    // Kept as a bare pointer to compare identity after the welcome has taken ownership. In the
    // refused case it is null.
    const play::MatchView* ahead = r.parts.view_ahead.get();
    EXPECT_EQ(ahead == nullptr, refused);
    // Lifted before the welcome, which now has to succeed in opening the view that the ask could
    // not.
    r.gpu.view_refusal.reset();
    r.parts.wanted.reset();  // the session below stands in for the join's
    SessionFeed feed;
    r.linked(feed);
    feed.batch({{10, pt::welcome()}});
    r.step();
    ASSERT_TRUE(r.is<state::Welcomed>());
    // The count comes from the ask in one case and from the welcome in the other. A second view in
    // the first case would mean that the one opened ahead was thrown away.
    EXPECT_EQ(r.gpu.views_opened, 1u) << "one view either way";
    EXPECT_FALSE(r.parts.view_ahead);
    if (!refused) {
      EXPECT_EQ(welcomed_of(r.play).shown.view.view.get(), ahead);
    }
  }
}

// An installed asset still being written a step per frame (the sky image) holds the join back: the
// steps go on while the window waits, and the join starts at the first step after the last.
TEST(PlayRoot, AJoinWaitsForTheAssetsStillBeingWrittenInSteps) {
  Root r;
  r.assets_installed();
  // The installs are complete here, so this flag is the one thing that holds the join back. Two
  // steps with it set show that the wait is not just a delay of one step.
  r.gpu.assets_writing = true;
  EXPECT_EQ(PlayProbe::join(r.play, r.context(kNow), {"127.0.0.1:9", "Ada"}), join::JoinAsked::Waiting);
  r.step();
  r.step();
  EXPECT_TRUE(r.is<state::Idle>()) << "the join waits";
  EXPECT_TRUE(r.parts.wanted);
  r.gpu.assets_writing = false;
  r.step();
  EXPECT_TRUE(r.is<state::Joining>());
  EXPECT_FALSE(r.parts.wanted);
}

TEST(PlayRoot, AJoinReachesTheSpokeOnceEveryAssetIsInWhileThePipelinesAreStillWarming) {
  Root r;
  const CapturedOnThisThread captured(Level::Info);
  const StandInSpoke spoke;
  const std::string address = fmt::format("127.0.0.1:{}", spoke.endpoint().port());
  r.parts.assets_folder = r.data.path / "tiny";
  vey_asset::forge::tiny_with_small_sky(vey_common::testing::test_path("VEY_TINY_ASSETS"), r.parts.assets_folder);
  // Stays false for the whole test: warm pipelines are a condition for being ready in the lobby,
  // not for joining.
  r.gpu.pipelines_warmed = false;
  ASSERT_EQ(PlayProbe::join(r.play, r.context(kNow), {address, "Ada"}), join::JoinAsked::Waiting);
  std::size_t steps = 0;
  while (!r.parts.assets->all_installed()) {
    ASSERT_LT(steps++, 100U);
    if (std::holds_alternative<assets::stage::Loading>(r.parts.assets->stage)) {
      ASSERT_TRUE(r.parts.assets->receiver.ready_within(kLongWait));
    }
    r.step();
  }
  ASSERT_TRUE(std::holds_alternative<state::Joining>(r.state())) << "the step of the last install starts it";
  EXPECT_EQ(fields_of(captured, kJoinStarts)["spoke"], address);
  // An open seen by the spoke proves that the join task really ran on the transport; the state
  // alone would show only that it was started.
  EXPECT_TRUE(spoke.wait_for([&] { return spoke.count_of(0) >= 1; })) << "the join's open reached the spoke";
  EXPECT_TRUE(r.step_until([&] { return r.is<state::Linked>(); })) << "and the spoke's admission was taken";
  EXPECT_FALSE(r.gpu.warmed()) << "all while the driver still compiles";
}

TEST(PlayRoot, TheLobbyRefusesReadyUntilTheRendererReportsItsGraphicsWarmed) {
  Root r;
  const CapturedOnThisThread captured(Level::Info);
  SessionFeed feed;
  r.welcomed(feed);
  // A reference into the root's own state, so that the test can edit the lobby without sending
  // records. It dangles if the root leaves `Welcomed`.
  picture::Contents& match = std::get<state::Welcomed>(r.state()).shown.picture.contents;
  // On a side with a ship picked: only the graphics hold Ready back.
  proto::LobbyPlayer viewer = pt::lobby_player(match.viewer.value(), proto::seat::Lobby{proto::Team::Alpha});
  viewer.fleet = *proto::FleetCounts::make({{proto::ClassId{0}, *proto::NonZeroU16::make(1)}});
  match.lobby.insert_or_assign(match.viewer, viewer);
  // Empties the link's queue and keeps the value of each Ready action, so a call reports what was
  // sent since the call before it. Records of other kinds are thrown away on the way.
  const auto readies = [&] {
    std::vector<bool> sent;
    while (auto record = r.link_end->records.try_recv()) {
      const auto* lobby = std::get_if<proto::session::client_record::Lobby>(&*record);
      if (lobby == nullptr) continue;
      if (const auto* ready = std::get_if<proto::lobby_action::Ready>(&lobby->action)) sent.push_back(ready->ready);
    }
    return sent;
  };
  // Offers the press and the release together, as a short tap, and draws the frame that reads
  // them.
  const auto press_r = [&] {
    r.play.offer(r.parts, *r.toolkit, ui::pass::KeyChanged{ui::keys::KeyCode::KeyR, true});
    r.play.offer(r.parts, *r.toolkit, ui::pass::KeyChanged{ui::keys::KeyCode::KeyR, false});
    return r.frame();
  };
  // Built, settled, but not every pipeline drawn once yet.
  r.gpu.pipelines_warmed = false;
  // With the residency settled, the pipelines are the one part of the graphics still missing, so
  // the refusal below can have no other cause.
  r.gpu.drawn.residency = vey_render::gpu::kResidencySettled;
  ASSERT_TRUE(r.frame());
  ASSERT_TRUE(press_r());
  ASSERT_TRUE(r.parts.screens.paint.refusal.has_value()) << "R pressed the ready button";
  EXPECT_EQ(r.parts.screens.paint.refusal->text, "The battle's graphics are still being prepared");
  EXPECT_TRUE(readies().empty());
  EXPECT_TRUE(fields_of(captured, kGraphicsReady).is_null());

  // Setting the flag is not enough: the root learns of it from a presented frame. The R key is
  // therefore pressed one frame later.
  r.gpu.pipelines_warmed = true;
  ASSERT_TRUE(r.frame());  // the first frame presented with the graphics ready
  EXPECT_FALSE(fields_of(captured, kGraphicsReady).is_null());
  // Cleared by hand so that the check after the second press cannot be met, or failed, by the
  // first refusal.
  r.parts.screens.paint.refusal.reset();
  ASSERT_TRUE(press_r());
  EXPECT_FALSE(r.parts.screens.paint.refusal.has_value());
  EXPECT_EQ(readies(), std::vector<bool>{true});
}

TEST(PlayRoot, AJoinTaskThatCannotBeSpawnedEndsTheRunWithTheErrorExitNotice) {
  Root r;
  r.assets_installed();
  r.parts.wanted = session::Join{{"127.0.0.1:9", "Ada"}, 0ns};
  // A node whose tree has finished refuses every spawn.
  const vey_common::isolation::tree::SpawnTreeNode finished = r.node();
  // The node was copied out first, because `r.node()` needs the tree. The step below is given that
  // copy directly, and the root is called without `Root::step`, which would count the expected
  // error as a test failure.
  r.tree.reset();
  auto stepped = r.play.step({r.parts, finished, r.gpu, kNow});
  ASSERT_FALSE(stepped);
  const auto* exit = std::get_if<inner_app::failure::Exit>(&stepped.error());
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(std::holds_alternative<notice::player_notice::ErrorExit>(exit->exit.notice));
  EXPECT_TRUE(exit->exit.error) << "the spawn error goes into the failure report";
}

// Checks the order in which the two asks of one frame are handled. The one taken first also
// decides whether the bare lobby plays on the user's behalf and whether the screens count the join
// as their own.
TEST(PlayRoot, TheMenusAskWinsOverTheBareEntrysInOneFrame) {
  struct Case {
    UiAsks asks;
    std::string wanted;
    bool lobby_on;
    bool from_menu;
  };
  // In the first row the menu's ask fills `wanted`, so the bare entry's is answered
  // `AlreadyPlaying` and must not turn its lobby on. The other rows give each ask alone.
  const Case cases[] = {
      {{"Menu", "Bare"}, "Menu", false, true},
      {{std::nullopt, "Bare"}, "Bare", true, false},
      {{"Menu", std::nullopt}, "Menu", false, true},
  };
  for (const Case& c : cases) {
    Root r;
    const CapturedOnThisThread captured(Level::Info);
    r.assets_installed();
    r.parts.spoke = "127.0.0.1:9";
    // Starts as the opposite of the expected value, so the check fails if the root leaves the
    // field alone.
    r.parts.screens.from_menu = !c.from_menu;
    ASSERT_TRUE(PlayProbe::take_asks(r.play, r.context(kNow), c.asks));
    ASSERT_TRUE(r.parts.wanted);
    EXPECT_EQ(r.parts.wanted->login, (session::Login{"127.0.0.1:9", c.wanted}));
    EXPECT_EQ(r.parts.lobby.is_on(), c.lobby_on);
    EXPECT_EQ(r.parts.screens.from_menu, c.from_menu);
    if (c.asks.menu) {
      EXPECT_EQ(fields_of(captured, kMenuAsked)["asked"], "Waiting");
    }
    if (c.asks.bare) {
      EXPECT_EQ(fields_of(captured, kBareAsked)["asked"], c.asks.menu ? "AlreadyPlaying" : "Waiting");
    }
  }
}

TEST(PlayRoot, TheBareEntrysEnterAsksItsJoinAndTurnsTheLobbyOnOnceTaken) {
  Root r;
  // Switches the bare name field on in place of an ask made in code: this test goes the whole way
  // from typed characters to a wanted join.
  r.parts.bare_entry_on = true;
  const CapturedOnThisThread captured(Level::Info);
  // The ask starts the loading, and the join waits for its installs.
  r.parts.assets_folder = r.data.path / "tiny";
  vey_asset::forge::tiny_with_small_sky(vey_common::testing::test_path("VEY_TINY_ASSETS"), r.parts.assets_folder);
  r.toolkit.emplace();
  ASSERT_TRUE(r.frame());
  ASSERT_TRUE(r.frame()) << "the name field has the focus";
  // The inputs go straight into the toolkit's queue, and the frames below read them. Casting each
  // `char` to a code point is right only because the name is ASCII.
  for (char c : std::string("Ada")) r.toolkit->inputs().push(ui::pass::Typed{static_cast<char32_t>(c)});
  r.toolkit->inputs().push(ui::pass::KeyChanged{ui::keys::KeyCode::Enter, true});
  r.toolkit->inputs().push(ui::pass::KeyChanged{ui::keys::KeyCode::Enter, false});
  // Allows up to three frames, since the typed text and the Enter may take more than one pass
  // before they become an ask.
  for (int i = 0; i < 3 && !r.parts.wanted; ++i) ASSERT_TRUE(r.frame());
  ASSERT_TRUE(r.parts.wanted);
  EXPECT_EQ(r.parts.wanted->login, (session::Login{r.parts.spoke, "Ada"}));
  EXPECT_EQ(fields_of(captured, kBareAsked)["asked"], "Waiting");
  EXPECT_TRUE(r.parts.lobby.is_on());
}

TEST(PlayRoot, TheStepOfAWelcomedMatchSendsTheBareLobbysActionsOnTheLink) {
  Root r;
  SessionFeed feed;
  r.welcomed(feed);
  picture::Contents& match = std::get<state::Welcomed>(r.state()).shown.picture.contents;
  // Seats the viewer in the lobby without a side, so that the bare lobby has both a side and a
  // fleet to choose.
  match.lobby.insert_or_assign(match.viewer, pt::lobby_player(match.viewer.value(), proto::seat::Lobby{}));
  const auto records = [&] {
    std::vector<proto::session::ClientRecord> taken;
    while (auto record = r.link_end->records.try_recv()) taken.push_back(std::move(*record));
    return taken;
  };
  // Run with the lobby off first: the seat alone must not make the step send anything.
  r.step();
  EXPECT_TRUE(records().empty()) << "the bare lobby is off";

  r.parts.lobby.turn_on();
  r.step();
  const auto sent = records();
  // Three records leave in one step; the test looks into the first two, the side and then the
  // fleet.
  ASSERT_EQ(sent.size(), 3u);
  const auto* team = std::get_if<proto::lobby_action::ChooseTeam>(&std::get<proto::session::client_record::Lobby>(sent[0]).action);
  ASSERT_NE(team, nullptr);
  EXPECT_EQ(team->team, proto::Team::Bravo);
  // The welcome's budget of 100 buys ten frigates at 10.
  const auto* fleet = std::get_if<proto::lobby_action::ChooseFleet>(&std::get<proto::session::client_record::Lobby>(sent[1]).action);
  ASSERT_NE(fleet, nullptr);
  EXPECT_EQ(fleet->fleet.iter().at(0).second.value(), 10);
  // The seat is unchanged, so the choices are still open and only the interval keeps the step from
  // sending them again.
  r.step(kNow + 4s);
  EXPECT_TRUE(records().empty()) << "asked again only after 5 s";
}

// A rejoin counts as the same one only if the spoke and the name both match and the root was
// `Stopped`. The table varies one of these at a time, and then checks the previous match, both
// backoffs and the time of the lost link together.
TEST(PlayRoot, AJoinFromStoppedKeepsThePreviousMatchAndLossMemoryOnlyUnderTheSameLoginAndNeverFromIdle) {
  // Spokes that never answer: a refused join would be a loss, and its decision would draw a backoff.
  const testing::SilentSpoke spoke;
  const testing::SilentSpoke other;
  const session::Login stopped_with{spoke.address(), "Ada"};
  struct Case {
    session::Login login;
    bool same;
    bool from_idle = false;
  };
  const Case cases[] = {{stopped_with, true},
                        {{spoke.address(), "Bea"}, false},
                        {{other.address(), "Ada"}, false},
                        {stopped_with, false, true}};
  for (const Case& c : cases) {
    Root r;
    r.assets_installed();
    (void)r.parts.losses.join_backoff.next_delay();
    (void)r.parts.losses.relink_backoff.next_delay();
    (void)r.parts.losses.relink_backoff.next_delay();
    // By now the join backoff has been drawn once and the relink backoff twice. The different
    // counts let the checks below tell whether each was kept by itself, and both have to be 0
    // after a fresh start.
    r.parts.losses.link_lost = kNow - 1s;
    if (!c.from_idle) r.play.become(state::Stopped{previous_match(), stopped_with, rejoin::stop_reason::Kicked{}});
    r.parts.wanted = session::Join{c.login, 0ns};
    r.step();
    ASSERT_TRUE(std::holds_alternative<state::Joining>(r.state()));
    const auto& joining = std::get<state::Joining>(r.state());
    EXPECT_EQ(joining.login, c.login);
    EXPECT_EQ(joining.previous.has_value(), c.same) << c.login.name << " " << c.login.spoke;
    EXPECT_EQ(r.parts.losses.join_backoff.attempts(), c.same ? 1u : 0u);
    EXPECT_EQ(r.parts.losses.relink_backoff.attempts(), c.same ? 2u : 0u);
    EXPECT_EQ(r.parts.losses.link_lost.has_value(), c.same);
    // Looks at the same rule from the drawing side: a previous match inside `Joining` is still the
    // one shown.
    EXPECT_EQ(PlayProbe::shown(r.play) != nullptr, c.same) << "a rejoin under the same login keeps the match on screen";
  }
}

TEST(PlayRoot, TheBackoffsAreSeededByTwoXorshiftSteps) {
  // The seed 7 (and 0, taken as 1) advanced by x ^= x << 13, x ^= x >> 7, x ^= x << 17.
  const auto step = [](std::uint64_t x) {
    // For 7 the first line gives 0xe007, the second 0xe1c7 and the third 0x1c38ee1c7, which is the
    // constant checked at the end of this test.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  // Zero needs its own rule because the shifts and xors would turn it into zero for ever. The seed
  // with all bits set makes the left shifts drop bits, so it checks the arithmetic at 64 bits.
  for (const std::uint64_t seed : {std::uint64_t{7}, std::uint64_t{0}, ~std::uint64_t{0}}) {
    const rejoin::RecentLosses losses(seed);
    const std::uint64_t join = step(seed == 0 ? 1 : seed);
    EXPECT_EQ(losses.join_backoff.state(), join);
    // The relink backoff continues from the state of the join backoff, so one seed gives the two
    // different delays.
    EXPECT_EQ(losses.relink_backoff.state(), step(join));
    EXPECT_EQ(losses.join_backoff.attempts(), 0u);
    EXPECT_FALSE(losses.link_lost);
  }
  // The same two states from Python's integers.
  EXPECT_EQ(rejoin::RecentLosses(7).join_backoff.state(), 0x1c38ee1c7u);
  EXPECT_EQ(rejoin::RecentLosses(7).relink_backoff.state(), 0x7001c71224016dc4u);
}

TEST(PlayRoot, AnAdmittedJoinIsLinkedAndTheSessionRuns) {
  Root r;
  const CapturedOnThisThread captured(Level::Info);
  StandInSpoke spoke;
  r.parts.spoke = fmt::format("127.0.0.1:{}", spoke.endpoint().port());
  r.assets_installed();
  // Goes through the menu's ask instead of setting `wanted`, so the spoke comes from
  // `parts.spoke`, which has to be set before this line.
  ASSERT_TRUE(PlayProbe::take_asks(r.play, r.context(kNow), {"Ada", std::nullopt}));
  // The spoke reads nothing until the first step is checked: a main thread held back between
  // starting the join and receiving (a loaded machine) would otherwise see the answer in that step.
  spoke.pause();
  r.step();
  ASSERT_TRUE(std::holds_alternative<state::Joining>(r.state()));
  spoke.resume();
  EXPECT_TRUE(r.step_until([&] { return !r.is<state::Joining>(); }, kNow));
  ASSERT_TRUE(std::holds_alternative<state::Linked>(r.state()));
  // The field holds JSON as a string inside the event, so it is compared as text.
  EXPECT_EQ(fields_of(captured, kAdmitted)["admitted"], R"({"Joined":{"player":7}})");
  EXPECT_FALSE(std::get<state::Linked>(r.state()).session.ended);
  // A linked session counts as under way, and for that reason the ask of "Bea" below is turned
  // down.
  EXPECT_TRUE(r.play.session_under_way(r.parts));
  EXPECT_EQ(PlayProbe::join(r.play, r.context(kNow), {"127.0.0.1:9", "Bea"}), join::JoinAsked::AlreadyPlaying);
}

TEST(PlayRoot, BatchesBeforeTheWelcomeAreKeptAndAppliedAfterItInArrivalOrder) {
  Root r;
  SessionFeed feed;
  r.assets_installed();
  r.linked(feed);
  const auto playing = proto::seat::Playing{proto::Team::Alpha};
  // Records that need a match come before the welcome here. The ship 7 appears in one batch and
  // gets its full state in the next, so applying them in the wrong order would also lose the ship.
  feed.batch({{11, pt::lobby_player(2, playing)}, {11, pt::appears(7, 3)}});
  feed.batch({{11, proto::PlayerLeft{pt::player(2)}}, {11, pt::lobby_player(3, playing)}, {11, pt::whole(7, 11)}});
  r.step();
  ASSERT_TRUE(std::holds_alternative<state::Linked>(r.state()));
  EXPECT_EQ(std::get<state::Linked>(r.state()).batches.size(), 2u);
  EXPECT_FALSE(r.play.step(r.context(kNow)).value()) << "no match is shown before the welcome";

  // The welcome carries tick 10, which is older than the kept batches of tick 11, and shares its
  // batch with a record of tick 12. The kept batches must come after the welcome, although they
  // arrived before it.
  feed.batch({{10, pt::welcome()}, {12, pt::lobby_player(4, playing)}});
  r.step();
  ASSERT_TRUE(std::holds_alternative<state::Welcomed>(r.state()));
  const auto& lobby = welcomed_of(r.play).shown.picture.contents.lobby;
  // In arrival order player 2 joins and leaves; the other way round it would stay.
  EXPECT_FALSE(lobby.contains(pt::player(2)));
  EXPECT_TRUE(lobby.contains(pt::player(3)));
  EXPECT_TRUE(lobby.contains(pt::player(4)));
  EXPECT_EQ(r.gpu.views_opened, 1u);
  // Two kept batches and the welcome's, at 1 ms each.
  EXPECT_EQ(r.parts.decode_time, 3ms) << "every kept batch's decode time counts";
  // The same step flushed the ship's changes to the scene, in an order the scene takes whole.
  EXPECT_TRUE(r.gpu.consumers.rows.contains(pt::ship(7)));
  EXPECT_TRUE(r.gpu.consumers.ignored.empty());
  ASSERT_FALSE(r.gpu.flush_times.empty());
  // The flush uses the clock after the whole step: 12 is the highest tick among the three batches.
  EXPECT_EQ(r.gpu.flush_times.back(), (RenderTime{12, 0.0f})) << "the clock's newest tick";
  EXPECT_EQ(PlayProbe::join(r.play, r.context(kNow), {"127.0.0.1:9", "Bea"}), join::JoinAsked::AlreadyPlaying);
}

TEST(PlayRoot, InWelcomedTheBatchesBeforeALossAreAppliedAndTheLaterOnesDropped) {
  Root r;
  SessionFeed feed;
  r.welcomed(feed);
  const CapturedOnThisThread captured(Level::Warn);
  const auto playing = proto::seat::Playing{proto::Team::Alpha};
  // The batch, the loss and the later batch are in the channel before the step runs, so a single
  // step has to apply the first, act on the second and discard the third.
  feed.batch({{11, pt::lobby_player(4, playing)}});
  feed.lost(session::lost::LinkEnded{vey_transport::client::link_ended::Goodbye{proto::GoodbyeReason::Kicked}});
  feed.batch({{12, pt::lobby_player(5, playing)}});
  r.step();
  ASSERT_TRUE(std::holds_alternative<state::Stopped>(r.state()));
  const auto& stopped = std::get<state::Stopped>(r.state());
  ASSERT_TRUE(stopped.previous) << "the shown match becomes the previous one";
  // Player 4 came before the loss and must be in the match that is kept; player 5 came after it
  // and must not.
  EXPECT_TRUE(stopped.previous->shown.picture.contents.lobby.contains(pt::player(4)));
  EXPECT_FALSE(stopped.previous->shown.picture.contents.lobby.contains(pt::player(5)));
  EXPECT_EQ(fields_of(captured, rejoin::kGoodbyeLogged)["goodbye"], "Kicked");
  EXPECT_EQ(stopped.stop, rejoin::StopReason{rejoin::stop_reason::Kicked{}});
}

// Each end is tried in both states. `Finished` is a quiet end that must not log or rejoin, while
// `Backlogged` is treated as a fault of this side and starts a new join.
TEST(PlayRoot, ASessionThatEndsWithoutALossLeavesTheStateEndedAndABacklogIsALoss) {
  struct Case {
    bool welcomed;
    session::SessionEnd end;
  };
  for (const Case c : {Case{false, session::SessionEnd::Finished}, Case{true, session::SessionEnd::Finished},
                       Case{false, session::SessionEnd::Backlogged}, Case{true, session::SessionEnd::Backlogged}}) {
    Root r;
    SessionFeed feed;
    if (c.welcomed) {
      r.welcomed(feed);
    } else {
      r.linked(feed);
    }
    const CapturedOnThisThread captured(Level::Warn);
    feed.finish(c.end);
    const Instant deadline = Clock::now() + kLongWait;
    // True also for any other state, because a loss moves the root out of `Linked` and `Welcomed`
    // and there is no session left to ask.
    const auto ended = [&] {
      if (auto* l = std::get_if<state::Linked>(&r.state())) return l->session.ended;
      if (auto* w = std::get_if<state::Welcomed>(&r.state())) return w->session.ended;
      return true;
    };
    // The thread notices `finish` on its own time, so this waits in real time, although the steps
    // are all given `kNow`.
    while (!ended() && Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
      r.step();
    }
    if (c.end == session::SessionEnd::Finished) {
      // The indices count the state's alternatives from 0: 2 is `Linked` and 3 is `Welcomed`.
      EXPECT_EQ(r.state().index(), c.welcomed ? 3u : 2u) << "the same state, marked ended";
      EXPECT_TRUE(captured.lines().empty()) << "no loss";
    } else {
      EXPECT_TRUE(std::holds_alternative<state::Joining>(r.state())) << "a first loss of ours rejoins";
      EXPECT_FALSE(fields_of(captured, rejoin::kChannelFullLogged).is_null());
    }
  }
}

TEST(PlayRoot, LinkedKeepsAtMost4096BatchesAndOneMoreEndsTheSession) {
  Root r;
  SessionFeed feed;
  r.linked(feed);
  // The channel takes all of these without a step in between, and the single step below moves them
  // all into the state.
  for (std::size_t i = 0; i < kKeptBatches; ++i) feed.batch({});
  r.step();
  ASSERT_TRUE(std::holds_alternative<state::Linked>(r.state()));
  EXPECT_EQ(std::get<state::Linked>(r.state()).batches.size(), kKeptBatches);
  const CapturedOnThisThread captured(Level::Warn);
  // One batch past the limit. The root does not drop the oldest or the newest batch, since a match
  // built with a gap would be wrong; it gives the session up as a loss.
  feed.batch({});
  r.step();
  EXPECT_TRUE(std::holds_alternative<state::Joining>(r.state())) << "a first loss of ours rejoins";
  EXPECT_FALSE(fields_of(captured, rejoin::kChannelFullLogged).is_null());
}

TEST(PlayRoot, AStepEndsWhileTheSessionKeepsSending) {
  Root r;
  SessionFeed feed;
  r.welcomed(feed);
  std::atomic<bool> stop = false;
  std::atomic<std::size_t> sent = 0;
  // Sends as fast as it can. A refused send, as on a full channel, is simply tried again, and
  // `sent` counts the accepted ones, so the loop below runs until at least two steps' worth has
  // gone through.
  std::thread sender([&] {
    while (!stop) {
      if (feed.events->try_send(session::session_event::Batch{session::RecordBatch{{}, kNow, 0ns, std::nullopt, 0}})) {
        ++sent;
      }
    }
  });
  // A step that took events until none is left would race the sender for ever.
  while (sent < 2 * kEventsPerStep) r.step();
  // The thread uses locals of this test by reference, and destroying a joinable `std::thread` ends
  // the program. It must be joined before the scope ends, so no `ASSERT_` may stand between its
  // start and the join.
  stop = true;
  sender.join();
  EXPECT_TRUE(std::holds_alternative<state::Welcomed>(r.state()));
}

TEST(PlayRoot, TheShownMatchsWatchAndClockFollowItsBatches) {
  Root r;
  SessionFeed feed;
  r.welcomed(feed);  // tick 10 at kNow
  // Tick 30 arriving one second later fits 20 ticks a second exactly: 10 + 20 = 30. The clock
  // therefore has nothing to correct, and the flush time is a whole tick.
  feed.batch({{30, proto::Bitrate{999'999}}}, kNow + 1s);
  r.step(kNow + 1s);
  const Shown& shown = welcomed_of(r.play).shown;
  EXPECT_EQ(shown.watch.samples().size(), 2u) << "the welcome's batch and this one";
  // 20 ticks a second from tick 10, and the batch's tick 30 agrees.
  EXPECT_EQ(r.gpu.flush_times.back(), (RenderTime{30, 0.0f}));
  EXPECT_EQ(shown.watch.bitrate().judgement, session::watch::Judgement::Fine) << "judged before the batch came";
  // The same time again: the watch is judged at the start of a step, so the batch taken by the
  // step before is seen only by this one.
  r.step(kNow + 1s);
  EXPECT_EQ(shown.watch.bitrate().judgement, session::watch::Judgement::Suspect);
  // Two seconds after the rate became suspect it counts as a problem.
  r.step(kNow + 3s);
  EXPECT_EQ(shown.watch.problems(), std::vector<session::watch::Problem>{session::watch::problem::Bitrate{999'999}});
}

// The screens' acts as the root applies them after a frame.
struct Acts : Root {
  // Applies one act without drawing a frame. The result is the name of a join the act asks for, or
  // nothing; carrying that ask out is left to `take_asks`.
  std::optional<std::string> apply(screens::ScreenAct act) {
    if (!toolkit) toolkit.emplace();
    return play.screen_act(parts, FrameInputs{gpu, *toolkit, ui_frame, {1280, 720}, 1.0f, kNow}, act);
  }
};

TEST(PlayRoot, TwoPlayActsInOneFrameJoinWithTheSecondNameAndClearTheNote) {
  Acts r;
  r.parts.screens.note = screens::view::note::KeptFailing{};
  // The note and the successor mark are both set beforehand, so the checks show that a Play act
  // clears them.
  r.parts.screens.set_successor(true);
  UiAsks asks;
  for (const char* name : {"Ada", "Bea"}) {
    // Gathers the acts of one frame in order; a later name overwrites an earlier one, while an act
    // without an ask leaves it alone.
    if (auto asked = r.apply(screens::act::Play{name})) asks.menu = std::move(asked);
  }
  EXPECT_EQ(asks.menu, "Bea");
  EXPECT_FALSE(r.parts.screens.note.has_value());
  EXPECT_FALSE(r.parts.screens.successor());
}

TEST(PlayRoot, CancellingAJoinAfterFailedTriesLeavesTheNoAnswerNoteAndOtherwiseKeepsTheNote) {
  for (const std::uint32_t tries : {2u, 0u}) {
    Acts r;
    SessionFeed feed;
    r.linked(feed);
    // With 2 tries the cancel has something to report and replaces the note; with 0 the note about
    // the removal must survive, because it is still the last thing the player should read.
    r.parts.screens.retries = tries;
    r.parts.screens.note = screens::view::note::Removed{};
    EXPECT_EQ(r.apply(screens::act::CancelJoin{}), std::nullopt);
    EXPECT_TRUE(r.is<state::Idle>());
    ASSERT_TRUE(r.parts.screens.note.has_value());
    if (tries > 0) {
      EXPECT_TRUE(std::holds_alternative<screens::view::note::NoAnswer>(*r.parts.screens.note));
    } else {
      EXPECT_TRUE(std::holds_alternative<screens::view::note::Removed>(*r.parts.screens.note));
    }
    EXPECT_EQ(r.parts.screens.retries, 0u);
  }
}

TEST(PlayRoot, APlayActAfterFailedTriesAndAStopStartsCountingAgainSoAnEarlyCancelLeavesNoNote) {
  Acts r;
  r.assets_installed();
  // The stopped join had the same spoke and name as the new one, so the cleared count comes from
  // the Play act and not from a change of login.
  r.play.become(state::Stopped{std::nullopt, {r.parts.spoke, "Ada"}, rejoin::stop_reason::OursTooOften{}});
  r.parts.screens.retries = 3;  // the stopped join's unanswered tries
  r.parts.screens.note = screens::view::note::KeptFailing{};
  ASSERT_EQ(r.apply(screens::act::Play{"Ada"}), "Ada");
  EXPECT_EQ(r.parts.screens.retries, 0u) << "the connecting screen would read \"Trying again (try 4)\"";
  ASSERT_TRUE(PlayProbe::take_asks(r.play, r.context(kNow), UiAsks{.menu = "Ada", .bare = std::nullopt}));
  ASSERT_TRUE(r.parts.wanted);
  // The join is still waiting in `wanted` at this point, so the cancel also covers a join that has
  // not started.
  EXPECT_EQ(r.apply(screens::act::CancelJoin{}), std::nullopt);
  EXPECT_TRUE(r.is<state::Idle>());
  EXPECT_FALSE(r.parts.screens.note.has_value()) << "no try of this join went unanswered";
}

// A goodbye that finds the open link's lock poisoned is logged, and the leave still completes.
TEST(PlayRoot, ALeaveWhoseGoodbyeFindsTheLinkLockPoisonedWarnsAndStillLeaves) {
  Acts r;
  SessionFeed feed;
  r.linked(feed);
  // Stands for a rejoin that is already planned. Leaving has to clear it, or the next step would
  // connect the player again.
  r.parts.wanted = session::Join{session::Login{"127.0.0.1:7777", "Ada"}, std::chrono::nanoseconds{0}};
  vey_transport::testing::TransportInside::poison_link(r.parts.transport);
  const CapturedOnThisThread captured(Level::Info);
  EXPECT_EQ(r.apply(screens::act::Leave{}), std::nullopt);
  // The lock's failure is a structured value written as a JSON string inside the event, so it is
  // parsed a second time below.
  const nlohmann::json warned = fields_of(captured, "the leave's goodbye found the open link's lock poisoned");
  ASSERT_FALSE(warned.is_null()) << ::testing::PrintToString(captured.lines());
  ASSERT_TRUE(warned["poisoned"].is_string()) << warned;
  EXPECT_EQ(nlohmann::json::parse(warned["poisoned"].get<std::string>()), (nlohmann::json{{"part", "open link"}}));
  EXPECT_FALSE(warned.contains("error"));
  EXPECT_TRUE(r.is<state::Idle>());
  EXPECT_FALSE(r.parts.wanted.has_value()) << "no rejoin follows";
}

TEST(PlayRoot, TheWindowModeActChangesTheModeWhenTheSettingsMayNotBeWritten) {
  Acts r;
  // Without a folder to save to, the act must still change the value in memory and must not create
  // a file elsewhere.
  r.parts.settings.save_dir.reset();
  (void)r.apply(screens::act::SetWindowMode{window_mode::WindowMode::Windowed});
  EXPECT_EQ(r.parts.settings.file.window_mode, window_mode::WindowMode::Windowed);
  EXPECT_FALSE(std::filesystem::exists(r.parts.data_folder / "settings.toml"));
  (void)r.apply(screens::act::Quit{});
  EXPECT_TRUE(r.parts.quit_asked);
}

TEST(PlayRoot, TheGraphicsAndPlayerSettingsActsWriteTheSettingsFileAndThePlayersValuesGoLive) {
  Acts r;
  r.parts.settings.save_dir = r.parts.data_folder;
  r.parts.settings.why = "an earlier read problem";
  (void)r.apply(screens::act::SetGraphics{graphics::Graphics::Low});
  // Reads the file back from disk, so the check covers the write and not just the value in memory.
  EXPECT_EQ(graphics::GraphicsSetting::load(r.parts.data_folder).file.graphics, graphics::Graphics::Low);
  EXPECT_FALSE(r.parts.settings.why) << "a successful write clears the read problem";

  ui::settings::UiSettings chosen;
  chosen.preset = ui::keys::Preset::Mnemonic;
  chosen.names = false;
  // Differs from the defaults in three fields, one each from the key preset, the labels and the
  // camera, so a partly copied setting would show up.
  chosen.focus_distance_diameters = 4.0f;
  (void)r.apply(screens::act::PlayerSettings{chosen});
  ASSERT_TRUE(r.toolkit);
  EXPECT_EQ(r.toolkit->settings(), chosen) << "the in-match UI uses them from the next frame";
  const auto saved = graphics::GraphicsSetting::load(r.parts.data_folder).file;
  EXPECT_EQ(saved.player, chosen.player());
  // Both acts write the same file, so the second one must carry over what the first one saved.
  EXPECT_EQ(saved.graphics, graphics::Graphics::Low) << "the graphics level stays as set";
}

// The texts of the in-match top bar's rows in the last frame.
std::vector<std::string> top_bar_texts(const ui::Ui& ui) {
  // Collects the first member of each row in the panel named "top"; other panels are skipped. It
  // is empty if the in-match UI has not run, which the caller uses as a check.
  std::vector<std::string> texts;
  for (const auto& rows : ui.panels().rows) {
    if (rows.name != "top") continue;
    for (const auto& row : rows.rows) texts.emplace_back(row.first);
  }
  return texts;
}

TEST(PlayRoot, TheShownMatchsNetworkProblemsReachTheTopBarAndNoWindowOfTheirOwn) {
  Root r;
  SessionFeed feed;
  r.welcomed(feed);
  Shown& shown = std::get<state::Welcomed>(r.state()).shown;
  picture::Contents& match = shown.picture.contents;
  // The match has to be running and the viewer seated in it, or the lobby would be drawn in place
  // of the in-match top bar.
  match.status = proto::match_status::Running{10, 100000, {{1, 1}, {1, 1}}, std::nullopt};
  match.lobby.insert_or_assign(match.viewer,
                               pt::lobby_player(match.viewer.value(), proto::seat::Playing{proto::Team::Alpha}));
  ASSERT_TRUE(r.frame({1280, 720}, kNow));
  // Builds the list again on each call, since the rows belong to the last frame, and wants the
  // text exactly once, so a doubled warning fails too.
  const auto holds = [&](std::string_view text) { return std::ranges::count(top_bar_texts(shown.ui), text) == 1; };
  ASSERT_FALSE(top_bar_texts(shown.ui).empty()) << "the in-match UI ran";
  EXPECT_FALSE(holds("⚠ network"));
  feed.batch({{30, proto::Bitrate{999'999}}}, kNow + 1s);
  r.step(kNow + 1s);  // takes the batch, judged before it came
  r.step(kNow + 1s);  // the low bit rate is suspect
  r.step(kNow + 3s);  // and shown after 2 s
  ASSERT_EQ(welcomed_of(r.play).shown.watch.problems().size(), 1u);
  ASSERT_TRUE(r.frame({1280, 720}, kNow + 3s));
  EXPECT_TRUE(holds("⚠ network"));
  // The rate of 999 999 bit/s is below the limit but rounds to 1 in the text, which is why both
  // numbers read the same.
  EXPECT_TRUE(holds("Connection 1 Mbit/s (under 1 Mbit/s). Vov ships update less often."));
  EXPECT_EQ(ImGui::FindWindowByName("network"), nullptr) << "the top bar's warning is the only place they show";
}

// The same pointer move is offered twice, first under the lobby and then in a running match. In
// both cases the queue must be empty after the frame; only `hover.pointer` tells a dropped input
// from one that was read.
TEST(PlayRoot, TheInMatchUiTakesItsInputsUnderARunningMatchAndTheLobbyDropsThemUnread) {
  Root r;
  SessionFeed feed;
  r.welcomed(feed);
  ASSERT_TRUE(r.frame());
  Shown& shown = std::get<state::Welcomed>(r.state()).shown;
  r.play.offer(r.parts, *r.toolkit, ui::pass::PointerMoved{1200, 700});
  ASSERT_EQ(shown.ui.inputs().size(), 1u) << "the toolkit left it to the match";
  ASSERT_TRUE(r.frame());
  EXPECT_TRUE(shown.ui.inputs().empty());
  EXPECT_EQ(shown.ui.hover.pointer, (ui::Point{0, 0})) << "dropped unread: the lobby hides the match";

  picture::Contents& match = shown.picture.contents;
  match.status = proto::match_status::Running{10, 100000, {{1, 1}, {1, 1}}, std::nullopt};
  match.lobby.insert_or_assign(match.viewer,
                               pt::lobby_player(match.viewer.value(), proto::seat::Playing{proto::Team::Alpha}));
  r.play.offer(r.parts, *r.toolkit, ui::pass::PointerMoved{1200, 700});
  ASSERT_TRUE(r.frame());
  EXPECT_TRUE(shown.ui.inputs().empty());
  EXPECT_EQ(shown.ui.hover.pointer, (ui::Point{1200, 700})) << "read by the in-match frame";
  // The status above gives tick 10 as the start, and the camera keeps it so as to go home once per
  // match.
  EXPECT_EQ(shown.ui.camera.match_start_seen, 10u) << "the frame's watch saw the start";
  EXPECT_EQ(r.gpu.overlays_set.size(), 1u) << "the in-match UI's first overlays";
  ASSERT_TRUE(r.frame());
  // A second frame without changes must not send the overlays again, so the count stays at 1.
  EXPECT_EQ(r.gpu.overlays_set.size(), 1u) << "unchanged overlays stay with the scene";
}

TEST(PlayRoot, ASideOnlyChosenWhileTheMatchRunsShowsTheLobbyAndTheInMatchUiDropsItsInputs) {
  // The screen's kind and what the screens paint are one choice: a viewer with a side picked in
  // the lobby but no seat in the running match watches the lobby, and the match under it takes no input.
  Root r;
  SessionFeed feed;
  r.welcomed(feed);
  // Drawn before the first offer, which needs `toolkit` to exist.
  ASSERT_TRUE(r.frame());  // the toolkit's first pass
  Shown& shown = std::get<state::Welcomed>(r.state()).shown;
  picture::Contents& match = shown.picture.contents;
  match.status = proto::match_status::Running{10, 100000, {{1, 1}, {1, 1}}, std::nullopt};
  // This seat names a side but is still a lobby seat. The test swaps it for a respawning seat
  // later and offers the same input, so the seat alone makes the difference.
  match.lobby.insert_or_assign(match.viewer,
                               pt::lobby_player(match.viewer.value(), proto::seat::Lobby{proto::Team::Alpha}));
  r.play.offer(r.parts, *r.toolkit, ui::pass::PointerMoved{1200, 700});
  ASSERT_TRUE(r.frame());
  EXPECT_TRUE(shown.ui.inputs().empty());
  EXPECT_EQ(shown.ui.hover.pointer, (ui::Point{0, 0})) << "dropped unread under the lobby";

  match.lobby.insert_or_assign(match.viewer,
                               pt::lobby_player(match.viewer.value(), proto::seat::Respawning{proto::Team::Alpha, 400}));
  r.play.offer(r.parts, *r.toolkit, ui::pass::PointerMoved{1200, 700});
  ASSERT_TRUE(r.frame());
  EXPECT_EQ(shown.ui.hover.pointer, (ui::Point{1200, 700})) << "respawning is a seat in the match";
}

TEST(PlayRoot, TheInMatchFrameReadsTheGpusNewestVolleysAndLabelGroups) {
  Root r;
  SessionFeed feed;
  r.welcomed(feed);
  Shown& shown = std::get<state::Welcomed>(r.state()).shown;
  picture::Contents& match = shown.picture.contents;
  match.status = proto::match_status::Running{10, 100000, {{1, 1}, {1, 1}}, std::nullopt};
  match.lobby.insert_or_assign(match.viewer,
                               pt::lobby_player(match.viewer.value(), proto::seat::Playing{proto::Team::Alpha}));
  const auto missile = [](std::uint64_t id) { return *proto::MissileId::make(id); };
  // The positions and the tick 12.5 are sample values to find again in the shown match, as if the
  // GPU had just read them back.
  r.gpu.volleys = vey_render::missiles::VolleyList{
      {{missile(7), {128, 0, 0}, {}, 3}, {missile(9), {256, 0, 0}, {}, 1}}, {12, 0.5f}};
  // Each pair ends with missile 7, for volley 7 itself and for volley 9, so the two volleys form a
  // single group with 7 as its root.
  r.gpu.groups.volleys = {{missile(7), missile(7)}, {missile(9), missile(7)}};
  ASSERT_TRUE(r.frame());
  ASSERT_EQ(shown.volleys.size(), 2u);
  EXPECT_EQ(shown.volleys[1].id, missile(9));
  EXPECT_EQ(shown.volleys_at, (vey_render::view::RenderTime{12, 0.5f}));
  ASSERT_EQ(shown.ui.labels.volley_groups.size(), 1u) << "the read-back's volley group reached the frame";
  EXPECT_EQ(shown.ui.labels.volley_groups[0].root, missile(7));

  // A frame can come without a new read-back. Clearing the list then would make the labels
  // flicker, so the last volleys have to stay.
  r.gpu.volleys.reset();
  ASSERT_TRUE(r.frame());
  EXPECT_EQ(shown.volleys.size(), 2u) << "no new read-back: the last one stays";
}

// A running match seen from the play root: two own frigates holding 1 km apart where the camera
// looks, drawn there by the scene, with window inputs offered as the window's app offers them.
struct TwoFrigates {
  Root r;
  SessionFeed feed;
  // Points into the root's `Welcomed` state: null until `start` has run, and dangling once the
  // root changes state.
  Shown* shown = nullptr;
  proto::GridPos focus;

  // The order matters: a first frame to make the toolkit, then a running match with the viewer
  // seated, a frame that moves the camera, and only then the ships, since their places are taken
  // from where the camera looks. Callers need `ASSERT_NO_FATAL_FAILURE`, because an `ASSERT_` in
  // here returns just from this function.
  void start() {
    r.welcomed(feed);
    ASSERT_TRUE(r.frame());
    shown = &std::get<state::Welcomed>(r.state()).shown;
    picture::Contents& match = shown->picture.contents;
    match.status = proto::match_status::Running{10, 100000, {{1, 1}, {1, 1}}, std::nullopt};
    match.lobby.insert_or_assign(match.viewer,
                                 pt::lobby_player(match.viewer.value(), proto::seat::Playing{proto::Team::Alpha}));
    ASSERT_TRUE(r.frame());  // the camera goes home for the match's start
    focus = shown->ui.camera.rig.focus();
    feed.batch({{10, pt::appears(1, match.viewer.value(), proto::Team::Alpha, 1)},
                {10, pt::whole(1, 10)},
                {10, pt::appears(2, match.viewer.value(), proto::Team::Alpha, 2)},
                {10, pt::whole(2, 10)}});
    r.step();
    // Gives each ship a standing Holding order and a row for the scene. 128000 grid units are 1
    // km, so ship 1 lies 1 km and ship 2 lies 2 km along x from the camera's focus.
    for (std::uint64_t id : {1, 2}) {
      match.ships.standing(pt::ship(id), proto::StandingOrders{proto::movement::Holding{}, std::nullopt, std::nullopt,
                                                               std::nullopt});
      vey_shader_common::ShipRow row{};
      row.position = proto::GridPos{focus.x + int(id) * 128000, focus.y, focus.z};
      row.start_tick = 10;
      // The quaternion (0, 0, 0, 1) means no rotation.
      row.orientation = *vey_shader_common::Orientation::round(vey_shader_common::vec4(0.0f, 0.0f, 0.0f, 1.0f));
      row.live = 1;
      (*r.gpu.rows)[pt::ship(id)] = row;
    }
    // Draws the ships once, and leaves `last_view` behind for `screen_of`.
    ASSERT_TRUE(r.frame());
    ASSERT_TRUE(shown->ui.camera.last_view);
  }
  ui::Ui& ui() { return shown->ui; }
  // Finds the pixel at which a grid position was drawn in the last frame. The position is taken
  // relative to the camera's eye, and the 1280 by 720 viewport must match the size given to
  // `frame`. A point that cannot be projected fails the test and gives (0, 0).
  ui::pass::Vec2 screen_of(proto::GridPos at) const {
    const auto projected = vey_shader_common::overlay::draw::project(
        *shown->ui.camera.last_view, vey_shader_common::vec4(0.0f, 0.0f, 1280.0f, 720.0f),
        ui::camera::offset_m(shown->ui.camera.rig.pose().eye, at));
    EXPECT_TRUE(projected);
    return projected ? ui::pass::Vec2{projected->pixel.x, projected->pixel.y} : ui::pass::Vec2{};
  }
  void offer(const ui::pass::UiInput& input) { r.play.offer(r.parts, *r.toolkit, input); }
  // Queues a tap of the key without drawing; the next frame reads it.
  void press(ui::keys::KeyCode key) {
    offer(ui::pass::KeyChanged{key, true});
    offer(ui::pass::KeyChanged{key, false});
  }
  // The orders that left on the link since the last call.
  std::vector<proto::Order> sent() {
    // Empties the link's queue, so records of other kinds are discarded and a second call without
    // a frame between returns nothing.
    std::vector<proto::Order> orders;
    while (auto record = r.link_end->records.try_recv()) {
      if (const auto* order = std::get_if<proto::session::client_record::Order>(&*record)) orders.push_back(order->order);
    }
    return orders;
  }
};

TEST(PlayRoot, OrdersFromWindowInputsReachTheLinkAndAClosedMenuSendsNothing) {
  // The whole road of an order through the play root: window inputs offered to the UI pass reach
  // the in-match frame, which selects, drafts and sends, and the order leaves on the session's link.
  TwoFrigates m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  Root& r = m.r;
  Shown& shown = *m.shown;
  const proto::GridPos focus = m.focus;
  const auto screen_of = [&](proto::GridPos at) { return m.screen_of(at); };
  const auto offer = [&](const ui::pass::UiInput& input) { m.offer(input); };
  const auto sent = [&] { return m.sent(); };
  const auto second = screen_of(proto::GridPos{focus.x + 2 * 128000, focus.y, focus.z});
  // Moving comes a frame before clicking, because the click acts on the ship that the previous
  // frame found under the pointer. The same holds for the moves further down.
  offer(ui::pass::PointerMoved{second.x, second.y});
  ASSERT_TRUE(r.frame());  // hovered
  offer(ui::pass::ButtonChanged{0, 0, true});
  offer(ui::pass::ButtonChanged{0, 0, false});
  ASSERT_TRUE(r.frame());
  ASSERT_EQ(shown.ui.selection.ship, pt::ship(2)) << "the click selected the second frigate";
  offer(ui::pass::KeyChanged{ui::keys::KeyCode::KeyW, true});
  offer(ui::pass::KeyChanged{ui::keys::KeyCode::KeyW, false});
  ASSERT_TRUE(r.frame());
  ASSERT_TRUE(std::holds_alternative<ui::drafting::Path>(shown.ui.drafts.slot)) << "W drafts a path";
  // A point 2 km from the second frigate along negative z, at its own height.
  const auto ahead = screen_of(proto::GridPos{focus.x + 2 * 128000, focus.y, focus.z - 256000});
  offer(ui::pass::PointerMoved{ahead.x, ahead.y});
  ASSERT_TRUE(r.frame());
  offer(ui::pass::ButtonChanged{1, 1, true});
  offer(ui::pass::ButtonChanged{1, 1, false});
  ASSERT_TRUE(r.frame());

  // Exactly one order: selecting the ship and opening the draft must not have sent anything, only
  // the click that placed the path.
  std::vector<proto::Order> orders = sent();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].ship, pt::ship(2));
  const auto* movement = std::get_if<proto::command::Movement>(&orders[0].command);
  ASSERT_NE(movement, nullptr);
  const auto* path = std::get_if<proto::movement::Path>(&movement->movement);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->path.waypoints().size(), 1u);
  EXPECT_EQ(path->path.waypoints()[0].at.grid().y, focus.y) << "placed at the ship's height";

  // Ctrl+Z takes the path back: the frigate holds again.
  offer(ui::pass::Modifiers{false, true, false});
  // The modifier is set before the key and cleared after it, so that the Escape later in this test
  // is not read as a chord.
  offer(ui::pass::KeyChanged{ui::keys::KeyCode::KeyZ, true});
  offer(ui::pass::KeyChanged{ui::keys::KeyCode::KeyZ, false});
  offer(ui::pass::Modifiers{false, false, false});
  ASSERT_TRUE(r.frame());
  orders = sent();
  ASSERT_EQ(orders.size(), 1u);
  // Undo sends the order the ship had before, which was the Holding that `start` gave it.
  EXPECT_EQ(orders[0], (proto::Order{pt::ship(2), proto::command::Movement{proto::movement::Holding{}}}));

  // A right click on the other frigate opens its menu, and Escape closes it: nothing is sent.
  const auto first = screen_of(proto::GridPos{focus.x + 128000, focus.y, focus.z});
  offer(ui::pass::PointerMoved{first.x, first.y});
  ASSERT_TRUE(r.frame());
  offer(ui::pass::ButtonChanged{1, 1, true});
  offer(ui::pass::ButtonChanged{1, 1, false});
  ASSERT_TRUE(r.frame());
  ASSERT_TRUE(shown.ui.hover.radial) << "the radial menu opened";
  offer(ui::pass::KeyChanged{ui::keys::KeyCode::Escape, true});
  offer(ui::pass::KeyChanged{ui::keys::KeyCode::Escape, false});
  ASSERT_TRUE(r.frame());
  EXPECT_FALSE(shown.ui.hover.radial);
  EXPECT_TRUE(sent().empty());
}

// The first half sends Stop and Escape while an element is open, and the second sends the same two
// keys after it has closed. A draft opened beforehand shows whether Escape got through to the
// match, and the link shows whether Stop did.
TEST(PlayRoot, WhileAnElementStandsOverTheMatchItsKeysCommandNoShipAndItsEscapeCancelsNothing) {
  using ui::keys::KeyCode;
  struct Case {
    const char* element;
    void (*open)(screens::PaintState&);
  };
  // Lambdas without captures, so they convert to the plain function pointer of `Case`.
  const Case cases[] = {
      {"the game menu", [](screens::PaintState& p) { p.game_menu = true; }},
      {"the graphics popup", [](screens::PaintState& p) { p.graphics_popup = true; }},
      {"the credits overlay", [](screens::PaintState& p) { p.open(screens::Overlay::Credits, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    TwoFrigates m;
    ASSERT_NO_FATAL_FAILURE(m.start());
    screens::PaintState& paint = m.r.parts.screens.paint;
    ASSERT_EQ(m.ui().selection.ship, pt::ship(1)) << "the first own ship is selected";
    m.press(KeyCode::KeyA);
    ASSERT_TRUE(m.r.frame());
    ASSERT_TRUE(std::holds_alternative<ui::drafting::ApproachTarget>(m.ui().drafts.slot)) << "A opens the pick";

    c.open(paint);
    ASSERT_TRUE(m.r.frame());
    ASSERT_TRUE(paint.modal());
    // Stop comes before Escape, so it arrives while the element is still open; the other way round
    // it might rightly reach the match.
    m.press(KeyCode::KeyS);  // Stop, were it the match's
    m.press(KeyCode::Escape);
    ASSERT_TRUE(m.r.frame());
    EXPECT_FALSE(paint.modal()) << "Escape closed it";
    EXPECT_TRUE(m.sent().empty()) << "no ship was stopped behind it";
    EXPECT_TRUE(std::holds_alternative<ui::drafting::ApproachTarget>(m.ui().drafts.slot))
        << "the Escape that closed it cancelled nothing in the match";

    // Here Escape comes first, so that it meets the open pick; the Stop after it then commands the
    // selected ship.
    m.press(KeyCode::Escape);
    m.press(KeyCode::KeyS);
    ASSERT_TRUE(m.r.frame());
    EXPECT_TRUE(std::holds_alternative<ui::drafting::None>(m.ui().drafts.slot)) << "now Escape cancels the pick";
    const std::vector<proto::Order> orders = m.sent();
    ASSERT_EQ(orders.size(), 1u) << "and S stops the ship";
    EXPECT_EQ(orders[0], (proto::Order{pt::ship(1), proto::command::Movement{proto::movement::Holding{}}}));
  }
}

TEST(PlayRoot, AKeyHeldAsTheGameMenuOpensIsLetGoInTheMatch) {
  // The press reached the match, the menu opened, the release came while it was open: the camera's
  // pan key must not stay held behind the menu.
  TwoFrigates m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  m.offer(ui::pass::KeyChanged{ui::keys::KeyCode::ArrowLeft, true});
  ASSERT_TRUE(m.r.frame());
  m.r.parts.screens.paint.game_menu = true;
  ASSERT_TRUE(m.r.frame());
  // The release is offered while the menu takes the keys. It still has to reach the match, whose
  // view of the key would otherwise stay at pressed.
  m.offer(ui::pass::KeyChanged{ui::keys::KeyCode::ArrowLeft, false});
  ASSERT_TRUE(m.r.frame());
  const proto::GridPos still = m.ui().camera.rig.focus();
  // A key still held would have moved the focus during this one second.
  ASSERT_TRUE(m.r.frame(PixelSize{1280, 720}, kNow + 1s));
  EXPECT_EQ(m.ui().camera.rig.focus(), still) << "the camera does not pan on its own";
}

TEST(PlayRoot, TheUiStepOpensItsPassMenuAndOutSpansAroundTheInMatchFrame) {
  TwoFrigates m;
  ASSERT_NO_FATAL_FAILURE(m.start());
  std::vector<std::string> names;
  {
    // Records spans just for its own scope, and so for one frame; the names are copied out before
    // it ends.
    const vey_common::logging::testing::SpansOnThisThread spans;
    ASSERT_TRUE(m.r.frame());
    names = spans.names();
  }
  // Other parts of the frame may open spans too. They are removed, so the comparison covers the
  // presence and the order of these four.
  std::erase_if(names, [](const std::string& name) {
    return name != "ui.pass" && name != "ui.frame" && name != "ui.menu" && name != "ui.out";
  });
  EXPECT_EQ(names, (std::vector<std::string>{"ui.pass", "ui.frame", "ui.menu", "ui.out"}));
}

TEST(PlayRoot, EachWelcomeOfAMenuJoinArmsTheAutomaticSidePickAgain) {
  for (const bool from_menu : {true, false}) {
    Root r;
    // True means that the automatic pick has been used. The welcome resets it for a menu join and
    // leaves it alone for any other.
    r.parts.screens.match_once = true;  // spent by an earlier session's lobby
    r.parts.screens.from_menu = from_menu;
    SessionFeed feed;
    r.welcomed(feed);
    EXPECT_EQ(r.parts.screens.match_once, !from_menu) << "from the menu: " << from_menu;
  }
}

TEST(PlayRoot, TheFilesPlayerSettingsReachThePassOnTheRunsFirstFrameOnly) {
  Root r;
  // Written into the settings before the first frame, as if read from the file. Neither value may
  // be the default, or the checks would pass without a copy.
  r.parts.settings.file.player.focus_distance_diameters = 9.0f;
  r.parts.settings.file.player.preset = ui::keys::Preset::Mnemonic;
  ASSERT_TRUE(r.frame());
  EXPECT_TRUE(r.parts.screens.settings_pushed);
  EXPECT_EQ(r.toolkit->settings().focus_distance_diameters, 9.0f);
  EXPECT_EQ(r.toolkit->bindings().bound(0, ui::keys::Chord{ui::keys::KeyCode::KeyO, false, false}),
            ui::keys::Command{ui::keys::CommandKind::Orbit})
      << "the bindings follow the preset";

  ui::settings::UiSettings overlay = r.toolkit->settings();
  overlay.focus_distance_diameters = 4.0f;  // as the settings overlay's act sets them
  // Changes the toolkit alone and leaves `parts.settings` at 9. A root that copied on every frame
  // would put the 9 back.
  r.toolkit->set_settings(overlay);
  ASSERT_TRUE(r.frame());
  EXPECT_EQ(r.toolkit->settings().focus_distance_diameters, 4.0f) << "not copied again";
}

TEST(PlayRoot, ARefusedFlushGoesToTheFailureSlotAndTheStepGoesOn) {
  Root r;
  SessionFeed feed;
  r.welcomed(feed);
  const vey_render::memory::OutOfBudget refusal{vey_render::memory::Subsystem::Targets, {4096}};
  // The refusal is a lack of memory for the render targets. It goes into the GPU's failure list
  // for the renderer to deal with, and the step still has to return the time to draw.
  r.gpu.flush_refusal = refusal;
  const auto time = r.step();
  ASSERT_TRUE(time);
  EXPECT_EQ(time->tick, 10u);
  ASSERT_EQ(r.gpu.failures.size(), 1u);
  EXPECT_EQ(r.gpu.failures[0], vey_render::gpu::GpuFailure(vey_render::gpu::OverBudget{refusal}));
  EXPECT_TRUE(std::holds_alternative<play::state::Welcomed>(r.state()));
  // Changes left in the queue would be flushed a second time on the next step.
  EXPECT_TRUE(welcomed_of(r.play).shown.picture.contents.changes.empty()) << "the queue is emptied either way";
}

TEST(PlayRoot, TheCameraViewIsSentOnlyAfterADrawnPoseWhileLinkedOrWelcomed) {
  Root r;
  SessionFeed feed;
  r.welcomed(feed);
  // Reads the link's current view again on each call. It can be empty, or present without a
  // camera, so the checks test both before they use it.
  const auto view = [&] { return r.link_end->view->get(); };
  // Scripts the result of the next frame only; with the list empty again, the frame below is drawn
  // normally.
  r.gpu.frames.push_back(vey_render::gpu::Frame{vey_render::gpu::Skipped{true}});
  auto skipped = r.frame();
  ASSERT_TRUE(skipped);
  EXPECT_FALSE(skipped->pose);
  EXPECT_FALSE(view() && view()->camera) << "a frame not drawn tells nothing";
  // The match was asked for even though the frame was skipped, so the missing view comes from the
  // skipped result and not from an empty request.
  ASSERT_EQ(r.gpu.requests.back().size(), 1u);

  auto drawn = r.frame();
  ASSERT_TRUE(drawn && drawn->pose);
  ASSERT_TRUE(view() && view()->camera);
  // The camera is worked out from the pose that was really drawn and the window's height of 720
  // pixels.
  EXPECT_EQ(view()->camera, play::camera_of(*drawn->pose, 720));
  EXPECT_FALSE(view()->requested_bps) << "the governor is off";
  EXPECT_EQ(r.parts.governor.frames(), 0u) << "and is never given a frame";
  EXPECT_FALSE(r.parts.verdict);
  EXPECT_EQ(r.parts.decode_time, 0ns) << "taken by the drawn frame";

  // A minimised window can have no height, and the scale sent to the spoke must still be a usable
  // value.
  ASSERT_TRUE(r.frame({1280, 0}));
  EXPECT_EQ(view()->camera->scale.value(), 1) << "a window of height 0 sends pixels 1";
}

TEST(PlayRoot, WithNoMatchShownAFrameDrawsTheUiAloneAndSendsNoView) {
  Root r;
  SessionFeed feed;
  r.linked(feed);
  auto drawn = r.frame();
  ASSERT_TRUE(drawn);
  // Nothing is asked of the scene, since `Linked` without a previous match has nothing to show.
  EXPECT_TRUE(r.gpu.requests.back().empty());
  EXPECT_FALSE(drawn->pose);
  const auto view = r.link_end->view->get();
  EXPECT_FALSE(view && view->camera);
}

TEST(PlayRoot, TheKeptMatchIsDrawnUnderTheReconnectingPanelButNotUnderTheMenusOpaqueGround) {
  const session::Login login{"127.0.0.1:7777", "Ada"};
  {
    Root r;
    r.assets_installed();
    r.play.become(state::Stopped{previous_match(), login, rejoin::stop_reason::Kicked{}});
    // The match is still kept as the shown one, so the empty request below is a choice made when
    // drawing, not a lost match.
    ASSERT_NE(PlayProbe::shown(r.play), nullptr);
    ASSERT_TRUE(r.frame());
    EXPECT_TRUE(r.gpu.requests.back().empty()) << "the menu hides the lost match";
  }
  Root r;
  r.assets_installed();
  SessionFeed feed;
  // The same kind of kept match, now in a session that is being linked again, where the panel on
  // top lets it show through.
  r.linked(feed, login, previous_match());
  ASSERT_TRUE(r.frame());
  EXPECT_EQ(r.gpu.requests.back().size(), 1u) << "the reconnecting panel leaves it on screen";
}

TEST(PlayRoot, EachFrameErrorEndsTheRun) {
  namespace gpu = vey_render::gpu;
  struct Case {
    gpu::FrameError error;
    std::size_t failure;  // the InnerAppFailure's alternative
  };
  // The second number is the index of the failure that ends the run: a panic, a GPU failure and
  // the rest each map to their own alternative, with pipeline and surface errors sharing index 0.
  const Case cases[] = {
      {gpu::frame_error::Panicked{vey_common::isolation::Panicked{"boom", {}}}, 1},
      {gpu::frame_error::Pipeline{}, 0},
      {gpu::frame_error::Gpu{gpu::DeviceLost{}}, 2},
      {gpu::frame_error::Surface{}, 0},
  };
  for (const Case& c : cases) {
    // A fresh root for each error, because the error under test ends the run it happens in.
    Root r;
    r.gpu.frames.push_back(std::unexpected(c.error));
    auto frame = r.frame();
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().index(), c.failure);
  }
}

}  // namespace
}  // namespace vey_client::play

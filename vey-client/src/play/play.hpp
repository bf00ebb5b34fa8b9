#pragma once
// The play root: the client's in-game state machine, stepped on every timed wake of the loop and
// run once per redraw. It starts the join the player asked as soon as every asset is installed,
// whether or not the renderer's pipelines are compiled yet (the lobby says the battle's graphics
// are being prepared and refuses Ready until the renderer reports them ready; a match already
// running is drawn with the passes that are ready), takes the join task's answer and the
// session's record batches without ever waiting, shows the match the welcome opens, and tells the
// spoke where the camera looks after each drawn frame.
//
//   PlayParts parts = PlayParts::make({…});              // once, with the window's app
//   Play play;                                           // Idle
//   auto time = VEY_TRY(play.step({parts, node, gpu, now}));        // a timed wake
//   auto drawn = VEY_TRY(play.frame(parts, node, inputs));          // a redraw: its own step first
//
//     join asked, assets in           admitted                   welcome
//   Idle ─────────────────────▶ Joining ──────────▶ Linked ─────────────▶ Welcomed
//     ▲  Stopped ──(same)──────▶   │ loss             │ loss                │ loss
//     │                            ▼                  ▼                     ▼
//     └──── cancel / leave ◀─── the loss policy: Joining again, Stopped, or the run's failure
//
//   beside it, from the first presented frame: graphics preparing ──(the renderer warmed)──▶ ready
//   (the lobby's Ready refuses while preparing; the join never waits for it)
//
// Rules: everything here runs on the main thread. A step never blocks: every channel read is a
// try, and it takes at most the events that waited when it began (4096 at most), so a session that
// outruns the main thread cannot hold a step. A state's values are moved out before the state is
// replaced: dropping a `Joining` or `Linked` stops its task or thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vey-client/src/inner_app/inner_app.hpp"
#include "vey-client/src/play/assets/assets.hpp"
#include "vey-client/src/play/bare_entry.hpp"
#include "vey-client/src/play/governor/governor.hpp"
#include "vey-client/src/play/graphics/graphics.hpp"
#include "vey-client/src/play/join.hpp"
#include "vey-client/src/play/lobby/lobby.hpp"
#include "vey-client/src/play/picture/orders.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/src/play/play_gpu.hpp"
#include "vey-client/src/play/rejoin/losses.hpp"
#include "vey-client/src/play/screens/acts.hpp"
#include "vey-client/src/play/screens/screens.hpp"
#include "vey-client/src/play/session/clock.hpp"
#include "vey-client/src/play/session/join_task.hpp"
#include "vey-client/src/play/session/session.hpp"
#include "vey-client/src/play/session/watch.hpp"
#include "vey-client/src/play/ui/frame/ui_out.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"
#include "vey-client/src/play/ui/ui.hpp"
#include "vey-client/src/play/ui_step/screen.hpp"
#include "vey-client/src/play/ui_step/system_cursor.hpp"
#include "vey-common/src/isolation/tree.hpp"
#include "vey-common/src/runtime/runtime.hpp"
#include "vey-transport/src/client/transport.hpp"

struct SDL_Window;

namespace vey_client::play {

using Instant = std::chrono::steady_clock::time_point;
using inner_app::InnerAppFailure;
using vey_render::view::RenderTime;

// A step takes at most this many session events, and `Linked` keeps at most this many batches.
inline constexpr std::size_t kEventsPerStep = session::kSessionEventCapacity;
inline constexpr std::size_t kKeptBatches = session::kSessionEventCapacity;

inline constexpr std::string_view kJoinStarts = "the join starts";
inline constexpr std::string_view kAdmitted = "the spoke admitted the join";
inline constexpr std::string_view kMenuAsked = "the menu's Play asked its join";
inline constexpr std::string_view kBareAsked = "the bare entry asked its join";
// Once a run: the first presented frame after which the lobby no longer prepares.
inline constexpr std::string_view kGraphicsReady = "the battle's graphics are ready";

// The match's view: its GPU resources and the camera pose it last drew.
struct PlayView {
  std::unique_ptr<MatchView> view;
  vey_render::view::CameraPose pose;
};

// The shown match, built by the welcome.
struct Shown {
  picture::Picture picture;
  PlayView view;
  ui::Ui ui;
  session::watch::NetworkWatch watch;
  session::clock::RenderClock clock;
  // The live volleys the GPU last read back for the scene, with the render time of that read-back;
  // the in-match UI shows them aged by the time since. Copied each frame into the same room.
  std::vector<vey_render::missiles::Volley> volleys;
  vey_render::view::RenderTime volleys_at{0, 0.0f};
};

// The last shown match of an ended session, kept so that a rejoin under the same login shows it
// while it joins.
struct Previous {
  Shown shown;
  picture::orders::OrderList orders;
};

namespace state {
struct Idle {};
struct Joining {
  session::JoinTask task;
  std::optional<Previous> previous;
  session::Login login;
};
struct Linked {
  session::Session session;
  std::optional<Previous> previous;
  std::vector<session::RecordBatch> batches;  // in arrival order, until the welcome
  session::Login login;
  vey_transport::client::LinkSender link;
};
struct Welcomed {
  session::Session session;
  Shown shown;
  picture::orders::OrderList orders;
  session::Login login;
  vey_transport::client::LinkSender link;
};
// The loss policy stopped rejoining (`stop`), or the spoke runs another build (no `stop`).
struct Stopped {
  std::optional<Previous> previous;
  session::Login login;
  std::optional<rejoin::StopReason> stop;
};
}  // namespace state
using PlayState = std::variant<state::Idle, state::Joining, state::Linked, state::Welcomed, state::Stopped>;

// What `PlayParts::make` is given.
struct PlayStart {
  std::filesystem::path assets_folder;
  std::filesystem::path data_folder;
  vey_render::quality::Quality starting;
  graphics::GraphicsSetting settings;
  vey_transport::client::ClientTransport transport;
  vey_common::runtime::RuntimeHandle runtime;
  std::uint64_t seed;
  bool successor;  // this process's attempt is not 1
};

// The parts of the in-game root that last for the whole process.
struct PlayParts {
  [[nodiscard]] static PlayParts make(PlayStart start);

  governor::Governor governor;
  vey_common::runtime::RuntimeHandle runtime;
  std::optional<assets::Assets> assets;  // started by the first join ask
  // The next match's view, opened by a join ask: the frames before its welcome zero its new
  // memory a step each (18 MiB of light-level masks among it), which its first frame would
  // otherwise zero in one submission that the present waits for.
  std::unique_ptr<MatchView> view_ahead;
  std::filesystem::path assets_folder;
  std::filesystem::path data_folder;
  std::string spoke;
  graphics::GraphicsSetting settings;
  rejoin::RecentLosses losses;
  screens::Screens screens;
  std::optional<session::Join> wanted;
  std::optional<governor::Verdict> verdict;
  std::chrono::steady_clock::duration decode_time{0};  // the session's decode time since the last drawn frame
  lobby::BareLobby lobby;
  bare_entry::BareEntry bare_entry;  // the bare entry's name field
  vey_transport::client::ClientTransport transport;
  bool quit_asked = false;  // the screens' quit act; the window's app ends the run after the frame
  // The bare entry and its lobby stand in for the screens: `VEY_BARE_ENTRY` exactly "1" at start.
  bool bare_entry_on = false;
  ui_step::SystemCursor cursor;
};

// Whether this process runs the bare entry in place of the screens; read once.
[[nodiscard]] bool bare_entry_switch();

// The joins the UI asked for in one frame.
struct UiAsks {
  std::optional<std::string> menu;  // the main menu's Play, with the name field's text
  std::optional<std::string> bare;  // the bare entry, with its name
};

// What a frame is drawn with, borrowed for the call.
struct FrameInputs {
  PlayGpu& gpu;
  ui::pass::UiPass& pass;
  vey_render::ui::UiFrame& ui_frame;  // kept between frames, so that its lists keep their room
  PixelSize size;                     // the window's inner size in physical pixels
  float pixels_per_point = 1.0f;
  Instant now;
  os::event_loop::CursorWindow* cursor = nullptr;  // the window's system cursor; none in tests without one
  SDL_Window* window = nullptr;  // for the window-mode act; none in tests
};

// What one step works with, borrowed for the call: the lasting parts, the node that join tasks and
// session threads are spawned under, the GPU that installs, scenes and views go to, and the step's
// time. The root and the policies it calls take it whole, so that a new need of a step is one new
// field here rather than one more parameter down every call.
struct StepContext {
  PlayParts& parts;
  const vey_common::isolation::tree::SpawnTreeNode& node;
  PlayGpu& gpu;
  Instant now;
};

// What a frame drew: the GPU's report, and the camera pose of the drawn view (none without one).
struct Drawn {
  vey_render::gpu::Frame frame;
  std::optional<vey_render::view::CameraPose> pose;
};

// A join task or session thread that could not be spawned: the run's failure behind the
// error-exit notice, the refusal going into its report.
[[nodiscard]] InnerAppFailure spawn_failure(vey_common::isolation::SpawnError error);

// The tests' way to the state and the join asks (vey-client/tests/support/play_probe.hpp).
struct PlayProbe;

// What the window's app drives: the steps, the frames, the inputs, whether to keep waking, and the
// state's end before the GPU goes. Everything else is the root's own, in files by job (play.cpp
// names them).
class Play {
 public:
  // `layout`: for tests, the UI frame's layout in place of the screens' and the bare entry's;
  // none: the bare entry alone.
  explicit Play(std::function<void()> layout = {}) : layout_(std::move(layout)) {}

  // One step: the watch, one install, a wanted join, the answers and events, the lobby, the flush.
  // Gives the shown match's render time (none without one).
  [[nodiscard]] std::expected<std::optional<RenderTime>, InnerAppFailure> step(const StepContext& context);
  // One redraw: a step, the UI frame, the UI's joins (the menu's first), the draw and, after a
  // drawn frame, the camera view for the spoke.
  [[nodiscard]] std::expected<Drawn, InnerAppFailure> frame(PlayParts& parts,
                                                            const vey_common::isolation::tree::SpawnTreeNode& node,
                                                            const FrameInputs& inputs);
  // The UI pass of one frame at the shown match's render time (none before the render clock runs),
  // and the joins it asked for.
  [[nodiscard]] UiAsks ui_frame(PlayParts& parts, const FrameInputs& inputs, std::optional<RenderTime> time);
  // Applies one screen act after the frame's UI; gives the name of a Play act, which joins.
  [[nodiscard]] std::optional<std::string> screen_act(PlayParts& parts, const FrameInputs& inputs,
                                                      screens::ScreenAct& act);
  // Routes one input: to the UI toolkit, and when the toolkit does not take it, to the shown
  // match's in-match UI (dropped without one). While the screens show an element over the match
  // (`PaintState::modal`: the game menu, its popup, an overlay, a key capture) the match gets no
  // key press; the screens read every press from the pass's log.
  void offer(const PlayParts& parts, ui::pass::UiPass& pass, const ui::pass::UiInput& input);

  // While true the loop wakes the root at most 50 ms after its latest step or frame.
  [[nodiscard]] bool session_under_way(const PlayParts& parts) const;
  // Replaces the state (whose handles are not assignable, so the old one is destroyed first).
  void become(PlayState next);

 private:
  friend struct PlayProbe;

  // Takes a join the UI asked for: `Waiting` until every asset is installed, or `AlreadyPlaying`.
  [[nodiscard]] std::expected<join::JoinAsked, InnerAppFailure> join(const StepContext& context,
                                                                     session::Login login);
  // The UI's joins of one frame, the main menu's first.
  [[nodiscard]] std::expected<void, InnerAppFailure> take_asks(const StepContext& context, UiAsks asks);
  [[nodiscard]] std::expected<void, InnerAppFailure> start_wanted(const StepContext& context);

  // Takes the join task's answer and the session's events; the state becomes the next one.
  [[nodiscard]] std::expected<void, InnerAppFailure> receive(const StepContext& context);
  // Each receive: true when the state changed so that receiving goes on at once.
  [[nodiscard]] std::expected<bool, InnerAppFailure> receive_joining(const StepContext& context);
  [[nodiscard]] std::expected<bool, InnerAppFailure> receive_linked(const StepContext& context,
                                                                    std::optional<std::size_t>& budget);
  [[nodiscard]] std::expected<void, InnerAppFailure> receive_welcomed(const StepContext& context,
                                                                      std::optional<std::size_t>& budget);
  // Advances the shown match to the render clock's time and flushes its scene changes; a table the
  // memory line refuses goes to the GPU's failure slot and the step goes on.
  std::optional<RenderTime> advance_and_flush(const StepContext& context);

  [[nodiscard]] std::expected<Drawn, InnerAppFailure> draw(PlayParts& parts, const FrameInputs& inputs,
                                                           std::optional<RenderTime> time);
  // After a drawn frame: the governor's turn and, in `Linked` and `Welcomed`, the camera view.
  void presented(PlayParts& parts, const FrameInputs& inputs, const Drawn& drawn);

  // The in-match UI of the shown match, inside the toolkit's pass, when the screen shows the match
  // and the render time is known; a screen that hides it drops its queued inputs.
  [[nodiscard]] std::optional<ui::frame::UiOut> match_ui(PlayParts& parts, const FrameInputs& inputs,
                                                         ui::pass::UiContext& context, ui_step::ScreenKind kind,
                                                         std::optional<RenderTime> time,
                                                         const ui::pass::FrameShape& shape);

  // The shown match: the welcomed one, else the previous one that a rejoin keeps on screen.
  [[nodiscard]] Shown* shown();

  // The screens' part of the UI frame (screen_step.cpp): the frame's screen, its painter, the
  // overlay and the refusal tip, inside the pass; the acts are applied after it.
  void paint_screens(PlayParts& parts, const FrameInputs& inputs, ui::pass::UiContext& ui, ui_step::ScreenKind kind);
  // The view data of the frame's screen, whose kind `ui_step::screen_kind` chose: the one choice of
  // the screen, which the views follow and never make again.
  [[nodiscard]] screens::view::Shown shown_screen(PlayParts& parts, const FrameInputs& inputs, ui_step::ScreenKind kind);
  // The session's link while welcomed, for the lobby acts.
  [[nodiscard]] vey_transport::client::LinkSender* lobby_link();

  PlayState state_ = state::Idle{};
  std::function<void()> layout_;
  std::optional<Instant> latest_frame_;
  bool picture_covered_ = false;           // this frame's screens paint over the whole 3-D picture
  screens::ScreenActs acts_;               // this frame's, its room kept
  std::optional<Instant> reaped_at_;       // the openers' last reaping
};

}  // namespace vey_client::play

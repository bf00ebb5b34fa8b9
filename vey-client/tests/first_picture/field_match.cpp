#include "vey-client/tests/first_picture/field_match.hpp"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "vey-client/src/app/render_gpu.hpp"
#include "vey-client/src/play/assets/assets.hpp"
#include "vey-client/src/play/picture/gpu_scenes.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/tests/support/long_wait.hpp"
#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/isolation/record.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"
#include "vey-render/src/face/gpu.hpp"
#include "vey-render/src/face/quality.hpp"
#include "vey-render/src/face/ui.hpp"

namespace vey_client::first_picture {

namespace {

using namespace std::chrono_literals;
using vey_common::error::debug_text;
namespace gpu = vey_render::gpu;

// The clip block of the default look, as the near objects' reach reads it.
std::array<float, 6> default_clip() {
  const auto words = vey_render::quality::Tuning::defaults().clip;
  std::array<float, 6> floats{};
  for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = std::bit_cast<float>(words[i]);
  return floats;
}

// Receives every file and makes every install, waiting on the workers' channel between calls.
std::optional<std::string> install_all(play::assets::Assets& assets, play::assets::InstallGpu& gpu) {
  while (!assets.all_installed()) {
    if (auto installed = assets.install(gpu); !installed) return "asset loading: " + debug_text(installed.error());
    if (std::holds_alternative<play::assets::stage::Loading>(assets.stage) &&
        !assets.receiver.ready_within(testing::kLongWait)) {
      return std::string("the asset workers hung");
    }
  }
  return std::nullopt;
}

// Draws frames without a view until every pipeline is built and warmed, as the client does before
// it joins a match. The match's first frame then has every pass, so what the view shows from then
// on (the exposure's history, the blasts the effects pass takes) does not hang on how long the
// builds took. No deadline: on one busy core the warm-up alone took over two minutes, and how long
// the driver compiles says nothing about the picture, so only CTest's timeout ends a hung wait.
std::optional<std::string> warm(app::RenderGpu& render, const vey_render::gpu_root::Gpu& gpu,
                                 const vey_render::ui::UiFrame& ui) {
  while (!render.warmed()) {
    auto frame = render.frame({}, ui);
    if (!frame) return "warm-up frame: " + debug_text(frame.error());
    gpu.context().device.poll(vey_render::vk::Wait::yes);
    if (!render.warmed()) std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

}  // namespace

// Declared in the order they are made, so that they go in the reverse order.
struct FieldMatch::Parts {
  SDL_Window* window = nullptr;
  std::optional<vey_common::isolation::record::StuckRecord> record;
  std::shared_ptr<std::chrono::steady_clock::time_point> clock = std::make_shared<std::chrono::steady_clock::time_point>();
  std::optional<vey_common::isolation::tree::SpawnTree<vey_render::gpu_root::Gpu>> built;
  std::optional<app::RenderGpu> render;
  std::optional<vey_common::isolation::testing::RootTree> tree;
  std::optional<play::assets::Assets> assets;
  std::optional<play::picture::Picture> picture;
  std::unique_ptr<play::MatchView> view;
  play::MatchViewRequest request;
  vey_render::ui::UiFrame ui{};
  // The groups of records applied on the way (field_beams, field_ignition), by tick, and how many
  // of them have been applied.
  std::vector<std::pair<std::uint64_t, std::vector<std::pair<std::uint64_t, vey_protocol::StreamRecord>>>> late{
      {kBeamTick, field_beams()}, {kIgnitionTick, field_ignition()}};
  std::size_t on_the_way = 0;
};

FieldWindow::FieldWindow(std::uint32_t width, std::uint32_t height) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
  raw = SDL_CreateWindow("vey first picture", 0, 0, int(width), int(height), SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
}

FieldWindow::~FieldWindow() {
  if (raw) SDL_DestroyWindow(raw);
  SDL_Quit();
}

FieldMatch::FieldMatch(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

FieldMatch::~FieldMatch() {
  if (!parts_ || !parts_->built) return;
  parts_->view.reset();
  parts_->picture.reset();
  parts_->assets.reset();
  parts_->tree.reset();
  parts_->render.reset();
  parts_->built->finish_dropping(5s);
}

vey_render::gpu_root::Gpu& FieldMatch::gpu() { return parts_->built->value(); }

const vey_render::scene::Scene& FieldMatch::scene() const {
  return *static_cast<const play::picture::GpuScene*>(parts_->picture->scene())->render().scene();
}

std::expected<std::unique_ptr<FieldMatch>, std::string> FieldMatch::open(SDL_Window* window, const RunRequest& request) {
  auto parts = std::make_unique<Parts>();
  Parts& p = *parts;
  p.window = window;
  p.record.emplace(vey_common::isolation::record::StuckRecord::make([] {}, 1s).value());
  vey_render::gpu_root::BuildHooks hooks = vey_render::gpu_root::BuildHooks::system();
  hooks.frame_clock = [clock = p.clock] { return *clock; };
  hooks.device_made = request.device_made;
  if (request.build_delay > 0ms) {
    hooks.spawn.bookkeeping = [delay = request.build_delay](std::string_view) { std::this_thread::sleep_for(delay); };
  }
  auto built = vey_render::gpu_root::Gpu::build(p.record->recorded(), window, false, vey_render::quality::RenderSettings::defaults(),
                               std::move(hooks));
  if (!built) return std::unexpected("GPU build: " + debug_text(built.error()));
  p.built.emplace(std::move(*built));
  std::unique_ptr<FieldMatch> match(new FieldMatch(std::move(parts)));
  p.render.emplace(match->gpu(), window);

  p.tree.emplace("inner-app");
  auto started = play::assets::Assets::start(p.tree->root(), vey_common::testing::test_path("VEY_TINY_ASSETS"));
  if (!started) return std::unexpected("asset loading: " + debug_text(started.error()));
  p.assets.emplace(std::move(*started));
  if (auto failed = install_all(*p.assets, *p.render)) return std::unexpected(*failed);
  if (auto failed = warm(*p.render, match->gpu(), p.ui)) return std::unexpected(*failed);

  const auto field = p.assets->field_layouts.find(*vey_protocol::AssetName::make(kField));
  if (field == p.assets->field_layouts.end()) return std::unexpected(std::string("the set has no field \"arena\""));
  const vey_protocol::Welcome welcome = field_welcome();
  auto opened = play::picture::Picture::open(*p.render, welcome, kWelcomeTick, field->second, p.assets->tables);
  if (!opened) return std::unexpected("picture: " + debug_text(opened.error()));
  p.picture.emplace(std::move(*opened));
  play::picture::orders::OrderList orders(41, welcome.last_order);
  // Each batch as a frame's worth: applied to the picture, its changes then to the render scene.
  for (const auto& batch : {field_batch(request.shot), field_later_batch()}) {
    if (auto applied = p.picture->apply(batch, orders, p.assets->tables.kinds, kRenderTime, p.assets->tables.bodies);
        !applied) {
      return std::unexpected("picture apply: " + debug_text(applied.error()));
    }
    if (auto flushed = p.render->apply_scene(*p.picture->scene(), p.picture->contents.changes, kRenderTime);
        !flushed) {
      return std::unexpected("scene apply: " + debug_text(flushed.error()));
    }
    p.picture->contents.changes.clear();
  }
  p.render->set_overlays(*p.picture->scene(), request.shot.overlays);

  auto view = p.render->open_view();
  if (!view) return std::unexpected("view: " + debug_text(view.error()));
  p.view = std::move(*view);
  vey_render::quality::Quality quality = p.render->quality();
  if (request.quality) {
    for (const auto knob : vey_render::quality::kAllKnobs) quality[knob] = std::min(quality[knob], (*request.quality)[knob]);
  } else {
    quality[vey_render::quality::Knob::RenderScale] = vey_render::quality::Level{request.render_scale};
    quality[vey_render::quality::Knob::SmokeDetail] = vey_render::quality::Level{request.smoke_detail};
  }
  p.request = play::MatchViewRequest{
      .scene = p.picture->scene(),
      .view = p.view.get(),
      .quality = quality,
      .size = {request.width, request.height},
      .pose = request.shot.pose,
      .near = p.picture->near_objects(p.assets->tables, request.shot.pose, kRenderTime, default_clip()),
      .time = vey_render::view::RenderTime{kRenderTime.tick - kWalkTicks, kRenderTime.fraction}};
  return match;
}

std::expected<gpu::Drawn, std::string> FieldMatch::frame() {
  Parts& p = *parts_;
  // The records that arrive on the way, each group once the render time reaches its tick.
  while (p.on_the_way < p.late.size() && p.request.time.tick >= p.late[p.on_the_way].first) {
    const auto& records = p.late[p.on_the_way++].second;
    play::picture::orders::OrderList orders(41, field_welcome().last_order);
    if (auto applied = p.picture->apply(records, orders, p.assets->tables.kinds, p.request.time, p.assets->tables.bodies);
        !applied) {
      return std::unexpected("picture apply: " + debug_text(applied.error()));
    }
    if (auto flushed = p.render->apply_scene(*p.picture->scene(), p.picture->contents.changes, p.request.time);
        !flushed) {
      return std::unexpected("scene apply: " + debug_text(flushed.error()));
    }
    p.picture->contents.changes.clear();
  }
  *p.clock += kFrameStep;
  auto frame = p.render->frame(std::span(&p.request, 1), p.ui);
  if (!frame) return std::unexpected("frame: " + debug_text(frame.error()));
  auto* drawn = std::get_if<gpu::Drawn>(&*frame);
  if (!drawn) return std::unexpected(std::string("a skipped frame"));
  if (p.request.time.tick < kRenderTime.tick) ++p.request.time.tick;
  return std::move(*drawn);
}

}  // namespace vey_client::first_picture

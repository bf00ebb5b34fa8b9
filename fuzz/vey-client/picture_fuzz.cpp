// A server datagram's plaintext from arbitrary bytes, each record group applied to a match picture
// as one batch at the group's tick, the missile table stepped after it, and the picture's
// invariants checked after every batch. A shown class's model is installed for groups at even
// ticks only, so that both the class update and its failure are reached. The scene changes are
// drained into a missile ledger and then a render scene's rows, whose invariants are checked after
// every change; after each group the ledger plans, drains and settles a frame at the group's tick.
// FIXME: the firing and part books are not drained here yet, so their readers go unfuzzed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/tests/play/picture/invariants.hpp"
#include "vey-client/tests/play/picture/stand_ins.hpp"
#include "vey-render/src/missiles/ledger.hpp"
#include "vey-render/src/scene/records/rows.hpp"
#include "vey-render/tests/support/ledger_check.hpp"
#include "vey-render/tests/support/scene_rows_check.hpp"

namespace picture = vey_client::play::picture;
namespace proto = vey_protocol;
namespace books = vey_render::missiles::ledger;

namespace {

// Every other kind carries a missile model; the picture installs shown classes as kind 9.
const std::vector<std::optional<vey_render::scene::KindId>> kMissileModels{std::nullopt, 1, std::nullopt, 3,
                                                                           std::nullopt, 5, std::nullopt, 7,
                                                                           std::nullopt, 9};

// The check walks the whole ledger; after every change while it is small, else once a group, so
// that inputs that place thousands of missiles stay within the time limit.
constexpr std::size_t kCheckEveryChangeUpTo = 512;

void check_ledger(const books::Ledger& ledger) {
  const auto broken = books::testing::broken_invariants(ledger);
  for (const std::string& line : broken) std::fprintf(stderr, "broken ledger: %s\n", line.c_str());
  if (!broken.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto layout =
      std::make_shared<const vey_asset::field::FieldLayout>(picture::testing::field_layout());
  picture::AssetTables tables;
  tables.kinds = picture::testing::kinds();
  tables.bodies = picture::testing::bodies();
  picture::testing::FakeGpu gpu;
  auto opened = picture::Picture::open(gpu, picture::testing::welcome(), 10, layout, tables);
  if (!opened) std::abort();
  picture::Picture& match = *opened;
  picture::orders::OrderList orders(41, 41);
  vey_render::scene::SceneRows rows;
  vey_render::scene::SceneRows::Changed changed;
  books::Ledger ledger;

  auto split = proto::session::groups(std::span<const std::uint8_t>(data, size));
  if (!split) return 0;
  while (auto group = split->second.next()) {
    if (!*group) break;
    std::vector<std::pair<proto::Tick, proto::StreamRecord>> batch;
    proto::codec::BitReader reader = (*group)->reader();
    while (!reader.is_empty()) {
      auto record = proto::codec::decode(reader);
      if (!record) break;
      if (const auto* classes = std::get_if<proto::ShownClasses>(&*record); classes && (*group)->tick % 2 == 0) {
        for (const proto::ShipClass& c : classes->classes()) tables.kinds.emplace(c.asset, 9);
      }
      batch.emplace_back((*group)->tick, std::move(*record));
    }
    const proto::Tick now = (*group)->tick;
    (void)match.apply(batch, orders, tables.kinds, picture::RenderTime{now, 0.0f}, tables.bodies, nullptr);
    const picture::MissileContext context = match.missile_context(tables.bodies);
    match.contents.missiles.advance(now, context, match.contents.changes);
    const auto broken = picture::testing::broken_invariants(match);
    for (const std::string& line : broken) std::fprintf(stderr, "broken invariant: %s\n", line.c_str());
    if (!broken.empty()) std::abort();
    for (const vey_render::scene::SceneChange& change : match.contents.changes) {
      ledger.apply(change, rows, kMissileModels);
      if (ledger.held().size() <= kCheckEveryChangeUpTo) check_ledger(ledger);
      rows.apply(static_cast<std::uint32_t>(now), 0.5f, change, changed);
      const auto rows_broken = vey_render::scene::testing::broken_invariants(rows);
      for (const std::string& line : rows_broken) std::fprintf(stderr, "broken scene rows: %s\n", line.c_str());
      if (!rows_broken.empty()) std::abort();
    }
    std::uint32_t blasts = 0;
    for (const books::Dispatch& d : ledger.plan(now)) {
      books::Batch batch = ledger.drain(d.tick, blasts);
      ledger.settle(std::move(batch), d.tick);
    }
    ledger.advance(now);
    check_ledger(ledger);
    changed.clear();
    match.contents.changes.clear();
  }
  return 0;
}

// A server datagram's plaintext from arbitrary bytes, each record group applied to a match picture
// as one batch at the group's tick, the missile table stepped after it, and the picture's
// invariants checked after every batch. A shown class's model is installed for groups at even
// ticks only, so that both the class update and its failure are reached. The scene changes are
// drained as the render scene takes them: into a missile ledger and the firing books, then a
// render scene's rows, with the invariants of each checked after every change; after each group
// the firing books free their ended rows and the part books follow the changed ship rows (as the
// mirror's table syncs do), their invariants checked again, and the ledger plans, drains and
// settles a frame at the group's tick. Both classes of the welcome carry point defence, and the
// installed kinds give the books something to read: kind k carries k mod 3 turrets, each kind one
// fixed mount.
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
#include "vey-client/tests/support/picture/stand_ins.hpp"
#include "vey-render/src/face/readbacks.hpp"
#include "vey-render/src/face/records.hpp"
#include "vey-render/tests/support/books_check.hpp"
#include "vey-render/tests/support/ledger_check.hpp"
#include "vey-render/tests/support/scene_rows_check.hpp"

namespace picture = vey_client::play::picture;
namespace proto = vey_protocol;
namespace books = vey_render::missiles::ledger;
namespace missiles = vey_render::missiles;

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

template <class Books>
void check_books(const Books& books, const char* name) {
  const auto broken = missiles::testing::broken_invariants(books);
  for (const std::string& line : broken) std::fprintf(stderr, "broken %s: %s\n", name, line.c_str());
  if (!broken.empty()) std::abort();
}

constexpr std::uint32_t kKinds = 10;

// Per kind: k mod 3 turrets, then one fixed mount.
struct KindMountLists {
  std::vector<std::vector<vey_render::assets::mounts::Turret>> turrets;
  std::vector<std::vector<vey_render::assets::mounts::MountFrame>> fixed;
  std::vector<missiles::firing::KindMounts> mounts;
  KindMountLists() {
    for (std::uint32_t k = 0; k < kKinds; ++k) {
      std::vector<vey_render::assets::mounts::Turret> list;
      for (std::uint32_t t = 0; t < k % 3; ++t) {
        list.push_back({0.0f, 1.0f, 0, {0.0f, 0.0f, 0.0f, 1.0f}, {float(t), 4.0f, 0.0f}, 1.0f});
      }
      turrets.push_back(std::move(list));
      fixed.push_back({{{0.0f, -4.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}});
    }
    for (std::uint32_t k = 0; k < kKinds; ++k) mounts.push_back({turrets[k], fixed[k]});
  }
};

// The kind tables the part books read: kind k's one mount group holds its k mod 3 turret poses.
vey_render::assets::tables::KindTables kind_tables() {
  vey_render::assets::tables::KindTables tables;
  std::uint32_t pose = 0;
  for (std::uint32_t k = 0; k < kKinds; ++k) {
    vey_shader_common::KindRow row{};
    const std::uint32_t count = k % 3;
    row.first_group = static_cast<std::uint32_t>(tables.groups.size());
    row.group_count = count == 0 ? 0 : 1;
    if (count != 0) tables.groups.push_back({0, 1.0f, pose, count});
    std::vector<std::optional<std::uint32_t>> poses;
    for (std::uint32_t t = 0; t < count; ++t) poses.push_back(pose++);
    tables.mount_poses.push_back(std::move(poses));
    tables.kinds.push_back(row);
  }
  tables.kinds.push_back(vey_shader_common::KindRow{});  // the fallback
  tables.fallback = kKinds;
  return tables;
}

// The tests' welcome with point defence on both classes: turrets on the frigate, fixed mounts on
// the station, so that firings open and end.
proto::Welcome defended_welcome() {
  auto specs = picture::testing::class_specs();
  for (auto& spec : specs) {
    spec.point_defence = true;
    spec.pd_fixed = spec.station;
  }
  proto::Welcome welcome = picture::testing::welcome();
  welcome.classes = picture::testing::shown_classes(specs);
  return welcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto layout =
      std::make_shared<const vey_asset::field::FieldLayout>(picture::testing::field_layout());
  picture::AssetTables tables;
  tables.kinds = picture::testing::kinds();
  tables.bodies = picture::testing::bodies();
  picture::testing::FakeGpu gpu;
  static const proto::Welcome welcome = defended_welcome();
  auto opened = picture::Picture::open(gpu, welcome, 10, layout, tables);
  if (!opened) std::abort();
  picture::Picture& match = *opened;
  picture::orders::OrderList orders(41, 41);
  static const KindMountLists kind_mounts;
  static const vey_render::assets::tables::KindTables tables_of_kinds = kind_tables();
  vey_render::scene::SceneRows rows;
  vey_render::scene::SceneRows::Changed changed;
  books::Ledger ledger;
  missiles::firing::FiringBooks firings;
  missiles::parts::PartBooks parts;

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
    const auto now_word = static_cast<std::uint32_t>(now);
    (void)match.apply(batch, orders, tables.kinds, picture::RenderTime{now, 0.0f}, tables.bodies, nullptr);
    const picture::MissileContext context = match.missile_context(tables.bodies);
    match.contents.missiles.advance(now, context, match.contents.changes);
    const auto broken = picture::testing::broken_invariants(match);
    for (const std::string& line : broken) std::fprintf(stderr, "broken invariant: %s\n", line.c_str());
    if (!broken.empty()) std::abort();
    for (const vey_render::scene::SceneChange& change : match.contents.changes) {
      ledger.apply(change, rows, kMissileModels);
      firings.apply(change, now_word, 0.5f, rows, ledger, kind_mounts.mounts);
      if (ledger.held().size() <= kCheckEveryChangeUpTo) {
        check_ledger(ledger);
        check_books(firings, "firing books");
      }
      rows.apply(now_word, 0.5f, change, changed);
      const auto rows_broken = vey_render::scene::testing::broken_invariants(rows);
      for (const std::string& line : rows_broken) std::fprintf(stderr, "broken scene rows: %s\n", line.c_str());
      if (!rows_broken.empty()) std::abort();
    }
    (void)firings.free_ended(now_word);
    firings.clear_changed();
    parts.update(rows, changed.ships, changed.cleared, tables_of_kinds, firings);
    parts.clear_pending();
    check_books(firings, "firing books");
    check_books(parts, "part books");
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

// A server datagram's plaintext from arbitrary bytes, each record group applied to a match picture
// as one batch at the group's tick, the missile table stepped after it, and the picture's
// invariants checked after every batch. A shown class's model is installed for groups at even
// ticks only, so that both the class update and its failure are reached.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"
#include "vey-client/src/play/picture/picture.hpp"
#include "vey-client/tests/play/picture/invariants.hpp"
#include "vey-client/tests/play/picture/stand_ins.hpp"

namespace picture = vey_client::play::picture;
namespace proto = vey_protocol;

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
    match.contents.changes.clear();
  }
  return 0;
}

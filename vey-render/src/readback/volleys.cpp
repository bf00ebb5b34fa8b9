/*
 * Keeps one volley list, replacing its meta and records together so that the records are read
 * against their own chains.
 */
#include "vey-render/src/readback/volleys.hpp"

#include <cstring>

namespace vey_render::readback {

bool later(const view::RenderTime& a, const view::RenderTime& b) {
  return a.tick > b.tick || (a.tick == b.tick && a.fraction > b.fraction);
}

void VolleySums::operator()(VolleyMeta result, std::span<const std::byte> bytes) {
  // An equal time is not later, so the list already held stays.
  if (meta && !later(result.time, meta->time)) return;
  meta = result;
  records.resize(bytes.size() / sizeof(VolleyRecord));
  // An empty vector's data may be null, which memcpy must not be given even for zero bytes.
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(VolleyRecord));
}

}  // namespace vey_render::readback

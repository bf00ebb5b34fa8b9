/*
 * Keeps ribbon looks by asset name and gathers the kind tables' inputs. Ribbons::installed works
 * on a copy and merges the look in effect with a newly derived default through follow_defaults.
 * ribbon_looks then re-keys the looks by KindId, and kinds_parts joins each one to its source by
 * index.
 */
#include "vey-render/src/assets/ribbons.hpp"

namespace vey_render::assets::ribbons {

namespace {

constexpr float kRadiusShare = 0.107f;

// Fields [first, first + count) of `current` follow `fresh` when they all still equal `old`.
void follow(RibbonLook& merged, const RibbonLook& current, const RibbonLook& old, const RibbonLook& fresh, int first,
            int count) {
  // A group moves as a whole: changing one of floats 0–2 makes the other two keep their current
  // values as well. The comparison is exact, which works because untouched fields are copies of
  // the stored default.
  bool unchanged = true;
  for (int i = first; i < first + count; ++i) unchanged = unchanged && current.values[i] == old.values[i];
  for (int i = first; i < first + count; ++i) merged.values[i] = unchanged ? fresh.values[i] : current.values[i];
}

}  // namespace

RibbonLook follow_defaults(const RibbonLook& current, const RibbonLook& old_default, const RibbonLook& new_default) {
  RibbonLook merged = new_default;
  // When the radius goes from 10 to 20, an untouched float 3 goes from 1.07 to 2.14 while an
  // edited float 7 stays as it was.
  for (const auto& [first, count] : {std::pair{0, 3}, std::pair{3, 1}, std::pair{4, 3}, std::pair{7, 1},
                                     std::pair{8, 1}}) {
    follow(merged, current, old_default, new_default, first, count);
  }
  merged.words[0] = merged.words[1] = merged.words[2] = 0;
  return merged;
}

RibbonLook default_look(float radius) {
  return RibbonLook{{0.55f, 0.8f, 1.0f, kRadiusShare * radius, 0.1f, 0.32f, 1.0f, 4.0f, 1.0f}, {0, 0, 0}};
}

Ribbons Ribbons::installed(const AssetName& name, bool has_engines, float radius) const {
  Ribbons next = *this;
  if (!has_engines) {
    next.looks_.erase(name);
    next.defaults_.erase(name);
    return next;
  }
  const RibbonLook fresh = default_look(radius);
  const auto current = looks_.find(name);
  const auto old = defaults_.find(name);
  // A first install, or one after the name lost its engines, has no stored pair to merge and takes
  // the default whole.
  const RibbonLook merged = current != looks_.end() && old != defaults_.end()
                                ? follow_defaults(current->second, old->second, fresh)
                                : fresh;
  next.looks_.insert_or_assign(name, merged);
  // Stores the plain default, not the merged look; otherwise the next install would take edited
  // fields for untouched ones and overwrite them.
  next.defaults_.insert_or_assign(name, fresh);
  return next;
}

std::optional<RibbonLook> Ribbons::look(const AssetName& name) const {
  const auto found = looks_.find(name);
  if (found == looks_.end()) return std::nullopt;
  return found->second;
}

std::map<KindId, RibbonLook> ribbon_looks(const KindsByName& kinds, const std::optional<NewKind>& adding,
                                          const Ribbons& ribbons) {
  std::map<KindId, RibbonLook> by_kind;
  for (const auto& [name, kind] : kinds) {
    if (const auto look = ribbons.look(name)) by_kind.insert_or_assign(kind, *look);
  }
  // Inserted last, so the new kind's look wins if its KindId is already in the map.
  if (adding) {
    if (const auto look = ribbons.look(adding->name)) by_kind.insert_or_assign(adding->kind, *look);
  }
  return by_kind;
}

std::vector<tables::KindParts> kinds_parts(std::span<const KindSource> kinds, const std::map<KindId, RibbonLook>& looks) {
  std::vector<tables::KindParts> parts;
  parts.reserve(kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const KindSource& k = kinds[i];
    // A kind without an entry gets no ribbon look, not a default one.
    const auto look = looks.find(static_cast<KindId>(i));
    parts.push_back({k.mounts->ellipsoid, k.plume, k.mesh, k.mounts->turrets, k.mounts->engines, k.mounts->thrusters,
                     look == looks.end() ? std::nullopt : std::optional<RibbonLook>(look->second),
                     drawn_tier(k.state, k.resident, k.pending), k.has_impostor});
  }
  return parts;
}

}  // namespace vey_render::assets::ribbons

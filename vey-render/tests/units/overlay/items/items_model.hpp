/*
 * Turns overlay test cases into JSON, has a Python script answer them, and hands the answer back
 * for a byte-by-byte comparison. Everything runs through model_of: the to_json overloads build one
 * document, it is dumped to a scratch file, and the script's standard output is parsed into
 * ModelOut. Answers carry no case names, so callers match them to their cases by position. The
 * keys and array positions written here are the agreement with the script, and a change to them
 * has to be made on both sides.
 */
#pragma once
// The overlay items of a case as tests/python/overlay_items.py writes them from the row layouts:
// the case (a fixture scene, the render time and the overlays) goes to the script as JSON, and the
// script's bytes come back, one hex string an item.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/scratch_folder.hpp"
#include "vey-render/tests/support/overlay_targets.hpp"
#include "vey-render/src/overlay/kept/overlays.hpp"
#include "vey-render/src/view/time.hpp"

namespace vey_render::overlay::items_model {

using overlay_testing::FixtureScene;

// The tests build this as an aggregate in the order scene, time, overlays, so the order of the
// fields matters.
struct ModelCase {
  FixtureScene scene;
  view::RenderTime now{0, 0.0f};
  Overlays overlays;
};

// Writes a target as an object with a single key, which tells the script the alternative held. A
// line entry's second target goes through here too, so both ends of a line share one form.
inline nlohmann::json to_json(const AnchorRequest& request) {
  struct Of {
    nlohmann::json operator()(const target::Fixed& t) const {
      return {{"fixed", {t.position.x, t.position.y, t.position.z}}};
    }
    nlohmann::json operator()(const target::Ship& t) const { return {{"ship", t.id.value()}}; }
    nlohmann::json operator()(const target::Missile& t) const { return {{"missile", t.id.value()}}; }
    nlohmann::json operator()(const target::Chain& t) const { return {{"chain", t.id.value()}}; }
    nlohmann::json operator()(const target::Placed& t) const { return {{"placed", t.index}}; }
  };
  return std::visit(Of{}, request);
}

// A style is a bare array read by position: colour, width, then the three flags. Widening a float
// to double is exact, so the script gets the same value that the C++ side packs.
inline nlohmann::json to_json(const Style& s) {
  return nlohmann::json::array({s.colour, double(s.width), s.dashed, s.never_dimmed, s.pulsing});
}

inline nlohmann::json times(view::RenderTime t) { return nlohmann::json::array({t.tick, double(t.fraction)}); }

// Each alternative of the variant has its own overload, so a kind added without one stops the
// build at std::visit instead of dropping out of the comparison unnoticed.
inline nlohmann::json to_json(const OverlayKind& kind) {
  struct Of {
    nlohmann::json operator()(const entry::Ring& e) const {
      return {{"style", to_json(e.style)},
              {"normal", {double(e.normal[0]), double(e.normal[1]), double(e.normal[2])}},
              {"radius", double(e.radius)},
              {"code", e.code}};
    }
    nlohmann::json operator()(const entry::ScreenRing& e) const {
      return {{"style", to_json(e.style)}, {"radius_px", double(e.radius_px)}, {"margin_px", double(e.margin_px)}};
    }
    nlohmann::json operator()(const entry::Line& e) const {
      return {{"style", to_json(e.style)}, {"to", to_json(e.to)}, {"short_of", double(e.short_of)}};
    }
    nlohmann::json operator()(const entry::Arrow& e) const {
      return {{"style", to_json(e.style)},
              {"direction", {double(e.direction[0]), double(e.direction[1]), double(e.direction[2])}},
              {"length", double(e.length)}};
    }
    nlohmann::json operator()(const entry::Path& e) const {
      nlohmann::json points = nlohmann::json::array();
      for (const GridPos& p : e.points) points.push_back({p.x, p.y, p.z});
      return {{"style", to_json(e.style)}, {"points", points}};
    }
    nlohmann::json operator()(const entry::DropLine& e) const { return {{"style", to_json(e.style)}}; }
    // A missing cross is sent as null, which keeps it apart from a cross of size 0.
    nlohmann::json operator()(const entry::Dot& e) const {
      return {{"style", to_json(e.style)},
              {"size_px", double(e.size_px)},
              {"cross_px", e.cross_px ? nlohmann::json(double(*e.cross_px)) : nlohmann::json()}};
    }
    nlohmann::json operator()(const entry::Halo& e) const { return {{"style", to_json(e.style)}}; }
    nlohmann::json operator()(const entry::Pointers& e) const { return {{"style", to_json(e.style)}}; }
    // A held lock has no times and sends null; one in the making sends two [tick, fraction] pairs,
    // start then end.
    nlohmann::json operator()(const entry::Lock& e) const {
      return {{"style", to_json(e.style)},
              {"making", e.making ? nlohmann::json::array({times(e.making->start), times(e.making->end)})
                                  : nlohmann::json()}};
    }
    nlohmann::json operator()(const entry::Chevron& e) const {
      return {{"style", to_json(e.style)}, {"flag", e.flag}};
    }
    nlohmann::json operator()(const entry::Badge& e) const { return {{"style", to_json(e.style)}}; }
    // The class and orientation are left out because a hologram request makes no item, so there
    // are no bytes for them to appear in.
    nlohmann::json operator()(const entry::Hologram& e) const { return {{"style", to_json(e.style)}}; }
  };
  nlohmann::json j = std::visit(Of{}, kind);
  // The kind number is the alternative's position in the variant, so reordering the variant
  // changes what the script is told.
  j["kind"] = kind.index();
  return j;
}

inline nlohmann::json to_json(const ModelCase& c) {
  // JSON keys are strings, so ids are written in decimal: ship 101 in row 3 becomes "101": 3.
  // Starting from object() makes an empty map {} and not null.
  const auto ids = [](const std::map<std::uint64_t, std::uint32_t>& map) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [id, row] : map) j[std::to_string(id)] = row;
    return j;
  };
  nlohmann::json entries = nlohmann::json::array();
  for (const Overlay& o : c.overlays.entries) {
    nlohmann::json e = to_json(o.kind);
    // The target joins the style and the kind in the same flat object, so no kind may use "target"
    // as a field name.
    e["target"] = to_json(o.target);
    entries.push_back(e);
  }
  nlohmann::json rings = nlohmann::json::array();
  for (const RangeRing& r : c.overlays.rings) rings.push_back({double(r.radius), to_json(r.style)});
  const auto& b = c.overlays.bearings;
  return {{"scene",
           {{"ships", ids(c.scene.ships)},
            {"placed", c.scene.placed},
            {"members", ids(c.scene.members)},
            {"chains", ids(c.scene.chains)},
            {"ship_rows", c.scene.ship_rows}}},
          {"now", times(c.now)},
          {"overlays",
           {{"entries", entries},
            {"rings", rings},
            {"spoke", to_json(c.overlays.spoke)},
            {"bearings", b ? nlohmann::json::array({b->step_degrees, double(b->from), double(b->to)})
                           : nlohmann::json()}}}};
}

// No outline is sent as null and an outline without points as an empty array, so the two stay
// distinct.
inline nlohmann::json to_json(const ClassMark& m) {
  nlohmann::json outline;
  if (m.outline) {
    outline = nlohmann::json::array();
    for (const auto& p : *m.outline) outline.push_back({double(p[0]), double(p[1])});
  }
  return nlohmann::json::array({outline, double(m.size), m.class_number, m.flag});
}

struct ModelOut {
  std::vector<std::vector<std::string>> items;                // per case, per item
  std::vector<std::pair<std::string, std::string>> classes;  // per list: shape points, class rows
};

// What the Python model writes for the item cases and the class-mark lists; empty when the script
// fails.
inline ModelOut model_of(const std::vector<ModelCase>& cases, const std::vector<std::vector<ClassMark>>& marks = {}) {
  const vey_common::testing::ScratchFolder folder("vey-overlay-items");
  const std::string path = (folder.path / "cases.json").string();
  // Both keys are present even when a caller passes cases of one sort only; the other is then an
  // empty array.
  nlohmann::json all = {{"items", nlohmann::json::array()}, {"classes", nlohmann::json::array()}};
  for (const ModelCase& c : cases) all["items"].push_back(to_json(c));
  for (const auto& list : marks) {
    nlohmann::json j = nlohmann::json::array();
    for (const ClassMark& m : list) j.push_back(to_json(m));
    all["classes"].push_back(j);
  }
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before the script is started.
  std::ofstream(path) << all.dump();
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-render/tests/python/overlay_items.py " + path;
  // The pipe carries the script's standard output only, so error messages from Python show up in
  // the test's own output. The deleter is not run for a null pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  // The count that fread returns is appended, not the buffer's size, so a short last block adds no
  // stale bytes.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  // With exceptions off, a parse failure gives a discarded value. A script that dies before
  // printing therefore ends in an empty ModelOut, which the callers detect by its size.
  const auto parsed = nlohmann::json::parse(out, nullptr, false);
  if (parsed.is_discarded()) return {};
  return {parsed["items"].get<std::vector<std::vector<std::string>>>(),
          parsed["classes"].get<std::vector<std::pair<std::string, std::string>>>()};
}

}  // namespace vey_render::overlay::items_model

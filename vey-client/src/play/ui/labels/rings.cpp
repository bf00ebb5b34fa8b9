/*
 * Writes the distance words on range rings and the degree figures on compass bearings. Both
 * functions build the text in `out.text`, measure it with `lay`, ask a search for a free box and
 * draw only if one is found. A drawn label joins `out.taken`, so the rings listed first get first
 * choice of room.
 */
#include <fmt/format.h>

#include "vey-client/src/play/ui/figures.hpp"
#include "vey-client/src/play/ui/labels/kinds.hpp"
#include "vey-client/src/play/ui/labels/search.hpp"
#include "vey-client/src/play/ui/labels/search_memo.hpp"
#include "vey-client/src/play/ui/palette.hpp"

namespace vey_client::play::ui::labels {

namespace {

constexpr Premul kBearingColour = palette::faded(palette::kText, 55);
constexpr float kOuterRingSteps = 6.0f;
constexpr float kRadiansPerDegree = 0.017453292f;

struct RingLook {
  std::string_view before;  // the words before the distance's
  Premul colour;
  std::string_view tip;
};

// By `RingOf`.
constexpr RingLook kRingLooks[] = {
    {"", palette::faded(palette::kText, 60), "A range ring: its distance from the reference point"},
    {"radar ", palette::faded(palette::kText, 80), "The selected ship's radar range"},
    {"lasers ", palette::kText, "The selected ship's laser range"},
    {"missiles ~", palette::kText, "The selected ship's missile reach, about: each salvo's own flight decides"},
    {"PD ", palette::faded(palette::kText, 80), "The selected ship's point defence range: it shoots down missiles inside it"},
};

int bearing_spacing(settings::BearingLabels labels) {
  switch (labels) {
    case settings::BearingLabels::Off: return 0;
    case settings::BearingLabels::Every90: return 90;
    case settings::BearingLabels::Every45: return 45;
    case settings::BearingLabels::Every30: return 30;
    case settings::BearingLabels::Every15: return 15;
    case settings::BearingLabels::Every10: return 10;
  }
  // Reached only by a value outside the enumerators. Zero makes `bearings` return before its loop,
  // which a step of zero would never end.
  return 0;
}

}  // namespace

void rings(Out& out, const LabelIn& in) {
  for (const tactical::Ring& ring : in.rings.rings) {
    const auto index = static_cast<std::size_t>(ring.of);
    // A ring kind past the table's end gets no label, so a new `RingOf` value needs a row there to
    // be shown.
    if (index >= std::size(kRingLooks)) continue;
    const RingLook& look = kRingLooks[index];
    out.text.open();
    out.text.add(look.before);
    out.text.add(figures::DistanceWords(ring.radius_m).view());
    const std::string_view text = out.text.close();
    const Laid laid = out.lay(text, look.colour);
    // Only a `Plane` ring counts as not own; the others start their search at π, the left on
    // screen.
    const search::Ring spot{in.rings.centre, ring.radius_m, ring.of != tactical::RingOf::Plane};
    if (const auto found = out.searches != nullptr ? out.searches->round_ring(out, in.camera, spot, laid.size)
                                                      : search::round_ring(out, in.camera, spot, laid.size)) {
      out.draw(text, laid, found->box, look.tip);
    }
  }
}

void bearings(Out& out, const LabelIn& in) {
  const int spacing = bearing_spacing(in.settings.bearing_labels);
  if (!in.rings.step || spacing == 0) return;
  // With a step of 100 m this is 600 m, and the search's first try, at 1.05 of it, lies 630 m out,
  // just beyond the sixth step.
  const float length = kOuterRingSteps * *in.rings.step;
  for (int b = 0; b < 360; b += spacing) {
    const std::string_view text = out.text.format(FMT_COMPILE("{:03}°"), b);
    const Laid laid = out.lay(text, kBearingColour);
    const float angle = static_cast<float>(b) * kRadiansPerDegree;
    // Bearings start at -z and turn towards +x: 0 gives (0, 0, -1) and 90 gives (1, 0, 0), up to
    // rounding.
    const search::Spoke spoke{in.rings.centre, {std::sin(angle), 0.0f, -std::cos(angle)}, length};
    if (const auto found = out.searches != nullptr ? out.searches->along_spoke(out, in.camera, spoke, laid.size)
                                                      : search::along_spoke(out, in.camera, spoke, laid.size)) {
      out.draw(text, laid, found->box, {});
    }
  }
}

}  // namespace vey_client::play::ui::labels

#pragma once
// vey-render's face (see face/gpu.hpp): what the match picture tells a scene, as plain records
// without the GPU: the changes it drains once a frame, the CPU rows they build, and the overlay
// description of the tactical overlay.
//
//   scene::SceneChanges changes;                          // the picture's list, handed over each frame
//   changes.push_back(scene::ShipMoved{ship, tick, motion});
//   overlay::Overlays overlays;                           // handed over when it changes
//   overlays.entries.push_back({overlay::target::Ship{ship}, overlay::entry::Halo{{kWhite, 2.0f}}});
//
// Parts: `scene::SceneChange`/`SceneChanges` (one change and the list), `scene::SceneRows` (the
// rows a scene keeps on the CPU, which tests and the fuzz target check), `overlay::Overlays`.
#include "vey-render/src/overlay/kept/overlays.hpp"
#include "vey-render/src/scene/records/change.hpp"
#include "vey-render/src/scene/records/rows.hpp"

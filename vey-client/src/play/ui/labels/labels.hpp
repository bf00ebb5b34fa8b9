#pragma once
// The label pass: once a frame, after the panels, it writes the labels that lie over the picture
// on the toolkit's background layer, below every panel and window, in seven kinds each in its own
// span: "ui.labels.figures", "ui.labels.ships", "ui.labels.group", "ui.labels.locks",
// "ui.labels.paths", "ui.labels.rings", "ui.labels.bearings". The caller's rectangles (the panels'
// seen rectangles) are space already taken.
//
//   labels::labels(context, in, panels.seen, room);   // written into lists kept from frame to frame
//   ui.labels.boxes = room.out.boxes;                  // the hover tips read them next frame,
//   ui.labels.texts = std::move(room.out.text);        // with the texts they view
#include <span>
#include <vector>

#include "vey-client/src/play/ui/labels/label_in.hpp"
#include "vey-client/src/play/ui/labels/out.hpp"
#include "vey-client/src/play/ui/labels/search_memo.hpp"

namespace vey_client::play::ui::labels {

struct LabelsOut {
  std::vector<LabelBox> boxes;
  std::vector<vey_protocol::ShipId> named;
  KeptText text;  // the texts and tips `boxes` view; moving it keeps them
};

// The lists a pass writes, kept by the caller from frame to frame so that a steady frame's pass
// reuses their room; each pass empties them first.
struct LabelRoom {
  LabelsOut out;
  std::vector<Rect> taken;  // the pass's taken rectangles: the caller's, then its boxes
  LockLists locks;
  search::Memo searches;  // the ring and bearing searches of the last pass
};

void labels(pass::UiContext& ui, const LabelIn& in, std::span<const Rect> caller, LabelRoom& room);

}  // namespace vey_client::play::ui::labels

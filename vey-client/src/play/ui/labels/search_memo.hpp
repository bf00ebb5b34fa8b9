#pragma once
// The label searches of the last pass with what each found, kept from pass to pass: a search
// meets the same inputs as the last pass's search at the same turn (the same camera, line, label
// size and screen, and the same rectangles taken before it) finds the same place, so a search
// that meets them is answered without trying one: a steady frame's rings and bearings cost a
// comparison each. The label room keeps one and lends it to the pass's writer.
//
//   memo.start();                                                    // at the pass's start
//   if (auto found = memo.round_ring(out, camera, ring, size)) out.draw(…, found->box, …);
//   memo.finish(out.taken);                                          // at its end
//
// Inputs are compared bit for bit. The taken rectangles are compared once a pass, as far as they
// match the last pass's, since a pass only adds to them.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "vey-client/src/play/ui/labels/search.hpp"

namespace vey_client::play::ui::labels::search {

class Memo {
 public:
  // The last pass's searches become the ones to answer from.
  void start();
  // Keeps the pass's taken rectangles, which the next pass's are compared with.
  void finish(std::span<const Rect> taken);

  [[nodiscard]] std::optional<Found> round_ring(const Out& out, const camera::Projection& projection, const Ring& ring,
                                                Vec2 size);
  [[nodiscard]] std::optional<Found> along_spoke(const Out& out, const camera::Projection& projection,
                                                 const Spoke& spoke, Vec2 size);

  // What a search read; a ring's key has no direction, a spoke's no own flag.
  struct Key {
    bool spoke;
    bool own;
    vey_shader_common::GridPos centre;
    vey_shader_common::vec3 direction;
    float metres;  // the ring's radius or the spoke's length
    Vec2 size;
    Rect inner;
    std::size_t taken;
    vey_shader_common::vec4 rotation;
    vey_shader_common::View view;
  };

 private:
  struct Entry {
    Key key;
    std::optional<Found> found;
  };
  // The kept answer of this turn's search when its key and taken rectangles are the last pass's.
  [[nodiscard]] const Entry* kept(const Key& key, std::span<const Rect> taken);
  std::optional<Found> keep(const Key& key, std::optional<Found> found);

  std::vector<Entry> last_;
  std::vector<Entry> next_;
  std::vector<Rect> last_taken_;
  std::size_t matched_ = 0;   // how many of this pass's taken rectangles equal the last pass's
  bool differs_ = false;      // one of them does not
  bool started_ = false;
};

}  // namespace vey_client::play::ui::labels::search

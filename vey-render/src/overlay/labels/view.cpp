/*
 * Lays out one arena of 32-bit words for the label kernels, fills its tables from the CPU and
 * turns the roots copied back from it into label groups. Each prepare first takes finished
 * read-backs, then sizes the arena, uploads the frame's tables and keeps the resulting params. At
 * recording time those params are completed with the atlas and quad capacities; the clears then go
 * before the label kernels and the copy of the roots after them. The section offsets in the params
 * tie the steps together: uploads, clears and the copy all address the arena through them, so the
 * params must belong to the arena in use.
 */
#include "vey-render/src/overlay/labels/view.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/binding/group.hpp"
#include "vey-render/src/missiles/mirror.hpp"
#include "vey-render/src/overlay/items/targets.hpp"

namespace vey_render::overlay::labels {
namespace {

namespace vsc = vey_shader_common;
using vey_render::labels::kNoLabel;
using vey_render::labels::LabelFrame;

// Indices into `LabelParams::sections` (word 14 of the params on) and `values` (word 4 on).
enum Section : std::size_t {
  // Names ending in At are word offsets into the arena, to be multiplied by 4 for a byte offset;
  // most others are counts. The overlay pass reads entries 0, 27 and 28 by number, so moving
  // kFlags, kShipLabels or kLabelCount means changing it too.
  kFlags = 0, kRectCount = 1, kBoxQuads = 2, kTextQuads = 3, kCapacity = 4, kTextCount = 5,
  kShipNumbersAt = 6, kOwnFlagsAt = 7, kMarkOffsetsAt = 8, kGlyphTableAt = 9, kTextTableAt = 10, kCodesAt = 11,
  kRectsAt = 12, kCellCountsAt = 15, kPongAt = 21, kGroupsAt = 22, kGlyphCountersAt = 23, kTotalWords = 24,
  kFocus = 26, kShipLabels = 27, kLabelCount = 28,
};
enum Value : std::size_t { kJoin = 0, kHold = 1, kLine = 2, kDrop = 3, kDt = 4, kFade = 5, kLeader = 6 };

// Bits of the kFlags word. The last three come from the label frame in prepare; kLabelsOn is added
// by params() alone, once an atlas is known to exist.
constexpr std::uint32_t kLabelsOn = 1u, kNamesShown = 2u, kLeaderLines = 4u, kHeldGroups = 8u;
constexpr float kFadeSeconds = 0.3f;
constexpr float kLeaderPx = 4.0f;
constexpr float kMostHoldPx = 32.0f;  // one cell: the 3 × 3 window finds every neighbour
constexpr std::size_t kGlyphRows = 97;
constexpr std::uint64_t kFirstSlotBytes = 256;
// Words in one group record. The clear covers one record per label of capacity, so 64 labels take
// 64 × 11 × 4 = 2816 bytes.
constexpr std::uint32_t kGroupWords = 11;

// Rounds the word count up to a power of two, so small changes in the number of texts or
// rectangles seldom need a new buffer: 1000 words become 1024, which is 4096 bytes.
std::uint64_t arena_bytes(const vsc::LabelParams& p) {
  return std::bit_ceil(std::max<std::uint64_t>(2, p.sections[kTotalWords])) * 4;
}

// The layout for kFirstCapacity labels with no texts, codes or blocked rectangles. It sizes the
// first arena and also stands in as the params while labels are off.
vsc::LabelParams empty_layout() {
  return vsc::LabelParams::layout(kFirstCapacity, vsc::vec4(0, 0, 0, 0), 0, 0, 0).first;
}

pass::Made<binding::TrackedBuffer> make_words(const pass::ContextView& context, std::uint64_t bytes) {
  using namespace vk::BufferUsage;
  // kCopyDst serves the queue writes and the clears; kCopySrc is needed because read_back copies
  // the roots straight out of this arena.
  return binding::buffer(context, "overlay label words", kStorage | kCopySrc | kCopyDst, memory::Subsystem::Mesh, bytes);
}

// `word` is an arena offset in words, widened to 64 bits before it becomes bytes. An empty table
// writes nothing, so a frame without texts or rectangles needs no special case in upload.
template <class T>
void write(const pass::ContextView& context, const vk::Buffer& buffer, std::uint32_t word, std::span<const T> rows) {
  if (rows.empty()) return;
  context.device.queue().write_buffer(buffer, std::uint64_t{word} * 4, std::as_bytes(rows));
}

// Lists of different lengths compare unequal. Order counts as well: the same numbers in another
// order read as changed, which costs one more upload and nothing else.
bool same_numbers(std::span<const vey_render::labels::ShipNumber> a, std::span<const vey_render::labels::ShipNumber> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.ship == y.ship && x.number == y.number; });
}

}  // namespace

// The arena is sized by the same 64-label layout that capacity_ starts from, so the two agree
// before the first prepare.
pass::Made<LabelView> LabelView::open(const pass::ContextView& context) {
  using namespace vk::BufferUsage;
  const vsc::LabelParams layout = empty_layout();
  auto params = VEY_TRY(binding::holding(context, "overlay label params", kUniform | kCopyDst, memory::Subsystem::Mesh,
                                         std::as_bytes(std::span(&layout, 1))));
  auto words = VEY_TRY(make_words(context, arena_bytes(layout)));
  auto ring = VEY_TRY(readback::Readbacks<ReadbackMeta>::make(context, "overlay label groups", memory::Subsystem::Mesh,
                                                              kFirstSlotBytes));
  return LabelView(std::move(params), std::move(words), std::move(ring));
}

// Several read-backs may have finished since the last call; only the one with the highest frame
// number is used. If there is none, groups_ keeps its earlier value.
void LabelView::take_read_back(const scene::Scene& scene) {
  std::optional<ReadbackMeta> newest;
  std::vector<std::uint32_t> roots;
  ring_.drain([&](ReadbackMeta meta, std::span<const std::byte> bytes) {
    if (newest && newest->frame > meta.frame) return;
    newest = meta;
    roots.resize(bytes.size() / 4);
    std::memcpy(roots.data(), bytes.data(), roots.size() * 4);
  });
  if (!newest) return;
  // Ship ids by row, from the scene's book of rows.
  std::vector<std::optional<vey_protocol::ShipId>> ships(scene.rows().ship_rows().size());
  // The roots come from an earlier frame but the rows from the current scene, so an old root may
  // name a row that is gone. Such rows resolve to nullopt through the bounds checks below.
  for (const auto& [ship, row] : scene.rows().ship_index()) {
    if (row < ships.size()) ships[row] = ship;
  }
  // Chain ids by chain row, from the mirror's ledger.
  std::vector<std::optional<vey_protocol::MissileId>> chains;
  // Ship labels come first and chain labels follow: 10 roots with 7 ship labels leave 3 chains.
  // The comparison keeps the unsigned subtraction from wrapping if there are fewer roots than ship
  // labels.
  const auto chain_labels = static_cast<std::uint32_t>(roots.size() > newest->ship_labels ? roots.size() - newest->ship_labels : 0);
  items::chain_ids(scene.part<missiles::Mirror>().ledger().read(), chain_labels, chains);
  groups_ = vey_render::labels::groups_from_roots(
      roots, newest->ship_labels,
      [&](std::uint32_t row) { return row < ships.size() ? ships[row] : std::nullopt; },
      [&](std::uint32_t row) { return row < chains.size() ? chains[row] : std::nullopt; });
}

// The steps run in this order so that a refusal part way leaves labels off for the frame, with the
// buffers and capacity_ still matching each other.
pass::Done LabelView::prepare(const pass::ContextView& context, const scene::Scene& scene, const LabelFrame* frame,
                              const ScreenRect& rect) {
  take_read_back(scene);
  // Dropped before anything can fail. Until the last step sets it again, params() answers with the
  // empty layout.
  prepared_.reset();
  if (!frame) return {};

  const auto ship_labels = static_cast<std::uint32_t>(scene.rows().ship_rows().size());
  const auto chain_labels = static_cast<std::uint32_t>(scene.part<missiles::Mirror>().chain_table().size() / 192);
  const std::uint32_t count = ship_labels + chain_labels;
  // A power of two that never shrinks: 70 ships and 30 chains make 100 labels and a capacity of
  // 128, which stays when the count falls. With no labels, bit_ceil gets 1 and the first capacity
  // holds.
  const std::uint32_t capacity = std::max({kFirstCapacity, capacity_, std::bit_ceil(std::max(count, 1u))});
  VEY_TRY(ring_.grow(context, std::uint64_t{capacity} * 4));

  std::uint32_t text_count = 0, code_count = 0;
  for (const auto& text : frame->texts) {
    // Keys index the text table directly, so its length is the highest key plus one, not the
    // number of texts. Keys 0 and 5 give six entries, and the four between them stay zero.
    text_count = std::max<std::uint32_t>(text_count, text.key + 1u);
    code_count += static_cast<std::uint32_t>(text.glyph_codes.size());
  }
  const auto rects = static_cast<std::uint32_t>(frame->blocked.size());
  vsc::LabelParams p =
      vsc::LabelParams::layout(capacity, vsc::vec4(rect[0], rect[1], rect[2], rect[3]), text_count, code_count, rects)
          .first;

  // A new capacity always re-makes the arena; at the same capacity, more texts, codes or
  // rectangles do so only when they outgrow the rounded size. The new buffer is made before the
  // old one is replaced.
  if (capacity != capacity_ || words_.size() < arena_bytes(p)) {
    auto words = VEY_TRY(make_words(context, arena_bytes(p)));
    words_ = std::move(words);
    capacity_ = capacity;
    // The new buffer does not hold the ship numbers, so the next upload must write them even if
    // the list is unchanged.
    numbers_uploaded_ = false;
    const std::vector<std::uint32_t> none(capacity, kNoLabel);  // no groups from the past
    write(context, words_.get(), 0, std::span(none));
  }
  // Must follow the re-making above, because upload sizes its tables by capacity_ and writes into
  // words_.
  upload(context, scene, *frame, p);

  // Keeps join ≤ hold ≤ 32 pixels. A join of 40 with a hold of 24 becomes 24; with a hold of 50,
  // the join becomes 32.
  p.values[kJoin] = std::min(frame->join_distance, std::min(frame->hold_distance, kMostHoldPx));
  p.values[kHold] = std::min(frame->hold_distance, kMostHoldPx);
  p.values[kLine] = frame->line_height;
  p.values[kDrop] = frame->text_drop;
  p.values[kDt] = frame->frame_time;
  p.values[kFade] = kFadeSeconds;
  p.values[kLeader] = kLeaderPx;
  p.word = frame->box_colour;
  p.sections[kFlags] = (frame->ship_names_shown ? kNamesShown : 0u) | (frame->leader_lines_drawn ? kLeaderLines : 0u) |
                       (frame->held_groups ? kHeldGroups : 0u);
  // kNoLabel stands both for no focus and for a focused ship that has no row in this scene.
  p.sections[kFocus] = kNoLabel;
  if (frame->focus_ship) {
    if (const auto ship = scene.rows().ship(*frame->focus_ship)) p.sections[kFocus] = ship->index;
  }
  p.sections[kShipLabels] = ship_labels;
  p.sections[kLabelCount] = std::min(capacity, count);
  prepared_ = p;
  return {};
}

// Expects `p` to be laid out for capacity_. Tables with one entry per label are written at full
// capacity, so entries left over from earlier frames are overwritten.
void LabelView::upload(const pass::ContextView& context, const scene::Scene& scene, const LabelFrame& frame,
                       const vsc::LabelParams& p) {
  const std::uint32_t a = capacity_;
  // A ship the scene does not know, or whose row lies beyond the capacity, yields nullopt and its
  // entry is skipped, which keeps the table writes below in bounds.
  const auto row_of = [&](vey_protocol::ShipId ship) -> std::optional<std::uint32_t> {
    const auto found = scene.rows().ship(ship);
    if (!found || found->index >= a) return std::nullopt;
    return found->index;
  };
  const vk::Buffer& words = words_.get();
  // The numbers stay in the arena between frames, so they are written only when the list differs
  // from the last one uploaded or the arena was re-made.
  if (!numbers_uploaded_ || !same_numbers(frame.ship_numbers, uploaded_numbers_)) {
    std::vector<std::uint32_t> numbers(a, 0);
    for (const auto& n : frame.ship_numbers) {
      // The added 0x10000 tells a ship numbered 0 from a ship without a number: number 0 is stored
      // as 0x10000, number 7 as 0x10007, and an unlisted ship as 0.
      if (const auto row = row_of(n.ship)) numbers[*row] = 0x10000u + n.number;
    }
    write(context, words, p.sections[kShipNumbersAt], std::span<const std::uint32_t>(numbers));
    uploaded_numbers_ = frame.ship_numbers;
    numbers_uploaded_ = true;
  }
  std::vector<std::uint32_t> own(a, 0);
  for (const auto ship : frame.own_label_ships) {
    if (const auto row = row_of(ship)) own[*row] = 1;
  }
  write(context, words, p.sections[kOwnFlagsAt], std::span<const std::uint32_t>(own));
  std::vector<float> offsets(2 * std::size_t{a}, 0.0f);
  for (const auto& o : frame.mark_offsets) {
    if (const auto row = row_of(o.ship)) {
      // Two floats per row: row 3 fills entries 6 and 7.
      offsets[2 * *row] = o.dx;
      offsets[2 * *row + 1] = o.dy;
    }
  }
  write(context, words, p.sections[kMarkOffsetsAt], std::span<const float>(offsets));
  // Held groups are written over the roots section, the same one read_back copies from. Each label
  // starts as its own root, and a pair changes that only if both its ships have rows. Without held
  // groups the section is left as it is.
  if (frame.held_groups) {
    std::vector<std::uint32_t> roots(a);
    for (std::uint32_t x = 0; x < a; ++x) roots[x] = x;
    for (const auto& held : *frame.held_groups) {
      const auto member = row_of(held.member);
      const auto root = row_of(held.root);
      if (member && root) roots[*member] = *root;
    }
    write(context, words, p.sections[kPongAt], std::span<const std::uint32_t>(roots));
  }
  std::vector<vey_render::labels::GlyphRow> glyphs(kGlyphRows);
  // The table always has kGlyphRows rows: a shorter list is padded with value-initialised rows and
  // a longer one is cut off.
  std::copy_n(frame.glyph_rows.begin(), std::min(kGlyphRows, frame.glyph_rows.size()), glyphs.begin());
  write(context, words, p.sections[kGlyphTableAt], std::span<const vey_render::labels::GlyphRow>(glyphs));
  // The text table holds, per key, the first code (counted from the codes section) and the length.
  std::vector<std::uint32_t> table(2 * std::size_t{p.sections[kTextCount]}, 0);
  std::vector<std::uint32_t> codes;
  for (const auto& text : frame.texts) {
    // The start is taken before the codes are appended. Two texts of 3 and 5 codes get the entries
    // (0, 3) and (3, 5).
    table[2 * text.key] = static_cast<std::uint32_t>(codes.size());
    table[2 * text.key + 1] = static_cast<std::uint32_t>(text.glyph_codes.size());
    codes.insert(codes.end(), text.glyph_codes.begin(), text.glyph_codes.end());
  }
  write(context, words, p.sections[kTextTableAt], std::span<const std::uint32_t>(table));
  write(context, words, p.sections[kCodesAt], std::span<const std::uint32_t>(codes));
  write(context, words, p.sections[kRectsAt], std::span<const vey_render::labels::BlockedRect>(frame.blocked));
}

vsc::LabelParams LabelView::params(bool atlas, std::array<float, 2> atlas_size, std::uint32_t box_quads,
                                   std::uint32_t text_quads) const {
  // The stored params are copied and not changed, so a second call with other section sizes starts
  // from the same state.
  if (!prepared_ || !atlas) return empty_layout();
  vsc::LabelParams p = *prepared_;
  p.scale[0] = atlas_size[0];
  p.scale[1] = atlas_size[1];
  p.sections[kBoxQuads] = box_quads;
  p.sections[kTextQuads] = text_quads;
  p.sections[kFlags] |= kLabelsOn;
  return p;
}

// To be recorded before the label kernels. Groups, alphas and hold timers carried over between
// frames lie outside the cleared ranges.
void LabelView::clear(vk::CommandEncoder& encoder, const vsc::LabelParams& p) const {
  const vk::Buffer& words = words_.get();
  const std::uint64_t cells = std::uint64_t{p.bins_x} * p.bins_y;
  encoder.clear_buffer(words, std::uint64_t{p.sections[kCellCountsAt]} * 4, cells * 4);
  encoder.clear_buffer(words, std::uint64_t{p.sections[kGroupsAt]} * 4,
                       std::uint64_t{kGroupWords} * p.sections[kCapacity] * 4);
  encoder.clear_buffer(words, std::uint64_t{p.sections[kGlyphCountersAt]} * 4, 8);
}

vk::BindGroup LabelView::with_words(const vk::Device& device, const vk::BindGroupLayout& layout,
                                    const vk::Buffer& glyph_quads) const {
  using binding::whole;
  // The order must match the "overlay labels" layout: one uniform, then two storage buffers.
  return binding::group(device, "overlay labels", layout, {whole(params_buffer()), whole(words()), whole(glyph_quads)});
}

// To be recorded after the label kernels have written the roots. With no labels there is nothing
// to copy and no slot is taken.
void LabelView::read_back(vk::CommandEncoder& encoder, const vsc::LabelParams& p) {
  const std::uint32_t count = p.sections[kLabelCount];
  if (count == 0) return;
  const std::uint64_t bytes = std::uint64_t{count} * 4;
  // The frame number lets take_read_back choose the newest copy, and the ship label count travels
  // along because the scene may have changed by the time the copy is read.
  ring_.map_on_submit(encoder, bytes, ReadbackMeta{frame_++, p.sections[kShipLabels]}, words_.get(),
                      std::uint64_t{p.sections[kPongAt]} * 4, bytes);
}

}  // namespace vey_render::overlay::labels

#pragma once
// The residency demand read back from the cull pass: per kind, the finest mesh tier any view
// wanted (smaller is finer), as unsigned 32-bit words.
//
//   DemandMerge merge;
//   ring.drain(merge);                      // every result that arrived since the last drain
//   if (auto demand = merge.take()) mesh.note(demand->words, demand->stamp);
//
// Results of several frames merge word by word to the finest tier asked for; the stamp is the
// oldest of theirs, so the mesh pass never takes the merge for newer than its oldest part.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vey_render::readback {

// The meta value of a demand result: the stamp of the uploads it was computed against.
struct Uploads {
  std::uint64_t stamp = 0;
  friend bool operator==(const Uploads&, const Uploads&) = default;
};

struct Demand {
  std::vector<std::uint32_t> words;
  std::uint64_t stamp = 0;
  friend bool operator==(const Demand&, const Demand&) = default;
};

inline constexpr const char* kDemandLabel = "residency demand readback";
inline constexpr std::uint64_t kDemandFirstSize = 4;

class DemandMerge {
 public:
  // The first result starts the merge; each further one lowers the stamp to the smaller, merges
  // word i by minimum and appends the words beyond the merge's length. Trailing bytes short of a
  // word are ignored.
  void operator()(Uploads meta, std::span<const std::byte> bytes);
  // The merge so far, or none when nothing arrived; the merge starts over.
  [[nodiscard]] std::optional<Demand> take();

 private:
  std::optional<Demand> demand_;
};

}  // namespace vey_render::readback

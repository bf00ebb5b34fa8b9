/*
 * Builds a checked mesh from a built file, either from bytes in memory or straight from disk. Both
 * ways test the lengths of the two record sections, obtain vertices and indices as plain records,
 * and meet in `assemble`, which adds the textures and the root record. `make` then runs the checks
 * that tie these parts together, and only parts that pass become a `MeshFile`. Later code leans on
 * those checks: composing node transforms, for example, needs parents to come before their
 * children. The root codecs fix the byte order of the fields and leave cross-references to the
 * checks.
 */
#include "vey-asset/src/mesh.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <type_traits>

#include "vey-asset/src/prefault.hpp"
#include "vey-asset/src/file.hpp"
#include "vey-asset/src/finite.hpp"
#include "vey-asset/src/root_values.hpp"

namespace vey_asset::mesh {
namespace {

using namespace error::mesh_fault;
using texture::Map;
using texture::TextureEncoding;

// No byte swapping is done anywhere on these records. On a big-endian machine the stored index 1
// would come out as 16777216.
static_assert(std::endian::native == std::endian::little,
              "vertex and index sections are copied as they lie in the file");

// `count` records of `T`, not cleared: the caller writes every byte. They are kept for as long as
// the mesh is, so always fresh pages, mapped in one go before they are written.
//
// Records seen in place instead, through a read-only private mapping of the file, would need no
// fresh memory and no copy, but on a virtual machine with shadow page tables every small page of
// such a mapping costs a trap at its first touch, and the checks touch them all: the loading took
// about twice as long that way, and steadier only when the host was short of memory. A file's
// pages map as huge ones only where the page cache happens to hold them in 2 MiB pieces. Mapped
// records would also tie the game to files no one cuts while they are mapped.
template <class T>
Records<T> fresh_records(std::size_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  Records<T> out;
  out.reserve(count);
  prefault::for_writing(out.data(), count);
  // The reserve above already made the room, so this does not reallocate, and the pages prepared
  // by the prefault are the ones handed out.
  out.resize(count);
  return out;
}

// The section's whole records of `T`; the caller checked that the length is a multiple of the size.
// They are copied as bytes, so a section at any address reads safely.
template <class T>
Records<T> records(std::span<const std::uint8_t> section) {
  Records<T> out = fresh_records<T>(section.size() / sizeof(T));
  // An empty vector may have a null `data()`, which `memcpy` must not be given even for a length
  // of 0.
  if (!out.empty()) std::memcpy(out.data(), section.data(), out.size() * sizeof(T));
  return out;
}

// The bytes of a section of records, to be read into.
template <class T>
std::span<std::uint8_t> writable_bytes(Records<T>& records) {
  // The view borrows the records' storage, so the vector must not be resized while it is in use.
  return {reinterpret_cast<std::uint8_t*>(records.data()), records.size() * sizeof(T)};
}

// Saturates instead of wrapping, so a count reported in a fault is never misleadingly small:
// 4294967301 becomes 4294967295, where a plain cast would give 5.
std::uint32_t capped(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// The root record as it lies in the file.
struct MeshRoot {
  std::vector<MeshTierSpan> tiers;
  std::vector<Primitive> primitives;
  std::vector<Node> nodes;
  Sphere bounds;
  std::vector<Material> materials;
  std::optional<look::PlumeLook> plume;
};

// Columns 0 to 2 are the images of the x, y and z axes and column 3 is the translation, so `i` = 3
// reads elements 9, 10 and 11.
vec3 axis(const Affine& a, int i) {
  return vec3(a.columns[3 * i], a.columns[3 * i + 1], a.columns[3 * i + 2]);
}
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) {
  return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A proper similarity: finite, three axes of one length s > 0 (within s × 0.0001), pairwise
// orthogonal once divided by s (within 0.0001), and no mirroring.
bool proper_similarity(const Affine& rest) {
  if (!std::all_of(rest.columns.begin(), rest.columns.end(), finite)) return false;
  const vec3 x = axis(rest, 0);
  const vec3 y = axis(rest, 1);
  const vec3 z = axis(rest, 2);
  const float lx = std::sqrt(dot(x, x));
  const float ly = std::sqrt(dot(y, y));
  const float lz = std::sqrt(dot(z, z));
  const float s = (lx + ly + lz) / 3.0f;
  // Finite elements can still overflow when squared, so the mean length is tested again. This also
  // keeps the divisions below away from zero.
  if (!(s > 0.0f) || !finite(s)) return false;
  const float tolerance = s * 0.0001f;
  for (const float l : {lx, ly, lz}) {
    // Written as a negated `<=` so that a NaN fails too. With axes of length 2, each length may
    // differ from the mean by at most 0.0002.
    if (!(std::fabs(l - s) <= tolerance)) return false;
  }
  const vec3 ux = x / s;
  const vec3 uy = y / s;
  const vec3 uz = z / s;
  for (const float d : {dot(ux, uy), dot(uy, uz), dot(ux, uz)}) {
    if (!(std::fabs(d) <= 0.0001f)) return false;
  }
  // The triple product is negative for a mirrored basis: axes (1,0,0), (0,1,0) and (0,0,-1) pass
  // the length and angle tests but give -1 here.
  return dot(cross(x, y), z) > 0.0f;
}

// Has to run before the other checks: those of nodes and materials narrow their loop index to 16
// bits and rely on these limits.
std::expected<void, error::MeshFault> check_counts(const MeshParts& p) {
  if (p.textures.size() > kMaxTextures) return std::unexpected(Textures{capped(p.textures.size())});
  if (p.nodes.size() > kMaxNodes) return std::unexpected(Nodes{capped(p.nodes.size())});
  if (p.materials.size() > kMaxMaterials) return std::unexpected(Materials{capped(p.materials.size())});
  return {};
}

// Tiers run from finest to coarsest, and each one uses a prefix of the shared vertices and
// indices. The first is compared with the data and each later one with its predecessor, which
// bounds them all. Since prefixes never grow, a last tier that is not empty also means that none
// before it is empty.
std::expected<void, error::MeshFault> check_tiers(const MeshParts& p) {
  if (p.tiers.empty()) return std::unexpected(NoTiers{});
  const MeshTierSpan& last = p.tiers.back();
  if (last.vertices == 0 || last.indices == 0) {
    return std::unexpected(EmptyCoarsest{last.vertices, last.indices});
  }
  const MeshTierSpan& first = p.tiers.front();
  if (first.vertices > p.vertices.size() || first.indices > p.indices.size()) {
    return std::unexpected(PrefixPastData{first.vertices, first.indices, capped(p.vertices.size()),
                                          capped(p.indices.size())});
  }
  if (!finite(first.coverage) || !(first.coverage >= 0.0f)) {
    return std::unexpected(CoverageNotFalling{0, first.coverage});
  }
  for (std::size_t i = 1; i < p.tiers.size(); ++i) {
    const MeshTierSpan& before = p.tiers[i - 1];
    const MeshTierSpan& tier = p.tiers[i];
    if (tier.vertices > before.vertices || tier.indices > before.indices) {
      return std::unexpected(PrefixGrows{capped(i)});
    }
    // Coverage must fall strictly and stay at or above zero: 0.5, 0.2, 0 passes, while 0.5, 0.5 is
    // refused at tier 1.
    if (!finite(tier.coverage) || !(tier.coverage >= 0.0f) || !(tier.coverage < before.coverage)) {
      return std::unexpected(CoverageNotFalling{capped(i), tier.coverage});
    }
  }
  return {};
}

using IndexLanes = std::uint32_t __attribute__((vector_size(16)));
constexpr std::size_t kIndexLanes = sizeof(IndexLanes) / sizeof(std::uint32_t);

// Lane by lane maximum: {5,1,7,0} against {2,9,7,4} gives {5,9,7,4}. The block is loaded with
// `memcpy` because `at` is only aligned for a single index, not for a 16-byte vector.
IndexLanes higher(IndexLanes tops, const std::uint32_t* at) {
  IndexLanes block;
  std::memcpy(&block, at, sizeof block);
  return tops > block ? tops : block;
}

// The highest of `indices` (not empty). A loop that stops at the first index past its prefix is
// not turned into vector code, and most ranges hold none, so the range is reduced first and
// searched only when it holds one: four lanes at a time, in four chains that do not wait on each
// other.
std::uint32_t highest(std::span<const std::uint32_t> indices) {
  IndexLanes a{}, b{}, c{}, d{};
  const std::uint32_t* at = indices.data();
  std::size_t k = 0;
  // One round takes 16 indices. For 37 indices there are two rounds, covering 32, and the last
  // loop handles the other 5.
  for (; k + 4 * kIndexLanes <= indices.size(); k += 4 * kIndexLanes) {
    a = higher(a, at + k);
    b = higher(b, at + k + kIndexLanes);
    c = higher(c, at + k + 2 * kIndexLanes);
    d = higher(d, at + k + 3 * kIndexLanes);
  }
  // Starting from a real element is why the range must not be empty. Chains that never ran hold
  // zeros, which cannot raise an unsigned maximum.
  std::uint32_t top = indices[0];
  for (std::size_t lane = 0; lane < kIndexLanes; ++lane) top = std::max({top, a[lane], b[lane], c[lane], d[lane]});
  for (; k < indices.size(); ++k) top = std::max(top, indices[k]);
  return top;
}

std::expected<void, error::MeshFault> check_primitives(const MeshParts& p) {
  if (p.primitives.empty()) return std::unexpected(NoPrimitives{});
  for (std::size_t i = 0; i < p.primitives.size(); ++i) {
    const Primitive& primitive = p.primitives[i];
    const std::uint32_t pi = capped(i);
    // One range per tier is required before the inner loop, which indexes `ranges` by tier number.
    if (primitive.ranges.size() != p.tiers.size()) {
      return std::unexpected(RangeCount{pi, capped(primitive.ranges.size())});
    }
    if (primitive.material && *primitive.material >= p.materials.size()) {
      return std::unexpected(NoMaterial{pi, *primitive.material});
    }
    if (primitive.node >= p.nodes.size()) return std::unexpected(NoNode{pi, primitive.node});
    for (std::size_t t = 0; t < p.tiers.size(); ++t) {
      const auto [start, end] = primitive.ranges[t];
      const MeshTierSpan& tier = p.tiers[t];
      // Whole triangles only, inside both the tier's prefix and the data. `end < start` is tested
      // before the subtraction, which would otherwise wrap. Range 3 to 9 is two triangles and
      // passes if the tier has at least 9 indices; 3 to 3 is an empty range and is allowed.
      if (start % 3 != 0 || end < start || (end - start) % 3 != 0 || end > tier.indices ||
          end > p.indices.size()) {
        return std::unexpected(BadRange{pi, capped(t), start, end});
      }
      const std::span<const std::uint32_t> range(p.indices.data() + start, end - start);
      // The empty test comes first because `highest` reads the first element. An index equal to
      // the vertex count is already too high: with 100 vertices, 99 is the last valid one.
      if (range.empty() || highest(range) < tier.vertices) continue;
      // The search cannot come back empty-handed, since the highest index is known to be past the
      // prefix. It reports the first offender, which need not be the highest.
      const auto past = std::ranges::find_if(range, [&](std::uint32_t index) { return index >= tier.vertices; });
      return std::unexpected(IndexPastPrefix{pi, capped(t), *past});
    }
  }
  return {};
}

std::expected<void, error::MeshFault> check_nodes(const MeshParts& p) {
  for (std::size_t i = 0; i < p.nodes.size(); ++i) {
    const Node& node = p.nodes[i];
    const auto n = static_cast<std::uint16_t>(i);  // at most 65536 nodes
    // A parent must have a lower number than its child. This rules out cycles and self-reference,
    // forces node 0 to be a root, and lets `model_from_node` finish in a single pass.
    if (node.parent && *node.parent >= i) return std::unexpected(ParentAfter{n, *node.parent});
    if (!proper_similarity(node.rest)) return std::unexpected(NodeRest{n, node.rest.columns});
  }
  return {};
}

std::expected<void, error::MeshFault> check_materials(const MeshParts& p) {
  std::map<std::string_view, std::uint16_t> seen;
  for (std::size_t i = 0; i < p.materials.size(); ++i) {
    const Material& material = p.materials[i];
    const auto m = static_cast<std::uint16_t>(i);  // at most 65536 materials
    // On a repeated name `emplace` inserts nothing and returns the earlier entry, so the fault can
    // give both material numbers.
    const auto [first, inserted] = seen.emplace(material.name.text(), m);
    if (!inserted) {
      return std::unexpected(RepeatedName{std::string(material.name.text()), first->second, m});
    }
    const std::pair<Map, std::optional<std::uint16_t>> maps[] = {
        {Map::BaseColour, material.base_colour},
        {Map::Normal, material.normal},
        {Map::MetallicRoughness, material.metallic_roughness},
        {Map::Emissive, material.emissive},
    };
    for (const auto& [map, index] : maps) {
      if (!index) continue;
      // The index is proven in range before the next line uses it to look up the texture's
      // encoding.
      if (*index >= p.textures.size()) return std::unexpected(NoTexture{m, *index});
      const TextureEncoding encoding = p.textures[*index].encoding();
      if (!accepts(map, encoding)) return std::unexpected(WrongEncoding{m, map, *index, encoding});
    }
  }
  return {};
}

// A radius of zero is refused along with negative and non-finite ones.
std::expected<void, error::MeshFault> check_bounds(const MeshParts& p) {
  const Sphere& b = p.bounds;
  if (!finite(b.centre.x) || !finite(b.centre.y) || !finite(b.centre.z) || !finite(b.radius) ||
      !(b.radius > 0.0f)) {
    return std::unexpected(Bounds{{b.centre.x, b.centre.y, b.centre.z}, b.radius});
  }
  return {};
}

error::DecodeError decode_error(error::DecodeAt at, error::DecodeFault fault) {
  return {.kind = file::FileKind::Mesh, .at = at, .fault = std::move(fault)};
}

}  // namespace
}  // namespace vey_asset::mesh

// The root records are read before the readers that use them are defined.
namespace vey_asset::root {

using namespace mesh;

template <>
struct Codec<MeshRoot> {
  // The fields have no names in the file, so the order of these reads is the format. Swapping two
  // of them would misread everything that follows.
  static Result<MeshRoot> read(Reader& r) {
    MeshRoot root{};
    root.tiers = VEY_TRY(r.list<MeshTierSpan>());
    root.primitives = VEY_TRY(r.list<Primitive>());
    root.nodes = VEY_TRY(r.list<Node>());
    root.bounds = VEY_TRY(r.read<Sphere>());
    root.materials = VEY_TRY(r.list<Material>());
    root.plume = VEY_TRY(r.option<look::PlumeLook>());
    return root;
  }
};

Result<MeshTierSpan> Codec<MeshTierSpan>::read(Reader& r) {
  const float coverage = VEY_TRY(r.f32());
  const std::uint32_t vertices = VEY_TRY(r.u32());
  const std::uint32_t indices = VEY_TRY(r.u32());
  return MeshTierSpan{coverage, vertices, indices};
}

Result<IndexRange> Codec<IndexRange>::read(Reader& r) {
  const std::uint32_t start = VEY_TRY(r.u32());
  const std::uint32_t end = VEY_TRY(r.u32());
  return IndexRange{start, end};
}

Result<Primitive> Codec<Primitive>::read(Reader& r) {
  Primitive primitive{};
  // Tag 0 is followed by a material index. With the other tag nothing more is read for it, and the
  // primitive stays without a material.
  if (VEY_TRY(r.variant(2)) == 0) primitive.material = VEY_TRY(r.u16());
  primitive.node = VEY_TRY(r.u16());
  primitive.ranges = VEY_TRY(r.list<IndexRange>());
  return primitive;
}

Result<Affine> Codec<Affine>::read(Reader& r) {
  using Columns = std::array<float, 12>;
  // Twelve floats, three per column: the three axes, then the translation.
  return Affine{VEY_TRY(r.read<Columns>())};
}

Result<Node> Codec<Node>::read(Reader& r) {
  Node node{};
  node.parent = VEY_TRY(r.option<std::uint16_t>());
  node.rest = VEY_TRY(r.read<Affine>());
  node.role = static_cast<std::uint8_t>(VEY_TRY(r.variant(3)));
  return node;
}

Result<Sphere> Codec<Sphere>::read(Reader& r) {
  const vec3 centre = VEY_TRY(r.read<vec3>());
  const float radius = VEY_TRY(r.f32());
  return Sphere{centre, radius};
}

Result<Material> Codec<Material>::read(Reader& r) {
  auto name = MaterialName::make(VEY_TRY(r.text()));
  // A name outside the allowed form ends the reading of the whole root, not just of this material.
  if (!name) return std::unexpected(RootFault::Refused);
  const look::MaterialLook look = VEY_TRY(r.read<look::MaterialLook>());
  const bool double_sided = VEY_TRY(r.boolean());
  // These four are texture numbers, counted from the first section after the records. Whether they
  // exist and have a fitting encoding is left to `check_materials`.
  const auto base_colour = VEY_TRY(r.option<std::uint16_t>());
  const auto normal = VEY_TRY(r.option<std::uint16_t>());
  const auto metallic_roughness = VEY_TRY(r.option<std::uint16_t>());
  const auto emissive = VEY_TRY(r.option<std::uint16_t>());
  return Material{.name = std::move(*name),
                  .look = look,
                  .double_sided = double_sided,
                  .base_colour = base_colour,
                  .normal = normal,
                  .metallic_roughness = metallic_roughness,
                  .emissive = emissive};
}

}  // namespace vey_asset::root

namespace vey_asset::mesh {

// The result applies `inner` first and this transform second. With an outer scale of 2 and
// translation (1,0,0), an inner translation of (3,0,0) becomes 2 × 3 + 1 = 7 along x.
Affine Affine::then_after(const Affine& inner) const {
  Affine out{};
  for (int c = 0; c < 4; ++c) {
    const vec3 v = axis(inner, c);
    vec3 r = axis(*this, 0) * v.x + axis(*this, 1) * v.y + axis(*this, 2) * v.z;
    // Only the fourth column is a point and takes the outer translation; the axes are directions,
    // which a translation must not move.
    if (c == 3) r += axis(*this, 3);
    out.columns[3 * c] = r.x;
    out.columns[3 * c + 1] = r.y;
    out.columns[3 * c + 2] = r.z;
  }
  return out;
}

vec3 Affine::apply(vec3 p) const {
  return axis(*this, 0) * p.x + axis(*this, 1) * p.y + axis(*this, 2) * p.z + axis(*this, 3);
}

// Accepts lower-case ASCII letters, digits and underscores, with the length counted in bytes:
// `hull_2` passes, `Hull` and an empty text do not.
std::optional<MaterialName> MaterialName::make(std::string_view text) {
  if (text.empty() || text.size() > kMaxBytes) return std::nullopt;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
  }
  return MaterialName(text);
}

// Colour maps need an sRGB encoding, so that sampling converts them to linear light. Normals and
// metallic-roughness values are plain numbers, which that conversion would distort, so they need a
// linear one.
bool accepts(Map map, TextureEncoding encoding) {
  switch (map) {
    case Map::BaseColour:
    case Map::Emissive:
      return encoding == TextureEncoding::Bc7Srgb || encoding == TextureEncoding::Rgba8Srgb;
    case Map::Normal:
      return encoding == TextureEncoding::Bc5Unorm || encoding == TextureEncoding::Rg8;
    case Map::MetallicRoughness:
      return encoding == TextureEncoding::Bc7Linear || encoding == TextureEncoding::Rgba8Linear;
  }
  return false;
}

// Takes lengths instead of bytes so that `decode` and `read` share the same refusals, the latter
// before any record is loaded. Afterwards dividing by the record size leaves no remainder: 12
// index bytes are 3 indices, 10 are refused.
std::expected<void, error::DecodeError> MeshFile::check_record_sections(std::size_t sections,
                                                                       std::uint64_t vertex_bytes,
                                                                       std::uint64_t index_bytes) {
  if (sections < 2) return std::unexpected(file::section_count(kKind, sections, 2));
  if (vertex_bytes % kVertexBytes != 0) {
    return std::unexpected(
        decode_error(error::at::Section{0}, error::fault::SectionLength{vertex_bytes, kVertexBytes}));
  }
  if (index_bytes % 4 != 0) {
    return std::unexpected(decode_error(error::at::Section{1}, error::fault::SectionLength{index_bytes, 4}));
  }
  return {};
}

// Needs at least two sections, which both callers have checked; with fewer, the subtraction in the
// reserve would wrap. The bytes of sections 0 and 1 are not looked at here, because their records
// arrive as arguments.
std::expected<MeshFile, error::DecodeError> MeshFile::assemble(const file::Parts& parts, Records<Vertex> vertices,
                                                              Records<std::uint32_t> indices) {
  MeshParts mesh{};
  mesh.vertices = std::move(vertices);
  mesh.indices = std::move(indices);
  mesh.textures.reserve(parts.sections.size() - 2);
  for (std::size_t i = 2; i < parts.sections.size(); ++i) {
    // Section 2 becomes texture 0, section 3 texture 1, and so on; materials refer to textures by
    // these numbers.
    mesh.textures.push_back(VEY_TRY(parts.sections[i].texture()));
  }

  MeshRoot root = VEY_TRY(parts.root<MeshRoot>());
  mesh.tiers = std::move(root.tiers);
  mesh.primitives = std::move(root.primitives);
  mesh.nodes = std::move(root.nodes);
  mesh.bounds = root.bounds;
  mesh.materials = std::move(root.materials);
  mesh.plume = root.plume;

  return VEY_TRY(make(std::move(mesh)), [](error::MeshFault&& fault) {
    return decode_error(error::at::Checks{}, error::fault::Mesh{std::move(fault)});
  });
}

std::expected<MeshFile, error::DecodeError> MeshFile::decode(std::span<const std::uint8_t> bytes) {
  const file::Parts parts = VEY_TRY(file::read(bytes, kKind));
  const std::size_t count = parts.sections.size();
  // The count is tested inside the call, but the arguments are evaluated before it, so a missing
  // section must be passed as length 0 instead of being indexed.
  VEY_TRY(check_record_sections(count, count > 0 ? parts.sections[0].bytes.size() : 0,
                                count > 1 ? parts.sections[1].bytes.size() : 0));
  auto vertices = records<Vertex>(parts.sections[0].bytes);
  auto indices = records<std::uint32_t>(parts.sections[1].bytes);
  return assemble(parts, std::move(vertices), std::move(indices));
}

// Reads vertices and indices directly into their final storage, which spares the copy that
// `decode` makes. `scratch` is overwritten and grows to hold everything else in the file.
std::expected<MeshFile, file::ReadError> MeshFile::read(const std::filesystem::path& path,
                                                        std::vector<std::uint8_t>& scratch) {
  const file::DiskFile disk = VEY_TRY(file::DiskFile::open(path));
  const file::Layout layout = VEY_TRY(disk.layout(kKind, scratch));
  const std::size_t count = layout.sections.size();
  VEY_TRY(check_record_sections(count, count > 0 ? layout.sections[0].length : 0,
                                count > 1 ? layout.sections[1].length : 0));

  // The records straight from the file, then what follows them (the textures) into `scratch`,
  // behind the header, table and root that the layout left there.
  auto vertices = fresh_records<Vertex>(layout.sections[0].length / kVertexBytes);
  VEY_TRY(disk.read_part(layout.sections[0], kKind, 0, writable_bytes(vertices)));
  auto indices = fresh_records<std::uint32_t>(layout.sections[1].length / 4);
  VEY_TRY(disk.read_part(layout.sections[1], kKind, 1, writable_bytes(indices)));
  // All bytes from the end of the index section to the end of the file, fetched in one read.
  const file::Extent rest{layout.sections[1].end(), disk.size() - layout.sections[1].end()};
  const std::size_t head = scratch.size();
  // Resizing may move the buffer, so the views into `scratch` are taken only after this. `head`
  // remembers where the layout's bytes end and the new ones begin.
  scratch.resize(head + static_cast<std::size_t>(rest.length));
  VEY_TRY(disk.read_part(rest, kKind, 2, std::span(scratch).subspan(head)));

  // Sections 0 and 1 are in the records already: the parts hold them empty.
  const std::span<const std::uint8_t> held(scratch);
  file::Parts parts{.sections = {}, .root_bytes = held.subspan(layout.root.start, layout.root.length), .kind = kKind};
  parts.sections.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const file::Extent& at = layout.sections[i];
    parts.sections.push_back(file::Section{
        .bytes = i < 2 ? std::span<const std::uint8_t>() : held.subspan(head + (at.start - rest.start), at.length),
        .index = static_cast<std::uint16_t>(i),
        .kind = kKind});
  }
  // Unwrapped and wrapped again because `assemble` fails with a `DecodeError`, while this function
  // returns a `ReadError`.
  return VEY_TRY(assemble(parts, std::move(vertices), std::move(indices)));
}

// The first failing check decides the fault. The counts come first because later checks rely on
// them, and the parts are moved into the mesh only after all have passed.
std::expected<MeshFile, error::MeshFault> MeshFile::make(MeshParts parts) {
  VEY_TRY(check_counts(parts));
  VEY_TRY(check_tiers(parts));
  VEY_TRY(check_primitives(parts));
  VEY_TRY(check_nodes(parts));
  VEY_TRY(check_materials(parts));
  VEY_TRY(check_bounds(parts));
  return MeshFile(std::move(parts));
}

std::vector<Affine> MeshFile::model_from_node() const {
  std::vector<Affine> out;
  out.reserve(parts_.nodes.size());
  for (std::size_t i = 0; i < parts_.nodes.size(); ++i) {
    const Node& node = parts_.nodes[i];
    // A parent's entry is already complete when its child is reached, so each node needs just one
    // composition: the parent's model transform applied after the node's own rest transform. A
    // root's rest transform is used as it is.
    out.push_back(node.parent && *node.parent < i ? out[*node.parent].then_after(node.rest) : node.rest);
  }
  return out;
}

}  // namespace vey_asset::mesh

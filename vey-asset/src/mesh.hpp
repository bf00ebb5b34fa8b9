#pragma once
// A mesh file (kind "mesh"): one model's triangles at several levels of detail (tiers), split into
// primitives that each hang on a node of a transform hierarchy and are shaded with a named
// material, plus the material textures, a bounding sphere and an optional plume look.
//
// Sections: 0 the vertices (32-byte records of eight little-endian floats, position first),
// 1 the indices (little-endian u32, three per triangle), 2 and later one plain KTX2 texture each.
// Root: tiers, primitives, nodes, bounds, materials, plume.
//
//   auto mesh = MeshFile::decode(bytes);                  // every content check already passed
//   auto read = MeshFile::read(path, scratch);            // the same, from the file on disk
//   auto shared = std::make_shared<const MeshFile>(std::move(*mesh));
//   auto model = shared->model_from_node();              // one transform per node
//
// A `MeshFile` is safe to draw without further checks: index ranges, prefixes, texture encodings
// and node order were all checked once here. It cannot be copied; share it by reference.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shader-common/src/glsl.hpp"
#include "vey-asset/src/error.hpp"
#include "vey-asset/src/file.hpp"
#include "vey-asset/src/file_kind.hpp"
#include "vey-asset/src/file_on_disk.hpp"
#include "vey-asset/src/large_storage.hpp"
#include "vey-asset/src/look.hpp"
#include "vey-asset/src/root.hpp"
#include "vey-asset/src/texture.hpp"

namespace vey_asset::mesh {

using vey_shader_common::vec3;

inline constexpr std::size_t kMaxTextures = 1021;
inline constexpr std::size_t kMaxNodes = 65536;
inline constexpr std::size_t kMaxMaterials = 65536;
inline constexpr std::uint32_t kVertexBytes = 32;

// One vertex record: the position (three floats) then five numbers for the renderer.
struct Vertex {
  std::array<float, 8> values;
  [[nodiscard]] vec3 position() const { return vec3(values[0], values[1], values[2]); }
  bool operator==(const Vertex&) const = default;
};
static_assert(sizeof(Vertex) == kVertexBytes);

// An affine transform, column by column: the x axis, the y axis, the z axis, the translation.
struct Affine {
  std::array<float, 12> columns;

  [[nodiscard]] static Affine identity() { return Affine{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }
  // The transform that applies `inner` first, then this one (this × inner).
  [[nodiscard]] Affine then_after(const Affine& inner) const;
  [[nodiscard]] vec3 apply(vec3 point) const;
  bool operator==(const Affine&) const = default;
};

// One level of detail, finest first.
struct MeshTierSpan {
  float coverage;          // finite, not negative, strictly below the previous tier's
  std::uint32_t vertices;  // the tier uses the first `vertices` vertices
  std::uint32_t indices;   // the tier's index ranges end at or before this index
  bool operator==(const MeshTierSpan&) const = default;
};

// A half-open range of indices.
struct IndexRange {
  std::uint32_t start;
  std::uint32_t end;
  bool operator==(const IndexRange&) const = default;
};

struct Primitive {
  // The material of the mesh it is shaded with; none names no material of the file.
  std::optional<std::uint16_t> material;
  std::uint16_t node;               // the node whose model transform places it
  std::vector<IndexRange> ranges;   // one per tier, in tier order
  bool operator==(const Primitive&) const = default;
};

struct Node {
  std::optional<std::uint16_t> parent;  // always before the node itself
  Affine rest;                          // relative to the parent (to the model without one)
  std::uint8_t role;                    // one of three roles (0 to 2), kept for the renderer
  bool operator==(const Node&) const = default;
};

struct Sphere {
  vec3 centre;
  float radius;
  bool operator==(const Sphere&) const = default;
};

// 1 to 32 bytes, each a-z, 0-9 or '_'.
class MaterialName {
 public:
  static constexpr std::size_t kMaxBytes = 32;
  [[nodiscard]] static std::optional<MaterialName> make(std::string_view text);
  [[nodiscard]] std::string_view text() const { return text_; }
  bool operator==(const MaterialName&) const = default;

 private:
  explicit MaterialName(std::string_view text) : text_(text) {}
  std::string text_;
};

struct Material {
  MaterialName name;  // unique within the mesh
  look::MaterialLook look;
  bool double_sided;
  // Texture indices of the four maps.
  std::optional<std::uint16_t> base_colour;
  std::optional<std::uint16_t> normal;
  std::optional<std::uint16_t> metallic_roughness;
  std::optional<std::uint16_t> emissive;
  bool operator==(const Material&) const = default;
};

// Whether a material map accepts a texture encoding.
[[nodiscard]] bool accepts(texture::Map map, texture::TextureEncoding encoding);

// A mesh's vertex or index records: a vector whose storage of a few MiB takes huge pages, since
// it is written once when the file is read and then kept for as long as the mesh.
template <class T>
using Records = std::vector<T, large_storage::Allocator<T>>;

// Everything that was read, not yet checked.
struct MeshParts {
  std::vector<MeshTierSpan> tiers;
  std::vector<Primitive> primitives;
  std::vector<Node> nodes;
  std::vector<Material> materials;
  std::vector<texture::Texture> textures;
  Records<Vertex> vertices;
  Records<std::uint32_t> indices;
  std::optional<look::PlumeLook> plume;
  Sphere bounds;
};

class MeshFile {
 public:
  static constexpr file::FileKind kKind = file::FileKind::Mesh;

  // The whole reader.
  [[nodiscard]] static std::expected<MeshFile, error::DecodeError> decode(
      std::span<const std::uint8_t> bytes);
  // The whole reader over the file at `path`: the result `decode` gives for its bytes, with the
  // vertex and index sections read straight into their records, so that their bytes are written
  // once, by the kernel's copy. The rest of the file passes through `scratch`, whose storage is
  // kept for the caller's next file.
  [[nodiscard]] static std::expected<MeshFile, file::ReadError> read(const std::filesystem::path& path,
                                                                     std::vector<std::uint8_t>& scratch);
  // The content checks, in order; the first fault is returned.
  [[nodiscard]] static std::expected<MeshFile, error::MeshFault> make(MeshParts parts);

  MeshFile(MeshFile&&) = default;
  MeshFile& operator=(MeshFile&&) = default;
  MeshFile(const MeshFile&) = delete;
  MeshFile& operator=(const MeshFile&) = delete;

  [[nodiscard]] const std::vector<MeshTierSpan>& tiers() const { return parts_.tiers; }
  [[nodiscard]] const std::vector<Primitive>& primitives() const { return parts_.primitives; }
  [[nodiscard]] const std::vector<Node>& nodes() const { return parts_.nodes; }
  [[nodiscard]] const std::vector<Material>& materials() const { return parts_.materials; }
  [[nodiscard]] const std::vector<texture::Texture>& textures() const { return parts_.textures; }
  [[nodiscard]] const Records<Vertex>& vertices() const { return parts_.vertices; }
  [[nodiscard]] const Records<std::uint32_t>& indices() const { return parts_.indices; }
  [[nodiscard]] const std::optional<look::PlumeLook>& plume() const { return parts_.plume; }
  [[nodiscard]] const Sphere& bounds() const { return parts_.bounds; }

  // One transform per node, in node order, from that node's space to the model's.
  [[nodiscard]] std::vector<Affine> model_from_node() const;

 private:
  explicit MeshFile(MeshParts parts) : parts_(std::move(parts)) {}

  // The reader's steps shared by `decode` and `read`: sections 0 and 1 hold whole records (of
  // `sections` in all), checked before either is taken; then, with the records taken, the
  // textures of sections 2 on, the root and the content checks.
  [[nodiscard]] static std::expected<void, error::DecodeError> check_record_sections(std::size_t sections,
                                                                                   std::uint64_t vertex_bytes,
                                                                                   std::uint64_t index_bytes);
  [[nodiscard]] static std::expected<MeshFile, error::DecodeError> assemble(const file::Parts& parts,
                                                                            Records<Vertex> vertices,
                                                                            Records<std::uint32_t> indices);

  MeshParts parts_;
};

}  // namespace vey_asset::mesh

namespace vey_asset::root {
template <>
struct Codec<mesh::MeshTierSpan> {
  static Result<mesh::MeshTierSpan> read(Reader& r);
};
template <>
struct Codec<mesh::IndexRange> {
  static Result<mesh::IndexRange> read(Reader& r);
};
template <>
struct Codec<mesh::Primitive> {
  static Result<mesh::Primitive> read(Reader& r);
};
template <>
struct Codec<mesh::Affine> {
  static Result<mesh::Affine> read(Reader& r);
};
template <>
struct Codec<mesh::Node> {
  static Result<mesh::Node> read(Reader& r);
};
template <>
struct Codec<mesh::Sphere> {
  static Result<mesh::Sphere> read(Reader& r);
};
template <>
struct Codec<mesh::Material> {
  static Result<mesh::Material> read(Reader& r);
};
}  // namespace vey_asset::root

// Whole-file writes: a file that must never be seen half-written is written under a sibling name
// (the final name with ".part" appended) and then renamed onto its final name in one step.
//
//     auto written = whole_file::write(path, [&](whole_file::Writer& out) { return out.write(text); });
//     VEY_TRY(written, FileError::at(path, FileOp::Write));
//
// On any failure before the rename the ".part" file is deleted and the final file keeps its previous
// contents. The file's bytes reach stable storage before the rename and the folder's new entry after
// it, so that a power loss right after a save leaves the old file or the new one, never an empty one.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace vey_common::whole_file {

using Result = std::expected<void, std::error_code>;

// Brings what was written to stable storage. `disk()` is the real one; a test hands its own to
// `write` or `Part::rename` to watch the order of the steps or to make one fail.
class Syncer {
 public:
  virtual ~Syncer() = default;
  // The bytes of the open file `fd`.
  [[nodiscard]] virtual Result file(int fd) = 0;
  // The entries of `folder`, such as a name just renamed into it.
  [[nodiscard]] virtual Result folder(const std::filesystem::path& folder) = 0;
};

// fsync of the file, and of the folder opened read-only. A file system that cannot sync (EINVAL)
// has nothing to bring to stable storage, so that is no failure.
[[nodiscard]] Syncer& disk() noexcept;

inline constexpr std::string_view kPartSuffix = ".part";

// What the rename does to a file already at the final path: `Replace` takes its place (a save of
// the same file again), `Keep` refuses with EEXIST and leaves it as it was (a new file whose name
// may clash with an earlier one's, as two saves in one millisecond).
enum class Existing : std::uint8_t { Replace, Keep };

// Owns the sibling file of one whole-file write until it is renamed onto the final path; dropping
// a guard that was not renamed deletes the sibling file (a failure to delete is logged, not returned).
class Part {
 public:
  explicit Part(std::filesystem::path final_path);
  Part(Part&& other) noexcept;
  Part& operator=(Part&&) = delete;
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;
  ~Part();

  [[nodiscard]] const std::filesystem::path& final_path() const noexcept { return final_path_; }
  [[nodiscard]] const std::filesystem::path& part_path() const noexcept { return part_path_; }

  // Renames the sibling file onto the final path, replacing a file there, then syncs the final
  // path's folder; the guard is released either way (so a failed rename deletes the sibling file).
  // A failed folder sync is returned with the file already in place under its final name.
  // With `Existing::Keep` a file at the final path stays and the rename fails with EEXIST.
  [[nodiscard]] static Result rename(Part part, Syncer& syncer = disk(), Existing existing = Existing::Replace);

 private:
  std::filesystem::path final_path_;
  std::filesystem::path part_path_;
  bool moved_ = false;  // renamed, or handed to another guard
};

// A buffered writer over an open file, with the 8192-byte buffer of whole-file writes.
class Writer {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  explicit Writer(int fd) noexcept : fd_(fd) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  [[nodiscard]] Result write(std::span<const std::byte> bytes);
  [[nodiscard]] Result write(std::string_view text) { return write(std::as_bytes(std::span(text))); }
  // Writes out what the buffer holds.
  [[nodiscard]] Result flush();

 private:
  [[nodiscard]] Result write_all(std::span<const std::byte> bytes);

  int fd_;
  std::size_t used_ = 0;
  std::array<std::byte, kBufferSize> buffer_;
};

// The one-shot fill step: writes the whole contents through the writer.
using FillStep = Result (*)(void* context, Writer& writer);
[[nodiscard]] Result write_with(const std::filesystem::path& path, FillStep fill, void* context,
                                Syncer& syncer = disk(), Existing existing = Existing::Replace);

// Writes the file at `path` whole: opens `path` + ".part" (created with mode 0666 as reduced by the
// umask, or truncated), runs `fill` on a buffered writer over it, flushes, syncs it, renames it onto
// `path` and syncs the folder. Returns the error of the first step that failed, unchanged.
template <class Fill>
  requires std::is_invocable_r_v<Result, Fill&, Writer&>
[[nodiscard]] Result write(const std::filesystem::path& path, Fill&& fill, Syncer& syncer = disk()) {
  return write_with(
      path, [](void* context, Writer& writer) -> Result { return (*static_cast<std::remove_reference_t<Fill>*>(context))(writer); },
      static_cast<void*>(&fill), syncer);
}

// The same for a file that must be new: when a file already stands at `path` it is kept, the
// ".part" file is deleted and the error is EEXIST.
template <class Fill>
  requires std::is_invocable_r_v<Result, Fill&, Writer&>
[[nodiscard]] Result write_new(const std::filesystem::path& path, Fill&& fill, Syncer& syncer = disk()) {
  return write_with(
      path, [](void* context, Writer& writer) -> Result { return (*static_cast<std::remove_reference_t<Fill>*>(context))(writer); },
      static_cast<void*>(&fill), syncer, Existing::Keep);
}

}  // namespace vey_common::whole_file

#pragma once
// Whether Mesa's shader cache already holds the compiled code of every pipeline a build of the
// renderer makes, so that the frame's device may load it all itself and no helper compiles ahead
// (ahead.hpp): a record file the program leaves in Mesa's cache folder once the frame's device drew
// every pipeline (`Warming`), named by a key of what shapes that code.
//
//   auto record = WarmRecord::of(mesa_cache_folder(), jobs, adapter_info, "surface format 44");
//   const std::size_t helpers = record.holds() ? 0 : helper_count(...);
//   … once every pipeline was drawn on the frame's device …
//   VEY_TRY(record.keep());
//
// Why a record of the program's own rather than asking the driver: lavapipe compiles a pipeline's
// code at its first draw and looks it up in its disk cache then, and nothing a program can call
// says beforehand whether that look-up will hit. A wrong "warm" would be dear: every pipeline
// compiled on the frame's queue, which each present waits for (half a minute at a first start).
// Hence the key covers what makes the code differ: the executable (its size and change time, so
// every rebuild of the program starts cold), the adapter's key (driver and version, and lavapipe's
// vector width in the adapter's name), the jobs' labels and `shape` (what else the pipelines are
// made from: the surface format). Not the quality ceiling, which sizes the targets but no
// pipeline, and which the governor's preset moves between starts (keyed by it, a second start
// under load missed its record). The record lives inside the cache folder, so that emptying that
// folder drops it too; and it notes the folder's size when kept, so that a folder that shrank since
// (Mesa evicts old entries past its size limit) is not trusted.
//
// FIXME: not caught: entries Mesa evicted while others grew the folder past the size noted, and
// a pipeline made from something else than the above that changed between two starts of one
// executable. Either costs a compile on the frame's queue, never a wrong picture.
//
// Threads: any; `keep` writes a sibling and renames it into place, so concurrent processes that
// share a cache folder (test programs) read either record whole.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pipeline/cache.hpp"
#include "vey-render/src/pipeline/pipeline.hpp"

namespace vey_render::pipeline {

inline constexpr std::string_view kWarmRecordPrefix = "vey-warm-";
inline constexpr std::string_view kWarmRecordNotKept = "the record of the warm shader cache wasn't kept";
// Mesa's switch that turns its disk cache off.
inline constexpr std::string_view kMesaCacheDisableVariable = "MESA_SHADER_CACHE_DISABLE";

// Mesa's cache folder of this process: the folder `MESA_SHADER_CACHE_DIR` names (run.cpp sets it
// before any GPU exists), none when it names none or Mesa's cache is off.
[[nodiscard]] std::optional<std::filesystem::path> mesa_cache_folder();

class WarmRecord {
 public:
  // The record of `jobs`, built on `adapter` with `shape`, in `folder`; one that never holds when
  // there is no folder or the executable cannot be read.
  [[nodiscard]] static WarmRecord of(const std::optional<std::filesystem::path>& folder,
                                     std::span<const PipelineJob> jobs, const vk::AdapterInfo& adapter,
                                     std::string_view shape);

  // The record was kept and its folder holds at least as many bytes as then.
  [[nodiscard]] bool holds() const;
  // Notes the folder's size in the record. Nothing to do where there is no folder.
  [[nodiscard]] std::expected<void, cache::CacheError> keep() const;

  // The record's file; empty when none can be kept.
  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace vey_render::pipeline

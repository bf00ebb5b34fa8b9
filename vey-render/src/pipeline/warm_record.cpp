// The record that Mesa's shader cache holds every pipeline's code (see warm_record.hpp).
#include "vey-render/src/pipeline/warm_record.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vey-common/src/error/try.hpp"
#include "vey-render/src/pipeline/cache_format.hpp"

namespace vey_render::pipeline {

namespace {

std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

// A field that cannot run into the next: its length, then its bytes.
std::uint64_t field(std::uint64_t state, std::span<const std::byte> bytes) {
  // Hashing the length first keeps neighbouring fields apart: "ab" then "c" feeds 2, ab, 1, c,
  // while "a" then "bc" feeds 1, a, 2, bc, so the two keys differ.
  const std::uint64_t length = bytes.size();
  state = cache::fnv1a(std::as_bytes(std::span(&length, 1)), state);
  return cache::fnv1a(bytes, state);
}

// A number goes through the byte overload, so its own length of 8 is hashed before its value.
std::uint64_t field(std::uint64_t state, std::uint64_t value) { return field(state, std::as_bytes(std::span(&value, 1))); }

// Every byte under `folder` but the records'.
std::uintmax_t cache_bytes(const std::filesystem::path& folder) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  // An error ends the walk and leaves the sum reached so far, so a folder that does not exist
  // counts as 0 bytes.
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Records are left out so that writing one cannot raise the total that `holds` later compares
    // and hide a loss of cache entries.
    if (it->path().filename().string().starts_with(kWarmRecordPrefix)) continue;
    // A separate error code per file: one that vanishes between its listing and its sizing is left
    // out, and the walk goes on.
    std::error_code size_error;
    if (it->is_regular_file(size_error)) {
      const auto size = it->file_size(size_error);
      if (!size_error) bytes += size;
    }
  }
  return bytes;
}

// Mesa reads a boolean variable as true from "1", "true" or "yes" in any case.
bool set_true(const char* value) {
  if (value == nullptr) return false;
  std::string text(value);
  // The lambda takes an unsigned char because `std::tolower` is undefined for negative values
  // other than EOF, which a plain char may hold.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text == "1" || text == "true" || text == "yes";
}

}  // namespace

std::optional<std::filesystem::path> mesa_cache_folder() {
  if (set_true(std::getenv(kMesaCacheDisableVariable.data()))) return std::nullopt;
  const char* folder = std::getenv(cache::kMesaCacheDirVariable.data());
  // An empty value counts as unset.
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return std::filesystem::path(folder);
}

WarmRecord WarmRecord::of(const std::optional<std::filesystem::path>& folder, std::span<const PipelineJob> jobs,
                          const vk::AdapterInfo& adapter, std::string_view shape) {
  WarmRecord record;
  struct stat exe {};
  // `stat` follows the link to the running executable. Without a folder or on failure `file_`
  // stays empty, which makes `holds` false and `keep` a success that writes nothing.
  if (!folder || ::stat("/proc/self/exe", &exe) != 0) return record;
  std::vector<std::string_view> labels;
  labels.reserve(jobs.size());
  for (const PipelineJob& job : jobs) labels.push_back(job.label);
  // Sorted, so that the order in which passes append their jobs does not change the key.
  std::ranges::sort(labels);
  std::uint64_t state = field(cache::kFnvStart, static_cast<std::uint64_t>(exe.st_size));
  // The change time as one count of nanoseconds: 2 s and 5 ns give 2000000005.
  state = field(state, static_cast<std::uint64_t>(exe.st_mtim.tv_sec) * 1'000'000'000u +
                           static_cast<std::uint64_t>(exe.st_mtim.tv_nsec));
  state = field(state, cache::AdapterKey::of(adapter).hash());
  state = field(state, bytes_of(shape));
  state = field(state, static_cast<std::uint64_t>(labels.size()));
  for (const std::string_view label : labels) state = field(state, bytes_of(label));
  // The key is padded to 16 hex digits: a state of 255 ends the name in 00000000000000ff.
  record.file_ = *folder / fmt::format("{}{:016x}", kWarmRecordPrefix, state);
  return record;
}

bool WarmRecord::holds() const {
  if (file_.empty()) return false;
  std::ifstream in(file_);
  std::string text;
  if (!std::getline(in, text)) return false;
  std::uintmax_t kept = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kept);
  // The whole line must be one number: "12x" stops before the x and an empty line fails to parse,
  // so either counts as no record.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // With 1000 bytes noted, a folder of 1000 or 1200 bytes holds and one of 999 does not.
  return cache_bytes(file_.parent_path()) >= kept;
}

std::expected<void, cache::CacheError> WarmRecord::keep() const {
  if (file_.empty()) return {};
  const std::string text = fmt::format("{}\n", cache_bytes(file_.parent_path()));
  return cache::write(file_, std::as_bytes(std::span(text)));
}

}  // namespace vey_render::pipeline

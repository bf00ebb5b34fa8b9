// Keys and folder names of the pipeline cache, and the driver's variables chosen from them.
#include <fmt/format.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "vey-render/src/pipeline/cache.hpp"
#include "vey-render/src/shader/module.hpp"

namespace vey_render::pipeline::cache {

namespace {

// 16 hex digits are exactly 64 bits, so a string of this length cannot overflow the parse in
// `driven`.
constexpr std::size_t kKeyDigits = 16;

std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

// Shifts fix the byte order whatever the host's own, so a key does not depend on it: the 32-bit
// value 0x10DE becomes DE 10 00 00.
template <class Unsigned>
std::array<std::byte, sizeof(Unsigned)> little_endian(Unsigned value) {
  std::array<std::byte, sizeof(Unsigned)> out;
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) out[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFFu);
  return out;
}

// A length-prefixed field: its length as u64 LE, then its bytes.
std::uint64_t field(std::uint64_t state, std::span<const std::byte> bytes) {
  // The length keeps neighbouring fields apart: without it "ab" then "c" would hash like "a" then
  // "bc".
  state = fnv1a(little_endian(static_cast<std::uint64_t>(bytes.size())), state);
  return fnv1a(bytes, state);
}

std::string_view backend_name(vk::Backend backend) {
  switch (backend) {
    case vk::Backend::Vulkan: return "vulkan";
    case vk::Backend::Metal: return "metal";
    case vk::Backend::Dx12: return "dx12";
    case vk::Backend::Gl: return "gl";
    case vk::Backend::BrowserWebGpu: return "webgpu";
    case vk::Backend::Empty: return "noop";
  }
  return "noop";
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point ending at `end` (exclusive) of well-formed UTF-8, with its length; none otherwise.
std::optional<std::pair<char32_t, std::size_t>> last_code_point(std::string_view text, std::size_t end) {
  // Steps back over at most four bytes to the lead byte, then decodes forward. For E3 80 80 it
  // stops at E3, the mask 0x0F leaves 3, and two shifts by six give 0x3000, which is white space.
  std::size_t start = end;
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0u) != 0x80u) break;
  }
  if (start == end) return std::nullopt;
  const auto first = static_cast<unsigned char>(text[start]);
  const std::size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  // A stray continuation byte has length 0, and a lead byte whose length does not reach `end`
  // exactly is cut short or followed by extra bytes; neither is decoded.
  if (length == 0 || start + length != end) return std::nullopt;
  char32_t c = length == 1 ? first : first & (0xFFu >> (length + 1));
  for (std::size_t i = start + 1; i < end; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
  return std::pair{c, length};
}

std::optional<std::pair<char32_t, std::size_t>> first_code_point(std::string_view text, std::size_t at) {
  // Needs `at < text.size()`; `trimmed` ensures it by testing for empty text first.
  const auto first = static_cast<unsigned char>(text[at]);
  const std::size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  char32_t c = length == 1 ? first : first & (0xFFu >> (length + 1));
  for (std::size_t i = at + 1; i < at + length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
  return std::pair{c, length};
}

// Unicode white space trimmed at both ends.
std::string_view trimmed(std::string_view text) {
  while (!text.empty()) {
    const auto c = first_code_point(text, 0);
    if (!c || !is_unicode_space(c->first)) break;
    text.remove_prefix(c->second);
  }
  while (!text.empty()) {
    const auto c = last_code_point(text, text.size());
    if (!c || !is_unicode_space(c->first)) break;
    text.remove_suffix(c->second);
  }
  return text;
}

}  // namespace

std::uint64_t BuildKey::modules_hash() {
  std::uint64_t state = kFnvStart;
  // Each module continues from the last state with no length between them, so the order of `kAll`
  // is part of the key.
  for (shader::Module m : shader::Module::kAll) state = fnv1a(std::as_bytes(m.words()), state);
  return state;
}

std::expected<BuildKey, CacheError> BuildKey::this_build() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(cache_error::Executable{vey_common::error::IoFailure::of(error)});
  // Only the file name is kept, so the same program started from another folder has the same key.
  return BuildKey{exe.filename().string(), modules_hash()};
}

// The adapter key serves as the hash's starting state, which is how one build gets separate folder
// names per adapter. The format pads with zeros to keep 16 digits.
std::string BuildKey::name(std::uint64_t adapter_hash) const {
  std::uint64_t state = field(adapter_hash, little_endian(hash));
  state = field(state, bytes_of(exe));
  return fmt::format("{:016x}", state);
}

AdapterKey AdapterKey::of(const vk::AdapterInfo& info) {
  return AdapterKey{info.name, info.driver, info.driver_info, info.vendor, info.device, info.backend};
}

// The order of the fields is part of the key: reordering, adding or dropping one changes the
// value, and with it the folder names.
std::uint64_t AdapterKey::hash() const {
  std::uint64_t state = field(kFnvStart, bytes_of(name));
  state = field(state, bytes_of(backend_name(backend)));
  state = field(state, little_endian(vendor));
  state = field(state, little_endian(device));
  state = field(state, bytes_of(driver));
  return field(state, bytes_of(driver_info));
}

std::expected<CacheKey, CacheError> CacheKey::of(const vk::AdapterInfo& info) {
  BuildKey build = VEY_TRY(BuildKey::this_build());
  return CacheKey{AdapterKey::of(info), std::move(build)};
}

// Reads the whole file, trims it and turns its digits back into the adapter key that
// `BuildKey::name` takes. A missing, unreadable or malformed file gives none; whether the named
// folder exists is not checked.
std::optional<std::filesystem::path> driven(const std::filesystem::path& root, const BuildKey& key) {
  std::ifstream in(root / kCurrentFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string whole = std::move(text).str();
  const std::string_view digits = trimmed(whole);
  if (digits.size() != kKeyDigits) return std::nullopt;
  for (char c : digits) {
    // Checking each digit first rules out a sign or "0x", so the parse below takes all 16 and its
    // result needs no test.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  std::uint64_t adapter_hash = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), adapter_hash, 16);
  return root / key.name(adapter_hash);
}

std::filesystem::path mesa_folder(const std::filesystem::path& root, const BuildKey& key) {
  // Passing 0 as the adapter key makes the name depend on the build alone.
  return root / (std::string(kMesaFolderPrefix) + key.name(0));
}

DriverVariables driver_cache_variables(const std::filesystem::path& root) {
  const auto key = BuildKey::this_build();
  if (!key) return {};
  DriverVariables variables;
  if (const auto folder = driven(root, *key)) {
    variables.emplace_back(std::string(kDiskCacheVariable), std::string("1"));
    variables.emplace_back(std::string(kDiskCachePathVariable), folder->string());
  }
  // Mesa makes the folder with its parents when it first opens its cache.
  variables.emplace_back(std::string(kMesaCacheDirVariable), mesa_folder(root, *key).string());
  return variables;
}

}  // namespace vey_render::pipeline::cache

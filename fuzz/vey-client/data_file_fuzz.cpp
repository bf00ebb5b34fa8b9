// The client's data files from arbitrary bytes: the first byte picks the record (even:
// "settings.toml", odd: "quality-preset.toml"), the rest is the file. Oracle: a refusal says
// "not UTF-8" exactly when the bytes are not, and places its fault at line and column 1 or more;
// an accepted file is UTF-8 TOML with only the keys the record knows, and the record written out
// reads back to itself.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "vey-client/src/data_file/data_file.hpp"
#include "vey-client/src/data_file/read.hpp"
#include "vey-client/src/play/graphics/settings_file.hpp"
#include "vey-client/src/preset/preset.hpp"
#include "vey-common/src/text/text.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace {

namespace data_file = vey_client::data_file;

const std::filesystem::path& scratch() {
  static const vey_common::testing::ScratchFolder folder("data-file-fuzz");
  return folder.path;
}

void put(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed here so a write the disk refused stops the run as that, not as a disagreement.
  out.close();
  if (!out) std::abort();
}

void check_refusal(const data_file::ReadFailure& failure, std::string_view bytes) {
  const bool valid = vey_common::text::valid_utf8(bytes);
  if (std::holds_alternative<data_file::read_failure::Read>(failure)) std::abort();  // a plain file reads
  if (const auto* bad = std::get_if<data_file::read_failure::NotUtf8>(&failure)) {
    if (valid || bad->line == 0 || bad->column == 0) std::abort();
  }
  if (const auto* parse = std::get_if<data_file::read_failure::Parse>(&failure)) {
    if (!valid || parse->line == 0 || parse->column == 0 || parse->message.empty()) std::abort();
  }
}

template <class Record, class KnownKey>
void check(std::string_view bytes, KnownKey known) {
  const auto path = scratch() / "record.toml";
  put(path, bytes);
  const auto read = data_file::read<Record>(path);
  if (!read) return check_refusal(read.error(), bytes);
  if (!*read) std::abort();  // the file exists
  if (!vey_common::text::valid_utf8(bytes)) std::abort();
  toml::table document;
  try {
    document = toml::parse(bytes);
  } catch (const toml::parse_error&) {
    std::abort();
  }
  for (const auto& [key, node] : document) {
    if (!known(key.str())) std::abort();
  }
  const auto copy = scratch() / "copy.toml";
  if (!data_file::write(copy, **read)) std::abort();
  const auto again = data_file::read<Record>(copy);
  if (!again || !*again || !(**again == **read)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    check<vey_client::play::graphics::settings_file::SettingsFile>(
        bytes, [](std::string_view k) { return k == "graphics" || k == "player" || k == "window_mode"; });
  } else {
    // Unknown top-level keys are passed over; the ceiling's own keys are checked by its reader.
    check<vey_client::preset::QualityPreset>(bytes, [](std::string_view) { return true; });
  }
  return 0;
}

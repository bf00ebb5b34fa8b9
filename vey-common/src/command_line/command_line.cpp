#include "vey-common/src/command_line/command_line.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <cerrno>

namespace vey_common::command_line {
namespace {

constexpr std::string_view kMissing = "vey: an argument is missing\n";
constexpr std::string_view kUnparsable = "vey: cannot parse the argument {}\n";
constexpr std::uint8_t kRefusedExitCode = 2;

// FIXME: use the team's lossy UTF-8 converter once it lands in vey-common.
// Each maximal invalid subpart becomes one U+FFFD (the Unicode recommendation).
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    unsigned char lead = at(i);
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k <= need && i + k < bytes.size(); ++k) {
      unsigned char c = at(i + k);
      unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
      if (c < lo || c > hi) break;
    }
    if (k == need + 1) {
      out.append(bytes.substr(i, k));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += k;
  }
  return out;
}

void write_all(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::uint8_t Usage::refuse(std::string_view usage_text) const {
  if (std::holds_alternative<Missing>(refusal)) {
    write_all(kMissing);
  } else {
    write_all(fmt::format(fmt::runtime(kUnparsable), lossy_utf8(std::get<Unparsable>(refusal).argument)));
  }
  std::string usage_line(usage_text);
  usage_line.push_back('\n');
  write_all(usage_line);
  return kRefusedExitCode;
}

}  // namespace vey_common::command_line

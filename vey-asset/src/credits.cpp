/*
 * Decodes the credits root into a list of works and gives each licence its display text.
 */
#include "vey-asset/src/credits.hpp"

#include "vey-asset/src/file.hpp"

namespace vey_asset::credits {

// Every value other than CcBy4 shows as CC0, so a further licence needs its own case here.
std::string_view shown(Licence licence) { return licence == Licence::CcBy4 ? kCcBy4Text : kCc0Text; }

std::expected<CreditsFile, error::DecodeError> CreditsFile::decode(std::span<const std::uint8_t> bytes) {
  return file::decode_root<CreditsFile>(bytes, kKind);
}

}  // namespace vey_asset::credits

namespace vey_asset::root {

Result<credits::Credit> Codec<credits::Credit>::read(Reader& r) {
  credits::Credit credit{};
  credit.title = VEY_TRY(r.text());
  credit.author = VEY_TRY(r.text());
  credit.detail = VEY_TRY(r.text());
  // The index is cast straight to Licence, so the enumerators' order is part of the file format.
  credit.licence = static_cast<credits::Licence>(VEY_TRY(r.variant(2)));
  credit.note = VEY_TRY(r.text());
  return credit;
}

Result<credits::CreditsFile> Codec<credits::CreditsFile>::read(Reader& r) {
  return credits::CreditsFile{VEY_TRY(r.list<credits::Credit>())};
}

}  // namespace vey_asset::root

#pragma once
// What the main menu shows under its name field after a join ended: why the client stopped.
#include <string>
#include <variant>

#include "protocol/src/json.hpp"
#include "vey-common/src/error/describe.hpp"

namespace vey_client::play::screens::view {

namespace note {
struct NameInUse {};
struct MatchFull {};
struct Removed {};      // the spoke removed the player
struct KeptFailing {};  // the connection kept failing
// The spoke runs another build than this client.
struct OtherBuild {
  std::string client;  // this client's build identifier
  std::string server;  // the spoke's, as its answer named it (any text)
};

[[nodiscard]] inline auto describe(const NameInUse&) { return vey_common::error::describing::unit_variant("NameInUse"); }
[[nodiscard]] inline auto describe(const MatchFull&) { return vey_common::error::describing::unit_variant("MatchFull"); }
[[nodiscard]] inline auto describe(const Removed&) { return vey_common::error::describing::unit_variant("Removed"); }
[[nodiscard]] inline auto describe(const KeptFailing&) {
  return vey_common::error::describing::unit_variant("KeptFailing");
}
[[nodiscard]] inline auto describe(const OtherBuild& n) {
  using namespace vey_common::error::describing;
  return variant("OtherBuild", field("client", n.client), field("server", n.server));
}
}  // namespace note

using Note = std::variant<note::NameInUse, note::MatchFull, note::Removed, note::KeptFailing, note::OtherBuild>;

}  // namespace vey_client::play::screens::view

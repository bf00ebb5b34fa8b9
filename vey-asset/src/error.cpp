#include "vey-asset/src/error.hpp"

namespace vey_asset::error {
namespace {

constexpr std::array<std::string_view, 3> root_fault_names{"End", "Refused", "Malformed"};

}  // namespace

std::string json_of(RootFault fault) {
  return std::string(root_fault_names[static_cast<std::size_t>(fault)]);
}

std::string debug_of(RootFault fault) { return json_of(fault); }

describe::Json json_of(const DecodeError& error) {
  describe::Json out = describe::Json::object();
  out["kind"] = describe::json(error.kind);
  out["at"] = describe::json(error.at);
  out["fault"] = describe::json(error.fault);
  return out;
}

}  // namespace vey_asset::error

// A refused spawn: the name under which a thread, task or pool was to start, and why it did not.
#pragma once

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"

#include <string>
#include <type_traits>
#include <variant>

namespace vey_common::isolation {

namespace refused {
struct Os {  // the operating system refused to start the thread
  error::IoFailure source;
  friend bool operator==(const Os&, const Os&) = default;
};
struct NoRuntime {  // a task was to be spawned where no async runtime is current
  friend bool operator==(const NoRuntime&, const NoRuntime&) = default;
};
struct SecondParallelPool {  // the process's data-parallel pool was already built
  friend bool operator==(const SecondParallelPool&, const SecondParallelPool&) = default;
};
struct ParentEnded {  // the parent node's scope was already left
  friend bool operator==(const ParentEnded&, const ParentEnded&) = default;
};

inline auto describe(const Os& r) { return error::describing::newtype_variant("Os", r.source); }
inline auto describe(const NoRuntime&) { return error::describing::unit_variant("NoRuntime"); }
inline auto describe(const SecondParallelPool&) { return error::describing::unit_variant("SecondParallelPool"); }
inline auto describe(const ParentEnded&) { return error::describing::unit_variant("ParentEnded"); }
}  // namespace refused

using Refused = std::variant<refused::Os, refused::NoRuntime, refused::SecondParallelPool, refused::ParentEnded>;

struct SpawnError {
  std::string name;
  Refused refused;
  friend bool operator==(const SpawnError&, const SpawnError&) = default;
};

inline auto describe(const SpawnError& e) {
  using namespace error::describing;
  return error::describing::record("SpawnError", field("name", e.name), field("refused", e.refused));
}

constexpr std::string_view escalated_type_name(std::type_identity<SpawnError>) {
  return "vey_common::isolation::tree::SpawnError";
}

}  // namespace vey_common::isolation

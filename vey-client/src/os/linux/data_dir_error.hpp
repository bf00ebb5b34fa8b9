// Why start-up cannot find a folder it needs: the data folder, the lock folder or the assets folder
// beside the program. Shown to the player as the notice `CantFindDirectory`.
#pragma once

#include <variant>

#include "vey-common/src/error/describe.hpp"
#include "vey-common/src/error/io_failure.hpp"

namespace vey_client::os::linux {

namespace data_dir_error {
// The user's home folder is unknown or not an absolute path, and no usable XDG data folder names
// the application support folder instead. Only folders derived from the home need it: a
// `--data-dir` alone does not, but the lock folder always does.
struct NoHome {
  friend bool operator==(const NoHome&, const NoHome&) = default;
};
// The program's own path could not be read, so neither the assets folder beside it nor a
// successor can be found. Unlike `NoHome`, it does not depend on the environment.
struct NoExecutable {
  vey_common::error::IoFailure error;
  friend bool operator==(const NoExecutable&, const NoExecutable&) = default;
};

inline auto describe(const NoHome&) { return vey_common::error::describing::unit_variant("NoHome"); }
inline auto describe(const NoExecutable& e) {
  return vey_common::error::describing::newtype_variant("NoExecutable", e.error);
}
}  // namespace data_dir_error

using DataDirError = std::variant<data_dir_error::NoHome, data_dir_error::NoExecutable>;

}  // namespace vey_client::os::linux

/*
 * Translates each failure of the app into the supervisor's ending of the same kind, moving the
 * payload across unchanged.
 */
#include "vey-client/src/inner_app/inner_app.hpp"

namespace vey_client::inner_app {

decide::Ending ending_of(InnerAppFailure failure) {
  return std::visit(
      [](auto&& f) -> decide::Ending {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, failure::Exit>) {
          return decide::ending::Exit{std::move(f.exit)};
        } else if constexpr (std::is_same_v<F, failure::Panicked>) {
          return decide::ending::Panicked{std::move(f.panicked)};
        } else if constexpr (std::is_same_v<F, failure::Gpu>) {
          return decide::ending::Gpu{std::move(f.failure)};
        } else {
          // This branch takes the remaining alternative, Poisoned; a new alternative without a
          // `poisoned` member would not compile here.
          return decide::ending::Poisoned{std::move(f.poisoned)};
        }
      },
      std::move(failure));
}

}  // namespace vey_client::inner_app

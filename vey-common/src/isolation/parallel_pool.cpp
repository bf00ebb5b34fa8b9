/*
 * Builds the global pool with a callback that starts each worker as a process thread, and turns a
 * failed build into one SpawnError.
 */
#include "vey-common/src/isolation/parallel_pool.hpp"

#include "vey-common/src/isolation/handle.hpp"
#include "vey-common/src/parallel/pool.hpp"

#include <fmt/format.h>

#include <optional>
#include <string_view>

namespace vey_common::isolation {
namespace {
constexpr std::string_view kPoolName = "parallel";
}  // namespace

std::expected<void, SpawnError> build_parallel_pool(std::size_t threads) {
  // The callback can answer only true or false, so the reason for a refused worker is kept here
  // for the return below.
  std::optional<SpawnError> refused_worker;
  parallel::Pool::Builder builder{
      .threads = threads,
      .spawn =
          [&](std::size_t index, std::function<void()> main_loop, std::function<void()> stop) {
            std::string name = fmt::format("{}-{}", kPoolName, index);
            auto started = spawn_for_process(name, std::move(main_loop), std::move(stop));
            if (!started) refused_worker = std::move(started.error());
            return started.has_value();
          },
  };
  auto built = parallel::Pool::build_global(std::move(builder));
  if (built) return {};
  // A refused worker is the more exact cause and goes first; without one, the failure is put down
  // to an earlier pool.
  if (refused_worker) return std::unexpected(std::move(*refused_worker));
  return std::unexpected(SpawnError{std::string(kPoolName), refused::SecondParallelPool{}});
}

}  // namespace vey_common::isolation

// The client program whose transport refuses to bind: start-up runs to the supervisor's parts and
// ends there. Its notice stays on standard error, so no alert waits for a player.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vey-client/src/notice/show_notice.hpp"
#include "vey-client/src/run.hpp"
#include "vey-common/src/error/io_failure.hpp"

int main(int argc, char** argv) {
  vey_client::RunSeams seams = vey_client::program_run_seams();
  seams.bind = [](const vey_common::isolation::tree::SpawnTreeNode&)
      -> std::expected<std::pair<vey_transport::client::ClientTransport, vey_client::supervisor::TaskHandle>,
                       vey_transport::client::ClientBindError> {
    return std::unexpected(vey_transport::client::bind_error::Socket{{}, vey_common::error::IoFailure::os(EADDRINUSE)});
  };
  seams.supervisor.show_notice = [](const vey_client::notice::PlayerNotice& notice, bool) {
    const std::string line = vey_client::notice::text(notice) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  };
  const std::vector<std::string> args(argv + 1, argv + argc);
  const vey_client::Ran ran = vey_client::run(args, std::move(seams));
  std::fflush(nullptr);
  std::_Exit(ran.exit_code);
}

// Makes the folder its first argument names, with a file in a folder inside, and leaves its removal to
// the scratch piece; then says "ready" and waits to be signalled, or with "--end" returns at once.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "bench/support/scratch.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path folder = argv[1];
  vey_bench::remove_at_end(folder);
  std::filesystem::create_directories(folder / "inner");
  std::ofstream(folder / "inner" / "bytes") << "scratch";
  if (argc > 2 && std::string_view(argv[2]) == "--end") return 0;
  std::puts("ready");
  std::fflush(stdout);
  for (;;) ::pause();
}

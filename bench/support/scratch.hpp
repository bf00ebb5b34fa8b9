#pragma once
// The scratch files of a benchmark program: what it makes under the temporary folder (an asset set
// of a few hundred MiB, a data folder) is removed when the program ends, whether it returns from
// `main` or is stopped with SIGTERM or SIGINT, which would otherwise end it on the spot and leave
// everything behind.
//
//     made.folder = std::filesystem::temp_directory_path() / fmt::format("vey-assets-bench-{}", ::getpid());
//     vey_bench::remove_at_end(made.folder);   // before the first file is written
//
// The first call installs handlers for both signals and starts a thread that does the removal; the
// handlers only wake it, since removing a tree is no work for a signal handler. After the removal
// the signal takes its default course, so the program still ends as killed by it. A program that
// never calls this keeps the signals' default course.
#include <filesystem>

namespace vey_bench {

// Removes `path` (a file or a folder with everything in it) when the program ends.
void remove_at_end(const std::filesystem::path& path);

}  // namespace vey_bench

#pragma once
// What the program plugs into its run. The program's own definition (seams.cpp) is the machine's;
// a test build links another definition in its place, so the program itself carries no test code.
#include "vey-client/src/run.hpp"

namespace vey_client::program {

// Called once by `main`, while the process has only its main thread.
[[nodiscard]] RunSeams seams();

}  // namespace vey_client::program

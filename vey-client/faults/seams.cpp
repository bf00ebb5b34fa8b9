// The test build's seams: the program's own, with the fault that VEY_FAULT names put into the
// window's app. The variable is taken out of the environment here, so a successor runs clean.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vey-client/faults/fault.hpp"
#include "vey-client/program/seams.hpp"

namespace vey_client::program {

RunSeams seams() {
  RunSeams seams = program_run_seams();
  const std::string name(faults::kVariable);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return seams;
  const std::string text(value);
  ::unsetenv(name.c_str());
  const auto fault = faults::parse(text);
  if (!fault) {
    std::fprintf(stderr, "vey-client-faults: %s names no fault: %s\n", name.c_str(), text.c_str());
    std::_Exit(2);
  }
  seams.supervisor.build_app = [fault = *fault](const inner_app::BuildContext& context) {
    return app::build(context, faults::app_hooks(fault));
  };
  return seams;
}

}  // namespace vey_client::program

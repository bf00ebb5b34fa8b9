#pragma once
// Debug groups on for the whole test program, as for a run started with VEY_GPU_MARKERS=1.
// `markers::on` reads the variable once and keeps its answer for the life of the process, so a test
// that switched the groups on for itself alone would decide them for every test after it, and a
// test that ran first without them would decide against it. A test file whose checks see the groups
// includes this header; its program then sets the variable before its first test, whatever the order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "vey-render/src/markers/markers.hpp"

namespace vey_render::markers::testing {

class MarkersOn final : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv(std::string(kVariable).c_str(), "1", 1); }
};

// One registration per program, however many files include this.
inline ::testing::Environment* const kMarkersOn = ::testing::AddGlobalTestEnvironment(new MarkersOn);

}  // namespace vey_render::markers::testing

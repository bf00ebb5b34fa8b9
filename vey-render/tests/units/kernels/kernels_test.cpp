/*
 * Checks that each kernel set turns into compute pipeline jobs that agree with its shader module
 * in names, order and flags. Building a Kernels set appends its jobs to the caller's vector, and
 * the tests then read the labels, flags and slots from there. The last test settles the slots by
 * hand and asks the set whether it is ready, so the jobs and the set share the state of the slots.
 */
#include "vey-render/src/kernels/kernels.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vey-render/src/cull/kernel.hpp"
#include "vey-render/src/effects/kernel.hpp"
#include "vey-render/src/lights/kernel.hpp"
#include "vey-render/src/missiles/kernel.hpp"
#include "vey-render/src/overlay/kernel.hpp"
#include "vey-render/src/smoke/sprites/kernel.hpp"
#include "vey-render/src/smoke/trails/kernel.hpp"

namespace vey_render::kernels {
namespace {

template <class K>
std::vector<pipeline::PipelineJob> jobs_of() {
  std::vector<pipeline::PipelineJob> jobs;
  // The set ends with this function and the jobs outlive it, so this helper suits checks on the
  // jobs alone; the readiness test keeps a set of its own.
  Kernels<K> set(jobs, [](K) { return std::vector<vk::BindGroupLayout>{}; });
  return jobs;
}

// Each set's kernels are the first entry points of its module, in order, and its jobs carry the
// entry points as labels and the set's optional flag.
template <class K>
void expect_set_matches_module(bool optional) {
  const auto module_entries = shader::Module(KernelSet<K>::kModule).entry_points();
  const auto jobs = jobs_of<K>();
  ASSERT_EQ(jobs.size(), KernelSet<K>::kEntryPoints.size());
  // A module may hold more entry points than its set names, but not fewer. This also keeps the
  // index into module_entries below in range.
  ASSERT_LE(jobs.size(), module_entries.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(jobs[i].label, module_entries[i]);
    EXPECT_EQ(jobs[i].optional, optional) << jobs[i].label;
    EXPECT_TRUE(std::holds_alternative<pipeline::ComputeSlot>(jobs[i].slot));
  }
}

TEST(KernelsTest, TheSevenSetsNameTheirModulesKernelsWithTheirFlags) {
  expect_set_matches_module<cull::Kernel>(false);
  expect_set_matches_module<lights::Kernel>(true);
  expect_set_matches_module<effects::Kernel>(true);
  expect_set_matches_module<overlay::Kernel>(false);
  expect_set_matches_module<missiles::Kernel>(false);
  expect_set_matches_module<smoke::trails::Kernel>(true);
  expect_set_matches_module<smoke::sprites::layouts::Kernel>(true);
  // The counts are written out because the comparison above takes its length from the set itself:
  // a kernel dropped from the end of a set would still match the module.
  EXPECT_EQ(jobs_of<cull::Kernel>().size(), 11u);
  EXPECT_EQ(jobs_of<lights::Kernel>().size(), 14u);
  EXPECT_EQ(jobs_of<overlay::Kernel>().size(), 8u);
}

// The labels of a set's jobs marked slow to compile.
template <class K>
std::vector<std::string_view> slow_labels() {
  std::vector<std::string_view> slow;
  for (const auto& job : jobs_of<K>()) {
    if (job.slow) slow.push_back(job.label);
  }
  return slow;
}

TEST(KernelsTest, OnlyTheKernelsASetNamesSlowToCompileAreMarkedSlow) {
  EXPECT_THAT(slow_labels<smoke::sprites::layouts::Kernel>(), ::testing::ElementsAre("tiles::tiles"));
  EXPECT_THAT(slow_labels<overlay::Kernel>(), ::testing::ElementsAre("label_text"));
  EXPECT_THAT(slow_labels<cull::Kernel>(), ::testing::IsEmpty()) << "a set that names none";
}

TEST(KernelsTest, ReadyOnlyWhenEveryKernelIsBuilt) {
  std::vector<pipeline::PipelineJob> jobs;
  Kernels<cull::Kernel> set(jobs, [](cull::Kernel) { return std::vector<vk::BindGroupLayout>{}; });
  // Stops one short of the end, so that a single unbuilt kernel has to hold the whole set back.
  for (std::size_t i = 0; i + 1 < jobs.size(); ++i) pipeline::settle(jobs[i].slot, vk::ComputePipeline{});
  EXPECT_FALSE(set.ready()) << "ten of eleven built";
  pipeline::settle(jobs.back().slot, vk::ComputePipeline{});
  const auto ready = set.ready();
  ASSERT_TRUE(ready);
  // Comparing addresses shows that the ready set hands out the pipeline held in the job's slot,
  // not a copy, and that scatter belongs to the last job.
  EXPECT_EQ(&(*ready)[cull::Kernel::scatter], std::get<pipeline::ComputeSlot>(jobs.back().slot)->get());
}

}  // namespace
}  // namespace vey_render::kernels

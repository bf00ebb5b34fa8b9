// The embedded modules on the device: every entry point makes its pipeline, a missing one is a
// validation error, a module is made once however many workers want it, and debug groups change
// nothing but their own push and pop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <latch>
#include <thread>

#include "vey-render/src/cull/pass.hpp"
#include "vey-render/src/vk/testing.hpp"
#include "vey-render/src/markers/markers.hpp"
#include "vey-render/src/pipeline/context.hpp"
#include "vey-render/src/render_pipeline.hpp"
#include "vey-render/src/shader/instructions.hpp"
#include "vey-render/src/shader/resources.hpp"
#include "vey-render/tests/support/gpu_test.hpp"

namespace vey_render::pipeline {
namespace {

using vk::test::GpuTest;
using ::testing::HasSubstr;

constexpr std::uint32_t kModelVertex = 0;
constexpr std::uint32_t kModelFragment = 4;

class ModulesTest : public GpuTest {
 protected:
  [[nodiscard]] PipelineContext context() const {
    return PipelineContext{*device_, std::make_shared<ModuleSlots>(),
                           device_->create_pipeline_cache("pipelines", {})};
  }

  // One bind group layout per set up to the highest the entry points use, holding their bindings:
  // a driver may crash, not report, on a pipeline whose layout lacks a binding its program uses.
  [[nodiscard]] std::vector<vk::BindGroupLayout> layouts_of(shader::Module m,
                                                                 std::initializer_list<std::string> entries) const {
    std::vector<shader::Resource> used;
    for (const std::string& entry : entries) std::ranges::copy(shader::resources(m.words(), entry), std::back_inserter(used));
    std::vector<vk::BindGroupLayoutDescriptor> sets;
    const std::string entry = *entries.begin();
    for (const shader::Resource& r : used) {
      if (sets.size() <= r.set) sets.resize(r.set + 1);
      if (std::ranges::find(sets[r.set].entries, r.binding, &vk::BindGroupLayoutEntry::binding) !=
          sets[r.set].entries.end()) {
        continue;  // the vertex and fragment programs of a pipeline share it
      }
      vk::BindGroupLayoutEntry e{r.binding, vk::BindingType::Storage, false, std::max(r.count, 1u)};
      switch (r.kind) {
        case shader::ResourceKind::Uniform: e.type = vk::BindingType::Uniform; break;
        case shader::ResourceKind::Storage: e.type = vk::BindingType::Storage; break;
        case shader::ResourceKind::SampledTexture:
          e.type = vk::BindingType::SampledTexture;
          if (r.count == 0) e.count = kTextureArray;
          break;
        case shader::ResourceKind::Sampler: e.type = vk::BindingType::Sampler; break;
        case shader::ResourceKind::Unknown: ADD_FAILURE() << entry << ": binding " << r.binding << " of an unknown kind";
      }
      sets[r.set].entries.push_back(e);
    }
    std::vector<vk::BindGroupLayout> layouts;
    for (auto& d : sets) {
      d.label = entry;
      layouts.push_back(device_->create_bind_group_layout(d));
    }
    return layouts;
  }

  static constexpr std::uint32_t kTextureArray = 1024;  // the material array's slots
};

TEST_F(ModulesTest, EveryEntryPointOfTheTwelveModulesMakesItsPipeline) {
  const PipelineContext c = context();
  const std::vector<vk::ColorTargetState> targets{{vk::TextureFormat::Rgba16Float, std::nullopt}};
  std::size_t made = 0;
  for (shader::Module m : shader::Module::kAll) {
    // Programs that read their bind groups and vertices need their pass's layouts (and lavapipe
    // crashes without them): the mesh pass's tests build its pipelines so.
    if (m == shader::Module::mesh) continue;
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    for (const shader::Instruction& i : shader::instructions(m.words())) {
      if (auto name = shader::entry_point(i)) entries.emplace_back(i.words[1], std::move(*name));
    }
    const auto first_vertex = std::ranges::find(entries, kModelVertex, &std::pair<std::uint32_t, std::string>::first);
    for (const auto& [model, name] : entries) {
      // A fragment program runs after the vertex program of its own name ("sky_fragment" after
      // "sky_vertex", "glyph_fs" after "glyph_vs"), which writes the inputs it reads; else after
      // the module's first.
      auto vertex = first_vertex;
      for (const auto& [fragment_suffix, vertex_suffix] :
           {std::pair<std::string_view, std::string_view>{"_fragment", "_vertex"}, {"_fs", "_vs"}}) {
        if (model != kModelFragment || !name.ends_with(fragment_suffix)) continue;
        const std::string own = name.substr(0, name.size() - fragment_suffix.size()) + std::string(vertex_suffix);
        if (auto found = std::ranges::find(entries, std::pair{kModelVertex, own}); found != entries.end()) vertex = found;
      }
      device_->push_error_scope(vk::ErrorFilter::Validation);
      const std::vector<vk::BindGroupLayout> layouts =
          model == kModelFragment && vertex != entries.end() ? layouts_of(m, {name, vertex->second})
                                                             : layouts_of(m, {name});
      if (model == kModelVertex) {
        // A vertex stage alone: depth only.
        std::ignore = render_pipeline::render_pipeline(c, name, layouts, m, {name, {}}, {},
                                                       vk::DepthStencilState{}, {}, std::nullopt);
      } else if (model == kModelFragment) {
        ASSERT_NE(vertex, entries.end()) << m.label();
        std::ignore = render_pipeline::render_pipeline(c, name, layouts, m, {vertex->second, {}}, {},
                                                       std::nullopt, {}, render_pipeline::FragmentStage{name, targets});
      } else {
        std::ignore = render_pipeline::compute_pipeline(c, m, name, layouts);
      }
      const auto error = device_->pop_error_scope();
      EXPECT_FALSE(error) << m.label() << " " << name << ": " << error->description;
      ++made;
    }
  }
  EXPECT_GE(made, 100u);
}

TEST_F(ModulesTest, AnEntryPointTheModuleLacksIsAValidationErrorInTheCallersScope) {
  const PipelineContext c = context();
  device_->push_error_scope(vk::ErrorFilter::Validation);
  std::ignore = render_pipeline::compute_pipeline(c, shader::Module::cull, "no_such_kernel", {});
  auto error = device_->pop_error_scope();
  ASSERT_TRUE(error);
  EXPECT_THAT(error->description, HasSubstr("\"no_such_kernel\""));
  // The right name in the wrong stage is refused as well.
  device_->push_error_scope(vk::ErrorFilter::Validation);
  std::ignore = render_pipeline::render_pipeline(c, "wrong stage", {}, shader::Module::cull, {"scan", {}}, {},
                                                 vk::DepthStencilState{}, {}, std::nullopt);
  error = device_->pop_error_scope();
  ASSERT_TRUE(error);
  EXPECT_THAT(error->description, HasSubstr("\"scan\""));
}

TEST_F(ModulesTest, TwoWorkersNeedingOneModuleAtOnceCreateItOnce) {
  auto log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(*device_, log);
  const PipelineContext c = context();
  const auto cull_layouts = cull::CullLayouts::make(*device_);
  const std::vector<vk::BindGroupLayout> scan_layouts{cull_layouts.view, cull_layouts.parts, cull_layouts.kinds};
  for (int round = 0; round < 20; ++round) {
    const PipelineContext fresh{c.device, std::make_shared<ModuleSlots>(), c.cache};
    std::latch start(2);
    auto worker = [&] {
      start.arrive_and_wait();
      std::ignore = render_pipeline::compute_pipeline(fresh, shader::Module::cull, "scan", scan_layouts);
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
  }
  const auto lines = log->lines();
  EXPECT_EQ(std::ranges::count(lines, std::string("shader_module cull")), 20);
  EXPECT_EQ(std::ranges::count(lines, std::string("compute_pipeline scan")), 40);
  vk::testing::log_commands(*device_, nullptr);
}

// Records the same work through the marker helpers with groups on or off.
std::vector<std::string> record_with_groups(const vk::Device& device, const vk::ComputePipeline& kernel,
                                            const vk::BindGroup& uploads, bool groups) {
  auto log = std::make_shared<vk::testing::CommandLog>();
  vk::testing::log_commands(device, log);
  auto encoder = device.create_command_encoder();
  const int result = markers::detail::group(groups, encoder, "Cull", [&](vk::CommandEncoder& e) {
    auto pass = e.begin_compute_pass("cull");
    pass.set_pipeline(kernel);
    pass.set_bind_group(0, uploads);
    pass.dispatch(2);
    pass.end();
    return 7;
  });
  EXPECT_EQ(result, 7) << "the work's result comes back through the group";
  device.queue().submit(encoder.finish());
  device.poll(vk::Wait::yes);
  vk::testing::log_commands(device, nullptr);
  return log->lines();
}

TEST_F(ModulesTest, CommandsWithGroupsOffAreThoseWithGroupsOnLessPushAndPop) {
  const PipelineContext c = context();
  device_->push_error_scope(vk::ErrorFilter::Validation);
  // The upload kernel and its one group: an empty record list and a table.
  const auto layouts = cull::CullLayouts::make(*device_);
  const std::array upload_layouts{layouts.uploads};
  const auto kernel = render_pipeline::compute_pipeline(c, shader::Module::cull, "upload_ships", upload_layouts);
  const auto records = device_->create_buffer({"records", 128, vk::BufferUsage::kStorage});
  const auto table = device_->create_buffer({"table", 112, vk::BufferUsage::kStorage});
  const auto uploads = device_->create_bind_group({"scene uploads", layouts.uploads, {{0, records}, {1, table}}});
  ASSERT_FALSE(device_->pop_error_scope());
  auto with_groups = record_with_groups(*device_, kernel, uploads, true);
  const auto without = record_with_groups(*device_, kernel, uploads, false);
  EXPECT_THAT(with_groups, ::testing::Contains("push_debug_group Cull"));
  std::erase_if(with_groups, [](const std::string& l) { return l.starts_with("push_debug_group") || l == "pop_debug_group"; });
  EXPECT_EQ(with_groups, without);
  EXPECT_THAT(without, ::testing::ElementsAre("begin_compute_pass cull", "set_pipeline", "dispatch 2 1 1",
                                              "end_compute_pass"));
}

}  // namespace
}  // namespace vey_render::pipeline

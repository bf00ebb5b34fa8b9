#pragma once
// What every pass of a drawn view is handed: the view's clip frame, its handle and request, the
// renderer's targets, the device and queue, where the view lies on the surface and in the
// targets, and the UI's pixels per point. It lives while the view's passes record.
#include "vey-render/src/vk/device.hpp"
#include "vey-render/src/pass/request.hpp"
#include "vey-render/src/pass/targets.hpp"
#include "vey-render/src/renderer/view_handle.hpp"
#include "vey-render/src/view/clip.hpp"

namespace vey_render::frame {

struct ViewContext {
  const view::ClipFrame& clip;
  renderer::ViewHandle& view;
  const pass::ViewRequest& request;
  const pass::Targets& targets;
  const vk::Device& device;
  const vk::Queue& queue;
  pass::Point origin;  // on the surface, unscaled
  pass::Extent size;
  pass::Viewport viewport;  // in the targets
  float pixels_per_point = 1.0f;
};

}  // namespace vey_render::frame

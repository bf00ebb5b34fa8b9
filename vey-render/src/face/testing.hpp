#pragma once
// vey-render's face (see face/gpu.hpp) for tests and fault injection only: the device's test hooks,
// and the missile pass, which the client's tests drive to hold its catch-up against the GPU's step.
// Never included by the shipped client's own code.
//
//   vk::testing::lose(device);                            // as if the driver lost the device
//   missiles::MissilePass pass = …;  pass.step(…);        // the GPU step the catch-up must agree with
#include "vey-render/src/face/gpu.hpp"
#include "vey-render/src/missiles/pass.hpp"
#include "vey-render/src/vk/testing.hpp"

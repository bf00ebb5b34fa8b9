#pragma once
// vey-render's face (see face/gpu.hpp): the missile books the client reads, made on the CPU from
// the scene's changes and the GPU's read-back sums (vey_render_books), no GPU code.
//
//   const std::vector<missiles::Volley> list = missiles::volleys(*meta.chains, mapped_bytes);
//
// Parts: `missiles::Volley` and `volleys` (the volleys from the GPU's sums), and the books the
// mirror keeps from the changes, which the picture's tests, fuzz target and benchmarks drive as
// the mirror does: `missiles::Ledger` (the live missiles by chain row), `missiles::FiringBooks`
// and `missiles::PartBooks`.
#include "vey-render/src/missiles/firing.hpp"
#include "vey-render/src/missiles/ledger.hpp"
#include "vey-render/src/missiles/parts.hpp"
#include "vey-render/src/missiles/volleys.hpp"

// Group 1 "lights lists": the view's selection and clustering buffers and its shading lists.
layout(std430, set = 1, binding = 0) coherent buffer Counts { uint counts[]; };
layout(std430, set = 1, binding = 1) buffer Candidates { LightCandidate candidates[]; };
layout(std430, set = 1, binding = 2) buffer Histogram { uint histogram[]; };
layout(std430, set = 1, binding = 3) buffer Ties { LightCandidate ties[]; };
layout(std430, set = 1, binding = 4) buffer Ranks { uint ranks[]; };
layout(std430, set = 1, binding = 5) buffer Lights { Light lights[]; };
layout(std430, set = 1, binding = 6) buffer ZBins { LightZBin zbins[]; };
layout(std430, set = 1, binding = 7) buffer Masks { uint masks[]; };
layout(std430, set = 1, binding = 8) buffer Slices { uint slices[]; };
layout(std430, set = 1, binding = 9) buffer TileWords { uint tile_words[]; };
layout(std430, set = 1, binding = 10) buffer LevelMasks { uint level_masks[]; };

uint counter(uint c) { return c < counts.length() ? counts[c] : 0u; }

// Stores a candidate at the next slot of counter 0 while below the light cap.
void add_candidate(LightCandidate c) {
  if (counts.length() < kCounterWords) return;
  uint slot = atomicAdd(counts[kCounterCandidates], 1u);
  if (slot < light_cap() && slot < candidates.length()) candidates[slot] = c;
}

// Group 1 "lights emission": the counters, the candidates, the histograms and the ties, and the
// selection step every emit kernel ends with.
layout(std430, set = 1, binding = 0) coherent buffer Counts { uint counts[]; };
layout(std430, set = 1, binding = 1) buffer Candidates { LightCandidate candidates[]; };
layout(std430, set = 1, binding = 2) buffer Histogram { uint histogram[]; };
layout(std430, set = 1, binding = 3) buffer Ties { LightCandidate ties[]; };

void add_candidate(LightCandidate c) {
  uint slot = atomicAdd(counts[kCounterCandidates], 1u);
  if (slot < light_cap() && slot < candidates.length()) candidates[slot] = c;
}

void histogram_add(uint bin) {
  if (bin < histogram.length()) atomicAdd(histogram[bin], 1u);
}

// One built light through the candidate rule and the pass that the counters name.
void emit(Light l) {
  if (counts.length() < kCounterWords) return;
  uint first = counts[kCounterFirstThreshold];
  if (first == kThresholdAllFit) return;
  LightCandidate c;
  if (!light_candidate(l, light_frustum(), camera.view_projection, load_light_params(), c)) return;
  uint fine = fine_bin(c.key);
  uint second = second_bin(c.key);
  if (first == kThresholdUnset) {
    histogram_add(fine);
    histogram_add(4096u + fine / 64u);
    add_candidate(c);
    return;
  }
  uint threshold = counts[kCounterSecondThreshold];
  if (threshold == kThresholdUnset) {
    if (fine > first) {
      add_candidate(c);
    } else if (fine == first) {
      histogram_add(4160u + second);
      histogram_add(8256u + second / 64u);
    }
    return;
  }
  if (fine != first) return;
  if (second > threshold) {
    add_candidate(c);
  } else if (second == threshold && 4160u + second < histogram.length() && histogram[4160u + second] <= kMaxTies) {
    uint slot = atomicAdd(counts[kCounterTies], 1u);
    if (slot < kMaxTies && slot < ties.length()) ties[slot] = c;
  }
}

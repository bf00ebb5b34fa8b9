// The two-level threshold scan of `cut` and `refine`: from the top coarse bin down, the bin where
// the running sum first exceeds `slots`, then the same over that bin's fine bins. False when it
// never exceeds; else the fine bin's index (from `fine_base`) and the sum above it.
bool threshold_scan(uint coarse_base, uint fine_base, uint slots, out uint bin, out uint above) {
  uint sum = 0u;
  bin = 0u;
  above = 0u;
  for (int c = 63; c >= 0; --c) {
    uint n = histogram[coarse_base + uint(c)];
    if (sum + n > slots) {
      for (int f = 63; f >= 0; --f) {
        uint fine = uint(c) * 64u + uint(f);
        uint m = histogram[fine_base + fine];
        if (sum + m > slots || f == 0) {
          bin = fine;
          above = sum;
          return true;
        }
        sum += m;
      }
    }
    sum += n;
  }
  return false;
}

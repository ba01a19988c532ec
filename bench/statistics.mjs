// The figures the benchmarks print of their launches' times.

// The value below which `share` of the values lie, interpolated between the two nearest.
export const quantile = (values, share) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * share;
  const below = Math.floor(at);
  const above = Math.min(below + 1, sorted.length - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (at - below);
};

export const median = (values) => quantile(values, 0.5);

// Curve: keyed values with cubic Hermite in/out slopes, like an animation
// curve. Before the first key and after the last the end key's value holds.
#pragma once

#include <cstddef>
#include <vector>

namespace gf {

struct CurveKey {
  float time = 0, value = 0, inSlope = 0, outSlope = 0;
};

class Curve {
 public:
  Curve() = default;
  explicit Curve(std::vector<CurveKey> keys) : keys(std::move(keys)) {}
  std::vector<CurveKey> keys;  // sorted by time
  bool empty() const { return keys.empty(); }
  float Evaluate(float t) const;
};

}  // namespace gf

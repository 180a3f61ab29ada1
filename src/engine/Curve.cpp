/*
 * Evaluates a keyed curve: times outside the keys take the end values, others blend the two
 * surrounding keys.
 */
#include "engine/Curve.h"

namespace gf {

float Curve::Evaluate(float t) const {
  if (keys.empty()) return 0.f;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  std::size_t i = 1;
  while (i < keys.size() && keys[i].time < t) ++i;
  const CurveKey& a = keys[i - 1];
  const CurveKey& b = keys[i];
  const float d = b.time - a.time;
  if (d <= 0.f) return b.value;
  // Slopes are per unit of time but s runs 0 to 1, hence their factor d.
  const float s = (t - a.time) / d;
  const float s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * a.outSlope * d + (-2 * s3 + 3 * s2) * b.value +
         (s3 - s2) * b.inSlope * d;
}

}  // namespace gf

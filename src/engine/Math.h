// Math vocabulary of the engine: vectors, quaternions and colours on GLM.
//
// Convention, used both ways everywhere: left-handed axes (+X right, +Y up,
// +Z forward), angles in degrees, Euler angles (x = pitch, y = yaw, z = roll)
// and a rotation q = yaw(Y) * pitch(X) * roll(Z). With that order positive
// yaw turns +Z toward +X and positive pitch tips the view down, as a seated
// player expects. EulerAngles() returns each angle in [0, 360).
//
// Not here: matrices beyond what cameras need; physics math stays in Bullet.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace gf {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
using Color = glm::vec4;  // r, g, b, a in 0..1

namespace math {

inline constexpr float kDeg2Rad = 0.017453292f;
inline constexpr float kRad2Deg = 57.29578f;

inline Vec3 Forward() { return {0.f, 0.f, 1.f}; }
inline Vec3 Up() { return {0.f, 1.f, 0.f}; }
inline Vec3 Right() { return {1.f, 0.f, 0.f}; }
inline Quat Identity() { return Quat(1.f, 0.f, 0.f, 0.f); }

Quat AngleAxis(float degrees, Vec3 axis);
// Rotation with the given Euler angles in degrees, q = Y * X * Z.
Quat Euler(Vec3 degrees);
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }
// Euler angles in degrees of q, each in [0, 360); Euler(EulerAngles(q))
// gives q back (up to sign) away from the pitch of +-90 degrees.
Vec3 EulerAngles(Quat q);
// Rotation whose forward axis points along dir and whose up axis is as close
// to `up` as possible. When dir is parallel to up the roll is kept from
// world forward: the result is the rotation that pitches +Z onto dir.
Quat LookRotation(Vec3 dir, Vec3 up = Up());

// Vectors of length <= 1e-5 normalise to zero, never to NaN.
Vec3 SafeNormalize(Vec3 v);
float Distance(Vec3 a, Vec3 b);
inline float Dot(Vec3 a, Vec3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
float MoveTowards(float current, float target, float maxDelta);
float Clamp01(float v);
float Lerp(float a, float b, float t);

}  // namespace math
}  // namespace gf

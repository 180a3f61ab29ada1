// The window's head: the mouse and either stick turn it, as fast as the
// player's sensitivity says and upside down when they invert Y.
#include <gtest/gtest.h>

#include "app/DesktopRunner.h"
#include "gaze/GazeModule.h"

namespace gf {
namespace {

TEST(DesktopLook, SensitivityInvertAndSticks) {
  struct Row {
    const char* name;
    Vec2 mouse, left, right;
    float sensitivity;
    bool invert;
    Vec2 want;  // degrees, over a tenth of a second
  } const rows[] = {
      {"mouse", {10, 5}, {0, 0}, {0, 0}, 1.f, false, {1.2f, 0.6f}},
      {"mouse, twice as sensitive", {10, 5}, {0, 0}, {0, 0}, 2.f, false, {2.4f, 1.2f}},
      {"mouse, inverted", {10, 5}, {0, 0}, {0, 0}, 1.f, true, {1.2f, -0.6f}},
      {"left stick alone", {0, 0}, {1, 0}, {0, 0}, 1.f, false, {15.f, 0.f}},
      {"the stick pushed further wins", {0, 0}, {0.2f, 0}, {0, -1}, 0.5f, true, {0.f, 7.5f}},
  };
  for (const Row& r : rows) {
    render::WindowInput in;
    in.mouseDelta = r.mouse;
    in.leftStick = r.left;
    in.rightStick = r.right;
    PlayerSettings s;
    s.Set(GazeSettings::MouseSensitivity(), r.sensitivity);
    s.Set(GazeSettings::InvertY(), r.invert ? 1.f : 0.f);
    const Vec2 got = LookTurn(in, 0.1f, s);
    EXPECT_NEAR(got.x, r.want.x, 1e-4f) << r.name;
    EXPECT_NEAR(got.y, r.want.y, 1e-4f) << r.name;
  }
}

}  // namespace
}  // namespace gf

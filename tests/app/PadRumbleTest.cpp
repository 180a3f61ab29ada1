// A pad's rumble: the game's haptic pulse reaches both motors of every pad
// that has them, at the pulse's strength and for its length, through SDL's
// own controller path (a virtual pad stands in for a plugged-in one).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/Window.h"

namespace gf {
namespace {

struct Motors {
  int calls = 0;
  Uint16 low = 0, high = 0;
};

int SDLCALL Record(void* userdata, Uint16 low, Uint16 high) {
  auto* m = static_cast<Motors*>(userdata);
  ++m->calls;
  m->low = low;
  m->high = high;
  return 0;
}

// A virtual game controller, with motors or without.
SDL_GameController* AttachPad(Motors* motors) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "virtual pad";
  if (motors) {
    desc.userdata = motors;
    desc.Rumble = Record;
  }
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  return index < 0 ? nullptr : SDL_GameControllerOpen(index);
}

TEST(PadRumble, APulseReachesEveryPadWithMotorsAtItsStrength) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  Motors motors;
  SDL_GameController* withMotors = AttachPad(&motors);
  SDL_GameController* without = AttachPad(nullptr);
  ASSERT_TRUE(withMotors && without) << SDL_GetError();
  const std::vector<void*> pads{withMotors, without};

  EXPECT_EQ(render::RumblePads(pads, 0.5f, 0.03f), 1);
  EXPECT_EQ(motors.calls, 1);
  EXPECT_EQ(motors.low, 0x8000);
  EXPECT_EQ(motors.high, 0x8000);

  // Nothing asked (haptics off asks for nothing), nothing sent.
  EXPECT_EQ(render::RumblePads(pads, 0.f, 0.03f), 0);
  EXPECT_EQ(render::RumblePads(pads, 1.f, 0.f), 0);
  EXPECT_EQ(motors.calls, 1);
  // Too strong is full strength, not a wrapped-around weak one.
  EXPECT_EQ(render::RumblePads(pads, 3.f, 0.03f), 1);
  EXPECT_EQ(motors.low, 0xffff);

  SDL_GameControllerClose(withMotors);
  SDL_GameControllerClose(without);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace gf

// A pad in the window, through SDL's own controller path (a virtual pad
// stands in for a plugged-in one): the game's haptic pulse reaches both
// motors of every pad that has them, at the pulse's strength and for its
// length; the lessons name the pad's A button while the player's hands are
// on the pad, and the mouse button while they are on the mouse.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/DesktopRunner.h"
#include "engine/render/Window.h"
#include "menus/GameMenuManager.h"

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
SDL_GameController* AttachPad(Motors* motors, int* deviceIndex = nullptr) {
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
  if (deviceIndex) *deviceIndex = index;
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

TEST(PadInHand, TheLessonNamesWhatThePlayerLastPressedWith) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  render::Window window;  // never opened: its input needs no screen
  render::WindowInput in;
  auto lesson = [&] {
    window.Poll(in);
    HeadsetDevice::SetButton(PressedWith(in));
    return GameMenuManager::LessonText();
  };
  const std::string mouse = "Hold the mouse button to fly where you look; let go to drift";
  const std::string pad = "Hold the A button to fly where you look; let go to drift";
  auto click = [](bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
  };

  EXPECT_EQ(lesson(), mouse);
  int index = -1;
  SDL_GameController* controller = AttachPad(nullptr, &index);
  ASSERT_TRUE(controller) << SDL_GetError();
  SDL_Joystick* stick = SDL_GameControllerGetJoystick(controller);
  EXPECT_EQ(lesson(), pad) << "a pad plugged in before any press";
  click(true);
  EXPECT_EQ(lesson(), mouse) << "the mouse pressed, the pad still plugged in";
  click(false);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_EQ(lesson(), pad);
  EXPECT_TRUE(in.touchpadHeld);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
  EXPECT_EQ(lesson(), pad) << "let go, the hands are still on the pad";
  EXPECT_FALSE(in.touchpadHeld);
  SDL_GameControllerClose(controller);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  EXPECT_EQ(lesson(), mouse) << "the pad unplugged";
  window.Close();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace gf

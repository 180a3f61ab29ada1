// Window: the desktop window with its OpenGL 3.3 core context (SDL2 and
// libepoxy), the keyboard, mouse and gamepads. The desktop runner owns one.
//
//   Window w;  w.Open("Gazeflight", 1280, 720, error);   // context current
//   each frame: w.Poll(input); ... render ...; w.Present();
//
// The mouse is captured (relative mode) while the window has focus, so it
// turns the head without hitting the screen edge. F11 toggles fullscreen;
// the window can be resized (read drawableSize() each frame). Vsync is on
// where the driver allows it. Gamepads use SDL's controller mapping and may
// be plugged in at any time.
//
// Edges are smoothed with 4x multisampling where it is cheap: on a software
// rasteriser (llvmpipe and kin) it costs about as much as the rest of the
// frame, so Auto leaves it off there; On asks for it anyway (stills).
//
// No display: when neither DISPLAY nor WAYLAND_DISPLAY is set (and the user
// chose no SDL_VIDEODRIVER), Open returns NoDisplay without asking SDL, so
// SDL never falls back to an invisible offscreen window behind our back.
//
// Never calls into the game; it only reports what the player did.
#pragma once

#include <string>
#include <vector>

#include "engine/Math.h"

namespace gf::render {

// What the player did since the last poll. Held states stay set across
// polls until released; counts and deltas are for this poll only.
struct WindowInput {
  Vec2 mouseDelta{0.f};                       // pixels, +x right, +y down
  Vec2 rightStick{0.f};                       // -1..1 each axis, dead zone removed, +y down
  Vec2 leftStick{0.f};                        // the same for the left stick, which also looks
  bool touchpadHeld = false;                  // left mouse button, Space or gamepad A
  std::vector<bool> touchpadChanges;          // each change of it in this poll, in order (a click is two)
  int backPresses = 0;                        // Esc, Backspace or gamepad B went down
  int pausePresses = 0;                       // gamepad Start went down
  int focusLosses = 0;                        // the window lost the keyboard focus or was minimized
  std::vector<std::string> keysDown, keysUp;  // key names, lower case ("p", "space")
  bool closeRequested = false;                // the window was closed
  // The player's hands are on a pad: its A made the last touchpad press, or
  // nothing has pressed yet and one is plugged in. The mouse or keys else.
  bool padInHand = false;
};

class Window {
 public:
  enum class OpenResult { Ok, NoDisplay, Failed };
  enum class Antialiasing { Auto, On, Off };

  Window() = default;
  ~Window() { Close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  OpenResult Open(const std::string& title, int width, int height, std::string& error,
                  Antialiasing antialiasing = Antialiasing::Auto);
  void Close();
  bool isOpen() const { return window_ != nullptr; }

  // Adds SDL controller mappings (gamecontrollerdb.txt lines) from `path`
  // and opens the pads they describe. Returns how many were added, -1 with
  // `error` when the file cannot be read or parsed.
  int AddControllerMappings(const std::string& path, std::string& error);

  void Poll(WindowInput& input);
  // A haptic pulse on every pad that can rumble: strength 0..1, both motors.
  // Returns how many took it.
  int Rumble(float strength, float seconds);
  // Puts `text` on the system's clipboard; false where there is none.
  bool CopyText(const std::string& text);
  void Present();
  void ToggleFullscreen();
  void drawableSize(int& width, int& height) const;
  int msaaSamples() const { return samples_; }

 private:
  bool CreateWindowAndContext(const std::string& title, int width, int height, int samples);
  void DestroyWindowAndContext();
  void OpenControllers();
  void NotePress(bool byPad) {
    pressedYet_ = true;
    lastPressByPad_ = byPad;
  }
  void* window_ = nullptr;          // SDL_Window
  void* context_ = nullptr;         // SDL_GLContext
  std::vector<void*> controllers_;  // SDL_GameController
  bool mouseHeld_ = false, spaceHeld_ = false, padHeld_ = false;
  bool touchpadHeld_ = false;  // the three together, as last reported
  bool pressedYet_ = false, lastPressByPad_ = false;
  bool sdlStarted_ = false;
  int samples_ = 0;
};

// The pulse on the given pads (SDL_GameController), for Rumble and its test:
// a pad without motors, or gone, is skipped.
int RumblePads(const std::vector<void*>& pads, float strength, float seconds);

}  // namespace gf::render

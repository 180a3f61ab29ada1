/*
 * Opens a desktop window with an OpenGL context through SDL and turns SDL's events into one
 * WindowInput per poll. Open must succeed before rendering; after that each frame calls Poll,
 * draws and calls Present. Poll drains the event queue first and then reads the pads' current
 * state, keeping the held buttons in members so that changes can be told apart from one poll to
 * the next. Close undoes whatever part of Open was reached, and the failure paths rely on that.
 */
#include "engine/render/Window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/Startup.h"

namespace gf::render {

namespace {

// A variable set to the empty string counts as unset.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

SDL_Window* Win(void* w) { return static_cast<SDL_Window*>(w); }

std::string KeyName(SDL_Keycode key) {
  std::string name = SDL_GetKeyName(key);
  // The cast matters because tolower is undefined for negative values, which bytes of a non-ASCII
  // key name can be where char is signed.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Rescales what lies beyond the dead zone so that the output starts at 0 instead of jumping: a raw
// 0.59 gives (0.59 - 0.18) / 0.82 = 0.5. The clamp is for -32768, which would land just below -1.
float Stick(Sint16 raw) {
  constexpr float kDeadZone = 0.18f;
  float v = std::clamp(raw / 32767.f, -1.f, 1.f);
  const float m = std::abs(v);
  if (m < kDeadZone) return 0.f;
  return (v > 0.f ? 1.f : -1.f) * (m - kDeadZone) / (1.f - kDeadZone);
}

}  // namespace

Window::OpenResult Window::Open(const std::string& title, int width, int height, std::string& error,
                                Antialiasing antialiasing) {
  // Pick the real display's driver ourselves: left alone, SDL would quietly
  // open an offscreen window nobody can see when there is no display.
  if (!EnvSet("SDL_VIDEODRIVER")) {
    if (EnvSet("DISPLAY"))
      setenv("SDL_VIDEODRIVER", "x11", 1);
    else if (EnvSet("WAYLAND_DISPLAY"))
      setenv("SDL_VIDEODRIVER", "wayland", 1);
    else
      return OpenResult::NoDisplay;
  }
  // Keeps SDL from catching SIGINT and SIGTERM and turning them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return OpenResult::NoDisplay;
  }
  // Set as soon as SDL runs, so that Close shuts it down on the failure paths below.
  sdlStarted_ = true;
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // optional: no pads is fine
  startup::Step("video and pads");

  // SDL reads these attributes when it creates the window and context, so they must be set before
  // CreateWindowAndContext, which adds the multisampling pair.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // Multisampling smooths the edges of the ship and gems; drivers without it
  // still get a window.
  std::vector<int> tries = {4, 0};
  if (antialiasing == Antialiasing::Off) tries = {0};
  for (int samples : tries)
    if (CreateWindowAndContext(title, width, height, samples)) break;
  startup::Step("window and GL context");
  if (!window_) {
    error = std::string("cannot open a window with OpenGL 3.3: ") + SDL_GetError();
    Close();
    return OpenResult::Failed;
  }
  // The renderer's name can be read only with a context current, so the choice comes after the
  // first window. With no samples in use there is nothing to undo.
  if (antialiasing == Antialiasing::Auto && samples_ > 0) {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "";
    const bool software = renderer.find("llvmpipe") != std::string::npos ||
                          renderer.find("softpipe") != std::string::npos ||
                          renderer.find("swrast") != std::string::npos;
    if (software) {
      // Multisampling belongs to the window's pixel format, so the window has to be replaced along
      // with the context.
      DestroyWindowAndContext();
      if (!CreateWindowAndContext(title, width, height, 0)) {
        error = std::string("cannot open a window with OpenGL 3.3: ") + SDL_GetError();
        Close();
        return OpenResult::Failed;
      }
      startup::Step("window and GL context again, without multisampling");
    }
  }
  SDL_ShowWindow(Win(window_));
  // epoxy packs the version as major * 10 + minor: 3.3 is 33, and a driver reporting 21 is shown
  // as 2.1 in the message. It needs the current context.
  if (epoxy_gl_version() < 33) {
    error = "the OpenGL driver offers version " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10) + "; the game needs 3.3";
    Close();
    return OpenResult::Failed;
  }
  // The result is ignored, so a driver that refuses vsync does not stop the game from opening.
  SDL_GL_SetSwapInterval(1);
  SDL_SetRelativeMouseMode(SDL_TRUE);
  OpenControllers();
  startup::Step("window shown");
  return OpenResult::Ok;
}

// Leaves both handles null on failure, so Open can call it again with fewer samples. On success
// the new context is current.
bool Window::CreateWindowAndContext(const std::string& title, int width, int height, int samples) {
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
  // Hidden until the final choice of context, so a window that is replaced
  // never flashes up.
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!window_) return false;
  context_ = SDL_GL_CreateContext(Win(window_));
  if (!context_) {
    SDL_DestroyWindow(Win(window_));
    window_ = nullptr;
    return false;
  }
  // The number asked for, which Open uses to tell whether multisampling was requested.
  samples_ = samples;
  return true;
}

// The context goes before the window it was made for. Clearing the handles makes a second call do
// nothing.
void Window::DestroyWindowAndContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  context_ = nullptr;
  if (window_) SDL_DestroyWindow(Win(window_));
  window_ = nullptr;
}

void Window::OpenControllers() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* pad = SDL_GameControllerOpen(i);
    // SDL returns the same pointer for a pad that is already open, so this search keeps one entry
    // per pad however often the scan runs.
    if (pad && std::find(controllers_.begin(), controllers_.end(), pad) == controllers_.end())
      controllers_.push_back(pad);
  }
}

int Window::AddControllerMappings(const std::string& path, std::string& error) {
  const int added = SDL_GameControllerAddMappingsFromFile(path.c_str());
  if (added < 0) {
    error = SDL_GetError();
    return -1;
  }
  OpenControllers();  // a pad already plugged in may only now be known
  return added;
}

int RumblePads(const std::vector<void*>& pads, float strength, float seconds) {
  // Written as negated comparisons so that NaN is turned away too.
  if (!(seconds > 0.f) || !(strength > 0.f)) return 0;
  // Full strength is 65535, and 0.5 rounds to 32768. Anything above 1 counts as 1.
  const auto motor = static_cast<Uint16>(std::lround(std::min(strength, 1.f) * 0xffff));
  // Between 1 ms and 10 s: a pulse of 0.0002 s would round to 0 and is raised to 1.
  const auto ms = static_cast<Uint32>(std::max(1L, std::lround(std::min(seconds, 10.f) * 1000.f)));
  int took = 0;
  for (void* pad : pads)
    if (SDL_GameControllerRumble(static_cast<SDL_GameController*>(pad), motor, motor, ms) == 0) ++took;
  return took;
}

int Window::Rumble(float strength, float seconds) { return RumblePads(controllers_, strength, seconds); }

bool Window::CopyText(const std::string& text) { return window_ && SDL_SetClipboardText(text.c_str()) == 0; }

// Can be called repeatedly or without a successful Open, as the destructor does. Pads, context and
// window must go before SDL_Quit.
void Window::Close() {
  for (void* pad : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad));
  controllers_.clear();
  DestroyWindowAndContext();
  if (sdlStarted_) SDL_Quit();
  sdlStarted_ = false;
}

void Window::Poll(WindowInput& in) {
  // Only the per-poll fields are reset. closeRequested is not, so it stays true until the caller
  // clears it.
  in.mouseDelta = Vec2(0.f);
  in.backPresses = 0;
  in.pausePresses = 0;
  in.focusLosses = 0;
  in.keysDown.clear();
  in.keysUp.clear();
  in.touchpadChanges.clear();
  // Taken event by event, so a click shorter than a frame is a press and a
  // release rather than nothing.
  auto noteTouchpad = [&] {
    // Merges the three inputs into one button: pressing Space while the mouse button is down adds
    // no change, and the release is noted only when the last of them lets go.
    const bool held = mouseHeld_ || spaceHeld_ || padHeld_;
    if (held != touchpadHeld_) in.touchpadChanges.push_back(held);
    touchpadHeld_ = held;
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: in.closeRequested = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SDL_SetRelativeMouseMode(SDL_TRUE);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          SDL_SetRelativeMouseMode(SDL_FALSE);
          mouseHeld_ = spaceHeld_ = false;  // a release we will never see
          ++in.focusLosses;
          noteTouchpad();
        }
        // Minimizing may also bring a focus loss, so one action can count twice.
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) ++in.focusLosses;
        break;
      case SDL_MOUSEMOTION:
        in.mouseDelta += Vec2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
          mouseHeld_ = e.type == SDL_MOUSEBUTTONDOWN;
          if (mouseHeld_) NotePress(false);
        }
        noteTouchpad();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        // Auto-repeat is dropped, so a key held down is reported once.
        if (e.key.repeat) break;
        const SDL_Keycode key = e.key.keysym.sym;
        // F11 is handled here and does not reach keysDown or keysUp.
        if (key == SDLK_F11) {
          if (down) ToggleFullscreen();
          break;
        }
        if (key == SDLK_SPACE) {
          spaceHeld_ = down;
          if (down) NotePress(false);
        }
        noteTouchpad();
        if (down && (key == SDLK_ESCAPE || key == SDLK_BACKSPACE)) ++in.backPresses;
        (down ? in.keysDown : in.keysUp).push_back(KeyName(key));
        break;
      }
      case SDL_CONTROLLERDEVICEADDED: OpenControllers(); break;
      case SDL_CONTROLLERDEVICEREMOVED:
        // Asks every open pad whether it is still attached instead of matching the event's id;
        // erase returns the next iterator, so the loop advances only when nothing was removed.
        for (auto it = controllers_.begin(); it != controllers_.end();) {
          auto* pad = static_cast<SDL_GameController*>(*it);
          if (!SDL_GameControllerGetAttached(pad)) {
            SDL_GameControllerClose(pad);
            it = controllers_.erase(it);
          } else {
            ++it;
          }
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        // Marks the pad as the last device used; whether A is held is read from the pads after the
        // loop.
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) NotePress(true);
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B) ++in.backPresses;
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START) ++in.pausePresses;
        break;
      default: break;
    }
  }
  // Rebuilt from the pads still open, so unplugging one while A is down counts as a release.
  padHeld_ = false;
  in.rightStick = in.leftStick = Vec2(0.f);
  for (void* p : controllers_) {
    auto* pad = static_cast<SDL_GameController*>(p);
    padHeld_ = padHeld_ || SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A);
    const Vec2 stick(Stick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX)),
                     Stick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY)));
    // With several pads the stick pushed furthest wins; they are not added up.
    if (glm::length(stick) > glm::length(in.rightStick)) in.rightStick = stick;
    const Vec2 left(Stick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX)),
                    Stick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY)));
    if (glm::length(left) > glm::length(in.leftStick)) in.leftStick = left;
  }
  // Must follow the pad loop, so that a change of A is recorded and touchpadHeld agrees with the
  // last entry in touchpadChanges.
  noteTouchpad();
  in.touchpadHeld = touchpadHeld_;
  in.padInHand = !controllers_.empty() && (lastPressByPad_ || !pressedYet_);
}

void Window::Present() {
  if (window_) SDL_GL_SwapWindow(Win(window_));
}

void Window::ToggleFullscreen() {
  if (!window_) return;
  const bool full = (SDL_GetWindowFlags(Win(window_)) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(Win(window_), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// In pixels, which can differ from the window's size on high-DPI screens; 0 by 0 without a window.
void Window::drawableSize(int& width, int& height) const {
  width = height = 0;
  if (window_) SDL_GL_GetDrawableSize(Win(window_), &width, &height);
}

}  // namespace gf::render

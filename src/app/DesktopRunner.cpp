#include "app/DesktopRunner.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/ComfortVignette.h"
#include "app/RunSession.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/prefs/Files.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Png.h"
#include "engine/render/Render.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "gaze/GazeModule.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/ScreenFader.h"
#include "play/PlayModule.h"

namespace gf {

namespace {}  // namespace

HeadsetDevice::Button PressedWith(const render::WindowInput& in) {
  return in.padInHand ? HeadsetDevice::Button::PadA : HeadsetDevice::Button::MouseButton;
}

Vec2 LookTurn(const render::WindowInput& in, float realDelta, const PlayerSettings& settings) {
  constexpr float kMouseDegreesPerPixel = 0.12f;
  constexpr float kStickDegreesPerSecond = 150.f;
  // Either stick looks; the one pushed further wins, so resting a thumb on
  // the other does not slow the turn.
  const Vec2 stick = glm::length(in.leftStick) > glm::length(in.rightStick) ? in.leftStick : in.rightStick;
  Vec2 turn = (in.mouseDelta * kMouseDegreesPerPixel + stick * (kStickDegreesPerSecond * realDelta)) *
              settings.Get(GazeSettings::MouseSensitivity());
  if (settings.On(GazeSettings::InvertY())) turn.y = -turn.y;
  return turn;
}

namespace {

std::string FontPath() {
  const char* env = std::getenv("GAZEFLIGHT_FONT");
  if (env && *env) return env;
  if (std::string installed = InstalledDataFile("fonts/DejaVuSans.ttf"); !installed.empty()) return installed;
  return GF_FONT_FILE;
}

// The desktop's stand-in for a tracked headset. It only passes on changes,
// so a script or the autopilot can drive the same headset in between.
class HeadSimulator {
 public:
  explicit HeadSimulator(bool controller) : controller_(controller) {}

  void Apply(const render::WindowInput& in, float realDelta) {
    const Vec2 turn = LookTurn(in, realDelta, Settings::current());
    if (controller_) {
      // The hand moves, the head stays: a pointer to test without a headset.
      aim_ += turn;
      aim_.x = std::remainder(aim_.x, 360.f);
      aim_.y = std::clamp(aim_.y, -89.f, 89.f);
      HeadsetDevice::AimSimulatedController(aim_.x, aim_.y);
    } else if (turn.x != 0.f || turn.y != 0.f) {
      float yaw = std::remainder(HeadsetDevice::yaw() + turn.x, 360.f);
      HeadsetDevice::SetHead(yaw, HeadsetDevice::pitch() + turn.y);  // mouse down looks down
    }
    for (const bool held : in.touchpadChanges) HeadsetDevice::SetTouchpad(held);
    for (int i = 0; i < in.backPresses; ++i) HeadsetDevice::PressBack();
    if (in.focusLosses > 0 && Settings::current().On(PlaySettings::PauseOnFocusLoss())) HeadsetDevice::LoseFocus();
    // Start is the pause key: down for one frame, as a tap of P would be.
    if (startDown_) Input::ReleaseKey("p");
    startDown_ = in.pausePresses > 0;
    if (startDown_) Input::PressKey("p");
    for (const std::string& k : in.keysDown) Input::PressKey(k);
    for (const std::string& k : in.keysUp) Input::ReleaseKey(k);
  }

 private:
  bool controller_;
  Vec2 aim_{0.f};
  bool startDown_ = false;
};

bool SaveScreenshot(const render::Renderer& renderer, const std::string& path, int w, int h) {
  std::vector<uint8_t> rgba;
  std::string error;
  if (!renderer.ReadFrame(w, h, rgba)) {
    PrintError("screenshot: cannot read the frame back");
    return false;
  }
  if (!render::WritePng(path, w, h, rgba, error)) {
    PrintError(error);
    return false;
  }
  return true;
}

// The window's side of the frame loop: real time between polls, the head
// simulator, then the render of the active scene with the fade over it.
class WindowPlatform final : public Platform {
 public:
  WindowPlatform(render::Window& window, render::Renderer& renderer, const RunOptions& options,
                 audio::DeviceOpening& soundDevice)
      : window_(window), renderer_(renderer), options_(options), soundDevice_(soundDevice), head_(options.controller) {}

  bool Poll(double& realDelta) override {
    const auto now = Clock::now();
    // The first frame has no previous one to measure from.
    // Whole microseconds: a recorded run keeps a window's uneven frame times
    // as small counts, and the frame flies on exactly the time it keeps.
    realDelta = first_ ? 1.0 / 90.0 : std::round(std::chrono::duration<double>(now - last_).count() * 1e6) / 1e6;
    // Stepped, a window flies as a headless run does, however slow the
    // machine: a still at --at shows the same moment everywhere.
    if (options_.fixedWindowStep) realDelta = 1.0 / options_.fps;
    first_ = false;
    last_ = now;
    // What the last frame asked of the player's hands (haptics off asks nothing).
    if (const HeadsetDevice::Pulse pulse = HeadsetDevice::TakePulse(); pulse.seconds > 0.f)
      window_.Rumble(pulse.strength, pulse.seconds);
    window_.Poll(input_);
    if (input_.closeRequested) return false;
    HeadsetDevice::SetButton(PressedWith(input_));
    head_.Apply(input_, static_cast<float>(realDelta));
    return true;
  }

  std::string Share(int level, const std::string& code) override {
    if (!window_.CopyText(code)) return Platform::Share(level, code);
    return "Copied: a friend pastes it into gazeflight ghost import -";
  }

  bool Render() override {
    Scene* scene = SceneManager::current();
    Camera* camera = Camera::main();
    render::ViewSettings view;
    window_.drawableSize(view.width, view.height);
    view.stereo = options_.stereo;
    view.eyeSeparation = options_.eyeSeparation;
    view.lens = options_.stereo && options_.lens;
    view.lensSettings = {options_.lensK1, options_.lensK2, options_.lensChromatic};
    // Where multisampling is too dear (software drivers turn it off), a post
    // pass smooths the edges instead, so the window looks like its stills.
    view.fxaa = window_.msaaSamples() == 0 && options_.antialias != "off";
    ApplyPlayerView(camera, !options_.stereo, comfort_, view);
    if (const ScreenFader* fader = ScreenFader::active())
      view.veil = Color(Vec3(fader->fadeColor), fader->fadeColor.a * fader->alpha());
    // A stepped run's still shows one moment, whatever the machine: the
    // frames long before it are flown (the view observed as ever) but not
    // drawn, which on a software driver is nearly all of such a run's time.
    // Its last second is drawn, so the still follows a run of drawn frames
    // as a live one does.
    drawn_ = !(options_.fixedWindowStep && !options_.screenshotFile.empty() &&
               Time::unscaledTimePrecise() < options_.screenshotAt - kDrawnBeforeStill);
    if (!drawn_) return true;
    renderer_.Render(scene, camera, view);

    if (!options_.screenshotFile.empty() && Time::unscaledTimePrecise() >= options_.screenshotAt - 1e-9) {
      shot_ = true;
      if (!SaveScreenshot(renderer_, options_.screenshotFile, view.width, view.height)) status_ = kExitWriteError;
      return false;
    }
    return true;
  }

  // Before the scene: it warns and goes on silent without a device.
  void Open() override { soundDevice_.Use(); }
  void Present() override {
    if (drawn_) window_.Present();
  }
  int status() const { return status_; }
  bool screenshotTaken() const { return shot_; }

 private:
  using Clock = std::chrono::steady_clock;
  render::Window& window_;
  render::Renderer& renderer_;
  const RunOptions& options_;
  audio::DeviceOpening& soundDevice_;
  HeadSimulator head_;
  ComfortVignette comfort_;
  render::WindowInput input_;
  Clock::time_point last_;
  static constexpr double kDrawnBeforeStill = 1.0;  // seconds
  bool first_ = true, shot_ = false, drawn_ = true;
  int status_ = kExitOk;
};

}  // namespace

int RunDesktop(const RunOptions& options) {
  render::SkyAhead sky;              // the sky is made while the driver loads
  audio::DeviceOpening soundDevice;  // and the sound device opened
  render::Window window;
  std::string error;
  // A still is worth its smooth edges whatever the driver; live frames take
  // them where they are cheap.
  auto antialiasing =
      options.screenshotFile.empty() ? render::Window::Antialiasing::Auto : render::Window::Antialiasing::On;
  if (options.antialias == "msaa") antialiasing = render::Window::Antialiasing::On;
  if (options.antialias == "fxaa" || options.antialias == "off") antialiasing = render::Window::Antialiasing::Off;
  switch (window.Open("Gazeflight", options.width, options.height, error, antialiasing)) {
    case render::Window::OpenResult::Ok: break;
    case render::Window::OpenResult::NoDisplay:
      std::fprintf(stderr, "gazeflight: no display found; run with --headless (add --autopilot to watch a demo)\n");
      return kExitNoWindow;
    case render::Window::OpenResult::Failed: PrintError(error); return kExitNoWindow;
  }
  render::Renderer renderer;
  if (!renderer.Init(FontPath(), error, &sky)) {
    PrintError(error);
    return kExitLoadError;
  }

  std::string mappings = Settings::ControllerMappingsPath();
  if (std::error_code ec; !mappings.empty() && std::filesystem::exists(mappings, ec))
    if (window.AddControllerMappings(mappings, error) < 0)
      Debug::Warning("gamepad mappings in " + mappings + ": " + error);

  RunSession session;
  WindowPlatform platform(window, renderer, options, soundDevice);
  if (const int status = session.Start(options, platform); status != kExitOk) {
    Audio::Shutdown();
    return status;
  }
  while (session.Step(platform)) {}
  // A run that ended (a quit, the window closed, --frames) before the
  // screenshot's time has nothing to show for it.
  const double endedAt = Time::unscaledTimePrecise();
  int status = session.Finish();
  Audio::Shutdown();
  renderer.Shutdown();
  window.Close();
  if (status == kExitOk) status = platform.status();
  if (status == kExitOk && !options.screenshotFile.empty() && !platform.screenshotTaken()) {
    PrintError(fmt::format("no screenshot was saved: the run ended at {:.2f} s, before --at {:.2f}", endedAt,
                           options.screenshotAt));
    status = kExitWriteError;
  }
  return status;
}

}  // namespace gf

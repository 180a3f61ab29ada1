#include "app/DesktopRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/ComfortVignette.h"
#include "app/RunSession.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Render.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/Png.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/ScreenFader.h"

namespace gf {

namespace {

constexpr float kMouseDegreesPerPixel = 0.12f;
constexpr float kStickDegreesPerSecond = 150.f;

std::string FontPath() {
  const char* env = std::getenv("GAZEFLIGHT_FONT");
  return env && *env ? env : GF_FONT_FILE;
}

// The desktop's stand-in for a tracked headset. It only passes on changes,
// so a script or the autopilot can drive the same headset in between.
class HeadSimulator {
 public:
  void Apply(const render::WindowInput& in, float realDelta) {
    const Vec2 turn = in.mouseDelta * kMouseDegreesPerPixel + in.rightStick * (kStickDegreesPerSecond * realDelta);
    if (turn.x != 0.f || turn.y != 0.f) {
      float yaw = std::remainder(HeadsetDevice::yaw() + turn.x, 360.f);
      HeadsetDevice::SetHead(yaw, HeadsetDevice::pitch() + turn.y);  // mouse down looks down
    }
    if (in.touchpadHeld != held_) HeadsetDevice::SetTouchpad(in.touchpadHeld);
    held_ = in.touchpadHeld;
    for (int i = 0; i < in.backPresses; ++i) HeadsetDevice::PressBack();
    for (const std::string& k : in.keysDown) Input::PressKey(k);
    for (const std::string& k : in.keysUp) Input::ReleaseKey(k);
  }

 private:
  bool held_ = false;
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

}  // namespace

int RunDesktop(const RunOptions& options) {
  render::Window window;
  std::string error;
  // A still is worth its smooth edges whatever the driver; live frames take
  // them where they are cheap.
  const auto antialiasing =
      options.screenshotFile.empty() ? render::Window::Antialiasing::Auto : render::Window::Antialiasing::On;
  switch (window.Open("Gazeflight", options.width, options.height, error, antialiasing)) {
    case render::Window::OpenResult::Ok:
      break;
    case render::Window::OpenResult::NoDisplay:
      std::fprintf(stderr, "gazeflight: no display found; run with --headless (add --autopilot to watch a demo)\n");
      return 1;
    case render::Window::OpenResult::Failed:
      PrintError(error);
      return 1;
  }
  render::Renderer renderer;
  if (!renderer.Init(FontPath(), error)) {
    PrintError(error);
    return kExitLoadError;
  }

  Audio::InitDevice();  // before the scene: it warns and goes on silent without a device
  RunSession session;
  if (const int status = session.Start(options); status != kExitOk) {
    Audio::Shutdown();
    return status;
  }

  HeadSimulator head;
  ComfortVignette comfort;
  render::WindowInput input;
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  double realDelta = 1.0 / 90.0;  // the first frame has no previous one to measure from
  int64_t frames = 0;
  int status = kExitOk;
  for (;;) {
    if (options.frames && frames >= *options.frames) break;
    if (options.seconds && Time::unscaledTimePrecise() >= *options.seconds - 1e-9) break;
    if (Application::quitRequested()) break;

    window.Poll(input);
    if (input.closeRequested) break;
    head.Apply(input, static_cast<float>(realDelta));
    const double frameTime = Time::unscaledTimePrecise() + std::clamp(realDelta, 0.0, Time::kMaxFrameDelta);
    if (!session.BeforeFrame(frameTime)) break;
    Engine::Frame(realDelta);
    ++frames;
    session.AfterFrame();

    Scene* scene = SceneManager::current();
    Camera* camera = Camera::main();
    render::ViewSettings view;
    window.drawableSize(view.width, view.height);
    view.stereo = options.stereo;
    if (const ScreenFader* fader = ScreenFader::active())
      view.veil = Color(Vec3(fader->fadeColor), fader->fadeColor.a * fader->alpha());
    if (options.comfortVignette && camera) {
      comfort.Observe(camera->transform().position(),
                      static_cast<float>(Engine::fixedStepsThisFrame()) * Time::fixedDeltaTime(),
                      Time::unscaledDeltaTime());
      view.vignette = comfort.strength();
    }
    renderer.Render(scene, camera, view);

    if (!options.screenshotFile.empty() && Time::unscaledTimePrecise() >= options.screenshotAt - 1e-9) {
      if (!SaveScreenshot(renderer, options.screenshotFile, view.width, view.height)) status = 1;
      break;
    }
    window.Present();

    const auto now = Clock::now();
    realDelta = std::chrono::duration<double>(now - last).count();
    last = now;
  }

  session.Finish(frames);
  Audio::Shutdown();
  renderer.Shutdown();
  window.Close();
  return status;
}

}  // namespace gf

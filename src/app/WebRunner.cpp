// WebRunner: the browser build's platform layer, in place of the SDL window
// (DesktopRunner.cpp). The page (web/index.html, web/page.js) owns the
// canvas, the WebXR session and the input; this file owns the run.
//
// RunDesktop starts the run as the desktop does (the same RunSession, so
// scripts, traces, the autopilot, --start-level and the exit statuses
// behave alike), makes the WebGL2 context on the page's canvas and returns
// to the browser with the runtime kept alive. From then on the page calls
// gf_web_frame once per animation frame (the window's or the XR session's):
// the script and the autopilot, Engine::Frame, then the render, either of
// the camera in mono or of the eyes the page set for this frame
// (gf_web_set_eye) into the framebuffer it names.
//
// Under node there is no canvas: the run says so, as the desktop does with
// no display, and --headless is the way to run.
//
// Records live on the page's IndexedDB: after any frame in which the store
// committed, the page is told (Module.gfRecordsCommitted) and copies the
// file over, one sync at a time.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/DesktopRunner.h"
#include "app/RunSession.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Prefs.h"
#include "engine/Render.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/Renderer.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/ScreenFader.h"

namespace gf {

namespace {

struct WebRun {
  RunOptions options;
  RunSession session;
  render::Renderer renderer;
  std::vector<render::EyeView> eyes;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  int64_t frames = 0;
  uint64_t commitsSeen = 0;
  bool running = false;
  int status = kExitOk;
};

WebRun* g_run = nullptr;
float g_eyeMatrices[32];  // the page writes an eye's two matrices here, column-major

void TellRecordsCommitted() {
  EM_ASM({
    if (Module.gfRecordsCommitted) Module.gfRecordsCommitted();
  });
}

void End(WebRun& run) {
  if (!run.running) return;
  run.running = false;
  run.session.Finish(run.frames);
  Audio::Shutdown();
  run.renderer.Shutdown();
  TellRecordsCommitted();  // the store flushed on closing
  EM_ASM({
    if (Module.gfEnded) Module.gfEnded($0);
  }, run.status);
}

bool InBrowser() { return EM_ASM_INT({ return typeof document != 'undefined'; }) != 0; }

}  // namespace

int RunDesktop(const RunOptions& options) {
  if (!InBrowser()) {
    std::fprintf(stderr, "gazeflight: no display found; run with --headless (add --autopilot to watch a demo)\n");
    return 1;
  }
  auto run = std::make_unique<WebRun>();
  run->options = options;

  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = false;
  attrs.depth = true;
  attrs.antialias = true;
  attrs.preserveDrawingBuffer = !options.screenshotFile.empty();
  run->context = emscripten_webgl_create_context("#canvas", &attrs);
  if (run->context <= 0) {
    PrintError("this browser offers no WebGL2, which the game needs to draw");
    return 1;
  }
  emscripten_webgl_make_context_current(run->context);
  std::string error;
  if (!run->renderer.Init(GF_FONT_FILE, error)) {
    PrintError(error);
    return kExitLoadError;
  }
  Audio::InitDevice();  // warns and goes on silent without a device
  if (const int status = run->session.Start(options); status != kExitOk) {
    Audio::Shutdown();
    run->renderer.Shutdown();
    return status;
  }
  run->running = true;
  run->commitsSeen = Prefs::commits();
  g_run = run.release();
  EM_ASM({
    if (Module.gfStarted) Module.gfStarted();
  });
  emscripten_exit_with_live_runtime();
  return kExitOk;
}

}  // namespace gf

using namespace gf;

extern "C" {

// One frame: `realDelta` seconds since the last, drawn `width` x `height`
// into `framebuffer` (0: the canvas). Returns 1 while the run goes on.
EMSCRIPTEN_KEEPALIVE int gf_web_frame(double realDelta, int width, int height, unsigned framebuffer) {
  if (!g_run || !g_run->running) return 0;
  WebRun& run = *g_run;
  const RunOptions& o = run.options;
  if ((o.frames && run.frames >= *o.frames) ||
      (o.seconds && Time::unscaledTimePrecise() >= *o.seconds - 1e-9) || Application::quitRequested()) {
    End(run);
    return 0;
  }
  const double frameTime = Time::unscaledTimePrecise() + std::clamp(realDelta, 0.0, Time::kMaxFrameDelta);
  if (!run.session.BeforeFrame(frameTime)) {
    End(run);
    return 0;
  }
  Engine::Frame(realDelta);
  ++run.frames;
  run.session.AfterFrame();
  if (const uint64_t c = Prefs::commits(); c != run.commitsSeen) {
    run.commitsSeen = c;
    TellRecordsCommitted();
  }

  render::ViewSettings view;
  view.width = width;
  view.height = height;
  view.stereo = o.stereo;
  view.framebuffer = framebuffer;
  view.eyes = run.eyes;
  if (const ScreenFader* fader = ScreenFader::active())
    view.veil = Color(Vec3(fader->fadeColor), fader->fadeColor.a * fader->alpha());
  emscripten_webgl_make_context_current(run.context);
  run.renderer.Render(SceneManager::current(), Camera::main(), view);
  return 1;
}

// The page's eyes for the coming frames (a WebXR session), each a viewport
// and the two matrices written to gf_web_eye_matrices() first.
EMSCRIPTEN_KEEPALIVE float* gf_web_eye_matrices() { return g_eyeMatrices; }
EMSCRIPTEN_KEEPALIVE void gf_web_set_eye(int x, int y, int width, int height) {
  if (!g_run) return;
  render::EyeView e;
  e.x = x, e.y = y, e.width = width, e.height = height;
  std::copy(g_eyeMatrices, g_eyeMatrices + 16, &e.eyeFromHead[0][0]);
  std::copy(g_eyeMatrices + 16, g_eyeMatrices + 32, &e.projection[0][0]);
  g_run->eyes.push_back(e);
}
EMSCRIPTEN_KEEPALIVE void gf_web_clear_eyes() {
  if (g_run) g_run->eyes.clear();
}

// The headset's pose in the engine's axes (the page converts from WebXR's).
EMSCRIPTEN_KEEPALIVE void gf_web_set_pose(float qx, float qy, float qz, float qw, float px, float py, float pz) {
  HeadsetDevice::SetPose(Quat(qw, qx, qy, qz), Vec3(px, py, pz));
}
EMSCRIPTEN_KEEPALIVE void gf_web_clear_pose() { HeadsetDevice::ClearPose(); }

// Flat mode's mouse look, in degrees: yaw right, pitch down.
EMSCRIPTEN_KEEPALIVE void gf_web_turn_head(float yawDeg, float pitchDeg) {
  HeadsetDevice::SetHead(std::remainder(HeadsetDevice::yaw() + yawDeg, 360.f), HeadsetDevice::pitch() + pitchDeg);
}
EMSCRIPTEN_KEEPALIVE void gf_web_set_touchpad(int held) { HeadsetDevice::SetTouchpad(held != 0); }
EMSCRIPTEN_KEEPALIVE void gf_web_press_back() { HeadsetDevice::PressBack(); }
EMSCRIPTEN_KEEPALIVE void gf_web_key(const char* name, int down) {
  if (down)
    Input::PressKey(name);
  else
    Input::ReleaseKey(name);
}
// Whether the autopilot flies the head (the page then leaves the pose alone).
EMSCRIPTEN_KEEPALIVE int gf_web_autopilot() { return g_run && g_run->session.autopilotOn() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int gf_web_running() { return g_run && g_run->running ? 1 : 0; }

}  // extern "C"

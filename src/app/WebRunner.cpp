// WebRunner: the browser build's platform layer, in place of the SDL window
// (DesktopRunner.cpp). The page (web/index.html, web/page.js) owns the
// canvas, the WebXR session and the input; this file owns the run.
//
// RunDesktop starts the run as the desktop does (the same RunSession, so
// scripts, traces, the autopilot, --start-level and the exit statuses
// behave alike), makes the WebGL2 context on the page's canvas and returns
// to the browser with the runtime kept alive. From then on the page calls
// gf_web_frame once per animation frame (the window's or the XR session's),
// which is one RunSession::Step, the frame every runner shares; its render
// draws the camera in mono, or the eyes the page set (gf_web_set_eye) into
// the framebuffer it names.
//
// Under node there is no canvas: the run says so, as the desktop does with
// no display, and --headless is the way to run.
//
// Records live on the page's IndexedDB. A frame that saves only queues its
// batch: once the browser has the frame, a callback of its own commits it
// (with whatever bytes were left to be made, a ghost's or a run's) and tells
// the page (Module.gfRecordsCommitted), which copies the file over, one
// sync at a time. The animation frame never waits for SQLite or the copy.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "app/ComfortVignette.h"
#include "app/DesktopRunner.h"
#include "app/GhostCommand.h"
#include "app/RunSession.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Render.h"
#include "engine/render/Renderer.h"
#include "game/GameManager.h"
#include "gaze/GazeModule.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/ScreenFader.h"
#include "menus/MessagePanel.h"
#include "menus/ShareBest.h"

namespace gf {

namespace {

void TellRecordsCommitted() {
  EM_ASM({
    if (Module.gfRecordsCommitted) Module.gfRecordsCommitted();
  });
}

// The page's side of the frame loop: the real time it measured, and the
// render into the canvas or the XR layer's framebuffer. Its input reaches
// HeadsetDevice and Input through the gf_web_* calls between frames.
class PagePlatform final : public Platform {
 public:
  PagePlatform(render::Renderer& renderer, const RunOptions& options) : renderer_(renderer), options_(options) {}

  // Warns and goes on silent without a device.
  void Open() override { Audio::InitDevice(); }

  bool Poll(double& realDelta) override {
    realDelta = realDelta_;
    return true;
  }

  bool Render() override {
    // The page shows each line of the trace (`--trace -`) as it is written,
    // one console line each, not when a buffer fills.
    std::cout.flush();
    render::ViewSettings view;
    view.width = width_;
    view.height = height_;
    view.stereo = options_.stereo;
    view.framebuffer = framebuffer_;
    view.eyes = eyes;
    ApplyPlayerView(Camera::main(), eyes.empty() && !options_.stereo, comfort_, view);
    if (const ScreenFader* fader = ScreenFader::active())
      view.veil = Color(Vec3(fader->fadeColor), fader->fadeColor.a * fader->alpha());
    const double begin = emscripten_get_now();
    renderer_.Render(SceneManager::current(), Camera::main(), view);
    renderMs = emscripten_get_now() - begin;
    if (GameManager::gameState() != GameManager::kNoLevel)
      if (const GameManager* gm = GameManager::Find()) lastLevel = gm->currentLevel;
    return true;
  }

  // The page makes the link and copies it (a promise); it tells the screen
  // how that went through gf_web_share_shown.
  std::string Share(int level, const std::string& code) override {
    EM_ASM(
        {
          if (Module.gfShare) Module.gfShare($0, UTF8ToString($1));
        },
        level, code.c_str());
    return "Copying the link...";
  }

  // After the frame: commits what it saved and has the page copy it out. A
  // settings change is copied out as a record is: a reload keeps it.
  void SaveAfterFrame() {
    Prefs::Flush();
    if (const uint64_t c = Prefs::commits() + Settings::writes(); c != commitsSeen_) {
      commitsSeen_ = c;
      TellRecordsCommitted();
    }
  }
  bool saving() const { return Prefs::waiting() || Prefs::commits() + Settings::writes() != commitsSeen_; }

  void Next(double realDelta, int width, int height, unsigned framebuffer) {
    realDelta_ = realDelta;
    width_ = width;
    height_ = height;
    framebuffer_ = framebuffer;
  }

  std::vector<render::EyeView> eyes;
  uint64_t commitsSeen_ = 0;
  int lastLevel = 0;      // the level in play, or played last
  double renderMs = 0.0;  // the last frame's render, WebGL calls included

 private:
  render::Renderer& renderer_;
  const RunOptions& options_;
  ComfortVignette comfort_;
  double realDelta_ = 1.0 / 60.0;
  int width_ = 0, height_ = 0;
  unsigned framebuffer_ = 0;
};

// The run and what the page reads of it between frames.
struct WebRun {
  RunOptions options;
  RunSession session;
  render::Renderer renderer;
  PagePlatform platform{renderer, options};
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  bool running = false;
  bool saveQueued = false;
  float eyeMatrices[32] = {};   // the page writes an eye's two matrices here, column-major
  float pulseStrength = 0.f;    // gf_web_pulse_strength
  int frameDid = 0;             // gf_web_frame_did
  double frameMs[2] = {};       // gf_web_frame_ms
  std::string ghostMessage;     // gf_web_ghost_message
  std::string shareText;        // gf_web_share_text
  PlayerSettings settingsSeen;  // gf_web_settings_version
  int settingsVersion = 0;
};

// The page's one run. The page's calls below come with no context of their
// own, and a page holds one game for its life (a reload is a new program),
// so this is one per page by its nature; everything else the page reads is
// the run's.
WebRun* g_run = nullptr;

constexpr const char* kNotRunning = "the game is not running";

void End(WebRun& run) {
  if (!run.running) return;
  run.running = false;
  run.session.Finish();
  Audio::Shutdown();
  run.renderer.Shutdown();
  TellRecordsCommitted();  // the store flushed on closing
  EM_ASM({
    if (Module.gfEnded) Module.gfEnded();
  });
}

bool InBrowser() {
  return EM_ASM_INT({ return typeof document != 'undefined'; }) != 0;
}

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
  // Screenshots (the browser tests) read the canvas after the frame.
  attrs.preserveDrawingBuffer = true;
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
  run->renderer.WarmText();
  if (const int status = run->session.Start(options, run->platform); status != kExitOk) {
    Audio::Shutdown();
    run->renderer.Shutdown();
    return status;
  }
  run->running = true;
  Prefs::CommitAfterFrame(true);
  HeadsetDevice::SetButton(HeadsetDevice::Button::MouseButton);  // until the page says otherwise
  run->platform.commitsSeen_ = Prefs::commits() + Settings::writes();
  run->settingsSeen = Settings::current();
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
  run.platform.Next(realDelta, width, height, framebuffer);
  emscripten_webgl_make_context_current(run.context);
  const int loads = SceneManager::loadCount();
  const double begin = emscripten_get_now();
  run.platform.renderMs = 0.0;
  const bool stepped = run.session.Step(run.platform);
  run.frameMs[0] = emscripten_get_now() - begin;
  run.frameMs[1] = run.platform.renderMs;
  run.frameDid = (SceneManager::loadCount() != loads ? 1 : 0) | (Prefs::waiting() ? 2 : 0) |
                 (GameManager::gameState() != GameManager::kNoLevel ? 4 : 0) | (run.platform.lastLevel << 8);
  if (!stepped) {
    End(run);
    return 0;
  }
  if (!run.saveQueued && run.platform.saving()) {
    run.saveQueued = true;
    emscripten_async_call(
        [](void*) {
          if (!g_run) return;
          g_run->saveQueued = false;
          if (g_run->running) g_run->platform.SaveAfterFrame();
        },
        nullptr, 0);
  }
  return 1;
}

// What the last frame did, for the page's frame figures (scripts/web bench):
// bit 0 it loaded a scene, bit 1 it saved records, bit 2 a level was in
// play; the level played last from bit 8 on.
EMSCRIPTEN_KEEPALIVE int gf_web_frame_did() { return g_run ? g_run->frameDid : 0; }
// The last frame's milliseconds: 0 the whole frame in the program, 1 its
// render (the WebGL calls included).
EMSCRIPTEN_KEEPALIVE double gf_web_frame_ms(int which) { return g_run ? g_run->frameMs[which == 1 ? 1 : 0] : 0.0; }

// The page's eyes for the coming frames (a WebXR session), each a viewport
// and the two matrices written to gf_web_eye_matrices() first (null
// before the run has started: there is nowhere to write them yet).
EMSCRIPTEN_KEEPALIVE float* gf_web_eye_matrices() { return g_run ? g_run->eyeMatrices : nullptr; }
EMSCRIPTEN_KEEPALIVE void gf_web_set_eye(int x, int y, int width, int height) {
  if (!g_run) return;
  render::EyeView e;
  e.x = x, e.y = y, e.width = width, e.height = height;
  const float* m = g_run->eyeMatrices;
  std::copy(m, m + 16, &e.eyeFromHead[0][0]);
  std::copy(m + 16, m + 32, &e.projection[0][0]);
  g_run->platform.eyes.push_back(e);
}
EMSCRIPTEN_KEEPALIVE void gf_web_clear_eyes() {
  if (g_run) g_run->platform.eyes.clear();
}

// The headset's pose in the engine's axes (the page converts from WebXR's).
EMSCRIPTEN_KEEPALIVE void gf_web_set_pose(float qx, float qy, float qz, float qw, float px, float py, float pz) {
  HeadsetDevice::SetPose(Quat(qw, qx, qy, qz), Vec3(px, py, pz));
}
EMSCRIPTEN_KEEPALIVE void gf_web_clear_pose() { HeadsetDevice::ClearPose(); }
// A tracked controller's ray pose, in the engine's axes, its position
// relative to the rig as the head's is; cleared when none is tracked.
EMSCRIPTEN_KEEPALIVE void gf_web_set_controller(float qx, float qy, float qz, float qw, float px, float py, float pz) {
  HeadsetDevice::SetController(Quat(qw, qx, qy, qz), Vec3(px, py, pz));
}
EMSCRIPTEN_KEEPALIVE void gf_web_clear_controller() { HeadsetDevice::ClearController(); }
// The haptic pulse the game asked for since the last call: its length in
// milliseconds (0: none) and its strength in gf_web_pulse_strength().
EMSCRIPTEN_KEEPALIVE int gf_web_take_pulse() {
  if (!g_run) return 0;
  const HeadsetDevice::Pulse p = HeadsetDevice::TakePulse();
  g_run->pulseStrength = p.strength;
  return p.strength > 0.f ? std::max(1, static_cast<int>(std::lround(p.seconds * 1000.f))) : 0;
}
EMSCRIPTEN_KEEPALIVE float gf_web_pulse_strength() { return g_run ? g_run->pulseStrength : 0.f; }

// Flat mode's mouse, finger and stick look, in degrees: yaw right, pitch
// down, before the player's sensitivity and invert Y.
EMSCRIPTEN_KEEPALIVE void gf_web_turn_head(float yawDeg, float pitchDeg) {
  const PlayerSettings& settings = Settings::current();
  const float sensitivity = settings.Get(GazeSettings::MouseSensitivity());
  yawDeg *= sensitivity;
  pitchDeg *= settings.On(GazeSettings::InvertY()) ? -sensitivity : sensitivity;
  HeadsetDevice::SetHead(std::remainder(HeadsetDevice::yaw() + yawDeg, 360.f), HeadsetDevice::pitch() + pitchDeg);
}
// The simulated head's yaw, degrees (flat mode's look).
EMSCRIPTEN_KEEPALIVE float gf_web_head_yaw() { return HeadsetDevice::yaw(); }
// A setting's value as the game holds it (a choice's index), for the page's
// own use of the player's settings (canvas size, haptics, stick turns).
EMSCRIPTEN_KEEPALIVE float gf_web_setting(const char* name) {
  const Settings::Key* key = name ? Settings::Find(name) : nullptr;
  return key ? Settings::Get(Settings::current(), *key) : 0.f;
}
// Moves on whenever the settings the game holds change (the panel, a file
// read), so the page asks gf_web_setting again only then.
EMSCRIPTEN_KEEPALIVE int gf_web_settings_version() {
  if (!g_run) return 0;
  if (!(Settings::current() == g_run->settingsSeen)) {
    g_run->settingsSeen = Settings::current();
    ++g_run->settingsVersion;
  }
  return g_run->settingsVersion;
}
EMSCRIPTEN_KEEPALIVE void gf_web_set_touchpad(int held) { HeadsetDevice::SetTouchpad(held != 0); }
// What the player presses as the touchpad, for the words of the lessons: 1 a
// controller's trigger, 2 the mouse button (or Space), 3 a touch screen.
EMSCRIPTEN_KEEPALIVE void gf_web_set_button(int kind) {
  using B = HeadsetDevice::Button;
  HeadsetDevice::SetButton(kind == 1 ? B::Trigger : kind == 3 ? B::Screen : B::MouseButton);
}
EMSCRIPTEN_KEEPALIVE void gf_web_press_back() { HeadsetDevice::PressBack(); }
// The page was hidden or the headset's system menu came up: a level in play
// pauses at the next frame, before any of its time is counted.
EMSCRIPTEN_KEEPALIVE void gf_web_lose_focus() { HeadsetDevice::LoseFocus(); }
EMSCRIPTEN_KEEPALIVE void gf_web_key(const char* name, int down) {
  if (down)
    Input::PressKey(name);
  else
    Input::ReleaseKey(name);
}
// Whether the autopilot flies the head (the page then leaves the pose alone).
EMSCRIPTEN_KEEPALIVE int gf_web_autopilot() { return g_run && g_run->session.autopilotOn() ? 1 : 0; }
// A friend's ghost code from the page's `#ghost=` link, stored as its
// level's rival in this frame's batch (so the page's copy after the commit
// keeps it). Returns 1 when stored; either way gf_web_ghost_message() says
// what happened, for the page to show. A refused code changes nothing.
EMSCRIPTEN_KEEPALIVE int gf_web_store_ghost(const char* code) {
  if (!g_run) return 0;
  std::string& message = g_run->ghostMessage;
  message.clear();
  if (!g_run->running) {
    message = kNotRunning;
    return 0;
  }
  return StoreRivalGhost(code ? std::string_view(code) : std::string_view(), message) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* gf_web_ghost_message() { return g_run ? g_run->ghostMessage.c_str() : kNotRunning; }
// "Share my best": the code of the best run of the level played last in
// this page (0 when none was), in gf_web_share_text(); returns the level, or
// 0 with the reason in gf_web_share_text().
EMSCRIPTEN_KEEPALIVE int gf_web_share_best() {
  if (!g_run) return 0;
  std::string& text = g_run->shareText;
  text.clear();
  if (!g_run->running) {
    text = kNotRunning;
    return 0;
  }
  const int level = g_run->platform.lastLevel;
  if (level <= 0) {
    text = "play a level first; its best run is what is shared";
    return 0;
  }
  std::string code, why;
  const bool ok = BestRunCode(level, code, why);
  text = ok ? code : why;
  return ok ? level : 0;
}
EMSCRIPTEN_KEEPALIVE const char* gf_web_share_text() { return g_run ? g_run->shareText.c_str() : kNotRunning; }
// A message of the page's, shown in the world too (the headset's player
// cannot read the page), and what became of a share asked on the finish
// screen.
EMSCRIPTEN_KEEPALIVE void gf_web_say(const char* text) {
  if (text) MessagePanel::Say(text);
}
EMSCRIPTEN_KEEPALIVE void gf_web_share_shown(const char* text) {
  if (g_run && g_run->running && text) ShareBest::ShowResult(text);
}
EMSCRIPTEN_KEEPALIVE int gf_web_running() { return g_run && g_run->running ? 1 : 0; }

}  // extern "C"

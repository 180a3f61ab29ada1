// Renderer: draws the render data of the running scene (Render.h) with
// OpenGL 3.3 core, seen from one camera, in mono or side-by-side stereo.
//
//   Renderer r;  r.Init(fontPath, error);    // with the window's context current
//   each frame:  r.Render(scene, Camera::main(), view);
//                r.ReadFrame(...) for a screenshot, before the window presents
//
// One frame, per eye: the sky (a starfield renderer draws the stars and the
// glow behind them), opaque meshes, then translucent ones back to front
// (wells, the boundary grid, collectible halos, meshes with colour alpha
// below 1), then the world-space UI (UiGeometry.h: depth-tested against the
// scene, never writing depth), then the gaze reticle (every "ring" mesh) on
// top of everything, then the comfort vignette and the screen fade.
//
// The camera's `aspect` is set to the eye's viewport before its projection is
// read, so game code that builds on projectionMatrix() (the projection
// shake) works with the shape of the view. Stereo eyes sit half the eye
// separation to either side along the camera's right axis, left eye on the
// left half. Render data the renderer does not know (an unknown mesh name) is
// skipped with one warning per name.
//
// Never changes the scene beyond Camera::aspect; owns only GL objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace gf {
class Scene;
class Camera;
}  // namespace gf

namespace gf::render {

// An eye whose place and lens a headset runtime gives (WebXR): where it sits
// in the head (the camera's space) and its projection, drawn into its
// viewport of the target framebuffer.
struct EyeView {
  int x = 0, y = 0, width = 0, height = 0;  // viewport, pixels from the bottom left
  Mat4 eyeFromHead{1.f};
  Mat4 projection{1.f};
};

struct ViewSettings {
  int width = 0, height = 0;  // the drawable, pixels
  bool stereo = false;
  std::vector<EyeView> eyes;   // given: these eyes instead of mono or stereo
  unsigned framebuffer = 0;    // drawn into (0: the window's)
  float eyeSeparation = 0.064f;     // metres between the eyes
  Color veil{0.f, 0.f, 0.f, 0.f};   // the screen fade: colour, and alpha 0 clear .. 1 covered
  float vignette = 0.f;             // 0 none .. 1 the narrowest comfort view
};

struct RenderStats {
  int drawCalls = 0;
  int meshes = 0;     // mesh renderers drawn, counted once per eye
  int uiVertices = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles the programs, builds the sky and loads the UI font. False with
  // `error` set when a program does not build or the font cannot be read.
  bool Init(const std::string& fontPath, std::string& error);
  void Shutdown();

  // Scene or camera may be null: the frame is then the fade colour alone.
  void Render(const Scene* scene, Camera* camera, const ViewSettings& view);
  // Waits until the frame is drawn (benches time whole frames with it).
  void Finish() const;
  // The frame just drawn, rows bottom-up, width * height * 4 bytes.
  bool ReadFrame(int width, int height, std::vector<uint8_t>& rgba) const;
  const RenderStats& stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gf::render

// Renderer: draws the render data of the running scene (Render.h) with
// OpenGL 3.3 core, seen from one camera, in mono or side-by-side stereo.
//
//   Renderer r;  r.Init(fontPath, error);    // with the window's context current
//   each frame:  r.Render(scene, Camera::main(), view);
//                r.ReadFrame(...) for a screenshot, before the window presents
//
// One frame. What every eye shares is worked out once: the draw list, the
// culling (against a frustum wide enough for both eyes), the level of detail
// and the per-instance data, uploaded in one buffer. Then, per eye: opaque
// lit meshes, one instanced draw per mesh; the sky on the far plane behind
// them (a "sky" renderer draws the stars and the glow behind them, only
// where nothing opaque stands), then translucent ones back to front
// (wells, the boundary grid, lit meshes with colour alpha below 1), the
// dust, then the halos and bursts in one additive draw. Then the overlay:
// the depth of the world is cleared, so "overlay" meshes, the world-space UI
// (UiGeometry.h: panels, the HUD, the quit dialog), and the gaze reticle
// on top of that are never hidden by what is nearer in the world. Last the
// comfort vignette, a well's tint and the screen fade.
//
// Edge smoothing where multisampling is too dear (ViewSettings::fxaa): the
// finished frame is copied into a texture and an FXAA-like filter reads it
// over the lit meshes and a band around them, the only places with edges
// (the grid, wells, text and panels smooth their own). The lens pass works
// on the whole frame drawn into a texture (ViewSettings::lens) and draws each eye through barrel distortion
// for a phone viewer, with the colours split apart the way the lens brings
// them together again, and black outside the lens.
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

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace gf {
class Scene;
class Camera;
class MeshRenderer;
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

// A phone viewer's lens, as the pass that undoes it sees it: radius r (1 at
// the top and bottom of an eye's view) is drawn from r * (1 + k1 r^2 + k2 r^4)
// of the picture, red a little nearer the centre and blue a little further.
struct LensSettings {
  float k1 = 0.22f, k2 = 0.24f;
  float chromatic = 0.015f;  // how much further blue is taken than green, and red nearer
};

// A hand controller the player points with: a small handle at `origin` and
// a thin ray `length` long along `direction` (world space).
struct PointerView {
  bool shown = false;
  Vec3 origin{0.f}, direction{0.f, 0.f, 1.f};
  float length = 0.f;
};

struct ViewSettings {
  int width = 0, height = 0;  // the drawable, pixels
  bool stereo = false;
  std::vector<EyeView> eyes;       // given: these eyes instead of mono or stereo
  unsigned framebuffer = 0;        // drawn into (0: the window's)
  float eyeSeparation = 0.064f;    // metres between the eyes
  Color veil{0.f, 0.f, 0.f, 0.f};  // the screen fade: colour, and alpha 0 clear .. 1 covered
  float vignette = 0.f;            // 0 none .. 1 the narrowest comfort view
  bool fxaa = false;               // smooth edges in a post pass (no multisampling)
  bool lens = false;               // barrel distortion for a phone viewer (each eye, or the view)
  LensSettings lensSettings;
  PointerView pointer;
  // Passes a benchmark can switch off to measure what each costs.
  bool dust = true, halos = true;
};

struct RenderStats {
  int drawCalls = 0;
  int meshes = 0;  // mesh renderers drawn, counted once per eye
  int culled = 0;  // mesh renderers outside the view, counted once a frame
  int uiVertices = 0;
  float edgeShare = 0.f;  // share of the frame the edge pass copied and read around
};

// The pass a mesh renderer is drawn in, from its shader and colour alone.
enum class Pass { Opaque, Sky, Blend, Well, Grid, Dust, Overlay, Reticle, Burst, Unknown };
Pass ChoosePass(const MeshRenderer& r);

// The sky's pixels, made on threads of their own from the moment this is
// made, before there is a GL context: a window makes one before it opens,
// so the sky is made while the driver loads, and hands it to Init.
class SkyAhead {
 public:
  SkyAhead();
  ~SkyAhead();  // waits for the threads still making faces
  SkyAhead(const SkyAhead&) = delete;
  SkyAhead& operator=(const SkyAhead&) = delete;
  // The six faces, RGB rows (waits for them); made again if taken before.
  std::array<std::vector<uint8_t>, 6> Take();

 private:
  struct Faces;
  std::unique_ptr<Faces> faces_;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles the programs, builds the sky (from `sky` when it was made
  // ahead, else here) and loads the UI font. False with `error` set when a
  // program does not build or the font cannot be read.
  bool Init(const std::string& fontPath, std::string& error, SkyAhead* sky = nullptr);
  void Shutdown();
  // Bakes the characters the game's words are made of (printable ASCII and
  // the degree sign) into the font atlas now, rather than in the first
  // frame that shows each: the page does it while it starts, where a panel's
  // first frame would otherwise bake its glyphs (tens of milliseconds).
  void WarmText();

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

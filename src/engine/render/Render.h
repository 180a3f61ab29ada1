// Render data: what the desktop renderer draws. Game code writes these; only
// the renderer reads them, so headless runs and tests need no GL context.
//
//   MeshRenderer  a built-in mesh, the shader that draws it, a colour and a
//                 material instance with named floats ("_Alpha") and vectors
//   Camera        the view: near clip, vertical field of view, aspect and a
//                 projection matrix that can be overridden and reset
//   Canvas        a world-space panel of `size` world units (UI lives on it)
//   Text, Image   UI elements on a canvas; Image::fillAmount shows progress
//   CanvasGroup   alpha applied to everything below it
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Mesh.h"

namespace gf {

class Trace;

// A material instance owned by its renderer: changing it changes only that
// renderer.
class Material {
 public:
  void SetFloat(const std::string& name, float value) { floats_[name] = value; }
  float GetFloat(const std::string& name, float fallback = 0.f) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? fallback : it->second;
  }
  bool HasFloat(const std::string& name) const { return floats_.count(name) != 0; }
  void SetVector(const std::string& name, Vec4 value) { vectors_[name] = value; }
  Vec4 GetVector(const std::string& name, Vec4 fallback = Vec4(0.f)) const {
    auto it = vectors_.find(name);
    return it == vectors_.end() ? fallback : it->second;
  }

 private:
  std::map<std::string, float> floats_;
  std::map<std::string, Vec4> vectors_;
};

// The shader decides how and when a renderer is drawn; the mesh only gives
// the shape:
//   "lit"      key and fill light (the default); translucent, back to front,
//              when the colour's alpha is below 1
//   "sky"      behind everything: the mesh's points are stars, with the
//              glow of the sky behind them
//   "well"     a translucent swirl, stronger the deeper the eye is inside
//   "grid"     latitude and longitude lines seen from inside, opacity
//              material float "_Alpha"
//   "overlay"  lit, but drawn over the world with the panels and the HUD
//   "reticle"  the gaze dot and its fill ring (material float "_Fill"),
//              over everything
//   "dust"     motes streaked along material vector "_Velocity" (xyz, w the
//              streak's seconds), wrapped in a box of material float
//              "_Box" metres around the eye, "_Count" of them
//   "burst"    a flash of light as wide as the object's scale, as bright as
//              the colour's alpha
// `halo` adds a glow around the object that keeps it visible from afar.
// "dust" and "burst" draw no mesh; "sky" draws its mesh's points as stars (a
// mesh of triangles as triangles); every other shader draws triangles, so a
// mesh of points under one is refused at load.
class MeshRenderer : public Component {
 public:
  GF_FIELDS_BEGIN;
  // A mesh declared by name (engine/Mesh.h): the engine's "sphere", "cube",
  // "quad", "ring", "starfield", and those the game's layers declare.
  GF_FIELD(std::string, mesh) = "sphere";
  GF_FIELD(std::string, shader) = "lit";
  GF_FIELD(bool, halo) = false;
  GF_FIELD(Color, color){1.f, 1.f, 1.f, 1.f};
  GF_FIELD(float, emission) = 0.f;  // 0 lit only .. 1 glows at full colour
  GF_FIELD(bool, enabled) = true;
  Material& material() { return material_; }
  const Material& material() const { return material_; }

  static const std::vector<std::string>& Shaders();  // the names above, in that order
  // What the mesh of that name is made of (triangles for a name not
  // declared: the renderer warns of it and draws nothing).
  static Primitive PrimitiveOf(const std::string& mesh);
  bool Validate(std::string& error);
  GF_FIELDS_END;

 private:
  Material material_;
};

class Camera : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, nearClipPlane) = 0.1f;
  GF_FIELD(float, farClipPlane) = 2000.f;
  GF_FIELD(float, fieldOfView) = 70.f;  // vertical, degrees
  GF_FIELD(float, aspect) = 16.f / 9.f;
  GF_FIELD(Color, backgroundColor){0.01f, 0.01f, 0.03f, 1.f};

  static Camera* main();  // the first active camera tagged "MainCamera", else the first active camera

  // The projection the camera's own settings give, unless overridden.
  Mat4 projectionMatrix() const;
  void SetProjectionMatrix(const Mat4& m) {
    projection_ = m;
    customProjection_ = true;
  }
  void ResetProjectionMatrix() { customProjection_ = false; }
  bool hasCustomProjection() const { return customProjection_; }
  Mat4 ComputedProjection() const;
  GF_FIELDS_END;

 private:
  Mat4 projection_{1.f};
  bool customProjection_ = false;
};

// A world-space panel. UI lives in the local XY plane of its objects and is
// placed by ordinary transforms: give the canvas object a small scale (such
// as 0.005) and its children are laid out in panel pixels, with colliders of
// bars scaling the same way. The front faces -Z: a player at the origin
// looking along +Z reads a panel placed ahead of them unrotated.
class Canvas : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(Vec2, size){400.f, 300.f};  // local units (panel pixels)
  GF_FIELD(Color, background){0.f, 0.f, 0.f, 0.f};
  GF_FIELDS_END;
};

class CanvasGroup : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, alpha) = 1.f;
  GF_FIELDS_END;
};

class Text : public Component {
 public:
  enum class Align { Left, Center, Right };
  const std::string& text() const { return text_; }
  // Traced as a `label` event when the text changes.
  void SetText(const std::string& s);

  GF_FIELDS_BEGIN;

 private:
  GF_FIELD_AS("text", std::string, text_);

 public:
  // A label that repeats another (the ship's console shows the HUD's count
  // and time): drawn with `source`'s words while that label's object is
  // active, and with nothing otherwise. Its own text is then unused and it
  // never reaches the trace.
  GF_FIELD(const Text*, source) = nullptr;
  // A caption names the label it hangs under ("GEMS" over the count): it is
  // drawn only while that parent label shows words, so it never floats
  // alone over a menu while the label is blank.
  GF_FIELD(bool, caption) = false;
  GF_FIELD(float, fontSize) = 32.f;  // panel pixels
  GF_FIELD(Color, color){1.f, 1.f, 1.f, 1.f};
  GF_FIELD(std::string, alignment) = "center";  // "left", "center", "right"
  GF_FIELD(Vec2, size){300.f, 60.f};            // layout box, panel pixels
  GF_FIELDS_END;
};

// A named picture; images show one. Built in: "bar_empty", "bar_filled",
// "panel", "white".
struct Sprite {
  std::string name;
  Color tint{1.f, 1.f, 1.f, 1.f};
  static const Sprite* Get(const std::string& name);
};

class Image : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(const Sprite*, sprite) = nullptr;
  GF_FIELD(Color, color){1.f, 1.f, 1.f, 1.f};
  GF_FIELD(Vec2, size){100.f, 20.f};  // panel pixels
  GF_FIELD(float, fillAmount) = 1.f;  // 0..1, filled from the left
  GF_FIELD(bool, filled) = false;     // whether fillAmount crops the image
  GF_FIELDS_END;
};

}  // namespace gf

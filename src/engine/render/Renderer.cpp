/*
 * Draws a scene with GL for one or more eyes. Render walks the scene once, culling and sorting it
 * into a draw list in Impl, uploads the instances and the UI vertices, and then replays that list
 * for each eye in a fixed order of passes. Afterwards it runs either the lens pass or the edge
 * smoothing, which share one offscreen texture. Init has to succeed before anything is drawn, and
 * the GL context must be current for it, for drawing and for Shutdown. The passes hand GL state on
 * to one another, so their order matters beyond what ends up on top.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <future>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/Async.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Mesh.h"
#include "engine/Scene.h"
#include "engine/Startup.h"
#include "engine/Time.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/Gl.h"
#include "engine/render/Render.h"
#include "engine/render/Shaders.h"
#include "engine/render/UiGeometry.h"

namespace gf::render {

namespace {

// The key light comes from above, to the right and behind a player who
// faces +Z, so what lies ahead is lit from the front.
const Vec3 kLightDir = glm::normalize(Vec3(-0.35f, -0.75f, 0.55f));
// Texels along one edge of a cube face. BuildSky uploads with the same constant, so the pixels
// made ahead and the texture agree.
constexpr int kSkySize = 192;

// A linked program with its uniform locations, looked up by name once and then kept. A name the
// program does not use gives -1, which is kept as well; GL ignores a uniform set at -1. The
// locations belong to this id, so both are reset together in Shutdown.
struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locations;
  GLint operator[](const char* name) {
    auto it = locations.find(name);
    if (it != locations.end()) return it->second;
    return locations[name] = glGetUniformLocation(id, name);
  }
};

// Returns a compiled shader the caller must delete, or 0 with the driver's log in `error` and the
// shader already deleted. The log is cut to what fits the buffer.
GLuint Compile(GLenum type, const char* source, std::string& error) {
  GLuint s = glCreateShader(type);
  const std::string text = ShaderSource(source);
  const char* chars = text.c_str();
  glShaderSource(s, 1, &chars, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// The fragment shader is not compiled once the vertex shader has failed, so `error` keeps the
// first cause, with the program's name put in front.
bool Link(Program& p, const char* vs, const char* fs, const char* name, std::string& error) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
  GLuint f = v ? Compile(GL_FRAGMENT_SHADER, fs, error) : 0;
  if (!v || !f) {
    if (v) glDeleteShader(v);
    error = std::string(name) + " " + error;
    return false;
  }
  p.id = glCreateProgram();
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  glLinkProgram(p.id);
  // Deleting an attached shader only marks it: GL keeps it until the program goes, so nothing else
  // has to remember these two.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    error = std::string(name) + " program: " + log;
    return false;
  }
  return true;
}

// glm stores matrices by column, as GL reads them, hence no transpose. These setters act on the
// program in use, so glUseProgram comes first.
void SetMat4(GLint loc, const Mat4& m) { glUniformMatrix4fv(loc, 1, GL_FALSE, glm::value_ptr(m)); }
void SetMat3(GLint loc, const glm::mat3& m) { glUniformMatrix3fv(loc, 1, GL_FALSE, glm::value_ptr(m)); }
void SetVec3(GLint loc, Vec3 v) { glUniform3f(loc, v.x, v.y, v.z); }
void SetVec4(GLint loc, Vec4 v) { glUniform4f(loc, v.x, v.y, v.z, v.w); }

// Blending that leaves the frame's alpha at 1, so no compositor shows the
// desktop through a translucent panel.
void Blend(GLenum src, GLenum dst) { glBlendFuncSeparate(src, dst, GL_ZERO, GL_ONE); }

// Value noise on the sphere of directions, for the sky's glow.
float Hash(int x, int y, int z) {
  // Unsigned arithmetic wraps, so negative cells are as good as positive ones. The low 24 bits
  // divided by 2^24 give a value from 0 to just under 1, which a float holds exactly.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(z) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.f;
}
// Blends the hashes of the eight corners of the cell around p. Using floor rather than truncation
// keeps cells the same size on both sides of zero. The fraction is eased so the slope is zero at
// cell borders and no creases show: 0.25 becomes 0.0625 * 2.5 = 0.156.
float Noise(Vec3 p) {
  const Vec3 i = glm::floor(p);
  Vec3 f = p - i;
  f = f * f * (3.f - 2.f * f);
  const int x = static_cast<int>(i.x), y = static_cast<int>(i.y), z = static_cast<int>(i.z);
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  const float a = lerp(Hash(x, y, z), Hash(x + 1, y, z), f.x), b = lerp(Hash(x, y + 1, z), Hash(x + 1, y + 1, z), f.x);
  const float c = lerp(Hash(x, y, z + 1), Hash(x + 1, y, z + 1), f.x),
              d = lerp(Hash(x, y + 1, z + 1), Hash(x + 1, y + 1, z + 1), f.x);
  return lerp(lerp(a, b, f.y), lerp(c, d, f.y), f.z);
}
// Five layers of noise, each about twice as fine and half as strong as the one before. The weights
// 0.5, 0.25 down to 0.03125 add up to 0.96875, so the sum stays below that; the thresholds in
// SkyColour are set within this range. The shift and the uneven factor 2.03 keep the layers' cells
// from lining up.
float Fbm(Vec3 p) {
  float sum = 0.f, amp = 0.5f;
  for (int i = 0; i < 5; ++i) {
    sum += amp * Noise(p);
    p = p * 2.03f + Vec3(1.7f, 9.2f, 3.1f);
    amp *= 0.5f;
  }
  return sum;
}
// Eases from 0 at e0 to 1 at e1 and holds flat beyond them; Smooth(4, 30, 17) is 0.5. The two
// edges must differ, since their difference is a divisor.
float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}

// Colour of the sky in unit direction d. `band` is 1 on the plane of the stars and falls off
// quickly: 0.17 where the dot product is 0.5 and about 0.001 at the poles. It shares
// StarBandNormal with the starfield so glow and stars coincide. The result is not clamped;
// MakeSkyFace does that.
Vec3 SkyColour(Vec3 d) {
  const float across = glm::dot(d, StarBandNormal());
  const float band = std::exp(-across * across * 7.f);
  const float n = Fbm(d * 2.2f), m = Fbm(d * 4.5f + Vec3(7.f)), dust = Fbm(d * 9.f + Vec3(3.f));
  Vec3 c(0.004f, 0.006f, 0.016f);
  c += Vec3(0.15f, 0.05f, 0.26f) * Smooth(0.36f, 0.72f, n) * (0.25f + 0.75f * band);
  c += Vec3(0.02f, 0.11f, 0.17f) * Smooth(0.42f, 0.78f, m) * (0.15f + 0.85f * band);
  c += Vec3(0.06f, 0.055f, 0.08f) * band * (0.6f + 0.8f * Smooth(0.3f, 0.7f, dust));
  // Dark lanes of dust across the band.
  c *= 1.f - 0.6f * band * Smooth(0.5f, 0.75f, dust);
  return c;
}

// Direction through a point of a cube face, with s and t in -1..1, not normalised. The faces run
// +X, -X, +Y, -Y, +Z, -Z with the signs GL's cube maps use; BuildSky relies on that order when it
// adds the face number to GL_TEXTURE_CUBE_MAP_POSITIVE_X. A wrong sign would show as seams between
// faces.
Vec3 CubeDirection(int face, float s, float t) {
  switch (face) {
    case 0: return {1.f, -t, -s};
    case 1: return {-1.f, -t, s};
    case 2: return {s, 1.f, t};
    case 3: return {s, -1.f, -t};
    case 4: return {s, -t, 1.f};
    default: return {-s, -t, -1.f};
  }
}

// The length of the longest axis column. Multiplying a bounding radius by it still encloses the
// mesh under uneven scale: a scale of (1, 2, 3) gives 3.
float MaxScale(const Mat4& m) {
  return std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
}

// What the instanced lit program reads per instance (locations 3..11).
struct Instance {
  // One attribute location per vector: model takes 3..6, normal 7..9, color 10 and params 11.
  // PointInstances, Mesh and SetInstanced depend on this layout and range, so a new member means
  // changing them and the shaders together.
  Vec4 model[4];
  Vec4 normal[3];  // xyz used
  Vec4 color;
  Vec4 params;  // x emission
};
// What the glow program reads per instance (locations 3, 4).
struct GlowInstance {
  // xyz is the centre in world space, w the size. BuildGlow points the attributes at these two
  // members.
  Vec4 centreSize;
  Vec4 color;  // rgb times strength; a: 0 a halo, 1 a burst
};

// A frustum as six planes (xyz inward normal, w offset), from a
// view-projection matrix.
struct Frustum {
  Vec4 planes[6];
  // A point is inside when -w <= x, y, z <= w in clip space, so each plane is the matrix's last
  // row plus or minus another row. glm indexes by column, hence the transpose. Dividing by the
  // normal's length turns the plane equation into a distance in world units, which Sees compares
  // with a radius.
  explicit Frustum(const Mat4& m) {
    const glm::mat4 t = glm::transpose(m);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    for (Vec4& p : planes) p /= glm::length(Vec3(p));
  }
  // True unless the sphere lies wholly behind one of the planes. A sphere just off a corner can
  // pass without being in view, which costs a draw but never drops something visible.
  bool Sees(Vec3 centre, float radius) const {
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
    return true;
  }
};

// Wording for WarnShader's message only; the names that work are those ChoosePass compares.
const char* const kKnownShaders = "lit, sky, well, grid, overlay, reticle, dust, burst";

// One face of the sky's cube map, RGB rows.
std::vector<uint8_t> MakeSkyFace(int face) {
  std::vector<uint8_t> px(static_cast<size_t>(kSkySize) * kSkySize * 3);
  for (int y = 0; y < kSkySize; ++y)
    for (int x = 0; x < kSkySize; ++x) {
      // Sampled at texel centres: x = 0 gives s = -0.995 and x = 191 gives 0.995, so neighbouring
      // faces do not repeat their shared edge.
      const float s = 2.f * (x + 0.5f) / kSkySize - 1.f, t = 2.f * (y + 0.5f) / kSkySize - 1.f;
      const Vec3 c = glm::clamp(SkyColour(glm::normalize(CubeDirection(face, s, t))), 0.f, 1.f);
      uint8_t* p = &px[(static_cast<size_t>(y) * kSkySize + x) * 3];
      // A touch of dither so the dark gradients do not band.
      const float dither = (Hash(x, y, face) - 0.5f) / 255.f;
      // The dither is at most half a level either way. The clamp comes after it because a value
      // below 0 or above 255 must not reach the cast to a byte.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp((c[k] + dither) * 255.f + 0.5f, 0.f, 255.f));
    }
  return px;
}

}  // namespace

struct SkyAhead::Faces {
  std::array<std::future<std::vector<uint8_t>>, 6> making;  // one thread each
};

// Starts the six faces at once and returns without waiting. Each task takes its face number by
// value, since the loop variable is gone by the time it may run.
SkyAhead::SkyAhead() : faces_(std::make_unique<Faces>()) {
  for (int face = 0; face < 6; ++face)
    faces_->making[static_cast<size_t>(face)] = Spawn([face] { return MakeSkyFace(face); });
}

// Defined here, where Faces is complete, because the unique_ptr needs the full type to delete it.
SkyAhead::~SkyAhead() = default;

// Blocks until each face is ready. get leaves its future empty, so a second call computes the
// faces on the calling thread; they come out the same, since the pixels depend on the face number
// alone.
std::array<std::vector<uint8_t>, 6> SkyAhead::Take() {
  std::array<std::vector<uint8_t>, 6> faces;
  for (size_t face = 0; face < 6; ++face) {
    std::future<std::vector<uint8_t>>& f = faces_->making[face];
    faces[face] = f.valid() ? f.get() : MakeSkyFace(static_cast<int>(face));  // taken before: made again
  }
  return faces;
}

// Maps a shader name to the pass that draws it. An alpha of 0.999 or more counts as opaque, so a
// colour that is rounded just short of 1 still writes depth and is batched with the others.
// Unknown makes CollectRenderer warn and skip the renderer.
Pass ChoosePass(const MeshRenderer& r) {
  const std::string& s = r.shader;
  if (s == "lit") return r.color.a < 0.999f ? Pass::Blend : Pass::Opaque;
  if (s == "sky") return Pass::Sky;
  if (s == "well") return Pass::Well;
  if (s == "grid") return Pass::Grid;
  if (s == "overlay") return Pass::Overlay;
  if (s == "reticle") return Pass::Reticle;
  if (s == "dust") return Pass::Dust;
  if (s == "burst") return Pass::Burst;
  return Pass::Unknown;
}

// The GL objects and the frame's draw list. Collect fills the list from the scene; DrawEye and
// SmoothEdges only read it, so the same list serves each eye. It holds plain pointers to
// renderers, which are good for the current frame alone, and to entries of `meshes`, which an
// unordered_map keeps in place when it grows.
struct Renderer::Impl {
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    // The number of indices when there is an index buffer, otherwise the number of vertices.
    GLsizei count = 0;
    Primitive primitive = Primitive::Triangles;
    float radius = 0.f;
    Vec3 boxMin{0.f}, boxMax{0.f};  // the mesh's own bounds
    // Whether the VAO's per-instance attributes are switched on. WebGL
    // refuses a draw while an attribute is on with no buffer behind it, so
    // they are on only for the lit program's batches.
    mutable bool instanced = false;
    // The instance the VAO's per-instance attributes start at. A frame's
    // batches mostly start where the last frame's did, and each pointing
    // is nine calls (in a browser, nine trips out of WebAssembly).
    mutable GLint instancesAt = -1;
  };
  // Lit meshes of one mesh, drawn with one instanced call.
  struct Batch {
    const GpuMesh* mesh;
    // Position of the batch's first instance in `instances`, counted in instances and not bytes.
    GLint first;
    GLsizei count;
  };
  // Translucent draws, back to front: a lit mesh (one instance), a well or
  // the grid.
  struct Single {
    Pass pass;
    const MeshRenderer* renderer;
    const GpuMesh* mesh;
    Mat4 model;
    // From the centre viewpoint to the object's origin; the sort key, shared by both eyes.
    float distance;
    // Index into `instances` for a lit mesh, filled in by BatchAndUpload. Wells and the grid pass
    // their matrices as uniforms and leave it at 0.
    GLint instance;
    float inside;  // a well: 0 outside .. 1 at its centre
  };
  struct Eye {
    Mat4 view, proj, viewProj;
    Vec3 position, right, up;
    // The eye's rectangle in the target, in pixels from the lower left as GL counts them.
    int x, y, w, h;
  };
  // A lit draw waiting to be grouped with others of the same mesh.
  struct Pending {
    const GpuMesh* mesh;
    Instance instance;
  };

  Program lit, well, grid, reticle, star, sky, glow, dust, ui, veil, fxaa, lens;
  std::unordered_map<std::string, GpuMesh> meshes;
  // What has been warned about, so a message appears once and not every frame. Mesh names stand as
  // they are; shader names carry a "shader:" prefix to keep the two apart.
  std::unordered_set<std::string> warned;
  GLuint emptyVao = 0, uiVao = 0, uiVbo = 0, atlas = 0, skyTex = 0;
  GLuint instanceVbo = 0, glowVao = 0, glowVbo = 0, quadVbo = 0;
  GLuint frameFbo = 0, frameTex = 0, frameDepth = 0;
  int frameW = 0, frameH = 0;
  FontAtlas font;
  std::vector<UiVertex> uiVertices;

  // The frame's draw list, shared by both eyes.
  std::vector<Pending> opaquePending, overlayPending;
  std::vector<Instance> instances;
  std::vector<Batch> opaque, overlay;
  std::vector<Single> translucent;
  std::vector<GlowInstance> glows;
  std::vector<std::pair<const MeshRenderer*, Mat4>> skies, reticles;
  const MeshRenderer* dustRenderer = nullptr;
  // Colour of the well the eye is deepest inside, with that depth in alpha; 0 means outside them
  // all. DrawVeil lays it over the view.
  Color wellTint{0.f};
  std::vector<Eye> eyesDrawn;      // this frame's, for the edge pass
  std::vector<uint8_t> edgeTiles;  // which of the frame's tiles the edge pass reads
  RenderStats stats;
  bool ready = false;

  // Builds and uploads a mesh on first use, then returns the kept copy. Each level of detail has
  // its own entry: level 1 of "sphere" is stored as "sphere#1". Null when nothing could be built;
  // that outcome is not stored, so the next call tries again, though the warning comes once per
  // name. The pointer stays valid until Shutdown clears the map.
  const GpuMesh* Mesh(const std::string& name, int lod = 0) {
    const std::string key = lod ? name + "#" + std::to_string(lod) : name;
    if (auto it = meshes.find(key); it != meshes.end()) return &it->second;
    MeshData data = Meshes::Build(name, lod);
    if (data.vertices.empty()) {
      if (warned.insert(name).second) Debug::Warning("renderer: no built-in mesh named \"" + name + "\"");
      return nullptr;
    }
    GpuMesh g;
    g.primitive = data.primitive;
    g.radius = data.radius;
    // Starts from a real vertex, not from zero, so a mesh that lies off its origin does not get
    // the origin added to its box.
    g.boxMin = g.boxMax = data.vertices.front().position;
    for (const Vertex& v : data.vertices) {
      g.boxMin = glm::min(g.boxMin, v.position);
      g.boxMax = glm::max(g.boxMax, v.position);
    }
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
                 GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
    // The per-instance attributes of the lit program; switched on and
    // pointed at the frame's instances when a batch is drawn.
    for (GLuint loc = 3; loc <= 11; ++loc) glVertexAttribDivisor(loc, 1);
    if (!data.indices.empty()) {
      glGenBuffers(1, &g.ebo);
      // The VAO records this binding, so it has to happen while the VAO is bound; the array buffer
      // is recorded by the attribute pointers instead.
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                   data.indices.data(), GL_STATIC_DRAW);
      g.count = static_cast<GLsizei>(data.indices.size());
    } else {
      g.count = static_cast<GLsizei>(data.vertices.size());
    }
    glBindVertexArray(0);
    return &(meshes[key] = g);
  }

  // Mesh VAOs whose instance attributes are unset draw nothing sensible;
  // only the lit program's batches use them.
  void PointInstances(const GpuMesh& m, GLint first) {
    // Points the bound VAO's instance attributes at instance number `first`. GL ES 3.0 has no draw
    // call with a base instance, so the start is put into the pointers: at 144 bytes each, first =
    // 2 begins at byte 288. Skipping an unchanged start is sound because instanceVbo keeps its
    // name for good; refilling it with glBufferData leaves the pointers valid.
    if (m.instancesAt == first) return;
    m.instancesAt = first;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    const size_t base = static_cast<size_t>(first) * sizeof(Instance);
    for (GLuint i = 0; i < 4; ++i)
      glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + offsetof(Instance, model) + i * sizeof(Vec4)));
    for (GLuint i = 0; i < 3; ++i)
      glVertexAttribPointer(7 + i, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + offsetof(Instance, normal) + i * sizeof(Vec4)));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, color)));
    glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(Instance, params)));
  }

  // Acts on whichever VAO is bound, so `m` must be the mesh whose VAO that is, or the remembered
  // flag and GL's state drift apart.
  static void SetInstanced(const GpuMesh& m, bool on) {
    if (m.instanced == on) return;
    for (GLuint loc = 3; loc <= 11; ++loc) on ? glEnableVertexAttribArray(loc) : glDisableVertexAttribArray(loc);
    m.instanced = on;
  }

  // The VAO is bound first because the two calls after it change the state of the bound VAO. The
  // caller has the lit program, its uniforms and the blending set up. Translucent meshes come
  // through here too, as batches of one.
  void DrawBatch(const Batch& b) {
    glBindVertexArray(b.mesh->vao);
    SetInstanced(*b.mesh, true);
    PointInstances(*b.mesh, b.first);
    if (b.mesh->ebo)
      glDrawElementsInstanced(GL_TRIANGLES, b.mesh->count, GL_UNSIGNED_INT, nullptr, b.count);
    else
      glDrawArraysInstanced(GL_TRIANGLES, 0, b.mesh->count, b.count);
    ++stats.drawCalls;
    stats.meshes += b.count;
  }

  // One plain draw for programs that take their matrices as uniforms; the instance attributes are
  // switched off for it. It counts the draw call but not the mesh, which is left to the callers.
  void DrawMesh(const GpuMesh& m) {
    glBindVertexArray(m.vao);
    SetInstanced(m, false);
    if (m.primitive == Primitive::Points)
      glDrawArrays(GL_POINTS, 0, m.count);
    else if (m.ebo)
      glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
    else
      glDrawArrays(GL_TRIANGLES, 0, m.count);
    ++stats.drawCalls;
  }

  void BuildSky(SkyAhead* ahead) {
    glGenTextures(1, &skyTex);
    glBindTexture(GL_TEXTURE_CUBE_MAP, skyTex);
    // Without faces made ahead of time, a SkyAhead is started on the spot: the faces are still
    // computed side by side, but this call waits for the whole of it.
    std::optional<SkyAhead> now;
    const std::array<std::vector<uint8_t>, 6> faces = (ahead ? *ahead : now.emplace()).Take();
    // A row is 192 * 3 = 576 bytes, a multiple of 8, so it uploads correctly under any unpack
    // alignment GL allows.
    for (int face = 0; face < 6; ++face)
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB8, kSkySize, kSkySize, 0, GL_RGB, GL_UNSIGNED_BYTE,
                   faces[static_cast<size_t>(face)].data());
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum w : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
      glTexParameteri(GL_TEXTURE_CUBE_MAP, w, GL_CLAMP_TO_EDGE);
    if (!kGlEs) glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);  // always on in ES 3.0
  }

  // Sets up the billboard that DrawGlows repeats per glow. The quad's indices are unrolled into
  // plain corners, so the draw needs no index buffer. Location 0 steps per vertex, 3 and 4 per
  // instance; they stay switched on, since this VAO is used for nothing else.
  void BuildGlow() {
    const MeshData quad = Meshes::Build("quad");
    std::vector<Vec3> corners;
    for (uint32_t i : quad.indices) corners.push_back(quad.vertices[i].position);
    glGenVertexArrays(1, &glowVao);
    glBindVertexArray(glowVao);
    glGenBuffers(1, &quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(Vec3)), corners.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);
    glGenBuffers(1, &glowVbo);
    glBindBuffer(GL_ARRAY_BUFFER, glowVbo);
    const auto stride = static_cast<GLsizei>(sizeof(GlowInstance));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(GlowInstance, centreSize)));
    glVertexAttribDivisor(3, 1);
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GlowInstance, color)));
    glVertexAttribDivisor(4, 1);
    glBindVertexArray(0);
    // Made here for the mesh batches as well. It has to exist before the first PointInstances,
    // which records it in a mesh's VAO.
    glGenBuffers(1, &instanceVbo);
  }

  // Sends the whole atlas again, but only when the font reports a change. Render calls it after
  // BuildUi, which works with the same font, and before an eye is drawn, so the texture matches
  // the vertices. One byte per texel needs no row padding, hence the alignment of 1.
  void UploadAtlas() {
    if (!font.TakeDirty()) return;
    glBindTexture(GL_TEXTURE_2D, atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kAtlasSize, FontAtlas::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 font.pixels().data());
  }

  static Instance MakeInstance(const MeshRenderer& r, const Mat4& model) {
    Instance in;
    for (int i = 0; i < 4; ++i) in.model[i] = model[i];
    // The inverse transpose keeps normals at right angles to the surface under uneven scale:
    // stretching x by 2 shrinks the normal's x by half. The result is not of unit length.
    const glm::mat3 n = glm::inverseTranspose(glm::mat3(model));
    for (int i = 0; i < 3; ++i) in.normal[i] = Vec4(n[i], 0.f);
    in.color = r.color;
    in.params = Vec4(r.emission, 0.f, 0.f, 0.f);
    return in;
  }

  // The controller the player points with, in the overlay so a panel never
  // hides the hand that points at it: a dark handle and a thin bright ray.
  void CollectPointer(const PointerView& p) {
    if (!p.shown) return;
    const GpuMesh* cube = Mesh("cube");
    if (!cube) return;
    const Vec3 forward = math::SafeNormalize(p.direction);
    // A pointer aimed almost straight up or down is nearly parallel to the Y axis, and their cross
    // product would shrink towards zero; the X axis stands in for it there.
    const Vec3 up = std::abs(forward.y) > 0.99f ? Vec3(1.f, 0.f, 0.f) : Vec3(0.f, 1.f, 0.f);
    const Vec3 right = math::SafeNormalize(glm::cross(up, forward));
    const Mat4 basis(Vec4(right, 0.f), Vec4(glm::cross(forward, right), 0.f), Vec4(forward, 0.f),
                     Vec4(0.f, 0.f, 0.f, 1.f));
    // Scales the cube first, turns it onto the pointer's axes and then moves it, giving a box
    // whose long side runs along `forward`.
    auto place = [&](Vec3 centre, Vec3 size, Color color, float emission) {
      Mat4 model = glm::translate(Mat4(1.f), centre) * basis * glm::scale(Mat4(1.f), size);
      Instance in;
      for (int i = 0; i < 4; ++i) in.model[i] = model[i];
      const glm::mat3 n = glm::inverseTranspose(glm::mat3(model));
      for (int i = 0; i < 3; ++i) in.normal[i] = Vec4(n[i], 0.f);
      in.color = color;
      in.params = Vec4(emission, 0.f, 0.f, 0.f);
      overlayPending.push_back({cube, in});
    };
    // The handle is 0.12 long and centred 0.06 behind the origin, so its front end sits where the
    // ray starts.
    place(p.origin - forward * 0.06f, Vec3(0.035f, 0.03f, 0.12f), Color(0.16f, 0.18f, 0.22f, 1.f), 0.f);
    const float length = std::max(0.f, p.length);
    // Centred half its length ahead: a ray of length 2 has its centre 1 ahead and reaches from the
    // origin to 2. Emission 1 keeps it bright whichever way it faces.
    place(p.origin + forward * (length * 0.5f), Vec3(0.004f, 0.004f, length), Color(0.55f, 0.85f, 1.f, 1.f), 1.f);
  }

  void WarnShader(const MeshRenderer& r) {
    if (warned.insert("shader:" + r.shader).second)
      Debug::Warning("renderer: no shader named \"" + r.shader + "\" (" + kKnownShaders + ")");
  }

  // Where the frame is seen from, for culling and the level of detail.
  struct Viewpoint {
    Vec3 eye;
    // Held by reference: the caller's frustum must outlive the Collect call.
    const Frustum& frustum;
    float slack;  // how far the eyes' frusta reach beyond the centre's
    float pixelsPerRadian;
    bool withHalos;
  };

  // Everything both eyes share: what is drawn, in which pass, at which level
  // of detail, with its per-instance data in one upload.
  void Collect(const Scene& scene, const Viewpoint& view, const PointerView& pointer) {
    ClearDrawList();
    // Translucent lit instances wait here, because their place in `instances` is not known until
    // the opaque and overlay batches have been laid out.
    std::vector<std::pair<size_t, Instance>> blended;  // translucent index, instance
    for (const auto& o : scene.objects()) {
      if (!o->activeInHierarchy()) continue;
      const auto* r = o->GetComponent<MeshRenderer>();
      if (r && r->enabled) CollectRenderer(*r, o->transform(), view, blended);
    }
    // After the scene and before batching, so the pointer's boxes share a batch with any overlay
    // cubes the scene has.
    CollectPointer(pointer);
    BatchAndUpload(blended);
  }

  // Empties the last frame's list, including the plain pointers in it, which may no longer be
  // good. The statistics are not touched here; Render resets them.
  void ClearDrawList() {
    opaquePending.clear();
    overlayPending.clear();
    instances.clear();
    opaque.clear();
    overlay.clear();
    translucent.clear();
    glows.clear();
    skies.clear();
    reticles.clear();
    dustRenderer = nullptr;
    wellTint = Color(0.f);
  }

  // Sorts one renderer into its pass. Dust and bursts leave before the mesh lookup, since they
  // draw none, so the mesh name they carry is never built or warned about. Skies, reticles and the
  // grid are not culled; the others are tested against the frustum widened by `slack`.
  void CollectRenderer(const MeshRenderer& r, const Transform& transform, const Viewpoint& view,
                       std::vector<std::pair<size_t, Instance>>& blended) {
    const Pass pass = ChoosePass(r);
    if (pass == Pass::Unknown) {
      WarnShader(r);
      return;
    }
    if (pass == Pass::Dust) {
      // One per frame: with several dust renderers active, the last in scene order is drawn.
      dustRenderer = &r;
      return;
    }
    const Mat4 model = transform.localToWorldMatrix();
    const Vec3 centre(model[3]);
    const float distance = math::Distance(view.eye, centre);
    if (pass == Pass::Burst) {
      const float size = MaxScale(model);
      // The halo setting switches bursts off as well, as both are drawn by DrawGlows. The final 1
      // in the colour's alpha marks a burst; halos put 0 there.
      if (r.color.a > 0.f && size > 0.f && view.withHalos && view.frustum.Sees(centre, size + view.slack))
        glows.push_back({Vec4(centre, size), Vec4(Vec3(r.color) * r.color.a, 1.f)});
      return;
    }
    const GpuMesh* mesh = Mesh(r.mesh);
    if (!mesh) return;
    if (pass == Pass::Sky) {
      skies.emplace_back(&r, model);
      return;
    }
    if (pass == Pass::Reticle) {
      reticles.emplace_back(&r, model);
      return;
    }
    const float radius = mesh->radius * MaxScale(model);
    if (pass == Pass::Well) {
      // Falls in a straight line from 1 at the centre to 0 at the rim: a quarter of the radius
      // from the centre gives 0.75. The tint is taken before culling, so it depends on where the
      // eye is and not on where it looks.
      const float inside = radius > 0.f ? math::Clamp01(1.f - distance / radius) : 0.f;
      if (inside > wellTint.a) wellTint = Color(Vec3(r.color), inside);
      if (!view.frustum.Sees(centre, radius + view.slack)) {
        ++stats.culled;
        return;
      }
      translucent.push_back({pass, &r, mesh, model, distance, 0, inside});
      return;
    }
    if (pass == Pass::Grid) {
      translucent.push_back({pass, &r, mesh, model, distance, 0, 0.f});
      return;
    }
    CollectLit(r, pass, *mesh, model, radius, distance, view, blended);
  }

  // A lit mesh (opaque, translucent or in the overlay) and its halo.
  void CollectLit(const MeshRenderer& r, Pass pass, const GpuMesh& mesh, const Mat4& model, float radius,
                  float distance, const Viewpoint& view, std::vector<std::pair<size_t, Instance>>& blended) {
    const Vec3 centre(model[3]);
    // Halos: near, a soft aura; far, a beacon a few pixels wide that never
    // shrinks to nothing, so the next gem can be found from across the
    // level.
    if (r.halo && r.emission > 0.f && view.withHalos) {
      // The second term sets a floor that grows with distance: 100 away, a halo is at least 2 in
      // size, so it covers about the same part of the view however far off it is.
      const float size = std::max(radius * 2.6f, distance * 0.02f);
      if (view.frustum.Sees(centre, size + view.slack)) {
        // With full emission the strength is 0.35 up to 4 away, 0.675 at 17 and 1 from 30 on, the
        // opposite of a light that fades with distance.
        const float strength = math::Clamp01(r.emission) * (0.35f + 0.65f * Smooth(4.f, 30.f, distance));
        glows.push_back({Vec4(centre, size), Vec4(Vec3(r.color) * strength, 0.f)});
      }
    }
    // After the halo, which is wider than the mesh and may be in view when the mesh is not.
    // Overlay meshes skip the test.
    if (pass != Pass::Overlay && !view.frustum.Sees(centre, radius + view.slack)) {
      ++stats.culled;
      return;
    }
    const GpuMesh* drawn = Detail(r.mesh, mesh, radius, distance, view.pixelsPerRadian);
    if (pass == Pass::Opaque)
      opaquePending.push_back({drawn, MakeInstance(r, model)});
    else if (pass == Pass::Overlay)
      overlayPending.push_back({drawn, MakeInstance(r, model)});
    else {
      // Takes the index the next line's push_back will fill, so these two lines must stay in this
      // order.
      blended.emplace_back(translucent.size(), MakeInstance(r, model));
      translucent.push_back({pass, &r, drawn, model, distance, 0, 0.f});
    }
  }

  // Coarser meshes once the object is a few tens of pixels across.
  const GpuMesh* Detail(const std::string& name, const GpuMesh& mesh, float radius, float distance,
                        float pixelsPerRadian) {
    const int levels = Meshes::LodLevels(name);
    // From within the bounding radius the full mesh is used. Written as a negation so that a
    // distance that is not a number also ends here.
    if (levels <= 1 || !(distance > radius)) return &mesh;
    // Roughly the object's radius on screen in pixels. With 771 pixels per radian, a radius of 1
    // gives 77 at distance 10 (level 0), 26 at distance 30 (level 1) and 8 at distance 100 (level
    // 2).
    const float pixels = radius / distance * pixelsPerRadian;
    const int lod = pixels > 40.f ? 0 : (pixels > 12.f ? 1 : 2);
    if (lod > 0 && lod < levels)
      if (const GpuMesh* coarse = Mesh(name, lod)) return coarse;
    return &mesh;
  }

  // One batch per mesh (the order of opaque draws does not matter), the
  // translucent ones back to front, and the frame's instances uploaded.
  void BatchAndUpload(std::vector<std::pair<size_t, Instance>>& blended) {
    // Sorting by mesh address brings equal meshes together, and each run becomes one batch. Meshes
    // A, B, A sort to A, A, B and give A with 2 instances from 0 and B with 1 from 2. Both lists
    // append to the same `instances`, so a batch's start counts from the beginning of the shared
    // buffer.
    auto batch = [this](std::vector<Pending>& pending, std::vector<Batch>& out) {
      std::stable_sort(pending.begin(), pending.end(),
                       [](const Pending& a, const Pending& b) { return a.mesh < b.mesh; });
      for (const Pending& p : pending) {
        if (out.empty() || out.back().mesh != p.mesh) out.push_back({p.mesh, static_cast<GLint>(instances.size()), 0});
        instances.push_back(p.instance);
        ++out.back().count;
      }
    };
    batch(opaquePending, opaque);
    batch(overlayPending, overlay);
    // Must come before the sort below: the stored indices refer to the order of collection. Once
    // set, the instance number travels with its Single.
    for (auto& [index, in] : blended) {
      translucent[index].instance = static_cast<GLint>(instances.size());
      instances.push_back(in);
    }
    // Farthest first, by the distance of the origins. Stable, so objects at equal distance keep
    // their scene order and do not swap from frame to frame.
    std::stable_sort(translucent.begin(), translucent.end(),
                     [](const Single& a, const Single& b) { return a.distance > b.distance; });
    if (!instances.empty()) {
      // Refills the same buffer object, so attribute pointers set in earlier frames still hold.
      glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)), instances.data(),
                   GL_STREAM_DRAW);
    }
    if (!glows.empty()) {
      glBindBuffer(GL_ARRAY_BUFFER, glowVbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(glows.size() * sizeof(GlowInstance)), glows.data(),
                   GL_STREAM_DRAW);
    }
  }

  // Sets what is the same for every lit mesh of an eye. Matrices, colour and emission come from
  // the instance buffer, so one call serves any number of batches until another program is used.
  void UseLit(const Eye& eye) {
    glUseProgram(lit.id);
    SetMat4(lit["uViewProj"], eye.viewProj);
    SetVec3(lit["uEye"], eye.position);
    SetVec3(lit["uLightDir"], kLightDir);
  }

  void DrawSky(const MeshRenderer& r, const Mat4& model, const Eye& eye) {
    // Keeps the object's rotation alone: the scale is divided out before the quaternion is taken
    // and the position is never read.
    const Mat4 rotation = glm::mat4_cast(glm::quat_cast(glm::mat3(model) / MaxScale(model)));
    glUseProgram(sky.id);
    // The view loses its position through mat3, so moving never brings the sky closer. The inverse
    // leads from clip space back to directions in the sky's own turned space, where the cube map
    // is looked up.
    SetMat4(sky["uInverseViewProj"], glm::inverse(eye.proj * Mat4(glm::mat3(eye.view)) * rotation));
    SetVec4(sky["uColor"], r.color);
    glUniform1i(sky["uSky"], 1);
    // The cube map lives on unit 1. Unit 0 is made active again straight away because the other
    // passes bind their textures there.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, skyTex);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(emptyVao);
    // Three vertices with no attributes behind them; an empty VAO is bound because a core profile
    // refuses to draw without one.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;

    glUseProgram(star.id);
    SetMat4(star["uViewProj"], eye.viewProj);
    SetMat4(star["uModel"], glm::translate(Mat4(1.f), eye.position) * rotation);  // stars never come closer
    // Stars keep their apparent size on taller views: 1 up to 720 pixels high, 2 at 1440.
    glUniform1f(star["uPointScale"], std::max(1.f, eye.h / 720.f));
    SetVec4(star["uColor"], r.color);
    // Stars add their light to the glow just drawn. DrawSkies sets its own blending again before
    // each sky because of this.
    Blend(GL_ONE, GL_ONE);
    if (const GpuMesh* m = Mesh(r.mesh)) DrawMesh(*m);
  }

  // A program on the mesh vertex layout, drawing one renderer.
  static void UseOne(Program& p, const Single& d, const Eye& eye) {
    glUseProgram(p.id);
    SetMat4(p["uViewProj"], eye.viewProj);
    SetMat4(p["uModel"], d.model);
    SetMat3(p["uNormalMatrix"], glm::inverseTranspose(glm::mat3(d.model)));
    SetVec4(p["uColor"], d.renderer->color);
  }

  void DrawWell(const Single& d, const Eye& eye) {
    Blend(GL_ONE, GL_ONE);
    UseOne(well, d, eye);
    glUniform1f(well["uEmission"], d.renderer->emission);
    SetVec3(well["uEye"], eye.position);
    // The eye in the well's own space, where the mesh has its unscaled size.
    SetVec3(well["uEyeLocal"], Vec3(glm::inverse(d.model) * Vec4(eye.position, 1.f)));
    glUniform1f(well["uTime"], Time::time());
    glUniform1f(well["uInside"], d.inside);
    // From outside the near side draws both; from inside only the far side
    // is there to see.
    const bool inside = d.inside > 0.f;
    glUniform1f(well["uLayers"], inside ? 1.f : 2.f);
    glCullFace(inside ? GL_FRONT : GL_BACK);
    DrawMesh(*d.mesh);
    // Back to the setting DrawEye made, which the draws after this one count on.
    glCullFace(GL_BACK);
  }

  void DrawGrid(const Single& d, const Eye& eye) {
    const float alpha = d.renderer->material().GetFloat("_Alpha", 1.f);
    // A missing "_Alpha" counts as 1 through the fallback above; at 0 the grid costs no draw.
    if (alpha <= 0.f) return;
    glDisable(GL_CULL_FACE);  // the player sees the boundary from inside
    Blend(GL_SRC_ALPHA, GL_ONE);
    UseOne(grid, d, eye);
    glUniform1f(grid["uAlpha"], alpha);  // above 1 past the boundary: the shader holds it at 1
    DrawMesh(*d.mesh);
    glEnable(GL_CULL_FACE);
  }

  void DrawDust(const Eye& eye) {
    // DrawEye has checked that the pointer is set.
    const MeshRenderer& r = *dustRenderer;
    const Material& m = r.material();
    const Vec4 velocity = m.GetVector("_Velocity");
    const int count = static_cast<int>(m.GetFloat("_Count", 0.f));
    // At rest there is nothing to streak: the motes stay away.
    if (count <= 0 || glm::length(Vec3(velocity)) < 0.5f) return;
    glDisable(GL_CULL_FACE);
    Blend(GL_ONE, GL_ONE);
    glUseProgram(dust.id);
    SetMat4(dust["uViewProj"], eye.viewProj);
    SetVec3(dust["uEye"], eye.position);
    SetVec4(dust["uVelocity"], velocity);
    // Kept at 1 or more, whatever the material says; 40 when it says nothing.
    glUniform1f(dust["uBox"], std::max(1.f, m.GetFloat("_Box", 40.f)));
    // Shrinks as the view gets taller, 0.0012 at 720 pixels and 0.0006 at 1440, so a streak stays
    // about as many pixels wide.
    glUniform1f(dust["uWidth"], 0.0012f * 720.f / std::max(eye.h, 1));
    SetVec4(dust["uColor"], r.color);
    glBindVertexArray(emptyVao);
    // Six vertices per mote and no buffers: the shader has just the vertex and instance numbers to
    // work out each mote from.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
    ++stats.drawCalls;
    ++stats.meshes;
    glEnable(GL_CULL_FACE);
  }

  void DrawGlows(const Eye& eye) {
    if (glows.empty()) return;
    glDisable(GL_CULL_FACE);
    Blend(GL_ONE, GL_ONE);
    glUseProgram(glow.id);
    SetMat4(glow["uViewProj"], eye.viewProj);
    // The eye's own axes, so the quads face each eye; this is why glows are not given finished
    // corners in Collect.
    SetVec3(glow["uRight"], eye.right);
    SetVec3(glow["uUp"], eye.up);
    glBindVertexArray(glowVao);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(glows.size()));
    ++stats.drawCalls;
    stats.meshes += static_cast<int>(glows.size());
    glEnable(GL_CULL_FACE);
  }

  // One eye's view: the world, then the overlay over it, then the veil.
  void DrawEye(const Eye& eye, const ViewSettings& view) {
    glViewport(eye.x, eye.y, eye.w, eye.h);
    // Equal depth has to pass: the sky is drawn on the far plane, at the very value the buffer was
    // cleared to.
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // meshes wind with cross(b - a, c - a) outward; the view is left-handed
    glCullFace(GL_BACK);
    // Opaque first, so the sky is only worked out where it shows.
    DrawOpaque(eye);
    DrawSkies(eye);
    DrawTranslucent(eye);
    if (dustRenderer && view.dust) DrawDust(eye);
    // Depth testing is still on and depth writes are off, so opaque meshes hide a glow while glows
    // never hide each other.
    DrawGlows(eye);
    DrawOverlay(eye);
    DrawUi(eye);
    DrawReticles(eye);
    DrawVeil(eye, view);
    // glClear obeys the depth mask, so it is switched on again for whatever is cleared next.
    glDepthMask(GL_TRUE);
  }

  void DrawOpaque(const Eye& eye) {
    // Sets each switch afresh, since the previous eye ended with depth test and culling off and
    // blending on.
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    if (!opaque.empty()) {
      UseLit(eye);
      for (const Batch& b : opaque) DrawBatch(b);
    }
  }

  // On the far plane, writing no depth; blending stays on from here.
  void DrawSkies(const Eye& eye) {
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    for (const auto& [r, model] : skies) {
      // Replaces what is there while keeping the frame's alpha, and undoes the additive blending
      // the previous sky's stars left behind.
      Blend(GL_ONE, GL_ZERO);
      DrawSky(*r, model, eye);
      ++stats.meshes;
    }
    glEnable(GL_CULL_FACE);
  }

  // Back to front; nothing here writes depth.
  void DrawTranslucent(const Eye& eye) {
    // Whether the lit program and its uniforms are still in place. Neighbouring lit draws share
    // them; a well or the grid switches programs, so the next lit draw sets them again.
    bool litReady = false;
    for (const Single& d : translucent) {
      if (d.pass == Pass::Well) {
        DrawWell(d, eye);
        litReady = false;
      } else if (d.pass == Pass::Grid) {
        DrawGrid(d, eye);
        litReady = false;
      } else {
        if (!litReady) UseLit(eye);
        litReady = true;
        Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        DrawBatch({d.mesh, d.instance, 1});
        // DrawBatch has already counted this mesh, so the counter below is skipped.
        continue;
      }
      ++stats.meshes;
    }
  }

  // Over the world whatever is nearer in it. The depth of this eye alone is
  // cleared, so overlay meshes still hide one another.
  void DrawOverlay(const Eye& eye) {
    // glClear ignores the viewport but respects the scissor box; without it the clear would reach
    // the depth of the other eye. The depth mask must be on as well or nothing would be cleared.
    glEnable(GL_SCISSOR_TEST);
    glScissor(eye.x, eye.y, eye.w, eye.h);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    if (!overlay.empty()) {
      glDisable(GL_BLEND);
      UseLit(eye);
      for (const Batch& b : overlay) DrawBatch(b);
      glEnable(GL_BLEND);
    }
  }

  // World-space UI: two-sided, in its own back-to-front order, over the
  // world and the overlay meshes.
  void DrawUi(const Eye& eye) {
    // Set before the early return on purpose: DrawReticles sets none of this itself and needs it
    // even when there is no UI.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    Blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (uiVertices.empty()) return;
    glUseProgram(ui.id);
    SetMat4(ui["uViewProj"], eye.viewProj);
    glUniform1i(ui["uAtlas"], 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glBindVertexArray(uiVao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVertices.size()));
    ++stats.drawCalls;
  }

  // The reticle marks where the gaze lands: always seen, never hidden by the
  // panel it rests on.
  void DrawReticles(const Eye& eye) {
    // Drawn with the state DrawUi leaves: no depth test, both sides shown, ordinary alpha
    // blending.
    for (const auto& [r, model] : reticles) {
      const GpuMesh* mesh = Mesh(r->mesh);
      if (!mesh) continue;
      glUseProgram(reticle.id);
      SetMat4(reticle["uViewProj"], eye.viewProj);
      SetMat4(reticle["uModel"], model);
      SetMat3(reticle["uNormalMatrix"], glm::inverseTranspose(glm::mat3(model)));
      SetVec4(reticle["uColor"], r->color);
      glUniform1f(reticle["uFill"], r->material().GetFloat("_Fill", 0.f));
      DrawMesh(*mesh);
      ++stats.meshes;
    }
  }

  void DrawVeil(const Eye& eye, const ViewSettings& view) {
    // wellTint counts too, so being inside a well tints the view even with veil and vignette off.
    if (view.veil.a <= 0.f && view.vignette <= 0.f && wellTint.a <= 0.f) return;
    glViewport(eye.x, eye.y, eye.w, eye.h);
    // Render also calls this without a scene, when no other pass has run, so viewport and state
    // are set here and not taken over.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Expects colour already multiplied by its alpha, which lets veil, vignette and tint go out as
    // one layer.
    Blend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(veil.id);
    SetVec4(veil["uVeil"], view.veil);
    glUniform1f(veil["uVignette"], math::Clamp01(view.vignette));
    SetVec4(veil["uTint"], wellTint);
    glUniform1f(veil["uAspect"], static_cast<float>(eye.w) / std::max(eye.h, 1));
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
  }

  // The offscreen frame the post passes read, remade when the size changes.
  bool EnsureFrame(int w, int h) {
    // A rebuild ends with framebuffer 0 bound, so Render picks its target after calling this. On
    // failure everything is released and false returned, and the next frame tries again.
    if (frameFbo && frameW == w && frameH == h) return true;
    ReleaseFrame();
    glGenFramebuffers(1, &frameFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
    glGenTextures(1, &frameTex);
    glBindTexture(GL_TEXTURE_2D, frameTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameTex, 0);
    glGenRenderbuffers(1, &frameDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, frameDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, frameDepth);
    // Checked before use, since a driver may refuse this pair of formats; the frame is then drawn
    // straight to the target.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      if (warned.insert("framebuffer").second)
        Debug::Warning("renderer: no offscreen frame on this driver; drawing without smoothing or lens");
      ReleaseFrame();
      return false;
    }
    frameW = w;
    frameH = h;
    return true;
  }

  void ReleaseFrame() {
    if (frameFbo) glDeleteFramebuffers(1, &frameFbo);
    if (frameTex) glDeleteTextures(1, &frameTex);
    if (frameDepth) glDeleteRenderbuffers(1, &frameDepth);
    // Zeroed so that a second release does nothing and EnsureFrame sees that there is no frame.
    frameFbo = frameTex = frameDepth = 0;
    frameW = frameH = 0;
  }

  // Draws the offscreen frame to the real target through the lens, one eye at a time, each within
  // its own part of the width.
  void Post(const ViewSettings& view, int eyes) {
    glBindFramebuffer(GL_FRAMEBUFFER, view.framebuffer);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frameTex);
    glBindVertexArray(emptyVao);
    if (view.lens) {
      glUseProgram(lens.id);
      glUniform1i(lens["uFrame"], 0);
      const int eyeW = view.width / eyes;
      glUniform1f(lens["uAspect"], static_cast<float>(eyeW) / static_cast<float>(view.height));
      glUniform3f(lens["uLens"], view.lensSettings.k1, view.lensSettings.k2, view.lensSettings.chromatic);
      for (int i = 0; i < eyes; ++i) {
        glViewport(i * eyeW, 0, eyeW, view.height);
        const float w = static_cast<float>(eyeW) / static_cast<float>(view.width);
        // The eye's part of the texture as x, y, width and height in 0..1: the right of two eyes
        // gets (0.5, 0, 0.5, 1).
        glUniform4f(lens["uEyeRect"], static_cast<float>(i) * w, 0.f, w, 1.f);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
      }
    }
  }

  // The frame so far is copied aside and the filter reads the copy, over
  // every lit mesh once more (pushed out by the vertex shader): each pixel is
  // worked out from the same picture however many meshes cover it.
  //
  // Copying is most of the pass's price on a software rasteriser, so only
  // the tiles the meshes reach are copied, a run of tiles at a time.
  static constexpr int kEdgeTile = 32;

  // The tiles the mesh's box reaches on the screen: its corners in front of
  // the eye and where its edges cross into view, so a mesh around the eye
  // (the ship) marks only what it covers.
  void MarkEdgeTiles(const Eye& eye, const Instance& instance, const GpuMesh& mesh, int tilesX, int tilesY) {
    const Mat4 clip = eye.viewProj * Mat4(instance.model[0], instance.model[1], instance.model[2], instance.model[3]);
    Vec4 corners[8];
    // The three bits of i choose the larger or smaller side in x, y and z: corner 5, binary 101,
    // is max x, min y, max z.
    for (int i = 0; i < 8; ++i)
      corners[i] = clip * Vec4((i & 1) ? mesh.boxMax.x : mesh.boxMin.x, (i & 2) ? mesh.boxMax.y : mesh.boxMin.y,
                               (i & 4) ? mesh.boxMax.z : mesh.boxMin.z, 1.f);
    // Points with w at or below this are at or behind the eye, where dividing by w would blow up
    // or mirror them.
    constexpr float kNear = 1e-4f;
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    auto take = [&](const Vec4& p) {
      for (int k = 0; k < 2; ++k) {
        // Clamped to the screen's edge, so a box reaching far outside marks no more than the eye's
        // own rectangle and its margin.
        const float v = std::clamp(p[k] / p.w, -1.f, 1.f);
        lo[k] = std::min(lo[k], v);
        hi[k] = std::max(hi[k], v);
      }
    };
    for (int i = 0; i < 8; ++i) {
      if (corners[i].w > kNear) take(corners[i]);
      // Flipping one bit moves along one edge, and skipping set bits leaves 12 edges in all. Where
      // the ends lie on different sides of kNear, the point at w = kNear is taken: from w = 1 to w
      // = -1 that is just under halfway.
      for (int bit = 1; bit < 8; bit <<= 1) {  // each edge once, from its lower corner
        if (i & bit) continue;
        const Vec4 &a = corners[i], &b = corners[i | bit];
        if ((a.w > kNear) != (b.w > kNear)) take(a + (b - a) * ((kNear - a.w) / (b.w - a.w)));
      }
    }
    if (lo[0] > hi[0]) return;  // wholly behind the eye
    // The push and the filter's reach: a few pixels more on every side.
    const int x0 = eye.x + static_cast<int>(std::floor((lo[0] * 0.5f + 0.5f) * static_cast<float>(eye.w))) - 3;
    // From -1..1 to pixels: a right edge of 0.5 in an eye 960 wide gives 0.75 * 960 = 720, and 723
    // with the margin.
    const int x1 = eye.x + static_cast<int>(std::ceil((hi[0] * 0.5f + 0.5f) * static_cast<float>(eye.w))) + 3;
    const int y0 = eye.y + static_cast<int>(std::floor((lo[1] * 0.5f + 0.5f) * static_cast<float>(eye.h))) - 3;
    const int y1 = eye.y + static_cast<int>(std::ceil((hi[1] * 0.5f + 0.5f) * static_cast<float>(eye.h))) + 3;
    // The margin can step over the frame's border, so the tile numbers are held inside the grid.
    for (int ty = std::max(y0 / kEdgeTile, 0); ty <= std::min(y1 / kEdgeTile, tilesY - 1); ++ty)
      for (int tx = std::max(x0 / kEdgeTile, 0); tx <= std::min(x1 / kEdgeTile, tilesX - 1); ++tx)
        edgeTiles[static_cast<size_t>(ty * tilesX + tx)] = 1;
  }

  template <class Each>
  void EachEdgeMesh(Each&& each) const {
    // The one list of what the edge pass covers, used both to mark tiles and to draw. If the two
    // differed, the filter could read tiles that were never copied. Wells and the grid are left
    // out.
    for (const Batch& b : opaque) each(b.mesh, b.first, b.count);
    for (const Batch& b : overlay) each(b.mesh, b.first, b.count);
    for (const Single& d : translucent)
      if (d.pass != Pass::Well && d.pass != Pass::Grid) each(d.mesh, d.instance, 1);
  }

  void SmoothEdges(const ViewSettings& view) {
    // Rounded up, so a partial tile at the border counts: 1080 rows make 34 tiles, the last one 24
    // pixels high.
    const int tilesX = (view.width + kEdgeTile - 1) / kEdgeTile, tilesY = (view.height + kEdgeTile - 1) / kEdgeTile;
    edgeTiles.assign(static_cast<size_t>(tilesX * tilesY), 0);
    for (const Eye& eye : eyesDrawn)
      EachEdgeMesh([&](const GpuMesh* mesh, GLint first, GLsizei count) {
        for (GLsizei i = 0; i < count; ++i)
          MarkEdgeTiles(eye, instances[static_cast<size_t>(first + i)], *mesh, tilesX, tilesY);
      });
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frameTex);
    // Each copy costs the rasteriser a pass of its own, so runs a few tiles
    // apart are copied as one, and rows with the same runs as one rectangle.
    constexpr int gap = 3;
    // Runs of marked tiles in a row, from first to one past the last. `previous` belongs to the
    // rows from firstRow on that have not been copied yet.
    std::vector<std::pair<int, int>> runs, previous;
    int firstRow = 0;
    auto copy = [&](int row0, int row1) {
      for (const auto& [a, b] : previous) {
        const int x = a * kEdgeTile, y = row0 * kEdgeTile;
        const int w = std::min(b * kEdgeTile, view.width) - x, h = std::min(row1 * kEdgeTile, view.height) - y;
        // Reads the framebuffer Render left bound, which holds the finished frame. Source and
        // destination positions match, so the filter can look a pixel up at its own place on the
        // screen.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x, y, w, h);
        stats.edgeShare += static_cast<float>(w * h) / static_cast<float>(view.width * view.height);
      }
    };
    // Goes one row past the end. That row has no runs, so it differs from any rows still waiting
    // and makes them be copied.
    for (int ty = 0; ty <= tilesY; ++ty) {
      runs.clear();
      for (int tx = 0; ty < tilesY && tx < tilesX; ++tx) {
        if (!edgeTiles[static_cast<size_t>(ty * tilesX + tx)]) continue;
        // With tiles 2 and 6 marked, the run ends at 3 and 6 - 3 = 3 still joins them, copying the
        // three tiles between as well.
        if (!runs.empty() && tx - runs.back().second <= gap)
          runs.back().second = tx + 1;
        else
          runs.emplace_back(tx, tx + 1);
      }
      if (runs == previous) continue;
      // Rows 3 and 4 with the same run are held back until row 5 differs, then copied as one
      // rectangle of two rows. While `previous` is empty this copies nothing.
      copy(firstRow, ty);
      previous = runs;
      firstRow = ty;
    }
    // Without depth test or blending, overlapping meshes just overwrite one another. That is
    // harmless, because each fragment reads the copy and not the target.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glUseProgram(fxaa.id);
    glUniform1i(fxaa["uFrame"], 0);
    // The same instanced draw as DrawBatch, reusing the instances uploaded for the frame, but with
    // no second count of the meshes.
    auto shell = [&](const GpuMesh* mesh, GLint first, GLsizei count) {
      glBindVertexArray(mesh->vao);
      SetInstanced(*mesh, true);
      PointInstances(*mesh, first);
      if (mesh->ebo)
        glDrawElementsInstanced(GL_TRIANGLES, mesh->count, GL_UNSIGNED_INT, nullptr, count);
      else
        glDrawArraysInstanced(GL_TRIANGLES, 0, mesh->count, count);
      ++stats.drawCalls;
    };
    for (const Eye& eye : eyesDrawn) {
      glViewport(eye.x, eye.y, eye.w, eye.h);
      SetMat4(fxaa["uViewProj"], eye.viewProj);
      // One pixel in clip units, where the view is 2 across: 2 / 960 for an eye 960 wide.
      glUniform2f(fxaa["uPixel"], 2.f / static_cast<float>(std::max(eye.w, 1)),
                  2.f / static_cast<float>(std::max(eye.h, 1)));
      EachEdgeMesh(shell);
    }
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
// Frees the GL objects if Init succeeded, so the context must still be current when the renderer
// is destroyed.
Renderer::~Renderer() { Shutdown(); }

bool Renderer::Init(const std::string& fontPath, std::string& error, SkyAhead* sky) {
  Impl& m = *impl_;
  namespace s = shaders;
  // Stops at the first program that fails, leaving its message in `error`.
  if (!Link(m.lit, s::kLitVs, s::kLitFs, "lit", error) || !Link(m.well, s::kWellVs, s::kWellFs, "well", error) ||
      !Link(m.grid, s::kMeshVs, s::kGridFs, "grid", error) ||
      !Link(m.reticle, s::kMeshVs, s::kReticleFs, "reticle", error) ||
      !Link(m.star, s::kStarVs, s::kStarFs, "star", error) || !Link(m.sky, s::kSkyVs, s::kSkyFs, "sky", error) ||
      !Link(m.glow, s::kGlowVs, s::kGlowFs, "glow", error) || !Link(m.dust, s::kDustVs, s::kDustFs, "dust", error) ||
      !Link(m.ui, s::kUiVs, s::kUiFs, "ui", error) || !Link(m.veil, s::kScreenVs, s::kVeilFs, "veil", error) ||
      !Link(m.fxaa, s::kEdgeVs, s::kFxaaFs, "fxaa", error) || !Link(m.lens, s::kScreenVs, s::kLensFs, "lens", error))
    return false;
  startup::Step("shaders");
  if (!m.font.Load(fontPath, error)) return false;

  glGenVertexArrays(1, &m.emptyVao);
  glGenVertexArrays(1, &m.uiVao);
  glBindVertexArray(m.uiVao);
  // Gets its storage from Render, frame by frame; the pointers recorded here stay valid because
  // the buffer keeps its name.
  glGenBuffers(1, &m.uiVbo);
  glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
  const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, shape)));
  glBindVertexArray(0);

  glGenTextures(1, &m.atlas);
  glBindTexture(GL_TEXTURE_2D, m.atlas);
  // GL's default filter expects mipmaps, and a texture without them would not be complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  m.UploadAtlas();
  startup::Step("font");
  // A null `sky` is fine: the faces are then made during this call.
  m.BuildSky(sky);
  m.BuildGlow();
  startup::Step("sky");
  if (!kGlEs) {  // both always on in ES 3.0
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_MULTISAMPLE);
  }
  // Set last. Until then Render, ReadFrame and Finish return without touching GL.
  m.ready = true;
  return true;
}

void Renderer::WarmText() {
  // The degree sign and then the 95 printable ASCII characters from space to tilde, handed to the
  // font in one go.
  std::u32string chars = U"\u00b0";
  for (char32_t c = U' '; c <= U'~'; ++c) chars += c;
  impl_->font.Warm(chars);
}

void Renderer::Shutdown() {
  Impl& m = *impl_;
  // Makes a second call harmless, such as the destructor's after an explicit Shutdown.
  if (!m.ready) return;
  for (auto& [name, g] : m.meshes) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    if (g.ebo) glDeleteBuffers(1, &g.ebo);
  }
  m.meshes.clear();
  for (Program* p :
       {&m.lit, &m.well, &m.grid, &m.reticle, &m.star, &m.sky, &m.glow, &m.dust, &m.ui, &m.veil, &m.fxaa, &m.lens}) {
    // The cached uniform locations go with the id, since they would mean nothing to a program
    // linked later.
    glDeleteProgram(p->id);
    *p = Program{};
  }
  m.ReleaseFrame();
  glDeleteVertexArrays(1, &m.emptyVao);
  glDeleteVertexArrays(1, &m.uiVao);
  glDeleteVertexArrays(1, &m.glowVao);
  for (GLuint* b : {&m.uiVbo, &m.instanceVbo, &m.glowVbo, &m.quadVbo}) glDeleteBuffers(1, b);
  glDeleteTextures(1, &m.atlas);
  glDeleteTextures(1, &m.skyTex);
  m.ready = false;
}

void Renderer::Render(const Scene* scene, Camera* camera, const ViewSettings& view) {
  Impl& m = *impl_;
  // Reset before any early return, so a frame that draws nothing reports zeros.
  m.stats = {};
  if (!m.ready || view.width <= 0 || view.height <= 0) return;
  // The lens draws the frame into a texture and reads it whole; the edge
  // pass copies the finished frame aside and reads it where the meshes are.
  const bool post = view.lens && m.EnsureFrame(view.width, view.height);
  // Never on together with the lens, so the two can share one offscreen texture. If the frame
  // cannot be made both stay false and the scene goes straight to the target.
  const bool smooth = view.fxaa && !view.lens && m.EnsureFrame(view.width, view.height);
  m.eyesDrawn.clear();
  glBindFramebuffer(GL_FRAMEBUFFER, post ? m.frameFbo : view.framebuffer);
  glViewport(0, 0, view.width, view.height);
  // The clear below would leave the old depth in place if the mask were off.
  glDepthMask(GL_TRUE);
  const Color bg = camera ? camera->backgroundColor : Color(0.f, 0.f, 0.f, 1.f);
  // Alpha is fixed at 1 whatever the camera's colour says, and Blend keeps it there.
  glClearColor(bg.r, bg.g, bg.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const bool given = !view.eyes.empty();
  const int eyes = given ? static_cast<int>(view.eyes.size()) : view.stereo ? 2 : 1;
  // Given eyes bring their own rectangles; otherwise the width is shared out, 1920 becoming two
  // halves of 960 in stereo.
  const int eyeW = view.width / (given ? 1 : eyes);
  auto viewport = [&](int i, Impl::Eye& eye) {
    if (given) {
      const EyeView& e = view.eyes[static_cast<size_t>(i)];
      eye.x = e.x, eye.y = e.y, eye.w = e.width, eye.h = e.height;
    } else {
      eye.x = i * eyeW, eye.y = 0, eye.w = eyeW, eye.h = view.height;
    }
  };
  if (!scene || !camera || !camera->gameObject().activeInHierarchy()) {
    // Collect does not run on this path, so the last frame's tint would otherwise stay. The veil
    // is still drawn, which lets a fade cover the time without a scene or camera.
    m.wellTint = Color(0.f);
    for (int i = 0; i < eyes; ++i) {
      Impl::Eye eye{};
      viewport(i, eye);
      m.DrawVeil(eye, view);
    }
    if (post) m.Post(view, eyes);
    return;
  }

  const Transform& t = camera->transform();
  const Quat rotation = t.rotation();
  const Vec3 centre = t.position();
  Impl::Eye first;
  viewport(0, first);
  // Written before projectionMatrix is asked for below, as the computed projection reads it. Taken
  // from the first eye's rectangle.
  camera->aspect = static_cast<float>(first.w) / static_cast<float>(std::max(first.h, 1));
  const Mat4 proj = given ? view.eyes[0].projection : camera->projectionMatrix();
  const Mat4 head = glm::translate(Mat4(1.f), centre) * glm::mat4_cast(rotation);
  // The inverse of `head`, had cheaply: a unit quaternion's conjugate undoes the rotation and the
  // negated position undoes the move.
  const Mat4 centreView = glm::mat4_cast(glm::conjugate(rotation)) * glm::translate(Mat4(1.f), -centre);
  // Every eye sees what the centre sees, give or take half their separation
  // (a runtime's eyes are a few centimetres apart as well; its projections
  // may differ a little, so they get a margin too).
  const float slack = given ? 0.1f : view.stereo ? 0.5f * view.eyeSeparation : 0.f;
  // proj[1][1] is 1 / tan(half the vertical field of view): with 70 degrees and 1080 rows this is
  // 540 * 1.428 = 771.
  const float pixelsPerRadian = 0.5f * static_cast<float>(first.h) * proj[1][1];
  // Scaling clip x and y by 0.8 moves the side planes out to 1.25 times the view, the margin for
  // projections that differ between eyes.
  const Mat4 cullProj = given ? glm::scale(Mat4(1.f), Vec3(0.8f, 0.8f, 1.f)) * proj : proj;
  const Frustum frustum(cullProj * centreView);
  m.Collect(*scene, {centre, frustum, slack, pixelsPerRadian, view.halos}, view.pointer);
  m.uiVertices.clear();
  // Built once from the centre between the eyes, so they share the same vertices and the same
  // order of panels.
  BuildUi(*scene, centre, m.font, m.uiVertices);
  m.stats.uiVertices = static_cast<int>(m.uiVertices.size());
  m.UploadAtlas();
  if (!m.uiVertices.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    // Asks for fresh storage before filling it, so the driver need not wait for draws still
    // reading the last frame's vertices.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.uiVertices.size() * sizeof(UiVertex)), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(m.uiVertices.size() * sizeof(UiVertex)),
                    m.uiVertices.data());
  }

  for (int i = 0; i < eyes; ++i) {
    Impl::Eye eye;
    if (given) {
      // Head to world times eye to head gives the eye's place in the world. Its columns are the
      // eye's right, up, forward and position; the view is its inverse.
      const Mat4 world = head * view.eyes[static_cast<size_t>(i)].eyeFromHead;
      eye.right = glm::normalize(Vec3(world[0]));
      eye.up = glm::normalize(Vec3(world[1]));
      eye.position = Vec3(world[3]);
      eye.view = glm::inverse(world);
      eye.proj = view.eyes[static_cast<size_t>(i)].projection;
    } else {
      // The first eye is the left one: a separation of 0.064 puts the two at -0.032 and 0.032
      // along the camera's right.
      const float offset = view.stereo ? (i == 0 ? -0.5f : 0.5f) * view.eyeSeparation : 0.f;
      eye.right = rotation * math::Right();
      eye.up = rotation * math::Up();
      eye.position = centre + eye.right * offset;
      eye.view = glm::mat4_cast(glm::conjugate(rotation)) * glm::translate(Mat4(1.f), -eye.position);
      eye.proj = proj;
    }
    eye.viewProj = eye.proj * eye.view;
    viewport(i, eye);
    m.DrawEye(eye, view);
    // Kept for SmoothEdges, which draws the meshes again from the same viewpoints once the whole
    // frame is finished.
    m.eyesDrawn.push_back(eye);
  }
  if (post) m.Post(view, eyes);
  if (smooth) m.SmoothEdges(view);
  glBindVertexArray(0);
}

bool Renderer::ReadFrame(int width, int height, std::vector<uint8_t>& rgba) const {
  if (!impl_->ready || width <= 0 || height <= 0) return false;
  rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  // Clears errors left by earlier calls, so the check at the end speaks for this read alone.
  while (glGetError() != GL_NO_ERROR) {}
  // Reads the window's back buffer, so call it after drawing and before the buffers are swapped,
  // when its contents become undefined. Rows come bottom-up, the order WritePng takes.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return glGetError() == GL_NO_ERROR;
}

void Renderer::Finish() const {
  // Blocks until GL has carried out all the commands given so far.
  if (impl_->ready) glFinish();
}

const RenderStats& Renderer::stats() const { return impl_->stats; }

}  // namespace gf::render

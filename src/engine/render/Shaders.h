// Shaders: the GLSL 3.30 sources of the renderer's programs. They keep to
// what GLSL ES 3.00 accepts as well (explicit float literals, no clip
// distances, no features past ES 3.0), so a browser build can use them with
// only the version line and precision statements changed.
//
//   kLitVs + kLitFs      lit meshes, instanced: key and fill light,
//                        highlight, rim; emission mixes toward a self-lit
//                        glow
//   kWellVs + kWellFs    gravity wells: a translucent swirl, bright at the rim
//   kMeshVs + kGridFs    the boundary grid: latitude and longitude lines,
//                        drawn from inside, opacity "_Alpha"
//   kMeshVs + kReticleFs the gaze reticle: a dot that grows into a ring whose
//                        arc shows "_Fill"
//   kStarVs + kStarFs    stars as round points
//   kSkyVs + kSkyFs      the sky behind the stars, from a cube map
//   kGlowVs + kGlowFs    halos and bursts, instanced billboards
//   kDustVs + kDustFs    space dust: streaks made in the vertex shader
//   kEdgeVs + kFxaaFs    edge smoothing of the finished frame, over the meshes
//   kScreenVs + kLensFs  barrel distortion and colour split for a viewer
//   kUiVs + kUiFs        panels, bars and distance-field text
//   kScreenVs + kVeilFs  comfort vignette, a well's tint and the screen fade
//
// Only the renderer reads these.
#pragma once

namespace gf::render::shaders {

inline constexpr const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vLocal;
out vec2 vUv;
void main() {
  vec4 w = uModel * vec4(aPosition, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMatrix * aNormal;
  vLocal = aPosition;
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

// One instance a mesh renderer: its model matrix, normal matrix, colour and
// emission ride in per-instance attributes.
inline constexpr const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec3 aNormal0;
layout(location = 8) in vec3 aNormal1;
layout(location = 9) in vec3 aNormal2;
layout(location = 10) in vec4 aColor;
layout(location = 11) in vec4 aParams;  // x emission
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
flat out vec4 vColor;
flat out float vEmission;
void main() {
  vec4 w = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
  vColor = aColor;
  vEmission = aParams.x;
  gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kLitFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
flat in vec4 vColor;
flat in float vEmission;
uniform vec3 uEye;
uniform vec3 uLightDir;  // the way the key light travels
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(uEye - vWorld);
  vec3 l = -uLightDir;
  float key = max(dot(n, l), 0.0);
  float fill = max(dot(n, normalize(vec3(-0.5, -0.2, -0.4))), 0.0);
  float highlight = pow(max(dot(n, normalize(l + v)), 0.0), 40.0);
  float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
  vec3 base = vColor.rgb;
  vec3 lit = base * (0.14 + 0.9 * key) + base * fill * vec3(0.22, 0.27, 0.4) + vec3(0.5 * highlight)
           + base * rim * 0.25;
  // Self-lit surfaces keep their facets readable: the light still shades
  // them a little, and the rim burns brighter.
  vec3 glow = base * (0.6 + 0.4 * key) + vec3(0.6 * highlight) + mix(base, vec3(1.0), 0.3) * rim * 0.9;
  fragColor = vec4(mix(lit, glow, clamp(vEmission, 0.0, 1.0)), vColor.a);
}
)";

// The swirl is worked out per vertex: its arms are broad, and the trig per
// pixel would cost a software rasteriser more than the rest of the well.
// Seen from outside, one pass draws both sides of the sphere: each vertex of
// the near side also works out the swirl where the eye's ray leaves the
// sphere again (on a sphere the ray meets both sides at the same angle, so
// only the swirl differs). That halves the well's pixels next to drawing the
// far side and then the near one.
inline constexpr const char* kWellVs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform float uTime;
uniform vec3 uEyeLocal;  // the eye in the sphere's own space
out vec3 vWorld;
out vec3 vNormal;
out vec2 vSwirl;  // near side, far side
float Swirl(vec3 p) {
  float lon = atan(p.z, p.x);
  float lat = asin(clamp(p.y, -1.0, 1.0));
  // Arms wound around the poles, turning with game time (still when paused).
  float arms = sin(3.0 * lon + 5.0 * lat - uTime * 1.3 + 1.5 * sin(2.0 * lat + uTime * 0.6));
  float fine = sin(7.0 * lon - 3.0 * lat + uTime * 0.8);
  return 0.55 + 0.3 * arms + 0.15 * fine;
}
void main() {
  vec4 w = uModel * vec4(aPosition, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMatrix * aNormal;
  vec3 p = normalize(aPosition);
  vec3 d = normalize(p - uEyeLocal);
  vec3 exit = p - 2.0 * dot(p, d) * d;
  vSwirl = vec2(Swirl(p), Swirl(normalize(exit)));
  gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kWellFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vSwirl;
uniform vec4 uColor;
uniform float uEmission;
uniform vec3 uEye;
uniform float uInside;  // 0 outside the well .. 1 at its centre
uniform float uLayers;  // 2 from outside (both sides at once), 1 from inside
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  vec3 v = normalize(uEye - vWorld);
  float fres = 1.0 - abs(dot(n, v));
  fres *= fres;
  // From inside the rim is everywhere and nowhere: the swirl itself carries
  // the cue, sharper and brighter toward the centre.
  float swirl = mix(vSwirl.x, smoothstep(0.35, 0.95, vSwirl.x), uInside);
  float k = uColor.a * (0.2 + 1.2 * fres + 1.6 * uInside);
  float a = clamp(k * swirl, 0.0, 1.0) + (uLayers > 1.5 ? clamp(k * vSwirl.y, 0.0, 1.0) : 0.0);
  vec3 c = uColor.rgb * (0.5 + 0.5 * clamp(uEmission, 0.0, 1.0) + 0.9 * fres + 0.8 * uInside);
  // Premultiplied and added: the light of both sides.
  fragColor = vec4(c * a, 1.0);
}
)";

inline constexpr const char* kGridFs = R"(#version 330 core
in vec2 vUv;
uniform vec4 uColor;
uniform float uAlpha;
out vec4 fragColor;
void main() {
  // Every 10 degrees of longitude and latitude, about 1.5 pixels wide.
  vec2 g = vec2(vUv.x * 36.0, vUv.y * 18.0);
  vec2 w = max(fwidth(g), vec2(1e-4));
  vec2 d = abs(fract(g - 0.5) - 0.5) / w;
  float line = 1.0 - clamp(min(d.x, d.y) - 0.25, 0.0, 1.0);
  // Lines crowd at the poles: thin them out there.
  line *= 1.0 - smoothstep(0.85, 1.0, abs(vUv.y * 2.0 - 1.0));
  float a = clamp(uAlpha, 0.0, 1.0) * uColor.a;
  fragColor = vec4(uColor.rgb, a * (0.06 + 0.94 * line));
}
)";

inline constexpr const char* kReticleFs = R"(#version 330 core
in vec3 vLocal;
uniform vec4 uColor;
uniform float uFill;
out vec4 fragColor;
float Band(float r, float inner, float outer, float aa) {
  return clamp((outer - r) / aa + 0.5, 0.0, 1.0) * (inner <= 0.0 ? 1.0 : clamp((r - inner) / aa + 0.5, 0.0, 1.0));
}
void main() {
  vec2 p = vLocal.xy;
  float r = length(p);
  float aa = max(fwidth(r), 1e-4) * 1.2;
  float fill = clamp(uFill, 0.0, 1.0);
  float grow = smoothstep(0.0, 0.12, fill);
  float outer = mix(1.0, 2.2, grow);
  float inner = mix(0.0, 1.4, grow);
  float ring = Band(r, inner, outer, aa);
  // The arc: clockwise from the top, as far as the bar has filled.
  float ang = atan(p.x, p.y);
  if (ang < 0.0) ang += 6.2831853;
  float edge = aa / max(r, 1e-3);
  float arc = clamp((fill * 6.2831853 - ang) / edge + 0.5, 0.0, 1.0);
  float centre = grow * Band(r, 0.0, 0.35, aa);
  float body = max(ring * mix(1.0, 0.35 + 0.65 * arc, grow), centre);
  float outline = Band(r, inner - 0.35 * grow, outer + 0.35, aa * 2.0) * 0.45;
  float a = max(body, outline) * uColor.a;
  vec3 c = mix(vec3(0.0), uColor.rgb, body / max(max(body, outline), 1e-4));
  fragColor = vec4(c, a);
}
)";

inline constexpr const char* kStarVs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform float uPointScale;
out vec3 vTint;
void main() {
  gl_Position = uViewProj * uModel * vec4(aPosition, 1.0);
  gl_Position.z = gl_Position.w * 0.99999;  // the far sky, whatever the far plane
  gl_PointSize = max(aUv.y * uPointScale, 1.0);
  vTint = aNormal * aUv.x;
}
)";

inline constexpr const char* kStarFs = R"(#version 330 core
in vec3 vTint;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
  vec2 c = gl_PointCoord * 2.0 - 1.0;
  float d = dot(c, c);
  if (d > 1.0) discard;
  fragColor = vec4(vTint * uColor.rgb * (1.0 - d), 1.0);
}
)";

inline constexpr const char* kScreenVs = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The direction through each corner of the screen, in the sky's own frame;
// it is linear across the screen, so the corners' interpolate exactly.
inline constexpr const char* kSkyVs = R"(#version 330 core
uniform mat4 uInverseViewProj;  // rotation only, into the sky's own frame
out vec3 vDirection;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vDirection = (uInverseViewProj * vec4(p, 1.0, 1.0)).xyz;
  gl_Position = vec4(p, 1.0, 1.0);  // the far plane: hidden wherever something opaque is
}
)";

inline constexpr const char* kSkyFs = R"(#version 330 core
in vec3 vDirection;
uniform samplerCube uSky;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
  fragColor = vec4(texture(uSky, vDirection).rgb * uColor.rgb, 1.0);
}
)";

// One instance a halo or burst: centre and size, colour times strength, and
// the profile (0 a halo, 1 a burst's ring of light).
inline constexpr const char* kGlowVs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aCentreSize;
layout(location = 4) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
flat out vec4 vColor;
void main() {
  vCorner = aPosition.xy;
  vColor = aColor;
  vec3 w = aCentreSize.xyz + (uRight * aPosition.x + uUp * aPosition.y) * aCentreSize.w;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kGlowFs = R"(#version 330 core
in vec2 vCorner;
flat in vec4 vColor;  // rgb times strength; a: 0 halo, 1 burst
out vec4 fragColor;
void main() {
  float d = length(vCorner);
  if (d >= 1.0) discard;
  float core = exp(-d * d * 18.0);
  float halo = exp(-d * d * 4.0) * (1.0 - d);
  // A burst: a white-hot core inside a bright expanding ring.
  float e = (d - 0.7) * 7.0;
  float ring = exp(-e * e) * (1.0 - d) * 3.0;
  vec3 c = mix(vColor.rgb * (0.8 * halo + 0.6 * core),
               vColor.rgb * ring + (vColor.rgb + vec3(0.6)) * core * 1.5, vColor.a);
  fragColor = vec4(c, 1.0);
}
)";

// Each instance is one mote, placed from its number alone: a fixed spot in
// a box that is wrapped around the eye, so the motes never run out and cost
// nothing to move. It is drawn as a thin quad from where it is to where the
// ship's velocity carried it a moment ago, facing the eye; it fades toward
// the edge of the box (the wrap is never seen) and away at low speed.
inline constexpr const char* kDustVs = R"(#version 330 core
uniform mat4 uViewProj;
uniform vec3 uEye;
uniform vec4 uVelocity;  // xyz metres a second, w the streak's seconds
uniform float uBox;
uniform float uWidth;    // metres per metre of distance
out float vAlpha;
out float vAcross;
vec3 Hash3(uint n) {
  uvec3 v = uvec3(n * 1664525u + 1013904223u, n * 22695477u + 1u, n * 1103515245u + 12345u);
  v = (v ^ (v >> 16u)) * 2246822519u;
  v = (v ^ (v >> 13u)) * 3266489917u;
  v = v ^ (v >> 16u);
  return vec3(v & 65535u) / 65535.0;
}
void main() {
  int corner = gl_VertexID;  // two triangles: 0 1 2, 2 1 3
  int k = corner < 3 ? corner : (corner == 3 ? 2 : (corner == 4 ? 1 : 3));
  float along = (k == 0 || k == 1) ? 0.0 : 1.0;
  float side = (k == 0 || k == 2) ? -1.0 : 1.0;
  vec3 spot = Hash3(uint(gl_InstanceID)) * uBox;
  vec3 head = uEye + mod(spot - uEye, vec3(uBox)) - vec3(0.5 * uBox);
  float speed = length(uVelocity.xyz);
  vec3 tail = head - uVelocity.xyz * uVelocity.w;
  vec3 p = mix(head, tail, along);
  vec3 toEye = normalize(uEye - head);
  vec3 dir = speed > 1e-3 ? uVelocity.xyz / speed : vec3(0.0, 1.0, 0.0);
  vec3 across = cross(dir, toEye);
  across = length(across) > 1e-4 ? normalize(across) : vec3(1.0, 0.0, 0.0);
  float dist = length(uEye - head);
  p += across * side * uWidth * max(dist, 0.5);
  vec3 off = abs(head - uEye) / (0.5 * uBox);
  float edge = 1.0 - smoothstep(0.6, 1.0, max(off.x, max(off.y, off.z)));
  float near = smoothstep(0.3, 1.2, dist);
  vAlpha = edge * near * smoothstep(0.5, 4.0, speed) * (1.0 - 0.7 * along);
  vAcross = side;
  gl_Position = uViewProj * vec4(p, 1.0);
}
)";

inline constexpr const char* kDustFs = R"(#version 330 core
in float vAlpha;
in float vAcross;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
  float a = vAlpha * (1.0 - abs(vAcross)) * uColor.a;
  fragColor = vec4(uColor.rgb * a, 1.0);
}
)";

// Where the edges are: a lit mesh drawn again, each vertex pushed a pixel
// and a half away from the mesh's centre on the screen, so the mesh and a
// band around its outline are covered (the outside half of its edges too)
// and nothing else. A shared corner moves the same way for every face, so
// no crack opens between faces. The pass that reads the frame runs only
// there: the sky, most of the screen, has no edges to smooth.
inline constexpr const char* kEdgeVs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
uniform mat4 uViewProj;
uniform vec2 uPixel;  // one pixel of the eye's view, in clip units
void main() {
  vec4 p = uViewProj * (mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0));
  vec4 c = uViewProj * aModel3;
  if (p.w > 0.0 && c.w > 0.0) {
    vec2 d = (p.xy / p.w - c.xy / c.w) / uPixel;
    float l = length(d);
    if (l > 1e-3) p.xy += d / l * uPixel * (1.5 * p.w);
  }
  gl_Position = p;
}
)";

// Edge smoothing in the manner of FXAA, at a price a software rasteriser
// pays every frame: the pixel and its four neighbours, read unfiltered,
// give the local contrast and the direction of an edge, and the pixel is
// blended with the neighbours that lie along the edge, and pulled toward
// their mean where it stands out from them (a stair's corner). Five plain
// reads a pixel and no branches: filtered reads and FXAA's search along the
// edge cost a software rasteriser several times as much.
inline constexpr const char* kFxaaFs = R"(#version 330 core
uniform sampler2D uFrame;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(uFrame, 0) - 1;
  vec3 m = texelFetch(uFrame, p, 0).rgb;
  vec3 e = texelFetch(uFrame, min(p + ivec2(1, 0), last), 0).rgb;
  vec3 w = texelFetch(uFrame, max(p - ivec2(1, 0), ivec2(0)), 0).rgb;
  vec3 n = texelFetch(uFrame, min(p + ivec2(0, 1), last), 0).rgb;
  vec3 s = texelFetch(uFrame, max(p - ivec2(0, 1), ivec2(0)), 0).rgb;
  float le = Luma(e), lw = Luma(w), ln = Luma(n), ls = Luma(s), lm = Luma(m);
  float lmin = min(lm, min(min(le, lw), min(ln, ls)));
  float lmax = max(lm, max(max(le, lw), max(ln, ls)));
  float range = max(lmax - lmin, 1e-4);
  // A point alone (a star) is no edge: it keeps its light.
  float alike = step(abs(le - lm), 0.5 * range) + step(abs(lw - lm), 0.5 * range) +
                step(abs(ln - lm), 0.5 * range) + step(abs(ls - lm), 0.5 * range);
  float edge = smoothstep(0.06, 0.3, range) * min(alike, 1.0);
  // Along the edge: at right angles to the way brightness changes.
  vec2 t = vec2(-(ln - ls), le - lw);
  t = t / max(length(t), 1e-5);
  vec2 k = t * t * edge;
  vec3 along = m + 0.5 * (k.x * (e + w - 2.0 * m) + k.y * (n + s - 2.0 * m));
  // And FXAA's sub-pixel term: a pixel that stands out from the mean of its
  // neighbours (a stair's corner) is pulled toward it.
  float stands = clamp(abs(0.25 * (le + lw + ln + ls) - lm) / range, 0.0, 1.0);
  float pull = smoothstep(0.0, 1.0, stands);
  pull = pull * pull * 0.6 * edge;
  fragColor = vec4(mix(along, 0.25 * (e + w + n + s), pull), 1.0);
}
)";

// One eye's half of the frame through the lens: r is 1 at the top and
// bottom of the eye's view. Red, green and blue are read from slightly
// different radii, so the lens's colour fringes cancel.
inline constexpr const char* kLensFs = R"(#version 330 core
in vec2 vNdc;
uniform sampler2D uFrame;
uniform vec4 uEyeRect;   // the eye's part of the frame: x, y, w, h in 0..1
uniform float uAspect;   // the eye's width over its height
uniform vec3 uLens;      // k1, k2, colour split
out vec4 fragColor;
vec2 Source(vec2 q, float scale) {
  float r2 = dot(q, q);
  return q * (1.0 + uLens.x * r2 + uLens.y * r2 * r2) * scale;
}
float Inside(vec2 q) {
  vec2 uv = q / vec2(uAspect, 1.0) * 0.5 + 0.5;
  return step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0);
}
vec3 Read(vec2 q) {
  vec2 uv = q / vec2(uAspect, 1.0) * 0.5 + 0.5;
  return texture(uFrame, uEyeRect.xy + uv * uEyeRect.zw).rgb;
}
void main() {
  vec2 q = vNdc * vec2(uAspect, 1.0);
  vec2 b = Source(q, 1.0 + uLens.z);
  // Where the widest of the three leaves the picture, the lens shows black.
  if (Inside(b) < 0.5) {
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec2 g = Source(q, 1.0);
  vec2 r = Source(q, 1.0 - uLens.z);
  fragColor = vec4(Read(r).r, Read(g).g, Read(b).b, 1.0);
}
)";

inline constexpr const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aShape;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
flat out vec4 vShape;
void main() {
  vUv = aUv;
  vColor = aColor;
  vShape = aShape;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in vec4 vShape;
uniform sampler2D uAtlas;
out vec4 fragColor;
float RoundedBox(vec2 p, vec2 halfSize, float r) {
  vec2 q = abs(p) - halfSize + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
  int kind = int(vShape.x + 0.5);
  if (kind == 0) {
    // Distance-field text with a thin dark outline, so labels that float in
    // space read against bright gems as well as dark panels.
    float sd = texture(uAtlas, vUv).r;
    float w = max(fwidth(sd), 1e-3) * 0.75;
    float ink = smoothstep(0.5 - w, 0.5 + w, sd);
    float rim = smoothstep(0.36 - w, 0.36 + w, sd) * 0.55;
    float a = max(ink, rim);
    vec3 c = vColor.rgb * (ink / max(a, 1e-4));
    fragColor = vec4(c, a * vColor.a);
    return;
  }
  float d = RoundedBox(vUv, vShape.yz, vShape.w);
  float aa = max(fwidth(d), 1e-4);
  float inside = clamp(0.5 - d / aa, 0.0, 1.0);
  vec3 c = vColor.rgb;
  float a = inside;
  if (kind == 2 || kind == 3) {
    // A lighter edge line just inside the outline.
    float edge = clamp(1.0 - abs(d + 1.5 * aa) / (1.2 * aa), 0.0, 1.0);
    c = mix(c, c + vec3(0.28, 0.34, 0.42), edge * 0.8);
  }
  if (kind == 3) {
    // Panel backing: a gentle top-lit gradient and a soft halo outside.
    c *= 0.85 + 0.3 * clamp(vUv.y / vShape.z * 0.5 + 0.5, 0.0, 1.0);
    float halo = (1.0 - smoothstep(0.0, 18.0, d)) * step(0.0, d);
    fragColor = vec4(mix(vec3(0.25, 0.45, 0.8) * 0.4, c, inside), vColor.a * max(inside, halo * 0.22));
    return;
  }
  fragColor = vec4(c, a * vColor.a);
}
)";

inline constexpr const char* kVeilFs = R"(#version 330 core
in vec2 vNdc;
uniform vec4 uVeil;      // the fade: colour and how much of it
uniform float uVignette; // 0 the whole view .. 1 the narrowest tunnel
uniform vec4 uTint;      // a well around the eye: its colour and depth 0..1
uniform float uAspect;
out vec4 fragColor;
void main() {
  vec2 p = vNdc * vec2(uAspect, 1.0) / sqrt(uAspect * uAspect + 1.0);
  float r = length(p) * 1.4142;
  float inner = mix(1.25, 0.42, uVignette);
  float dark = smoothstep(inner, inner + 0.45, r) * clamp(uVignette * 4.0, 0.0, 1.0);
  float fade = clamp(uVeil.a, 0.0, 1.0);
  // Inside a well the edge of the view glows with its colour, the more the
  // deeper: light bent in from all round.
  float bend = uTint.a * (0.25 + 0.75 * smoothstep(0.2, 1.3, r));
  vec3 tint = uTint.rgb * bend * 0.55 * (1.0 - dark);
  // Premultiplied: the vignette darkens, the veil covers with its colour.
  fragColor = vec4(uVeil.rgb * fade + tint * (1.0 - fade), 1.0 - (1.0 - dark) * (1.0 - fade));
}
)";

}  // namespace gf::render::shaders

/*
 * Holds the GLSL texts of the renderer's programs as string constants, with a table describing
 * each slot and the functions that hand both out. A pixel program is stored as a bare body;
 * PixelText puts the common functions, and for the correction programs a second shared part, in
 * front of it. BuiltInTexts assembles the finished texts once, and ShaderProgramSource returns one
 * of them unless a replacement is set for the slot. The caller then pairs the text with a matching
 * stage and passes both to LinkShaderProgram. Many of the programs exchange coordinate maps, whose
 * third component tells whether the position in the first two is valid. The replacements are plain
 * global pointers without a lock, so setting and reading them belongs on one thread.
 */
#include "core/output/render/shader_programs.h"

#include <epoxy/gl.h>

#include <array>
#include <string>

#include "platform/gfx/gl_program.h"

namespace lw {
namespace {

// Every program's position goes through matProj (matrix times column vector). The records put
// pixel centres on whole numbers and GL half a pixel further: the position moves by a pixel
// short of kTie once, and the fragment stage takes that short distance back out of the texture
// coordinate, as the stand-in of the fixed-function draws does. Drawing into a texture flips y.
constexpr const char* kPixelVertexStage = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aTex;
layout(location = 2) in vec4 aColour;
uniform mat4 matProj;
uniform vec2 uViewport;
uniform int uFlipY;
const float kTie = 1.0 / 16.0;
out vec3 vTex;
out vec4 vColour;
void main() {
  vec4 p = matProj * vec4(aPos.xyz, 1.0);
  p.xy += vec2(1.0 / uViewport.x, -1.0 / uViewport.y) * (1.0 - 2.0 * kTie) * p.w;
  if (uFlipY != 0) p.y = -p.y;
  gl_Position = p;
  vTex = aTex.xyz;
  vColour = aColour;
}
)";

// vTex is declared although nothing reads it; it mirrors the output of the same name and type in
// the vertex stages. The colour is written as interpolated, without a texture or a uniform.
constexpr const char* kVertexFragmentStage = R"(#version 330 core
in vec3 vTex;
in vec4 vColour;
out vec4 oColour;
void main() { oColour = vColour; }
)";

// Takes positions in pixels with y pointing down and needs no matrix. In a 1920 by 1080 viewport
// (0, 0) becomes (-1, 1), the top left corner, and (960, 540) becomes (0, 0). No part of a pixel
// is added and y has no flip switch, unlike in kPixelVertexStage. It has no vColour output, so it
// links with a fragment stage that reads vTex alone, as kUnpack24 does.
constexpr const char* kScreenVertexStage = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aTex;
uniform vec2 uViewport;
out vec3 vTex;
void main() {
  gl_Position = vec4(aPos.x / uViewport.x * 2.0 - 1.0, 1.0 - aPos.y / uViewport.y * 2.0, 0.0, 1.0);
  vTex = aTex.xyz;
}
)";

// What every pixel program shares: the corrected coordinate, colour adjustment A, black-level
// expansion E, gamma G, the lift and the outside test.
constexpr const char* kPixelCommon = R"(#version 330 core
in vec3 vTex;
in vec4 vColour;
uniform int uFlipY;
out vec4 oColour;
const float kTie = 1.0 / 16.0;
vec3 Q() { return vTex - kTie * (dFdx(vTex) + (uFlipY != 0 ? dFdy(vTex) : -dFdy(vTex))); }
// The coordinate at the pixel's own centre: the geometry's shift undone (Q keeps the shifted
// grid's centres, where a texture drawn one texel a pixel is sampled with half a texel added).
vec3 C() {
  return vTex + (0.5 - kTie) * (dFdx(vTex) + (uFlipY != 0 ? dFdy(vTex) : -dFdy(vTex)));
}
vec3 A(vec3 c, vec3 k) {
  return mix(k * c, (k - 1.0) * (1.0 - c) + c, greaterThan(k, vec3(1.0)));
}
vec3 E(vec3 c) { return max(1.0627 * c - 0.0627, 0.0); }
vec3 G(sampler2D g, vec3 c) {
  return vec3(texture(g, vec2(c.r + 0.00197, 0.5)).r, texture(g, vec2(c.g + 0.00197, 0.5)).r,
              texture(g, vec2(c.b + 0.00197, 0.5)).r);
}
vec3 Lift(vec3 x, vec3 b, vec4 e) { return min(max(e.x * b + (1.0 - e.y * b) * x, b), vec3(1.0)); }
bool Outside(vec2 t) {
  vec2 o = (max(t, 1.0) - 1.0) - min(t, 0.0);
  return o.x != 0.0 || o.y != 0.0;
}
)";

// The position as texture coordinate, moved and flipped as the shared vertex stage does (its
// slot is linked with CoordToColor's pixel stage: the two are only drawn together).
constexpr const char* kCoordTexVS = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aTex;
uniform mat4 matProj;
uniform vec2 uViewport;
uniform int uFlipY;
const float kTie = 1.0 / 16.0;
out vec3 vTex;
out vec4 vColour;
void main() {
  vec4 p = matProj * vec4(aPos.xyz, 1.0);
  p.xy += vec2(1.0 / uViewport.x, -1.0 / uViewport.y) * (1.0 - 2.0 * kTie) * p.w;
  if (uFlipY != 0) p.y = -p.y;
  gl_Position = p;
  vTex = aPos.xyz;
  vColour = vec4(aTex.xyz, 0.0);
}
)";

// Positions land exactly where matProj puts them: neither the part-pixel move nor the y flip of
// kPixelVertexStage happens here. uViewport and uFlipY don't exist in this text, so setting them
// has no effect on it.
constexpr const char* kTransformVS = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aTex;
layout(location = 2) in vec4 aColour;
uniform mat4 matProj;
out vec3 vTex;
out vec4 vColour;
void main() {
  gl_Position = matProj * vec4(aPos.xyz, 1.0);
  vTex = aTex.xyz;
  vColour = aColour;
}
)";

// The lens model on the vertex positions, then moved and flipped as the shared vertex stage does
// (its slot is linked with CoordPassThrough's pixel stage: kind 9 draws the two together).
constexpr const char* kLensDistortionVS = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aTex;
layout(location = 2) in vec4 aColour;
uniform mat4 matProj;
uniform vec2 uViewport;
uniform int uFlipY;
const float kTie = 1.0 / 16.0;
uniform vec4 vFocal;
uniform vec4 vRadial;
uniform vec4 vTangential;
out vec3 vTex;
out vec4 vColour;
void main() {
  vec2 u = (aPos.xy - vFocal.zw) / vFocal.xy;
  float r2 = dot(u, u);
  float f = 1.0 + ((vRadial.z * r2 + vRadial.y) * r2 + vRadial.x) * r2;
  vec2 d = vec2(f * u.x + 2.0 * vTangential.x * u.x * u.y + vTangential.y * (r2 + 2.0 * u.x * u.x),
                f * u.y + vTangential.x * (r2 + 2.0 * u.y * u.y) + 2.0 * vTangential.y * u.x * u.y);
  vec4 p = matProj * vec4(d * vFocal.xy + vFocal.zw, aPos.zw);
  p.xy += vec2(1.0 / uViewport.x, -1.0 / uViewport.y) * (1.0 - 2.0 * kTie) * p.w;
  if (uFlipY != 0) p.y = -p.y;
  gl_Position = p;
  vTex = aTex.xyz;
  vColour = aColour;
}
)";

// Makes the corrected coordinate itself the colour, its third component included. Values below 0
// or above 1 survive only in a floating-point target, since a normalised one clamps them.
constexpr const char* kCoordToColor = R"(
void main() { oColour = vec4(Q(), 1.0); }
)";

// vAdjust.x above 0.5 turns the outside test on. A coordinate of exactly 0 or 1 still counts as
// inside. Outside pixels get 0 in the third component, which the map readers among these programs
// take as not valid; with the test off, the coordinate's own third component goes through.
constexpr const char* kCoordPassThrough = R"(
uniform vec4 vAdjust;
void main() {
  vec3 q = Q();
  oColour = vAdjust.x > 0.5 && Outside(q.xy) ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(q, 1.0);
}
)";

// The square of coordinates becomes a disc of radius 1 around its centre, and the distance from
// the centre becomes an angle, 90 degrees at the rim. For (0.75, 0.5), d is (0.5, 0), theta is 45
// degrees and the direction is (0.707, 0, 0.707). The rho test avoids 0 / 0 in the centre. Look
// rejects directions behind a view (w not positive) and those beyond its edges. The views are
// tried in order and the first hit wins, so the order of the matrices decides where views overlap.
// The result doesn't tell which view was hit; blue stays 0 when none was.
constexpr const char* kFisheyeViews = R"(
uniform vec4 vParam;
uniform mat4 matVP0;
uniform mat4 matVP1;
uniform mat4 matVP2;
uniform mat4 matVP3;
bool Look(mat4 m, vec4 p, out vec2 at) {
  vec4 v = m * p;
  if (v.w <= 0.0) return false;
  at = vec2((v.x / v.w + 1.0) * 0.5, (1.0 - v.y / v.w) * 0.5);
  return !Outside(at);
}
void main() {
  vec2 d = 2.0 * (Q().xy - 0.5);
  float rho = length(d);
  oColour = vec4(0.0, 0.0, 0.0, 1.0);
  if (rho > 1.0) return;
  float theta = rho * 1.57079632679;
  vec2 side = rho > 0.0 ? d * sin(theta) / rho : vec2(0.0);
  vec4 p = vec4(side, cos(theta), 1.0);
  vec2 at;
  if (Look(matVP0, p, at) || Look(matVP1, p, at) || Look(matVP2, p, at) || Look(matVP3, p, at)) {
    oColour = vec4(at, 1.0, 1.0);
  }
}
)";

// Chains two maps: the coordinate selects a place in texTrans and the three components found there
// are the result. The outside test looks at the coordinate before dimTrans scales it, so its
// limits stay 0 and 1 whatever part of the texture is in use.
constexpr const char* kTranslateMap = R"(
uniform vec4 vAdjust;
uniform vec4 dimTrans;
uniform sampler2D texTrans;
void main() {
  vec2 q = Q().xy;
  oColour = vAdjust.x > 0.5 && Outside(q) ? vec4(0.0, 0.0, 0.0, 1.0)
                                           : vec4(texture(texTrans, dimTrans.xy * q).xyz, 1.0);
}
)";

// The same lens formula as in kLensDistortionVS, worked out per pixel and written as a map; a
// change to one has to be made in the other to keep them in agreement. vFocal.xy divides and must
// not be 0, vFocal.zw is the centre. With vFocal (1, 1, 0.5, 0.5), vRadial.x 0.1 and the other
// terms 0, the coordinate (1.0, 0.5) gives u (0.5, 0), r2 0.25 and f 1.025, so x comes out as
// 1.0125. Results can thus leave 0..1, which a normalised target would cut off.
constexpr const char* kLensDistortionMap = R"(
uniform vec4 vFocal;
uniform vec4 vRadial;
uniform vec4 vTangential;
void main() {
  vec2 u = (Q().xy - vFocal.zw) / vFocal.xy;
  float r2 = dot(u, u);
  float f = 1.0 + ((vRadial.z * r2 + vRadial.y) * r2 + vRadial.x) * r2;
  vec2 d = vec2(f * u.x + 2.0 * vTangential.x * u.x * u.y + vTangential.y * (r2 + 2.0 * u.x * u.x),
                f * u.y + vTangential.x * (r2 + 2.0 * u.y * u.y) + 2.0 * vTangential.y * u.x * u.y);
  oColour = vec4(d * vFocal.xy + vFocal.zw, 1.0, 0.0);
}
)";

// Adds a correction to a base map, weighted by the correction's own third component and by
// vAdjust.x: base 0.40, delta 0.02, weight 0.5 and strength 1 give 0.41. The base must be flagged
// with exactly 1, so a value filtered between a valid and an invalid texel is dropped. Dropped
// pixels become all zero, which marks them as not valid for the next reader.
constexpr const char* kBaseDeltaMap = R"(
uniform sampler2D texBase;
uniform sampler2D texDelta;
uniform vec4 dimPrj;
uniform vec4 vAdjust;
void main() {
  vec2 m = dimPrj.xy * Q().xy;
  vec3 b = texture(texBase, m).xyz;
  vec3 d = texture(texDelta, m).xyz;
  oColour = b.z == 1.0 && d.z > 0.0 ? vec4(b.xy + d.xy * d.z * vAdjust.x, b.z, 0.0) : vec4(0.0);
}
)";

// Joins two maps into one: the first gives a camera position, which is taken relative to the
// rectangle in vExtVC (origin in xy, size in zw) and looked up in the second. With flags no
// greater than 1, the sum reaches 2 only when both are fully set; 1 and 0.5 give 1.5 and the pixel
// becomes zero. The size must not be 0.
constexpr const char* kCamToCanvasMap = R"(
uniform sampler2D texP2C;
uniform sampler2D texC2VC;
uniform vec4 vExtVC;
uniform vec4 dimVC;
uniform vec4 dimPrj;
void main() {
  vec3 cam = texture(texP2C, dimPrj.xy * Q().xy).xyz;
  vec2 c = (cam.xy - vExtVC.xy) / vExtVC.zw;
  vec3 s = texture(texC2VC, dimVC.xy * c + dimVC.zw).xyz;
  oColour = cam.z + s.z == 2.0 ? vec4(s.xy, s.z, 0.0) : vec4(0.0);
}
)";

// An S-shaped curve from two power halves that meet at c.r = 0.5, where both give vAdjust.x. With
// vAdjust (0.5, 2, 1) an input of 0.25 gives 0.125 and 0.75 gives 0.875. The max keeps a negative
// value out of the last pow, whose result would be undefined. Red alone is read and written to all
// three colours; alpha passes unchanged.
constexpr const char* kPureGammaCurve = R"(
uniform sampler2D texPure;
uniform vec4 dimPure;
uniform vec4 vAdjust;
void main() {
  vec4 c = texture(texPure, dimPure.xy * Q().xy);
  float p = vAdjust.x, e = vAdjust.y;
  float v = c.r < 0.5 ? p * pow(2.0 * c.r, e) : 1.0 - (1.0 - p) * pow(2.0 * (1.0 - c.r), e);
  oColour = vec4(vec3(pow(max(v, 0.0), vAdjust.z)), c.a);
}
)";

// CanvasLookup without its canvas map: drawn over a mesh, the content is read at the mesh's
// interpolated texture coordinates, where the canvas map of the same mesh would point.
constexpr const char* kMeshLookup = R"(
uniform sampler2D texCnt;
uniform vec4 dimCnt;
uniform vec4 vAdjust;
void main() {
  oColour = vec4(texture(texCnt, dimCnt.xy * Q().xy + dimCnt.zw).rgb * vAdjust.rgb, 1.0);
}
)";

// MeshLookup with the colours as they stand: no arithmetic after the read, so that the software
// renderer writes the filtered 8-bit texels without taking them through floats and back. The
// content's alpha must read as 1 (the caller's texture swizzle).
constexpr const char* kMeshCopy = R"(
uniform sampler2D texCnt;
uniform vec4 dimCnt;
void main() {
  oColour = texture(texCnt, dimCnt.xy * Q().xy + dimCnt.zw);
}
)";

// The canvas map's flag must be exactly 1, so pixels where filtering mixes valid and invalid
// texels take vDefCol. That colour is written with its own alpha and without vAdjust, while
// content gets alpha 1.
constexpr const char* kCanvasLookup = R"(
uniform sampler2D texCnt;
uniform sampler2D texVC;
uniform vec4 dimCnt;
uniform vec4 dimVC;
uniform vec4 vAdjust;
uniform vec4 vDefCol;
void main() {
  vec3 s = texture(texVC, dimVC.xy * Q().xy + dimVC.zw).xyz;
  vec4 c = vec4(texture(texCnt, dimCnt.xy * s.xy + dimCnt.zw).rgb * vAdjust.rgb, 1.0);
  oColour = s.z != 1.0 ? vDefCol : c;
}
)";

constexpr const char* kGammaContent = R"(
uniform sampler2D texCnt;
uniform sampler2D texGamma;
uniform vec4 dimCnt;
uniform vec4 vAdjust;
uniform vec4 vRelTexPos;
uniform vec4 vDefCol;
uniform vec4 vFinalScale;
void main() {
  vec3 h = C();
  bool valid = h.z > 0.0;
  vec2 s = valid ? h.xy / h.z : vec2(-1.0);
  vec2 t = (s - vRelTexPos.xy) * dimCnt.xy + vRelTexPos.zw;
  valid = valid && !Outside(t);
  vec3 x = G(texGamma, E(A(texture(texCnt, t).rgb, vAdjust.rgb))) * vFinalScale.rgb;
  oColour = valid ? vec4(x, 0.0) : vec4(vDefCol.rgb, 1.0);
}
)";

// Content and overlay each have a scale and offset from the same coordinate. Outside its area the
// content becomes vDefColor, while the overlay becomes fully transparent and lets the content
// show. Both tests come before dimCnt and dimAug scale into the textures. The overlay's colour
// must not be multiplied by its alpha beforehand, because mix does that: an alpha of 0.25 leaves
// 75 percent of the content.
constexpr const char* kAugmentOverlay = R"(
uniform sampler2D texCnt;
uniform sampler2D texAug;
uniform vec4 dimCnt;
uniform vec4 dimAug;
uniform vec4 vCntTrans;
uniform vec4 vAugTrans;
uniform vec4 vDefColor;
void main() {
  vec2 q = Q().xy;
  vec2 c = q * vCntTrans.xy + vCntTrans.zw;
  vec4 content = Outside(c) ? vDefColor : texture(texCnt, dimCnt.xy * c);
  vec2 a = q * vAugTrans.xy + vAugTrans.zw;
  vec4 aug = Outside(a) ? vec4(0.0) : texture(texAug, dimAug.xy * a);
  oColour = vec4(mix(content.rgb, aug.rgb, aug.a), 1.0);
}
)";

// The colour path of kGammaContent, with the homogeneous position read from a map instead of the
// mesh, and with a mask. vExtAdjust.x above 0.5 reads the mask at the canvas position, otherwise
// at the output's own coordinate; vExtAdjust.y up to 0.5 swaps the mask's red and blue. The mask
// also multiplies the default colour, so masked areas stay dark where there is no content.
constexpr const char* kCanvasWarp = R"(
uniform sampler2D texCnt;
uniform sampler2D texVC;
uniform sampler2D texMsk;
uniform sampler2D texGamma;
uniform vec4 vDimCnt;
uniform vec4 vDimVC;
uniform vec4 vDimMsk;
uniform vec4 vAdjust;
uniform vec4 vExtAdjust;
uniform vec4 vRelTexPos;
uniform vec4 vRelVCPos;
uniform vec4 vDefCol;
uniform vec4 vFinalScale;
void main() {
  vec2 q = Q().xy;
  vec3 h = texture(texVC, vDimVC.xy * q).xyz;
  bool valid = h.z > 0.0;
  vec2 s = valid ? h.xy / h.z : vec2(-1.0);
  vec3 m = texture(texMsk, vDimMsk.xy * (vExtAdjust.x > 0.5 ? s : q)).rgb;
  if (vExtAdjust.y <= 0.5) m = m.bgr;
  vec2 t = (s - vRelTexPos.xy) * vDimCnt.xy + vRelTexPos.zw;
  valid = valid && !Outside(t);
  vec3 x = G(texGamma, E(A(texture(texCnt, t).rgb, vAdjust.rgb))) * vFinalScale.rgb;
  oColour = valid ? vec4(x * m, 0.0) : vec4(vDefCol.rgb * m, 1.0);
}
)";

// What the warp and the camera families share: their common constants and the colour path from
// the content colour C, the blend S and the mask M (the colour-correction maps read at cm).
// CC is set for the colour-correction forms.
constexpr const char* kCorrectionShared = R"(
uniform sampler2D texCnt;
#ifdef CC
uniform sampler2D texCC0;
uniform sampler2D texCC1;
#endif
uniform sampler2D texBlend;
uniform sampler2D texMsk;
uniform sampler2D texGamma;
uniform vec4 dimCnt;
uniform vec4 dimPrj;
uniform vec4 dimMsk;
uniform vec4 vAdjust;
uniform vec4 vExtAdjust;
uniform vec4 vExtAdjust2;
uniform vec4 vFinalScale;
uniform vec4 vRelTexPos;
uniform vec4 vDefColor;
vec4 Corrected(vec3 C, vec3 S, vec3 M, bool valid, vec2 cm) {
#ifdef CC
  vec3 X = (C - texture(texCC0, cm).rgb) / (vAdjust.rgb * G(texGamma, E(texture(texCC1, cm).rgb)));
  X *= S * M;
#else
  vec3 X = G(texGamma, E(A(C, vAdjust.rgb))) * S * M;
#endif
  if (!valid) X = vDefColor.rgb;
  return vec4(Lift(X, S * vExtAdjust.y, vExtAdjust2), valid ? 0.0 : 1.0);
}
)";

// Kind 4: through a projector-to-camera and a homogeneous camera-to-canvas map.
constexpr const char* kCamBlendMaskBody = R"(
uniform sampler2D texP2C;
uniform sampler2D texC2VC;
uniform vec4 dimVC;
void main() {
  vec2 q = Q().xy;
  vec2 m = dimPrj.xy * q;
  vec3 cam = texture(texP2C, m).xyz;
  vec2 c = (cam.xy - dimPrj.zw) / vExtAdjust.zw;
  vec3 h = texture(texC2VC, dimVC.xy * c + dimVC.zw).xyz;
  vec2 s = h.z > 0.0 ? h.xy / h.z : vec2(-1.0);
  vec2 t = (s - vRelTexPos.xy) * dimCnt.xy + vRelTexPos.zw;
  bool valid = cam.z == 1.0 && h.z > 0.0 && !Outside(t);
  vec3 M = texture(texMsk, dimMsk.xy * (dimMsk.z > 0.5 ? s : q)).rgb;
  vec3 S = texture(texBlend, vExtAdjust.x > 0.5 ? dimPrj.xy * s : m).rgb * vFinalScale.rgb;
  oColour = Corrected(texture(texCnt, t).rgb, S, M, valid, m);
}
)";

// Kind 5: through a warp map.
constexpr const char* kWarpBlendMaskBody = R"(
uniform sampler2D texWarp;
void main() {
  vec2 q = Q().xy;
  vec2 w = dimPrj.xy * q;
  vec3 warp = texture(texWarp, w).xyz;
  vec2 p = warp.xy;
  vec3 M = texture(texMsk, dimMsk.xy * (dimMsk.z > 0.5 ? p : q)).rgb;
  vec3 S = texture(texBlend, vExtAdjust.x > 0.5 ? dimPrj.xy * p : w).rgb * vFinalScale.rgb;
  vec3 C = texture(texCnt, (p - vRelTexPos.xy) * dimCnt.xy + vRelTexPos.zw).rgb;
  oColour = Corrected(C, S, M, warp.z == 1.0, w);
}
)";

// Averages the neighbours that hold content (alpha exactly 0) to soften the edge towards
// vDefColor. vExtAdj.z is the number of samples per side, capped at 5 by the loops; the start
// offset comes from vFltPos0.xy, or from zw above 4. A pixel without content of its own takes the
// average while the count k is below vExtAdj.w; others keep their colour. With w 9, k 4 and own
// alpha 1 the share is 1.2 * 4 / 9, about 0.53; with own alpha 0 the factor is 1.4, so 7
// neighbours already give full content. No neighbours at all gives pure vDefColor.
constexpr const char* kSmoothBorderPass = R"(
uniform sampler2D texCnt;
uniform vec4 dimCnt;
uniform vec4 vExtAdj;
uniform vec4 vFltPos0;
uniform vec4 vDefColor;
void main() {
  vec2 p = dimCnt.xy * Q().xy;
  vec4 o = texture(texCnt, p);
  int n = int(vExtAdj.z);
  vec2 start = p - (n > 4 ? vFltPos0.zw : vFltPos0.xy);
  vec3 sum = vec3(0.0);
  float k = 0.0;
  for (int r = 0; r < 5; ++r) {
    if (r >= n) break;
    for (int c = 0; c < 5; ++c) {
      if (c >= n) break;
      vec4 s = texture(texCnt, start + vec2(float(c) * vFltPos0.x, float(r) * vFltPos0.y));
      if (s.a == 0.0) {
        sum += s.rgb;
        k += 1.0;
      }
    }
  }
  vec3 y = k > 0.0 && k < vExtAdj.w && o.a > 0.0 ? sum / k : o.rgb;
  float f = min((1.0 + 0.2 * (2.0 - o.a)) * k / vExtAdj.w, 1.0);
  oColour = mix(vDefColor, vec4(y, 1.0), f);
}
)";

// Follows two maps to the content and reads it either once, shifted by vFltPos0.xy, or with 16
// taps when vExtAdj.y is above 0.5. For the taps, vFltPos0.zw is the step between samples and
// vFltPos1 the offset of the fourth one. Row blends four reads across, then the four rows are
// blended down with the same weight texture; its four weights must add up to 1 or the brightness
// changes. The gain vExtAdj.x comes before A, and E is not part of this path.
constexpr const char* kBicubicCam = R"(
uniform sampler2D texCnt;
uniform sampler2D texP2C;
uniform sampler2D texC2VC;
uniform sampler2D texGamma;
uniform sampler2D texFilter;
uniform vec4 dimCnt;
uniform vec4 dimVC;
uniform vec4 dimPrj;
uniform vec4 vAdjust;
uniform vec4 vExtAdj;
uniform vec4 vFltPos0;
uniform vec4 vFltPos1;
uniform vec4 vRelTexPos;
uniform vec4 vDefColor;
vec4 CalcPoly(float u, vec4 a, vec4 b, vec4 c, vec4 d) {
  vec4 w = texture(texFilter, vec2(u + 0.00197, 0.5));
  return a * w.x + b * w.y + c * w.z + d * w.w;
}
vec4 Row(vec2 t, float dy, float fx) {
  vec2 d = vFltPos0.zw;
  return CalcPoly(fx, texture(texCnt, t + vec2(-d.x, dy)), texture(texCnt, t + vec2(0.0, dy)),
                  texture(texCnt, t + vec2(d.x, dy)), texture(texCnt, t + vec2(vFltPos1.x, dy)));
}
vec3 Bicubic(vec2 t) {
  vec2 f = fract(t / vFltPos0.zw);
  return CalcPoly(f.y, Row(t, -vFltPos0.w, f.x), Row(t, 0.0, f.x), Row(t, vFltPos0.w, f.x),
                  Row(t, vFltPos1.y, f.x)).rgb;
}
void main() {
  vec3 cam = texture(texP2C, dimPrj.xy * Q().xy).xyz;
  vec3 s = texture(texC2VC, dimVC.xy * cam.xy).xyz;
  bool valid = cam.z + s.z == 2.0;
  vec2 t = (s.xy - vRelTexPos.xy) * dimCnt.xy + vRelTexPos.zw;
  vec3 c = vExtAdj.y > 0.5 ? Bicubic(t) : texture(texCnt, t + vFltPos0.xy).rgb;
  vec3 x = G(texGamma, A(c * vExtAdj.x, vAdjust.rgb));
  oColour = vec4(valid ? x : vDefColor.rgb, 1.0);
}
)";

// The sweet-spot value the original text named is supplied by nothing: its lower bound is taken
// as 0, what an unset constant holds, so the clamp keeps the colour within 0..1.
constexpr const char* kCamMatrix = R"(
uniform sampler2D texCnt;
uniform sampler2D texP2S;
uniform sampler2D texBlend;
uniform sampler2D texS2VC;
uniform sampler2D texGamma;
uniform sampler2D texFilter;
uniform vec4 dimCnt;
uniform vec4 dimVC;
uniform vec4 dimPrj;
uniform vec4 vAdjust;
uniform vec4 vExtAdj;
uniform mat4 mVCam;
uniform vec4 vFltPos0;
uniform vec4 vFltPos1;
uniform vec4 vDefColor;
void main() {
  vec4 sp = texture(texP2S, dimPrj.xy * Q().xy);
  vec3 c = vec3((sp.x - 0.5) * vExtAdj.x, (sp.y - 0.5) * vExtAdj.y, sp.z * vExtAdj.x);
  vec4 v = mVCam * vec4(c, 1.0);
  vec2 pos = v.xy / v.w / vExtAdj.xy + 0.5;
  bool valid = sp.w != 0.0 && !Outside(pos);
  vec4 blend = texture(texBlend, dimPrj.xy * pos);
  vec3 canvas = texture(texS2VC, dimVC.xy * pos).xyz;
  valid = valid && canvas.z != 0.0;
  vec3 colour = texture(texCnt, dimCnt.xy * canvas.xy).rgb;
  if (vExtAdj.w < 0.5) {
    colour = G(texGamma, A(colour, vAdjust.rgb)) * blend.rgb;
    if (blend.r == 1.0 && blend.a != 0.0) colour = clamp(colour, 0.0, 1.0);
  }
  oColour = vec4(valid ? colour : vDefColor.rgb, 1.0);
}
)";

// Reads packed three-byte pixels out of a four-channel texture. vTex.x counts output columns, not
// 0..1, and fCorrX is the width of one texel. Column 5 starts at byte 15, which is texel 3, byte
// 3: its blue is that texel's alpha, and green and red are the next texel's blue and green. This
// fits bytes stored in the order blue, green, red with the texture's channels as blue, green, red,
// alpha. At the end of a row t1 can lie past the last texel, but for k 0 and 1 it isn't used.
constexpr const char* kUnpack24 = R"(#version 330 core
in vec3 vTex;
uniform sampler2D texIn;
uniform float fCorrX;
out vec4 oColour;
void main() {
  int n = 3 * int(floor(vTex.x));
  int i = n / 4, k = n - 4 * i;
  vec4 t0 = texture(texIn, vec2((float(i) + 0.5) * fCorrX, vTex.y));
  vec4 t1 = texture(texIn, vec2((float(i) + 1.5) * fCorrX, vTex.y));
  vec3 c = k == 0 ? t0.rgb : k == 1 ? vec3(t0.a, t0.r, t0.g)
         : k == 2 ? vec3(t1.b, t0.a, t0.r) : vec3(t1.g, t1.b, t0.a);
  oColour = vec4(c, 1.0);
}
)";

// Turns the names into the braced initialiser of the constants array. Entries left out become
// null, which ends the list; a program with all kMaxShaderConstants names has no null behind them,
// and one name more doesn't compile.
#define LW_CONSTANTS(...) \
  { __VA_ARGS__ }

// The slot is the index into this table, so the rows must stand in the order of SLWShaderSlot; the
// compiler notices a surplus row but not two swapped ones. The names carry a leading $ that the
// uniforms in the GLSL texts lack. uViewport and uFlipY are in none of the lists, so whoever draws
// has to set them separately. Several programs share a feature bit, such as 0x4 for the
// blend-and-mask family. CoordToColor lists a single null and therefore counts as having no
// constants.
const SLWShaderProgramInfo kPrograms[kShaderSlotCount] = {
    {"TransformVS", kStageVertex, "vs_2_0", 0, LW_CONSTANTS("$matProj")},
    {"CamBlendMask", kStagePixel, "ps_2_a", 0x4,
     LW_CONSTANTS("$texCnt", "$texP2C", "$texC2VC", "$texBlend", "$texMsk", "$texGamma", "$dimCnt",
                  "$dimVC", "$dimPrj", "$dimMsk", "$vAdjust", "$vExtAdjust", "$vExtAdjust2",
                  "$vFinalScale", "$vRelTexPos", "$vDefColor")},
    {"CamBlendMaskCC", kStagePixel, "ps_2_a", 0x4,
     LW_CONSTANTS("$texCnt", "$texCC0", "$texCC1", "$texP2C", "$texC2VC", "$texBlend", "$texMsk",
                  "$texGamma", "$dimCnt", "$dimVC", "$dimPrj", "$dimMsk", "$vAdjust", "$vExtAdjust",
                  "$vExtAdjust2", "$vFinalScale", "$vRelTexPos", "$vDefColor")},
    {"CamBlendMaskCCAlt", kStagePixel, "ps_2_a", 0x4,
     LW_CONSTANTS("$texCnt", "$texCC0", "$texCC1", "$texP2C", "$texC2VC", "$texBlend", "$texMsk",
                  "$texGamma", "$dimCnt", "$dimVC", "$dimPrj", "$dimMsk", "$vAdjust", "$vExtAdjust",
                  "$vExtAdjust2", "$vFinalScale", "$vRelTexPos", "$vDefColor")},
    {"WarpBlendMask", kStagePixel, "ps_2_a", 0x4,
     LW_CONSTANTS("$texCnt", "$texWarp", "$texBlend", "$texMsk", "$texGamma", "$dimCnt", "$dimPrj",
                  "$dimMsk", "$vAdjust", "$vExtAdjust", "$vExtAdjust2", "$vFinalScale",
                  "$vRelTexPos", "$vDefColor")},
    {"WarpBlendMaskCC", kStagePixel, "ps_2_a", 0x4,
     LW_CONSTANTS("$texCnt", "$texCC0", "$texCC1", "$texWarp", "$texBlend", "$texMsk", "$texGamma",
                  "$dimCnt", "$dimPrj", "$dimMsk", "$vAdjust", "$vExtAdjust", "$vExtAdjust2",
                  "$vFinalScale", "$vRelTexPos", "$vDefColor")},
    {"CoordPassThrough", kStagePixel, "ps_2_0", 0x8, LW_CONSTANTS("$vAdjust")},
    {"FisheyeViews", kStagePixel, "ps_2_a", 0x8,
     LW_CONSTANTS("$vParam", "$matVP0", "$matVP1", "$matVP2", "$matVP3")},
    {"TranslateMap", kStagePixel, "ps_2_0", 0x8,
     LW_CONSTANTS("$vAdjust", "$dimTrans", "$texTrans")},
    {"LensDistortionVS", kStageVertex, "vs_2_0", 0,
     LW_CONSTANTS("$matProj", "$vFocal", "$vRadial", "$vTangential")},
    {"LensDistortionMap", kStagePixel, "ps_2_0", 0x8,
     LW_CONSTANTS("$vFocal", "$vRadial", "$vTangential")},
    {"CoordTexVS", kStageVertex, "vs_2_0", 0, LW_CONSTANTS("$matProj")},
    {"CoordToColor", kStagePixel, "ps_2_0", 0, LW_CONSTANTS(nullptr)},
    {"GammaContent", kStagePixel, "ps_2_0", 0x10,
     LW_CONSTANTS("$texCnt", "$texGamma", "$dimCnt", "$vAdjust", "$vRelTexPos", "$vDefCol",
                  "$vFinalScale")},
    {"CanvasWarp", kStagePixel, "ps_2_0", 0x20,
     LW_CONSTANTS("$texCnt", "$texVC", "$texMsk", "$texGamma", "$vDimCnt", "$vDimVC", "$vDimMsk",
                  "$vAdjust", "$vExtAdjust", "$vRelTexPos", "$vRelVCPos", "$vDefCol",
                  "$vFinalScale")},
    {"CanvasLookup", kStagePixel, "ps_2_0", 0x80,
     LW_CONSTANTS("$texCnt", "$texVC", "$dimCnt", "$dimVC", "$vAdjust", "$vDefCol")},
    {"PureGammaCurve", kStagePixel, "ps_2_0", 0x1000,
     LW_CONSTANTS("$texPure", "$dimPure", "$vAdjust")},
    {"CamToCanvasMap", kStagePixel, "ps_2_0", 0x2000,
     LW_CONSTANTS("$texP2C", "$texC2VC", "$vExtVC", "$dimVC", "$dimPrj")},
    {"BaseDeltaMap", kStagePixel, "ps_2_0", 0x4000,
     LW_CONSTANTS("$texBase", "$texDelta", "$dimPrj", "$vAdjust")},
    {"SmoothBorderPass", kStagePixel, "ps_2_a", 0x8000,
     LW_CONSTANTS("$texCnt", "$dimCnt", "$vExtAdj", "$vFltPos0", "$vDefColor")},
    {"BicubicCam", kStagePixel, "ps_3_0", 0x10000,
     LW_CONSTANTS("$texCnt", "$texP2C", "$texC2VC", "$texGamma", "$texFilter", "$dimCnt", "$dimVC",
                  "$dimPrj", "$vAdjust", "$vExtAdj", "$vFltPos0", "$vFltPos1", "$vRelTexPos",
                  "$vDefColor")},
    {"CamMatrix", kStagePixel, "ps_2_a", 0x20000,
     LW_CONSTANTS("$texCnt", "$texP2S", "$texBlend", "$texS2VC", "$texGamma", "$texFilter",
                  "$dimCnt", "$dimVC", "$dimPrj", "$vAdjust", "$vExtAdj", "$mVCam", "$vFltPos0",
                  "$vFltPos1", "$vDefColor")},
    {"AugmentOverlay", kStagePixel, "ps_2_0", 0x40000,
     LW_CONSTANTS("$texCnt", "$texAug", "$dimCnt", "$dimAug", "$vCntTrans", "$vAugTrans",
                  "$vDefColor")},
    {"MeshLookup", kStagePixel, "ps_2_0", 0, LW_CONSTANTS("$texCnt", "$dimCnt", "$vAdjust")},
    {"MeshCopy", kStagePixel, "ps_2_0", 0, LW_CONSTANTS("$texCnt", "$dimCnt")},
};

// Bodies passed here must not bring a #version line or declare vTex, vColour, uFlipY or oColour
// again, since kPixelCommon already does.
std::string PixelText(const char* body, bool cc, const char* shared = "") {
  std::string text(kPixelCommon);
  // The define has to follow the #version line, which must come first in a GLSL text, and precede
  // the shared part, whose #ifdef tests it.
  if (cc) text += "#define CC\n";
  // The body comes last because GLSL wants functions declared before they are called, and main
  // calls Q, Outside and Corrected.
  return text + shared + body;
}

// The built-in texts, the pixel programs with the shared part in front.
const std::array<std::string, kShaderSlotCount>& BuiltInTexts() {
  // Built on the first call and not changed afterwards, so pointers into these strings stay valid
  // while the program runs. A slot that gets no assignment below would hold an empty text and fail
  // to compile.
  static const std::array<std::string, kShaderSlotCount> texts = [] {
    std::array<std::string, kShaderSlotCount> t;
    // The vertex texts are complete stages with their own #version line and so bypass PixelText.
    t[kShaderTransformVS] = kTransformVS;
    t[kShaderLensDistortionVS] = kLensDistortionVS;
    t[kShaderCoordTexVS] = kCoordTexVS;
    t[kShaderCamBlendMask] = PixelText(kCamBlendMaskBody, false, kCorrectionShared);
    t[kShaderCamBlendMaskCC] = PixelText(kCamBlendMaskBody, true, kCorrectionShared);
    // The same text as CamBlendMaskCC: a change to the shared body or to the CC branch reaches
    // both slots.
    t[kShaderCamBlendMaskCCAlt] = PixelText(kCamBlendMaskBody, true, kCorrectionShared);
    t[kShaderWarpBlendMask] = PixelText(kWarpBlendMaskBody, false, kCorrectionShared);
    t[kShaderWarpBlendMaskCC] = PixelText(kWarpBlendMaskBody, true, kCorrectionShared);
    t[kShaderCoordPassThrough] = PixelText(kCoordPassThrough, false);
    t[kShaderFisheyeViews] = PixelText(kFisheyeViews, false);
    t[kShaderTranslateMap] = PixelText(kTranslateMap, false);
    t[kShaderLensDistortionMap] = PixelText(kLensDistortionMap, false);
    t[kShaderCoordToColor] = PixelText(kCoordToColor, false);
    t[kShaderGammaContent] = PixelText(kGammaContent, false);
    t[kShaderCanvasWarp] = PixelText(kCanvasWarp, false);
    t[kShaderCanvasLookup] = PixelText(kCanvasLookup, false);
    t[kShaderPureGammaCurve] = PixelText(kPureGammaCurve, false);
    t[kShaderCamToCanvasMap] = PixelText(kCamToCanvasMap, false);
    t[kShaderBaseDeltaMap] = PixelText(kBaseDeltaMap, false);
    t[kShaderSmoothBorderPass] = PixelText(kSmoothBorderPass, false);
    t[kShaderBicubicCam] = PixelText(kBicubicCam, false);
    t[kShaderCamMatrix] = PixelText(kCamMatrix, false);
    t[kShaderAugmentOverlay] = PixelText(kAugmentOverlay, false);
    t[kShaderMeshLookup] = PixelText(kMeshLookup, false);
    t[kShaderMeshCopy] = PixelText(kMeshCopy, false);
    return t;
  }();
  return texts;
}

// Null means the built-in text. The pointer is kept and not the characters, so a replacement must
// outlive its use here.
std::array<const char*, kShaderSlotCount> gOverrides = {};
// Held apart because the unpacking program has no slot in the table.
const char* gUnpack24Override = nullptr;

}  // namespace

// Both arguments must be complete stages whose outputs and inputs match, and a GL context must be
// current on the calling thread.
uint32_t LinkShaderProgram(const char* vertexText, const char* fragmentText) {
  return lwos::gfx::LinkGlProgram(vertexText, fragmentText);
}

// The slot indexes the table directly and must be lower than kShaderSlotCount; the same holds for
// the other functions that take a slot.
const SLWShaderProgramInfo& ShaderProgramInfo(SLWShaderSlot slot) {
  return kPrograms[slot];
}

// Counts up to the first null. The limit is tested before the array is read, because a full list
// has no null to stop at: CamBlendMaskCC gives 18, MeshCopy 2 and CoordToColor 0.
int32_t ShaderConstantCount(SLWShaderSlot slot) {
  int32_t n = 0;
  while (n < kMaxShaderConstants && kPrograms[slot].constants[n] != nullptr) ++n;
  return n;
}

// The result is not the caller's to free: it points into the static texts or at the replacement
// itself.
const char* ShaderProgramSource(SLWShaderSlot slot) {
  return gOverrides[slot] != nullptr ? gOverrides[slot] : BuiltInTexts()[slot].c_str();
}

// Takes effect when the source is next asked for; a program already linked from the earlier text
// stays as it is.
void SetShaderProgramSource(SLWShaderSlot slot, const char* text) {
  gOverrides[slot] = text;
}

// This stage divides by uViewport, so neither component may be 0. uFlipY appears in this stage and
// in the pixel stage, and after linking it is one uniform, so a single setting keeps the
// geometry's flip and Q's correction in step.
const char* PixelProgramVertexStage() {
  return kPixelVertexStage;
}

const char* VertexProgramFragmentStage() {
  return kVertexFragmentStage;
}

// To be linked with ScreenQuadVertexStage, whose vTex must run over pixel columns in x for the
// byte arithmetic to work.
const char* Unpack24Source() {
  return gUnpack24Override != nullptr ? gUnpack24Override : kUnpack24;
}

const char* ScreenQuadVertexStage() {
  return kScreenVertexStage;
}

// Stores the pointer as SetShaderProgramSource does, so the text must stay alive until it is
// replaced.
void SetUnpack24Source(const char* text) {
  gUnpack24Override = text;
}

}  // namespace lw

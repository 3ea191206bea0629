#pragma once
// The programs of the output's shader set: for each slot its name, stage, recorded profile,
// feature bit and the names of its constants in their fixed order, and its GLSL text. Pixel
// programs are linked with the shared vertex stage; the three vertex programs are linked with a
// fragment stage that only passes the colour on, so that each slot is one GL program.
#include <cstdint>

#include "core/output/render/shader_set.h"

namespace lw {

inline constexpr int32_t kMaxShaderConstants = 18;

enum SLWShaderStage : int32_t { kStageVertex = 0, kStagePixel = 1 };

struct SLWShaderProgramInfo {
  const char* name;
  int32_t stage;
  const char* profile;  // recorded only: GLSL 330 is compiled for every profile
  uint32_t featureBit;  // 0: made on demand (or with the first pixel program)
  const char* constants[kMaxShaderConstants];  // uniform names, null-terminated when shorter
};

const SLWShaderProgramInfo& ShaderProgramInfo(SLWShaderSlot slot);
// The number of named constants of the slot's program.
int32_t ShaderConstantCount(SLWShaderSlot slot);
// The GLSL text of the slot's program (its stage only), or the text a test put in its place.
const char* ShaderProgramSource(SLWShaderSlot slot);
// Test seam: text replaces the slot's built-in text until it is called again with null.
void SetShaderProgramSource(SLWShaderSlot slot, const char* text);
// The vertex stage every pixel program is linked with, and the fragment stage of the vertex
// programs.
const char* PixelProgramVertexStage();
const char* VertexProgramFragmentStage();
// The format converter's unpacking program (pixel stage) and its screen-space vertex stage.
const char* Unpack24Source();
const char* ScreenQuadVertexStage();
// Both stages compiled and linked into one GL program; 0 on any failure, nothing left behind.
uint32_t LinkShaderProgram(const char* vertexText, const char* fragmentText);
// Unpack24's text, or the text a test put in its place (null restores it).
void SetUnpack24Source(const char* text);

}  // namespace lw

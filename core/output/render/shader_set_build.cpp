// Building the shader set: each program compiled and linked from its GLSL text at run time, its
// constants found by name, and the feature groups made, kept or released as the render context
// asks.
#include <epoxy/gl.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/shader_programs.h"
#include "core/output/render/shader_set.h"

namespace lw {
namespace {

// The && chain stops at the first mismatch, the terminating zero included, so a name shorter than
// four characters is not read past its end.
bool IsSampler(const char* name) {
  return name[0] == '$' && name[1] == 't' && name[2] == 'e' && name[3] == 'x';
}

// The uniform locations by name (without the "$"), each sampler given the next texture unit in
// the program's constant order.
void FindConstants(SLWShaderSet* set, SLWShaderSlot slot, GLuint program) {
  const SLWShaderProgramInfo& info = ShaderProgramInfo(slot);
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  // glUniform1i below writes to the program in use, so the new one has to be current; the caller's
  // program is put back at the end.
  glUseProgram(program);
  GLint unit = 0;
  // Entries beyond the program's constant count thereby become null handles as well.
  std::fill(set->handles[slot], set->handles[slot] + kShaderHandles, -1);
  for (int32_t i = 0; i < ShaderConstantCount(slot); ++i) {
    const char* name = info.constants[i];
    const GLint at = glGetUniformLocation(program, name + 1);
    set->handles[slot][i] = at;
    if (IsSampler(name)) {
      if (at >= 0) glUniform1i(at, unit);
      // The unit advances even for a sampler the linker dropped, so units depend on the table's
      // order alone: if the second of three samplers is unused, the third still gets unit 2.
      ++unit;
    }
  }
  set->stageUniforms[slot][0] = glGetUniformLocation(program, "matProj");
  set->stageUniforms[slot][1] = glGetUniformLocation(program, "uViewport");
  set->stageUniforms[slot][2] = glGetUniformLocation(program, "uFlipY");
  glUseProgram(static_cast<GLuint>(previous));
}

}  // namespace

int SLWShaderSet::CompileProgram(SLWShaderSlot slot) {
  // Repeated builds rely on this to keep finished programs. It also means that a changed source
  // text has no effect until ReleaseProgram has emptied the slot.
  if (programs[slot] != 0) return 1;
  const SLWShaderProgramInfo& info = ShaderProgramInfo(slot);
  // CoordTexVS is only drawn with CoordToColor, LensDistortionVS with CoordPassThrough: their
  // slots hold the pairs.
  const char* fragment = slot == kShaderCoordTexVS ? ShaderProgramSource(kShaderCoordToColor)
                         : slot == kShaderLensDistortionVS
                             ? ShaderProgramSource(kShaderCoordPassThrough)
                             : VertexProgramFragmentStage();
  // A slot holds a complete linked program, so a vertex slot is paired with the fragment stage
  // chosen above and a pixel slot with the common vertex stage.
  const GLuint program =
      info.stage == kStageVertex
          ? LinkShaderProgram(ShaderProgramSource(slot), fragment)
          : LinkShaderProgram(PixelProgramVertexStage(), ShaderProgramSource(slot));
  // Success is judged by the program name alone; GL errors from compiling or linking are drained
  // so that a later glGetError does not report them.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (program == 0) return 0;
  programs[slot] = program;
  FindConstants(this, slot, program);
  // From here on BeginRenderToTexture puts the projection into the set instead of the device.
  // Without a device the flag stays as it is.
  if (slot == kShaderTransformVS && device != nullptr) {
    bVertexShaders = 1;
  }
  return 1;
}

void SLWShaderSet::ReleaseProgram(SLWShaderSlot slot) {
  if (programs[slot] != 0) glDeleteProgram(programs[slot]);
  programs[slot] = 0;
  // 0 is a valid uniform location, but Handle() looks at the program first and still answers -1
  // for an emptied slot.
  std::fill(handles[slot], handles[slot] + kShaderHandles, 0);
  std::fill(stageUniforms[slot], stageUniforms[slot] + 3, 0);
  // The projections and the flag belong to this program; once it is gone, drawings go back to the
  // device's projection.
  if (slot == kShaderTransformVS) {
    std::fill(projection, projection + 16, 0.0f);
    std::fill(savedVsProjection, savedVsProjection + 16, 0.0f);
    bVertexShaders = 0;
  }
}

void SLWShaderSet::PublishCaps(SLWRenderCaps* caps) const {
  if (caps == nullptr) return;
  caps->correctionLevel = correctionLevel;
  caps->bGammaContent = bGammaContent;
  caps->capsWordA = capsWordA;
  caps->capsWordB = capsWordB;
}

namespace {

void ReleaseSlots(SLWShaderSet* set, std::initializer_list<SLWShaderSlot> slots) {
  for (SLWShaderSlot slot : slots) set->ReleaseProgram(slot);
}

constexpr SLWShaderSlot kCorrectionGroup[] = {kShaderCamBlendMaskCC, kShaderCamBlendMaskCCAlt,
                                              kShaderCamBlendMask, kShaderWarpBlendMaskCC,
                                              kShaderWarpBlendMask};
constexpr std::initializer_list<SLWShaderSlot> kMappingGroup = {
    kShaderCoordPassThrough, kShaderFisheyeViews, kShaderTranslateMap, kShaderLensDistortionMap};

// The vertex programs, when the first pixel program is asked for.
void BuildVertexPrograms(SLWShaderSet* set, const SLWDxRenderContext* context) {
  // The vertex arrays are taken over even when no vertex program follows, because SetVertexLayout
  // chooses them by vertex format alone.
  set->declPosTex = context->pDeclPosTex;
  set->declPosColTex = context->pDeclPosColTex;
  if (context->bHwVertexProcessing == 0) {
    ReleaseSlots(set, {kShaderTransformVS, kShaderLensDistortionVS});
    return;
  }
  if (set->CompileProgram(kShaderTransformVS) != 1) {
    // Releasing TransformVS although its compilation failed is not idle: it also zeroes the
    // projections and bVertexShaders. The lens program is not kept without it.
    ReleaseSlots(set, {kShaderTransformVS, kShaderLensDistortionVS});
    return;
  }
  std::copy(context->projection, context->projection + 16, set->projection);
  // TransformVS remains usable on its own, so a failure here is not counted and does not change
  // the result of Build.
  if (set->CompileProgram(kShaderLensDistortionVS) != 1) {
    set->ReleaseProgram(kShaderLensDistortionVS);
  }
}

// Bit 0x4: all five or none; a failure takes the mapping group (bit 0x8) down with it.
void BuildCorrectionGroup(SLWShaderSet* set, uint32_t* accepted, int* failures) {
  if ((*accepted & 0x4) == 0) {
    for (SLWShaderSlot slot : kCorrectionGroup) set->ReleaseProgram(slot);
    set->correctionLevel = 0;
    return;
  }
  for (size_t i = 0; i < std::size(kCorrectionGroup); ++i) {
    if (set->CompileProgram(kCorrectionGroup[i]) == 1) continue;
    // The test comes before the decrement, so a failure at i = 2 releases 2, 1 and 0 and the
    // unsigned index never wraps inside the loop.
    for (size_t j = i + 1; j-- > 0;) set->ReleaseProgram(kCorrectionGroup[j]);
    ++*failures;
    *accepted &= ~0x4u;
    set->correctionLevel = 0;
    // A mapping group that was asked for counts as a second failure. BuildMappingGroup runs next
    // with the same mask, finds the bit cleared and does not compile the group again.
    if ((*accepted & 0x8) != 0) {
      ++*failures;
      *accepted &= ~0x8u;
    }
    ReleaseSlots(set, kMappingGroup);
    return;
  }
  set->correctionLevel = 2;
}

void BuildMappingGroup(SLWShaderSet* set, uint32_t* accepted, int* failures) {
  if ((*accepted & 0x8) == 0) {
    ReleaseSlots(set, kMappingGroup);
    return;
  }
  // The results of these two are ignored: either may be missing while the group is still accepted
  // and nothing is counted.
  set->CompileProgram(kShaderFisheyeViews);
  set->CompileProgram(kShaderTranslateMap);
  if (set->CompileProgram(kShaderCoordPassThrough) != 1) {
    ++*failures;
    *accepted &= ~0x8u;
    ReleaseSlots(set, kMappingGroup);
    return;
  }
  // Unlike CoordPassThrough this failure is counted but keeps bit 0x8, so Build returns 0 while
  // the rest of the group stays in place.
  if (set->CompileProgram(kShaderLensDistortionMap) != 1) {
    ++*failures;
    set->ReleaseProgram(kShaderLensDistortionMap);
  }
}

// One bit, one program: compiled when accepted (a failure counted and the bit cleared unless
// uncounted), released when not.
bool BuildSingle(SLWShaderSet* set, uint32_t bit, SLWShaderSlot slot, uint32_t* accepted,
                 int* failures, bool counted) {
  if ((*accepted & bit) == 0) {
    set->ReleaseProgram(slot);
    return false;
  }
  if (set->CompileProgram(slot) == 1) return true;
  // An uncounted program that fails leaves its bit set, so builtMask can hold a bit whose slot is
  // empty; HasProgram tells the truth.
  if (counted) {
    ++*failures;
    *accepted &= ~bit;
  }
  return false;
}

}  // namespace

int SLWShaderSet::Build(SLWDxRenderContext* context, const float* bgColor) {
  if (targetState >= 1 && targetState <= 4) return 0;
  if (context == nullptr) return 0;
  // The programs were made for the former device, so they go before the pointer is replaced.
  // ReleaseAll also zeroes builtMask, which makes the vertex programs get built again below.
  if (device != nullptr && device != context->pDevice) ReleaseAll(this);
  device = context->pDevice;
  // What the draws remember of GL state is known again only from the next draw on.
  std::fill(std::begin(layouts), std::end(layouts), LayoutState{});
  fixedValuesKnown = false;
  sprite = context->pSprite;
  line = context->pLine;
  font = context->pFont;
  fontLarge = context->pFontLarge;
  capsWordB = 4;
  capsWordA = 16;
  compileFlags = 0;
  SetDefaultColor(bgColor);
  // A feature mask of 0x7FFFF becomes 0x7F0BE here. A context that is not created yields 0, and
  // the steps below then release programs instead of compiling them.
  uint32_t accepted = (context->bCreated != 0 ? context->featureMask : 0u) & kShaderAcceptedBits;
  if (accepted != 0 && device != nullptr && !device->MakeCurrent()) accepted = 0;
  const uint32_t before = builtMask;
  int failures = 0;
  // The vertex programs are attempted only on the step from no such bits to some. While builtMask
  // keeps one of them, a failed vertex program is not retried and a changed bHwVertexProcessing is
  // not noticed.
  if ((accepted & kShaderVertexBits) != 0 && (builtMask & kShaderVertexBits) == 0) {
    BuildVertexPrograms(this, context);
    builtMask |= kShaderVertexBits;
  }
  BuildCorrectionGroup(this, &accepted, &failures);
  BuildMappingGroup(this, &accepted, &failures);
  bGammaContent = BuildSingle(this, 0x10, kShaderGammaContent, &accepted, &failures, true) ? 1 : 0;
  BuildSingle(this, 0x40000, kShaderAugmentOverlay, &accepted, &failures, false);
  constexpr struct {
    uint32_t bit;
    SLWShaderSlot slot;
  } kSingles[] = {{0x20, kShaderCanvasWarp},       {0x80, kShaderCanvasLookup},
                  {0x1000, kShaderPureGammaCurve}, {0x2000, kShaderCamToCanvasMap},
                  {0x4000, kShaderBaseDeltaMap},   {0x8000, kShaderSmoothBorderPass},
                  {0x10000, kShaderBicubicCam},    {0x20000, kShaderCamMatrix}};
  for (const auto& single : kSingles) {
    BuildSingle(this, single.bit, single.slot, &accepted, &failures, true);
  }
  // Failures above may have cleared the last bits, so this test has to follow all groups. If only
  // 0x20 was asked for and its program failed, the vertex programs made moments ago are released
  // again.
  if (((before | builtMask) & kShaderVertexBits) != 0 && (accepted & kShaderVertexBits) == 0) {
    ReleaseSlots(this, {kShaderTransformVS, kShaderLensDistortionVS});
  }
  // What is stored is the mask left after failures, not the one asked for; the next build uses it
  // to decide about the vertex programs.
  builtMask = accepted;
  return failures == 0 ? 1 : 0;
}

}  // namespace lw

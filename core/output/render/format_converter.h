#pragma once
// The render context's format converter: the one program that unpacks 3-byte pixels uploaded
// into a 4-byte texture, with the screen quad it is drawn with.

#include <cstdint>

#include "core/output/render/render_texture.h"
#include "core/runtime/display/display_helpers.h"

namespace lw {

class SLWGlDevice;

// The image pixel format the quad was last made for when it was made for none.
inline constexpr int32_t kFormatConverterNoFormat = 47;

struct SLWFormatConverter {
  int32_t bCreated;
  SLWGlDevice* device;  // one reference held while created
  uint32_t shader;      // GL program of the unpacking pass, 0 none
  uint32_t table;       // the program whose uniforms the handles below name, 0 none
  int32_t hTexIn;       // uniform location of the packed texture
  int32_t hCorrX;       // uniform of one packed texel's width in texture coordinates
  SLWVertexBuffer quad;
  SLWVertexBufferDesc quadDesc;
  // What the quad was last written for: width, height, u and v extents, target format.
  float lastWidth;
  float lastHeight;
  float lastU;
  float lastV;
  int32_t lastFormat;

  // Everything 0, the quad description too, and no target format yet, so that the first
  // conversion writes the quad.
  SLWFormatConverter();

  // Compiles Unpack24, finds texIn and fCorrX and makes the quad (four placeholder vertices).
  // 0 for a null device or when already created; 1 made; -1 failed (everything made released,
  // the record cleared).
  int Create(SLWGlDevice* device);
  // The program and the quad released, the record empty again.
  void Release();

  // The quad for a target of width x height pixels with texture extents u and v, rewritten only
  // when one of them or the target format changed. 1; 0 for a format other than 24-bit RGB (0);
  // -1 when the buffer cannot be written.
  static int UpdateQuad(SLWFormatConverter* converter, float width, float height, float u, float v,
                        int32_t format);
  // Unpacks the 24-bit pixels whose bytes were copied into source (a 32-bit texture) into
  // target's texture: the target cleared, its content rectangle drawn with Unpack24 reading the
  // source by point sampling. 1; 0 without a created converter, a target or source texture, or
  // for a target that is not 24-bit RGB; -1 when a GL step fails (the caller's framebuffer,
  // viewport, program and bindings are put back on every path).
  static int Convert(SLWFormatConverter* converter, SLWRenderTexture* target,
                     const SLWRenderTexture* source);
};

}  // namespace lw

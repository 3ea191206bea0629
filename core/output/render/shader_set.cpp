/*
 * Redirects drawing into a texture and back again, points the vertex attributes at the bound
 * buffer, and frees the set's GL objects. BeginRenderToTexture references the target, saves
 * depth-test and projection state and attaches the texture to a reusable framebuffer;
 * EndRenderToTexture restores the state, copies the pixels out if asked, and leaves the cleanup to
 * Finish. The two are tied together by targetState: a begin is refused while it is 1 to 4, an end
 * outside that range. The GL calls act on the current context, so the device's context must be
 * current.
 */
#include "core/output/render/shader_set.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/runtime/records/record_helpers.h"

namespace lw {
namespace {

// States 0 (fresh or cleared) and 5 (finished) both leave the set free, so a first drawing and a
// later one start alike.
bool Busy(const SLWShaderSet* set) {
  return set->targetState >= 1 && set->targetState <= 4;
}

// Only table entries whose format field is 0 count as depth formats here. Unknown and colour
// formats both give 0, which EnsureRenderToSurface turns into -1 when depth was asked for.
uint32_t DepthInternalFormat(int32_t depthFormat) {
  const SLWGlFormat* f = FindGlFormat(depthFormat);
  return f != nullptr && f->format == 0 ? f->internalFormat : 0;
}

void SetDepthTest(uint32_t on) {
  if (on != 0) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
}

// Ends a drawing: depth test back, the framebuffer let go, the target released, state 5.
void Finish(SLWShaderSet* set) {
  SetDepthTest(set->savedZEnable);
  if (set->device != nullptr) {
    set->device->BindBackBuffer();
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // glFramebufferTexture2D acts on the bound framebuffer, so the set's own one is bound once more
  // just to detach the texture. Left attached, a texture deleted later would keep its storage for
  // as long as this framebuffer referred to it.
  if (set->renderToSurface != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, set->renderToSurface);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    if (set->device != nullptr) {
      set->device->BindBackBuffer();
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  }
  // Gives back the reference BeginRenderToTexture took; the null pointer keeps a second pass from
  // releasing it twice.
  if (set->targetSurface != nullptr) set->targetSurface->Release();
  set->targetSurface = nullptr;
  set->targetState = kTargetIdle;
}

}  // namespace

void SLWShaderSet::SetDefaultColor(const float* rgba) {
  SLWRendererBgColor colour{};
  SetRendererBgColor(rgba, &colour);
  std::copy(colour.color, colour.color + 4, defaultColor);
  borderColor = colour.packed;
}

void SLWShaderSet::SetProjection(const float* m) {
  // The old matrix must be saved before the loop overwrites it. There is one level of saving, so
  // two calls without RestoreShaderMatrix between them lose the first matrix.
  std::copy(projection, projection + 16, savedVsProjection);
  for (int r = 0; r < 4; ++r) {
    // For example m[12] lands in projection[3]. m must not point into projection or
    // savedVsProjection, which are written while m is still being read.
    for (int c = 0; c < 4; ++c) projection[r * 4 + c] = m[c * 4 + r];
  }
}

int SLWShaderSet::EnsureRenderToSurface(const SLWSurfaceDesc& desc, int32_t depthFormat) {
  // A repeated request with the same size and formats costs nothing. On a difference the depth
  // buffer is made anew, while the framebuffer name is generated once and reused.
  if (renderToSurface != 0 && rtsDesc.format == desc.format && rtsDesc.width == desc.width &&
      rtsDesc.height == desc.height && rtsDepthFormat == depthFormat) {
    return 1;
  }
  if (renderToSurface == 0) glGenFramebuffers(1, &renderToSurface);
  if (rtsDepthBuffer != 0) glDeleteRenderbuffers(1, &rtsDepthBuffer);
  rtsDepthBuffer = 0;
  const uint32_t depth = DepthInternalFormat(depthFormat);
  // Depth format 0 means no depth buffer is wanted, so a failed lookup is an error only for a
  // non-zero request.
  if (depthFormat != 0 && depth == 0) return -1;
  if (depth != 0) {
    glGenRenderbuffers(1, &rtsDepthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, rtsDepthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, depth, desc.width, desc.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
  rtsDesc = desc;
  rtsDepthFormat = depthFormat;
  return renderToSurface != 0 ? 1 : -1;
}

int SLWShaderSet::BeginRenderToTexture(int32_t depthFormat, SLWShaderSet* set, SLWRenderTexture* rt,
                                       int32_t bClear, const float* projection,
                                       const SLWViewport* viewport, uint32_t clearColor) {
  // These refusals come before anything is changed, so a 0 leaves the set as it was.
  if (set == nullptr || Busy(set) || rt == nullptr || rt->texture == nullptr) return 0;
  SLWDeviceTexture* texture = rt->texture;
  if (texture->glName() == 0 || texture->glFormat().format == 0) return 0;  // no surface
  // From here on a failure has to leave through Finish: a plain return would keep the set busy and
  // the texture referenced.
  set->targetState = kTargetDrawing;
  texture->AddRef();
  set->targetSurface = texture;
  if (set->device != nullptr) {
    std::copy(set->device->projection, set->device->projection + 16, set->savedProjection);
  }
  set->savedZEnable = glIsEnabled(GL_DEPTH_TEST) ? 1u : 0u;
  // Errors left over from earlier GL calls are drained, otherwise the check at the end would blame
  // this drawing for them.
  while (glGetError() != GL_NO_ERROR) {
  }
  const SLWSurfaceDesc desc{texture->d3dFormat(), texture->width(), texture->height()};
  if (set->EnsureRenderToSurface(desc, depthFormat) != 1) {
    Finish(set);
    return -1;
  }
  SetDepthTest(depthFormat != 0 ? 1u : 0u);
  glBindFramebuffer(GL_FRAMEBUFFER, set->renderToSurface);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glName(), 0);
  // With rtsDepthBuffer 0 this detaches whatever depth buffer an earlier drawing left on the
  // reused framebuffer.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                            set->rtsDepthBuffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Finish(set);
    return -1;
  }
  // A given viewport wins. Otherwise a scale other than 1 limits the drawing to the content's part
  // of the texture: with scaleU 0.75 and contentWidth 768 the viewport is 768 wide even if the
  // texture has 1024 columns.
  if (viewport != nullptr) {
    glViewport(viewport->x, viewport->y, viewport->width, viewport->height);
    glDepthRange(viewport->minZ, viewport->maxZ);
  } else if (std::fabs(rt->scaleU - 1.0f) >= 1e-7f || std::fabs(rt->scaleV - 1.0f) >= 1e-7f) {
    glViewport(0, 0, static_cast<GLsizei>(rt->contentWidth),
               static_cast<GLsizei>(rt->contentHeight));
    glDepthRange(0.0, 1.0);
  } else {
    glViewport(0, 0, texture->width(), texture->height());
  }
  if (bClear == 0) return 1;
  // The word is packed ARGB while GL takes red, green, blue, alpha: 0x80FF4000 gives 1.0, 0.251,
  // 0.0 and 0.502.
  glClearColor(static_cast<float>((clearColor >> 16) & 0xFF) / 255.0f,
               static_cast<float>((clearColor >> 8) & 0xFF) / 255.0f,
               static_cast<float>(clearColor & 0xFF) / 255.0f,
               static_cast<float>((clearColor >> 24) & 0xFF) / 255.0f);
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  if (depthFormat != 0) {
    glClearDepth(1.0);
    glClearStencil(0);
    mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  }
  glClear(mask);
  // With vertex programs the matrix goes into the set, transposed, and a null projection falls
  // back to the one saved from the device. Without them the device takes a given matrix unchanged.
  if (set->bVertexShaders != 0) {
    set->SetProjection(projection != nullptr ? projection : set->savedProjection);
  } else if (projection != nullptr && set->device != nullptr) {
    std::copy(projection, projection + 16, set->device->projection);
  }
  if (glGetError() != GL_NO_ERROR) {
    Finish(set);
    return -1;
  }
  return 1;
}

int SLWShaderSet::EndRenderToTexture(SLWShaderSet* set, SLWDeviceTexture* dstSurface,
                                     int32_t bRestore, int32_t bRestoreProjection) {
  if (set == nullptr || !Busy(set)) return 0;
  glFlush();
  // bRestoreProjection matters only without vertex programs; with them bRestore alone brings the
  // matrix back.
  if (bRestore != 0) {
    if (set->bVertexShaders != 0) {
      RestoreShaderMatrix(set);
    } else if (bRestoreProjection != 0 && set->device != nullptr) {
      std::copy(set->savedProjection, set->savedProjection + 16, set->device->projection);
    }
  }
  int result = 1;
  SLWDeviceTexture* source = set->targetSurface;
  if (dstSurface != nullptr && source != nullptr) {
    if ((source->usage() & kUsageRenderTarget) != 0) {
      // The conditions run left to right, so ReadRows writes into the destination's memory only
      // after pool, size and format have matched.
      result = dstSurface->pool() == kPoolSystemMemory && dstSurface->width() == source->width() &&
                       dstSurface->height() == source->height() &&
                       dstSurface->d3dFormat() == source->d3dFormat() &&
                       source->ReadRows(dstSurface->bits(), dstSurface->pitch())
                   ? 1
                   : -1;
    } else if (dstSurface->pitch() > source->pitch() ||
               dstSurface->d3dFormat() != source->d3dFormat()) {
      // The row copy below takes the destination's pitch in bytes from each source row, so a
      // larger destination pitch would read beyond the row and, on the last one, beyond the
      // buffer.
      result = -1;
    } else {
      std::vector<uint8_t> rows(static_cast<size_t>(source->pitch()) * source->height());
      // The destination is read as well because all of its rows are written back. With 480 source
      // rows and 600 destination rows, rows 0 to 479 are replaced and 480 to 599 return unchanged.
      std::vector<uint8_t> target(static_cast<size_t>(dstSurface->pitch()) * dstSurface->height());
      const int32_t h = std::min(source->height(), dstSurface->height());
      result = source->ReadRows(rows.data(), source->pitch()) &&
                       dstSurface->ReadRows(target.data(), dstSurface->pitch())
                   ? 1
                   : -1;
      if (result == 1) {
        // Each side steps by its own pitch: with 320 bytes in the source and 256 in the
        // destination, row 2 goes from offset 640 to offset 512 and its last 64 bytes are dropped.
        for (int32_t y = 0; y < h; ++y) {
          std::memcpy(target.data() + static_cast<size_t>(y) * dstSurface->pitch(),
                      rows.data() + static_cast<size_t>(y) * source->pitch(),
                      static_cast<size_t>(dstSurface->pitch()));
        }
        result = dstSurface->WriteRows(target.data(), dstSurface->pitch()) ? 1 : -1;
      }
    }
  }
  // This has to follow the copy, since it gives up the reference held on source. It runs after a
  // failed copy too, so the set is free again either way.
  Finish(set);
  return result;
}

int SLWShaderSet::RestoreShaderMatrix(SLWShaderSet* set) {
  if (set == nullptr || set->bVertexShaders == 0) return 0;
  std::copy(set->savedVsProjection, set->savedVsProjection + 16, set->projection);
  return 1;
}

int SLWShaderSet::ReleaseRenderToSurface(SLWShaderSet* set) {
  if (set == nullptr || Busy(set) || set->renderToSurface == 0) return 0;
  glDeleteFramebuffers(1, &set->renderToSurface);
  if (set->rtsDepthBuffer != 0) glDeleteRenderbuffers(1, &set->rtsDepthBuffer);
  set->renderToSurface = set->rtsDepthBuffer = 0;
  set->rtsDesc = {};
  set->rtsDepthFormat = 0;
  return 1;
}

}  // namespace lw

namespace lw {

// Attribute 0 is the position, 1 the texture coordinate and 2 the colour, although the colour
// precedes the coordinate in memory. The vertex buffer must be bound beforehand, because
// glVertexAttribPointer records the buffer bound at that moment.
void SLWShaderSet::SetVertexLayout(SLWShaderSet* set, uint32_t fvf, uint32_t stride) {
  if (set == nullptr) return;
  uint32_t array = 0;
  if (fvf == 0x10102u && set->declPosTex != 0) {
    array = set->declPosTex;
  } else if (fvf == 0x10142u && set->declPosColTex != 0) {
    array = set->declPosColTex;
  } else {
    if (set->fixedVertexArray == 0) glGenVertexArrays(1, &set->fixedVertexArray);
    array = set->fixedVertexArray;
  }
  glBindVertexArray(array);
  GLint buffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  const uint32_t generation = VertexBufferGeneration();
  LayoutState* known = nullptr;
  // Finds this array's entry, or else the first unused one. If all entries belong to other arrays,
  // known stays null: the attributes are still set, but nothing is remembered.
  for (LayoutState& l : set->layouts) {
    if (l.array == array || (known == nullptr && l.array == 0)) known = &l;
    if (l.array == array) break;
  }
  if (known != nullptr && known->array == array && known->buffer == static_cast<uint32_t>(buffer) &&
      known->fvf == fvf && known->stride == stride && known->generation == generation) {
    // The attributes point where they should; only the values of the absent ones are context
    // state that others change.
    if ((fvf & 0x40) == 0) glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    if (((fvf >> 8) & 0xF) == 0) glVertexAttrib4f(1, 0.0f, 0.0f, 0.0f, 1.0f);
    return;
  }
  if (known != nullptr) *known = {array, static_cast<uint32_t>(buffer), fvf, stride, generation};
  const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
  const auto s = static_cast<GLsizei>(stride);
  size_t offset = 0;
  // Position bits equal to 4 mean four floats (16 bytes); any other value is read as three floats
  // (12 bytes).
  const bool rhw = (fvf & 0xE) == 0x4;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, s, at(offset));
  offset += rhw ? 16 : 12;
  if ((fvf & 0x40) != 0) {
    glEnableVertexAttribArray(2);
    // A packed ARGB word lies in little-endian memory as blue, green, red, alpha; GL_BGRA puts the
    // channels in order and normalising maps 0..255 to 0..1.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, at(offset));
    offset += 4;
  } else {
    glDisableVertexAttribArray(2);
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (((fvf >> 8) & 0xF) != 0) {
    static constexpr GLint kSizes[4] = {2, 3, 4, 1};
    // The two size bits are a code, not a count. For 0x10142 the code is 1, so three floats are
    // read at offset 16, after 12 bytes of position and 4 of colour.
    const GLint size = kSizes[(fvf >> 16) & 0x3];
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, size, GL_FLOAT, GL_FALSE, s, at(offset));
  } else {
    glDisableVertexAttribArray(1);
    glVertexAttrib4f(1, 0.0f, 0.0f, 0.0f, 1.0f);
  }
}

void SLWShaderSet::ReleaseCoordTexVS(SLWShaderSet* set) {
  if (set != nullptr) set->ReleaseProgram(kShaderCoordTexVS);
}

void SLWShaderSet::ReleaseCoordToColor(SLWShaderSet* set) {
  if (set != nullptr) set->ReleaseProgram(kShaderCoordToColor);
}

int SLWShaderSet::SetCoordTexProjection(SLWShaderSet* set) {
  if (set == nullptr || set->programs[kShaderCoordTexVS] == 0) return 0;
  const GLuint program = set->programs[kShaderCoordTexVS];
  const GLint matProj = glGetUniformLocation(program, "matProj");
  if (matProj < 0) return 0;
  // glUniform calls write to the program in use, so this one is made current briefly and the
  // caller's is put back.
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(program);
  // The stored form is the matrix the program multiplies column vectors with, row by row.
  glUniformMatrix4fv(matProj, 1, GL_TRUE, set->projection);
  glUseProgram(static_cast<GLuint>(previous));
  return 1;
}

void SLWShaderSet::ReleaseAll(SLWShaderSet* set) {
  if (set == nullptr) return;
  // Without this reset ReleaseRenderToSurface would refuse during a drawing and the framebuffer's
  // name would be lost in Clear.
  set->targetState = 0;
  ReleaseRenderToSurface(set);
  for (uint32_t& program : set->programs) {
    if (program != 0) glDeleteProgram(program);
  }
  for (int32_t i = 0; i < set->samplerCount; ++i) glDeleteSamplers(1, &set->samplers[i].name);
  if (set->fixedProgram != 0) glDeleteProgram(set->fixedProgram);
  if (set->fixedVertexArray != 0) glDeleteVertexArrays(1, &set->fixedVertexArray);
  if (set->streamBuffer != 0) glDeleteBuffers(1, &set->streamBuffer);
  if (set->streamIndexBuffer != 0) glDeleteBuffers(1, &set->streamIndexBuffer);
  // This comes last because it wipes the names needed above. It also nulls the device and the
  // borrowed pointers, so Build has to run before the set is used again.
  set->Clear();
}

}  // namespace lw

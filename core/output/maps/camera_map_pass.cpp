/*
 * Builds a temporary pass job on the stack that borrows its textures and vertex buffer from the
 * content job, draws it into the content job's own camera map, and takes the borrowed handles out
 * again before the pass job goes out of scope.
 */
#include "core/output/maps/camera_map_pass.h"

#include <cstring>

namespace lw {
namespace {

bool HoldsTexture(const SLWRenderTexture* rt) {
  return rt != nullptr && rt->texture != nullptr;
}

}  // namespace

int RerenderCameraMapJob(SLWShaderSet* set, SLWRenderJob* content, const float* projection) {
  if (set == nullptr || content == nullptr || content->tKind != 4 ||
      (content->tSubMode != 0 && content->tSubMode != 1)) {
    return 0;
  }
  SLWRenderTexture* map = content->Texture(kCameraMapSlot);
  SLWRenderTexture* base = content->Texture(kBaseMapSlot);
  SLWRenderTexture* delta = content->Texture(kDeltaMapSlot);
  if (!HoldsTexture(map) || !HoldsTexture(base) || !HoldsTexture(delta) || map->bPixelCoords != 0) {
    return 0;
  }
  SLWRenderJob pass;
  pass.tKind = 24;
  LendTexture(pass.AddTexture(), base);
  LendTexture(pass.AddTexture(), delta);
  // The content job's buffer is lent as well; the pass must not release it.
  pass.vertexBuffer = content->vertexBuffer;
  pass.vbDesc = content->vbDesc;
  std::memcpy(pass.quadParams, content->quadParams, sizeof(pass.quadParams));
  pass.finalScale[0] = 1.0f;
  const int drawn = RenderJobIntoTexture(map, set, &pass, projection);
  // Slots 0 and 1 are base and delta, in the order they were added. Both are detached whether or
  // not the draw succeeded; the result is judged only afterwards.
  ForgetLentTexture(pass.Texture(0));
  ForgetLentTexture(pass.Texture(1));
  pass.vertexBuffer = SLWVertexBuffer{};
  return drawn == 1 ? 1 : 0;
}

}  // namespace lw

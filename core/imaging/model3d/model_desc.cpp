#include "core/imaging/model3d/model_desc.h"

#include <cstring>

namespace lw {

namespace {

void ResetFixedPart(SLWModel3D* model) {
  std::memset(static_cast<void*>(model), 0, kModel3DFixedBytes);
  model->placement.fCreateMesh = 7;
  for (float& s : model->placement.scale) s = 1.0f;
}

}  // namespace

SLWModel3D::SLWModel3D() {
  ResetFixedPart(this);
  subMeshes.Init();
}

void SLWModel3D::Clear() {
  subMeshes.Reserve(0, false);
  ResetFixedPart(this);
}

}  // namespace lw

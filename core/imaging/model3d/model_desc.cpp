/*
 * Resets, frees and copies a model description: the bytes before headerSize are handled as one raw
 * block, while the sub-mesh array goes through its own methods.
 */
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
  ResetFixedPart(this);
}

void SLWModel3D::ClearAll() {
  subMeshes.count = 0;
  Clear();
}

void SLWModel3D::Release() {
  FreeSubMeshes();
  Clear();
}

void SLWModel3D::FreeSubMeshes() {
  subMeshes.Reserve(0, false);
}

int SLWModel3D::Assign(const SLWModel3D& source) {
  if (&source == this) return 1;
  std::memcpy(static_cast<void*>(this), &source, kModel3DFixedBytes);
  // The fixed part is already overwritten by now, even when this returns 0.
  return subMeshes.Assign(source.subMeshes) == 1 ? 1 : 0;
}

}  // namespace lw

#pragma once
// The description of a 3D model that a content space or a model calibration takes its geometry
// from: which model file, how the core places it, how the mesh is built, which cull mode applies
// and which sub-meshes are used (an empty selection means all of them).
#include <cstddef>
#include <cstdint>

#include "core/imaging/geometry/model_mesh.h"
#include "core/runtime/base/array.h"

namespace lw {

// A selected sub-mesh: its index (-1 when not given) and its name.
struct SLWSubMeshRef {
  int32_t index = -1;
  char name[72] = {};
};
static_assert(sizeof(SLWSubMeshRef) == 76);

inline constexpr int32_t kModel3DFixedBytes = 708;

struct SLWModel3D {
  char name[260];  // full path of the model file, empty for none
  int32_t tForceCullMode;
  int32_t bUseTransMat;
  char transMatName[260];
  char transMatNode[72];
  SLWModelPlacement placement;
  int32_t headerSize = kModel3DFixedBytes;
  SLWArray<SLWSubMeshRef> subMeshes;
  int32_t iWords[2] = {0, 0};

  // No file, the placement at its defaults (build flags 7, scale 1), no sub-mesh selected.
  SLWModel3D();
  SLWModel3D(const SLWModel3D&) = delete;
  SLWModel3D& operator=(const SLWModel3D&) = delete;

  // Sets the fixed part back as constructed; the sub-mesh selection is not touched.
  void Clear();
  // Empties the sub-mesh selection (storage kept), then Clear.
  void ClearAll();
  // Frees the sub-mesh storage, then Clear.
  void Release();
  // Frees the sub-mesh storage only.
  void FreeSubMeshes();
  // Copies the fixed part and the sub-mesh selection; 0 when the selection cannot be copied.
  int Assign(const SLWModel3D& source);
};
static_assert(offsetof(SLWModel3D, headerSize) == kModel3DFixedBytes);

}  // namespace lw

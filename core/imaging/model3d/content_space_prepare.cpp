/*
 * Checks a content space's header, then builds its mesh and creates its inverse map, stopping at
 * the first step that fails. The checks come before the first write, so a space they refuse is
 * unchanged; a later failure leaves what the earlier steps stored.
 */
#include "core/imaging/model3d/content_space_prepare.h"

#include <cmath>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/model3d/generated_meshes.h"
#include "core/imaging/model3d/model_import.h"

namespace lw {
namespace {

int Refuse(int* err, int error) {
  if (err != nullptr) *err = error;
  return 0;
}

int BuildDefaultGrid(SLWContentSpaceHeader* h, SLWModelMesh* mesh) {
  // Either side of 1e-7 or less replaces the whole rectangle: right 3 with the rest 0 has a width
  // but no height, so the 3 is lost too.
  if (std::fabs(h->defaultModelRight - h->defaultModelLeft) <= 1e-7f ||
      std::fabs(h->defaultModelBottom - h->defaultModelTop) <= 1e-7f) {
    h->defaultModelLeft = -1000.0f;
    h->defaultModelTop = 1000.0f;
    h->defaultModelRight = 1000.0f;
    h->defaultModelBottom = -1000.0f;
  }
  const float rect[4] = {h->defaultModelLeft, h->defaultModelTop, h->defaultModelRight,
                         h->defaultModelBottom};
  // The grid's own error is dropped because the caller reports 48 for a failure here.
  int ignored = 0;
  return BuildFlatGridMesh(mesh, rect, 10.0f, 10.0f, &ignored);
}

}  // namespace

int PrepareContentSpace(SLWContentSpace* space, int* err) {
  if (space == nullptr) return Refuse(err, 9);
  SLWContentSpaceHeader& h = space->header;
  if (h.width < 1 || h.height < 1 ||
      (h.kind != kContentSpaceTexture && h.kind != kContentSpacePose) || h.name[0] == 0) {
    return Refuse(err, 9);
  }
  if (h.kind == kContentSpacePose) return Refuse(err, 79);
  if (space->model.name[0] == 0) {
    if (BuildDefaultGrid(&h, &space->mesh) != 1) return Refuse(err, 48);
  } else {
    int error = 0;
    if (BuildModel3DMesh(&space->model, &space->mesh, &error) != 1) return Refuse(err, error);
  }
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, h.width, h.height, LW_PF_FLOAT_RGBA, 2, 0, 0, 0) != 1 ||
      SLWImage::Create(&space->inverseMap, &desc, 1) != 1) {
    return Refuse(err, 40);
  }
  if (err != nullptr) *err = 0;
  return 1;
}

int SLWContentSpace::Prepare(SLWContentSpace* space, int* err) {
  return PrepareContentSpace(space, err);
}

}  // namespace lw

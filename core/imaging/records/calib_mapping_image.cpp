/*
 * Builds the mapping image of a calibration record from planes of its projector map, PrjBmp. One
 * geometry plane is copied as it is; for two, the second is copied from plane 3 or computed from
 * the first by the record's homography, and MergeMappingPlanes then combines them in plane 0.
 */
#include "core/imaging/geometry/homography.h"
#include "core/imaging/records/calib_record_queries.h"
#include "core/imaging/records/calib_records.h"

namespace lw {
namespace {

// Filled, with its bytes, size, rows and row table.
const SLWImageBuffer* Usable(const SLWImage& image, int32_t index) {
  // There is no check for a negative index; the callers pass 0, 1 and 3.
  if (index >= image.planes.count) return nullptr;
  const SLWImageBuffer* p = image.planes.data[index];
  return p != nullptr && p->state == 1 && p->data != nullptr && p->size != 0 && p->rowCount > 0 &&
                 p->rows != nullptr
             ? p
             : nullptr;
}

int FillPlane(SLWImage* out, int32_t index, const SLWImageBuffer* from, int32_t userWord) {
  SLWImageBuffer* plane = SLWImage::GetPlane(out, index);
  if (plane == nullptr) return 0;
  return SLWImageBuffer::Fill(plane, from->data, from->size, nullptr, userWord);
}

}  // namespace

// Returns 1 when out is built, 0 when the record allows no mapping, and -1 when building fails. On
// 0 out is untouched, since all those checks come before Create.
int SLWCalibData::MakeMappingImage(const SLWCalibData* record, SLWImage* out) {
  if (record == nullptr || out == nullptr) return 0;
  const SLWMethDesc& m = record->MethDesc;
  if (m.tCorrGeom != 1 && m.tCorrGeom != 2) return 0;
  const SLWImage& map = record->PrjBmp;
  const int32_t planes = map.planes.count;
  const bool plain = m.tCorrColor == 0 || m.tCorrColor == 1;
  const SLWImageBuffer* p = nullptr;
  if (plain && planes > 0) {
    p = Usable(map, 0);
  } else if (m.tCorrColor == 2 && (m.fExtCorrColor & 1u) != 0 && planes > 1) {
    p = Usable(map, 1);
  }
  if (p == nullptr) return 0;
  const SLWImageBuffer* q = plain && planes >= 4 ? Usable(map, 3) : nullptr;
  const bool two = m.tCorrGeom == 2;
  if (two && record->LoD0Plane.bFilled == 0 && q == nullptr) return 0;

  SLWImageDesc desc = map.desc;
  desc.tDesired = two ? 2 : 1;
  if (SLWImage::Create(out, &desc, 0) != 1 || FillPlane(out, 0, p, 1) != 1) return -1;
  if (!two) return 1;
  if (q != nullptr) {
    if (FillPlane(out, 1, q, 2) != 1) return -1;
  } else {
    SLWImageBuffer* second = SLWImage::GetPlane(out, 1);
    if (second == nullptr ||
        MapPlaneByHomography(&out->desc, &record->LoD0Plane, reinterpret_cast<float*>(second->data),
                             &out->desc,
                             reinterpret_cast<const float*>(SLWImage::GetPlane(out, 0)->data),
                             1e-7f, 0.0f, 0.0f) != 1) {
      return -1;
    }
    // The homography writes bare floats, so the state and user word that Fill would set are set by
    // hand.
    second->state = 1;
    second->userWord = 2;
  }
  MergeMappingPlanes(out);
  return 1;
}

}  // namespace lw

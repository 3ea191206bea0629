/*
 * Resets and deep-copies a content record. The image, grid and mask are copied through their own
 * functions and the remaining fields word by word. A copy ends either complete or, on failure,
 * with the record reset, so a reader does not meet a mix of two records.
 */
#include "core/imaging/records/dx_content.h"

#include <new>

namespace LWRunTimeEnvironement {
namespace {

// Every value word of the record, without the image, grid and mask it owns.
void CopyWords(const SLWDxContent& from, SLWDxContent* to) {
  to->fChanged = from.fChanged;
  to->tSource = from.tSource;
  to->fImage = from.fImage;
  to->fContent = from.fContent;
  to->fGeometry = from.fGeometry;
  to->colorFactors = from.colorFactors;
  to->gamma = from.gamma;
  to->subKind2Factor = from.subKind2Factor;
  to->iUploadParam = from.iUploadParam;
  to->bAspectFromCalib = from.bAspectFromCalib;
  to->bDelivered = from.bDelivered;
  for (int i = 0; i < 4; ++i) {
    to->subRect[i] = from.subRect[i];
    to->secondRect[i] = from.secondRect[i];
    to->geometry[i] = from.geometry[i];
  }
  to->calibId = from.calibId;
  // Only the pointer value is copied. Both records then refer to the same pixels, and the writer
  // must keep them alive for both; the same goes for syncHandle below.
  to->pImageObject = from.pImageObject;
  to->imageObjectDesc = from.imageObjectDesc;
  to->placement = from.placement;
  to->syncHandle = from.syncHandle;
}

}  // namespace

void SLWDxContent::Reset() {
  // Marks all parts as changed, so the next reader rebuilds from the cleared state.
  fChanged = kContentResetChanges;
  tSource = 0;
  fImage = 0;
  fContent = 0;
  fGeometry = 0;
  colorFactors = lw::SLWColorFactors::Defaults();
  gamma = 1.0f;
  subKind2Factor = 0.0f;
  iUploadParam = 0;
  bAspectFromCalib = 0;
  bDelivered = 0;
  const float subRectReset[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float geometryReset[4] = {0.0f, 0.5f, 0.2f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    subRect[i] = subRectReset[i];
    secondRect[i] = 0.0f;
    geometry[i] = geometryReset[i];
  }
  calibId = 0;
  pImageObject = nullptr;
  imageObjectDesc = lw::SLWImageDesc{};
  placement = SLWContentPlacement{};
  syncHandle = nullptr;
  lw::SLWImage::Reset(&image);
  lw::SLWWarpGrid::Clear(&grid);
  lw::SLWMask::Clear(&mask);
}

int SLWDxContent::CopyFrom(const SLWDxContent* source) {
  // Returns before the owned parts are touched, since source and destination would be the same
  // objects.
  if (source == this) return 1;
  if (source == nullptr) {
    Reset();
    return 1;
  }
  bool copied = false;
  try {
    // The chain stops at the first failure. If the grid fails, the image is already new while the
    // mask is still the old one, which is why the record is reset below.
    copied = lw::CopyImage(&source->image, &image) == 1 &&
             lw::SLWWarpGrid::CopyFrom(&grid, &source->grid) == 1 &&
             lw::SLWMask::CopyFrom(&mask, &source->mask) == 1;
  } catch (const std::bad_alloc&) {
    copied = false;
  }
  if (!copied) {
    Reset();
    return 0;
  }
  // The words follow only once the owned parts are in place, so fChanged and the flags do not
  // announce content that failed to arrive.
  CopyWords(*source, this);
  return 1;
}

}  // namespace LWRunTimeEnvironement

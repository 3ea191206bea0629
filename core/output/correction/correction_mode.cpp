#include "core/output/correction/correction_mode.h"

namespace lw {
namespace {

bool HasMap(const SLWImage& image) {
  return SLWImage::GetFirstPlane(&image) != nullptr && image.desc.Width > 0 &&
         image.desc.Height > 0;
}

}  // namespace

int32_t ChooseCorrectionMode(const SLWCalibData* record, int32_t requested) {
  if (record == nullptr) return 0;
  const bool maps = HasMap(record->PrjBmp) && HasMap(record->CamBmp);
  const int32_t stored = record->MethDesc.tCorrGeom;
  if (stored != 0) return stored == kCorrectionModeMaps && !maps ? 0 : stored;
  return maps && requested == 0 ? kCorrectionModeMaps : 0;
}

}  // namespace lw

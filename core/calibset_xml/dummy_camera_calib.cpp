/*
 * Fills one calibration record for a display without measuring anything. Arguments are checked
 * before the record is touched, so a return of 0 leaves its old content; from then on the record
 * is cleared and built in place.
 */
#include "core/calibset_xml/dummy_camera_calib.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/runtime/base/time_stamp.h"
#include "platform/os/clock.h"

namespace lw {

namespace {

// The whole field is zeroed first, so nothing of an older text stays behind the new one. At most N
// - 1 units are copied, which keeps the last one as terminator.
template <size_t N>
void SetText(char16_t (&field)[N], std::u16string_view text) {
  std::fill(field, field + N, u'\0');
  text.substr(0, N - 1).copy(field, N - 1);
}

}  // namespace

int MakeDummyCameraCalib(const SLWDeviceInfo* display, SLWCalibData* record, int withGrid,
                         int32_t viewW, int32_t viewH, uint32_t interpolation) {
  if (display == nullptr || record == nullptr || display->resID < 0 ||
      display->uidStr[0] == u'\0' || display->rDimW <= 0 || display->rDimH <= 0 || viewW <= 0 ||
      viewH <= 0) {
    return 0;
  }
  SLWCalibData::Clear(record);
  // The record has been cleared by now, so display must not point into that same record.
  record->PrjInfo = *display;

  SLWDeviceInfo& camera = record->CamInfo;
  const int32_t one = 1;  // the word after the device class
  camera.bPresent = one;
  SetText(camera.descStr, u"Camera DUMMY");
  SetText(camera.uidStr, u"Camera DUMMY");
  camera.resID = kDummyCameraResId;

  SetText(record->name, u"generated");
  record->MethDesc.tCorrGeom = 0;
  record->MethDesc.tCorrColor = 3;
  record->MethDesc.fDefRenderFeature = 1;

  if (SLWMask::Init(&record->PrjMask, display->rDimW, display->rDimH, 0, 1) != 1) {
    SLWCalibData::Clear(record);
    return -1;
  }
  SLWMask::Clear(&record->PrjCalibMask);
  record->PrjCalibMask._ViewW = record->PrjMask._ViewW;
  record->PrjCalibMask._ViewH = record->PrjMask._ViewH;

  // Both sides are cast before dividing: 16 / 9 in integers would give 1 instead of 1.7777778.
  const float viewRatio = static_cast<float>(viewW) / static_cast<float>(viewH);
  if (withGrid) {
    SLWWarpGrid::InitRegular(&record->VCDef, viewRatio, kGridTopoRegular, interpolation, 2, 2);
  } else {
    SLWWarpGrid::InitRegular(&record->VCDef, viewRatio, kGridTopoPointList, 0, 2, 2);
  }

  record->timeStamp = GetTimeStamp100ns();
  lwos::GetLocalTime(&record->tmCreated);
  return 1;
}

}  // namespace lw

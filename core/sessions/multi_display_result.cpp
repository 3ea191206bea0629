// The reduced camera image of a display's stored record, and cloning a compound's results into
// the other compounds of the same displays.
#include "core/sessions/multi_display_result.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/time_stamp.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kDefaultMinWidth = 400;
constexpr int32_t kDefaultMinHeight = 300;
constexpr uint32_t kReduceFree = 0x1;
constexpr uint32_t kReduceScale = 0x2;

// Exchanges two images' descriptors and planes.
void SwapImages(lw::SLWImage* a, lw::SLWImage* b) {
  std::swap(a->desc, b->desc);
  a->planes.Swap(b->planes);
  std::swap(a->currentPlane, b->currentPlane);
}

}  // namespace

int ReduceRecordCameraImage(lw::SLWCalibData* record, uint32_t reducedCalibSet, int32_t minWidth,
                            int32_t minHeight) {
  if (record == nullptr) return 1;
  lw::SLWImage& image = record->CamBmp;
  if ((reducedCalibSet & kReduceFree) != 0) {
    lw::SLWImage::Reset(&image);
    return 1;
  }
  if ((reducedCalibSet & kReduceScale) == 0 || lw::IsValidImageDesc(&image.desc) != 1) return 1;
  const int32_t w0 = minWidth >= 1 ? minWidth : kDefaultMinWidth;
  const int32_t h0 = minHeight >= 1 ? minHeight : kDefaultMinHeight;
  const int32_t w = image.desc.Width, h = image.desc.Height;
  const int32_t e = w < h ? w / w0 : h / h0;
  if (e < 2) return 1;
  lw::SLWImageDesc desc = image.desc;
  if (lw::SLWImageDesc::Set(&desc, image.desc.Name, w / e, h / e, image.desc.tImage,
                            image.desc.tDesired, image.desc.TmPerBm, image.desc.tOrientate,
                            0) != 1) {
    return 1;
  }
  lw::SLWImage reduced;
  if (lw::SLWImage::Create(&reduced, &desc, 0) != 1) return -1;
  const size_t pixel = static_cast<size_t>(image.desc.BitPerPx / 8);
  for (int32_t p = 0; p < image.planes.count && p < reduced.planes.count; ++p) {
    const lw::SLWImageBuffer* from = image.planes[p];
    lw::SLWImageBuffer* to = reduced.planes[p];
    if (from == nullptr || to == nullptr || !lw::PlaneMatchesDesc(image.desc, from)) continue;
    for (int32_t y = 0; y < desc.Height; ++y) {
      const uint8_t* s = from->data + static_cast<size_t>(e * y) * image.desc.BytPerLn;
      uint8_t* d = to->data + static_cast<size_t>(y) * desc.BytPerLn;
      for (int32_t x = 0; x < desc.Width; ++x) {
        std::memcpy(d + x * pixel, s + static_cast<size_t>(e * x) * pixel, pixel);
      }
    }
    to->state = from->state;
    to->userWord = from->userWord;
  }
  SwapImages(&image, &reduced);
  return 1;
}

namespace {

// The part of a display name after its last blank.
std::u16string NameTail(const lw::SLWDeviceInfo& d) {
  const std::u16string name(d.descStr, std::find(d.descStr, d.descStr + 128, u'\0'));
  const size_t blank = name.rfind(u' ');
  return blank == std::u16string::npos ? name : name.substr(blank + 1);
}

bool SameDisplay(const lw::SLWDeviceInfo& a, const lw::SLWDeviceInfo& b) {
  return NameTail(a) == NameTail(b) && lw::SLWDeviceInfo::SameDevice(&a, &b) == 1;
}

bool IsCompound(const lw::SLWCalibData& r) {
  return (r.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0;
}

bool IsSingle(const lw::SLWCalibData& r) {
  return (r.MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) == 0;
}

// A display's calibration into another: the images, colour parameters and time.
int CopyCalibration(lw::SLWCalibData* to, const lw::SLWCalibData& from, uint64_t now) {
  if (lw::CopyImage(&from.PrjBmp, &to->PrjBmp) != 1 ||
      lw::CopyImage(&from.CamBmp, &to->CamBmp) != 1 ||
      lw::CopyImage(&from.Map3DBmp, &to->Map3DBmp) != 1) {
    return 0;
  }
  to->colorAdjustment = from.colorAdjustment;
  to->timeStamp = now;
  to->tmCreated = from.tmCreated;
  return 1;
}

}  // namespace

int CloneResultsIntoSets(CLWAgent* agent, CLWDataSet* store, uint32_t timeout, int32_t compoundID) {
  SLWDataSetHold hold;
  if (store == nullptr || hold.Lock(store, true, agent, timeout) != 1) return 0;
  std::vector<lw::SLWCalibData*> records;
  for (int32_t i = 0;; ++i) {
    SLWCalibEntryAccess access;
    access.index = i;
    if (store->ReadLocked(agent, kChannelCalibEntryAddress, &access) != 1 ||
        access.pRecord == nullptr) {
      break;
    }
    records.push_back(access.pRecord);
  }
  const auto found = std::find_if(records.begin(), records.end(), [&](const lw::SLWCalibData* r) {
    return IsCompound(*r) && r->compoundID == compoundID;
  });
  if (found == records.end()) return 0;
  const lw::SLWCalibData& source = **found;
  const auto singleOf = [&](const lw::SLWDeviceInfo& display) -> lw::SLWCalibData* {
    for (lw::SLWCalibData* r : records) {
      if (IsSingle(*r) && SameDisplay(r->PrjInfo, display)) return r;
    }
    return nullptr;
  };
  const uint64_t now = lw::GetTimeStamp100ns();
  bool copied = false;
  for (lw::SLWCalibData* target : records) {
    if (target == &source || !IsCompound(*target) || target->compoundID == compoundID ||
        target->ScatterCalib.count != source.ScatterCalib.count) {
      continue;
    }
    // Every display of the new compound must be one of the other's.
    std::vector<std::pair<const lw::SLWCalibDisplayNode*, lw::SLWCalibDisplayNode*>> pairs;
    for (const auto* n = source.ScatterCalib.head; n != nullptr; n = n->next) {
      lw::SLWCalibDisplayNode* match = nullptr;
      for (auto* m = target->ScatterCalib.head; m != nullptr && match == nullptr; m = m->next) {
        if (SameDisplay(n->srcPrjInfo, m->srcPrjInfo)) match = m;
      }
      if (match == nullptr) break;
      pairs.emplace_back(n, match);
    }
    if (pairs.size() != static_cast<size_t>(source.ScatterCalib.count)) continue;
    for (const auto& [from, to] : pairs) {
      const lw::SLWCalibData* single = singleOf(from->srcPrjInfo);
      lw::SLWCalibData* targetSingle = nullptr;
      for (lw::SLWCalibData* r : records) {
        if (IsSingle(*r) && r->compoundID == target->compoundID &&
            SameDisplay(r->PrjInfo, from->srcPrjInfo)) {
          targetSingle = r;
        }
      }
      if (single != nullptr && targetSingle != nullptr && targetSingle != single) {
        CopyCalibration(targetSingle, *single, now);
      }
      lw::CopyImage(&from->calibBMP, &to->calibBMP);
      std::copy(std::begin(from->measuredPrimColor), std::end(from->measuredPrimColor),
                to->measuredPrimColor);
      std::copy(std::begin(from->primColor), std::end(from->primColor), to->primColor);
      std::copy(std::begin(from->topLevelPrimColor), std::end(from->topLevelPrimColor),
                to->topLevelPrimColor);
      to->timeStamp = now;
    }
    CopyCalibration(target, source, now);
    copied = true;
  }
  hold.Unlock(copied);
  return 1;
}

}  // namespace LWRunTimeEnvironement

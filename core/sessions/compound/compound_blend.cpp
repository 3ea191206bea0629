// Blending a display compound of stored single-display calibrations.
#include "core/sessions/compound/compound_blend.h"

#include <algorithm>
#include <memory>
#include <new>

#include <opencv2/core.hpp>

#include "core/agents/data_set_hold.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/compound_blend_weights.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/time_stamp.h"
#include "core/sessions/compound/blend_sources.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

// Builds a display compound from stored single-display records in two separately locked phases.
// CalculateBlending copies the records out of the store under one hold, works on the copies with
// nothing locked, then takes a second hold to store the result and mark the displays' records as
// its members. In between, BlendStoredDisplays gathers a geometry and a coverage image per
// display, has the weight maps computed from them, corrects and normalises the nodes, and fills in
// the compound's own values last. Request displays, records, nodes and images are matched by
// position alone, so all of them must keep the same order.
constexpr int kErrNoMemory = 43;
constexpr int kErrStoreRefused = 75;
// Compared with a strict greater-than, so a validity of exactly 0.5 counts as not covered.
constexpr float kCovered = 0.5f;
constexpr int32_t kBrightnessPlane = 2;
// fDefRenderFeature: the compound draws its displays' blend weights.
constexpr uint32_t kRenderBlendWeights = 0x40;

// Returns -1 in every case, so a caller can report and leave in one statement; a null error
// pointer just drops the number.
int Fail(int* error, int number) {
  if (error != nullptr) *error = number;
  return -1;
}

// A working image of one blending run. Where the source is a record's plane as it stands, the
// image borrows that plane instead of a copy and gives it back before it is freed.
struct WorkImage {
  lw::SLWImage image;
  bool borrowed = false;
  WorkImage() = default;
  // A copy would hold the same borrowed buffer twice. Without copy or move the object also keeps
  // its address, which the image lists of a blending run depend on.
  WorkImage(const WorkImage&) = delete;
  WorkImage& operator=(const WorkImage&) = delete;
  // This body runs before the member image is destroyed, so by then the image no longer refers to
  // the record's buffer and cannot release it.
  ~WorkImage() {
    if (!borrowed) return;
    for (int32_t i = 0; i < image.planes.count; ++i) image.planes[i] = nullptr;
    image.planes.count = 0;
  }
  // Lays the image over plane `plane` of source. false when the plane cannot be had.
  bool Borrow(const lw::SLWImage& source, int32_t plane) {
    // The buffer comes out of a const source but stays the record's own: a write through this
    // image would change the record, and the record must outlive the image.
    lw::SLWImageBuffer* buffer = lw::SLWImage::GetPlane(&source, plane);
    if (buffer == nullptr || !lw::PlaneMatchesDesc(source.desc, buffer)) return false;
    image.desc = source.desc;
    image.desc.tDesired = 1;
    if (image.planes.PushBack(buffer) != 1) return false;
    // Set only once the plane is in the list. After a failed borrow the image holds no foreign
    // plane, and the caller goes on to create a real one in it.
    borrowed = true;
    return true;
  }
};

// The images one blending run works on, freed when it ends.
struct BlendImages {
  // Entry i of both lists belongs to records[i]. The lists handed to the weight computation hold
  // plain pointers to these images, so this object has to live as long as they are used.
  std::vector<std::unique_ptr<WorkImage>> geometries;
  std::vector<std::unique_ptr<WorkImage>> coverages;
};

// The record's projector map is its geometry as it stands: no homography and no second mapping.
bool PlainGeometry(const lw::SLWCalibData& r) {
  if (r.MethDesc.tCorrColor != 0 && r.MethDesc.tCorrColor != 1) return false;
  if (r.PrjBmp.desc.tImage != lw::LW_PF_FLOAT_RGB) return false;
  if (r.MethDesc.tCorrGeom == 1) return true;
  // Plane 3 is asked for only when there are at least four planes; a record with fewer simply has
  // no second mapping.
  const lw::SLWImageBuffer* second =
      lw::SLWImage::PlaneCount(&r.PrjBmp) >= 4 ? lw::SLWImage::GetPlane(&r.PrjBmp, 3) : nullptr;
  // Kind 2 qualifies only with an unfilled homography and a plane 3 that is absent or not in state
  // 1. Kind 1 has already returned true, whatever those two hold.
  return r.MethDesc.tCorrGeom == 2 && r.LoD0Plane.bFilled == 0 &&
         (second == nullptr || second->state != 1);
}

// The record's camera map holds its coverage as it stands in plane 3.
bool PlainCoverage(const lw::SLWCalibData& r, int32_t width, int32_t height) {
  // The size has to equal the compound's camera view, because all coverages are laid over that one
  // pixel grid.
  return (r.MethDesc.tCorrColor == 0 || r.MethDesc.tCorrColor == 1) &&
         lw::SLWImage::PlaneCount(&r.CamBmp) >= 4 && r.CamBmp.desc.tImage == lw::LW_PF_FLOAT_RGB &&
         r.CamBmp.desc.Width == width && r.CamBmp.desc.Height == height;
}

bool MakeFloatImage(lw::SLWImage* image, int32_t width, int32_t height, int zero = 1) {
  lw::SLWImageDesc desc;
  return lw::SLWImageDesc::Set(&desc, nullptr, width, height, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0) ==
             1 &&
         lw::SLWImage::Create(image, &desc, zero) == 1;
}

// The camera view of the compound: the previous calibration's camera image when it has one,
// else an image of the first record's camera size (or the default frame). paint says whether
// the covered areas are to be painted on it.
int MakeCameraView(const std::vector<const lw::SLWCalibData*>& records,
                   const lw::SLWCalibData* previous, lw::SLWImage* view, bool* paint) {
  *paint = true;
  // A copied view already shows the earlier result, so painting is switched off and the records
  // are not consulted for its size.
  if (previous != nullptr && lw::SLWImage::IsValid(&previous->CamBmp) == 1) {
    *paint = false;
    return lw::CopyImage(&previous->CamBmp, view) == 1 ? 1 : -1;
  }
  // The default frame stays only if neither source below gives a size. A previous calibration
  // without a usable image still decides the size as long as its width and height are positive.
  int32_t w = kDefaultCameraWidth, h = kDefaultCameraHeight;
  if (previous != nullptr && previous->CamBmp.desc.Width > 0 && previous->CamBmp.desc.Height > 0) {
    w = previous->CamBmp.desc.Width;
    h = previous->CamBmp.desc.Height;
  } else if (lw::SLWImage::PlaneCount(&records[0]->CamBmp) > 0) {
    // 0 marks an unusable description and -1 a failed allocation or copy; the caller turns them
    // into different error numbers.
    if (lw::IsValidImageDesc(&records[0]->CamBmp.desc) != 1) return 0;
    w = records[0]->CamBmp.desc.Width;
    h = records[0]->CamBmp.desc.Height;
  }
  // A painted view is written whole.
  return MakeFloatImage(view, w, h, 0) ? 1 : -1;
}

// The first record's camera image, or a fill when its method keeps none, then every display's
// covered camera pixels in light grey.
void PaintCameraView(const lw::SLWCalibData* first, const BlendImages& images, lw::SLWImage* view) {
  cv::Mat out = lw::PlaneMat(view, 0);
  if (out.empty()) return;
  const cv::Mat camera = lw::PlaneMat(&first->CamBmp, 0);
  // The row copy below needs equal size and type, so anything else gets the uniform fill instead.
  if (first->MethDesc.tCorrColor > 1 || camera.empty() || camera.size() != out.size() ||
      camera.type() != out.type()) {
    out.setTo(cv::Scalar(32 / 255.0, 128 / 255.0, 164 / 255.0));
  } else {
    // Row by row in parallel: the view is fresh, and its first touch is most of the copy.
    cv::parallel_for_(cv::Range(0, out.rows), [&](const cv::Range& range) {
      for (int y = range.start; y < range.end; ++y) camera.row(y).copyTo(out.row(y));
    });
  }
  // Both work matrices live outside the loop so that displays of equal size can reuse their
  // memory.
  cv::Mat cover, covered;
  for (const auto& coverage : images.coverages) {
    const cv::Mat c = lw::PlaneMat(&coverage->image, 0);
    // The mask for setTo must match the view's size, and the validity is the third channel, so a
    // coverage lacking either is passed over.
    if (c.size() != out.size() || c.channels() < 3) continue;
    cv::extractChannel(c, cover, 2);
    cv::compare(cover, kCovered, covered, cv::CMP_GT);
    out.setTo(cv::Scalar::all(0.8), covered);
  }
  lw::MarkAnalysisPlaneFilled(view, 0);
}

}  // namespace

// The camera view must already be in place: the aspect of a new grid and the size of a new mask
// are read from compound->CamBmp.
int SetCompoundValues(const lw::SLWMethDesc& method, const lw::SLWDeviceInfo& camera,
                      const lw::SLWCalibData* previous, const lw::SLWEdgeBlendParam& edgeBlend,
                      int32_t compoundID, lw::SLWCalibData* compound) {
  compound->MethDesc = method;
  // The method comes from a single display's record, which may carry the member mark of an earlier
  // blending. That bit is cleared and the compound bit set, which is what makes FindDisplayRecord
  // skip the result later.
  compound->MethDesc.fExtCalib =
      (compound->MethDesc.fExtCalib & ~lw::kExtCalibCompoundMember) | lw::kExtCalibDisplayCompound;
  compound->PrjInfo.Reset();
  compound->CamInfo = camera;
  compound->name[0] = 0;
  const int32_t w = compound->CamBmp.desc.Width, h = compound->CamBmp.desc.Height;
  const float aspect = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
  bool maskTaken = false;
  if (previous != nullptr) {
    if (previous->VCDef.points.count < 1 ||
        lw::SLWWarpGrid::Assign(&compound->VCDef, &previous->VCDef) != 1) {
      return 0;
    }
    compound->colorAdjustment = previous->colorAdjustment;
    // Overrides the render features just taken over from the method, so the earlier compound's
    // choices win over those of the first display.
    compound->MethDesc.fDefRenderFeature = previous->MethDesc.fDefRenderFeature;
    compound->MethDesc.bKeepCntRatio = previous->MethDesc.bKeepCntRatio;
    compound->EdgeBlend = previous->EdgeBlend;
    compound->uidCompoundDS = previous->uidCompoundDS;
    // A previous compound without a mask bitmap is no failure; a fresh mask is made further down.
    if (lw::SLWMask::HasBitmap(&previous->PrjMask) == 1) {
      if (lw::SLWMask::Assign(&compound->PrjMask, &previous->PrjMask) != 1) return -1;
      maskTaken = true;
    }
  } else {
    if (lw::SLWWarpGrid::InitRegular(&compound->VCDef, aspect, lw::kGridTopoRegular, 1, 2, 2) !=
        1) {
      return -1;
    }
    // Or-ed in, so the other render features of the method stay set.
    compound->MethDesc.fDefRenderFeature |= kRenderBlendWeights;
    compound->MethDesc.bKeepCntRatio = 0;
    compound->EdgeBlend = edgeBlend;
  }
  if (!maskTaken) {
    if (lw::SLWMask::Init(&compound->PrjMask, w, h, 1, 1) != 1) return -1;
    compound->PrjMask.state = 1;
  }
  // CalculateBlending later copies this stamp into the member records, so compound and members
  // carry the same one.
  compound->timeStamp = lw::GetTimeStamp100ns();
  lwos::GetLocalTime(&compound->tmCreated);
  compound->compoundID = compoundID;
  return 1;
}

// Has to run after the weight maps exist and before NormaliseCompoundBrightness, because the
// chroma correction can push a factor above 1 and only the normalisation brings it back into
// range.
void CorrectCompoundOutputs(const std::vector<const lw::SLWCalibData*>& records,
                            const std::vector<lw::SLWImage*>& geometries,
                            const SLWBlendSettings& settings, lw::SLWCalibData* compound) {
  if (settings.bOutputHighlightCompensation == 0 && settings.bFixOutputChroma == 0) return;
  size_t i = 0;
  // Node and index advance together in the loop header, so a display skipped with continue does
  // not shift the pairing of the later ones.
  for (lw::SLWCalibDisplayNode* node = compound->ScatterCalib.head;
       node != nullptr && i < records.size() && i < geometries.size(); node = node->next, ++i) {
    const lw::SLWCalibData* record = records[i];
    // Only a display's own colour measurement carries the brightness plane.
    if (record == nullptr || record->MethDesc.tCorrColor != 0 ||
        lw::SLWImage::GetPlane(&record->PrjBmp, kBrightnessPlane) == nullptr) {
      continue;
    }
    if (settings.bOutputHighlightCompensation != 0) {
      CompensateOutputHighlights(&node->calibBMP, geometries[i], &record->PrjBmp, kBrightnessPlane,
                                 settings.outputHighlightCompensationFactor);
    }
    if (settings.bFixOutputChroma != 0) {
      CompensateOutputChroma(kBrightnessPlane, node->primColor, geometries[i], &record->PrjBmp);
    }
  }
}

// The lift is added, not multiplied, so differences between displays and channels stay as they
// are. With factors 0.6 and 0.8 the brightest is 0.8, the lift 0.2, and the results are 0.8 and
// 1.0.
void NormaliseCompoundBrightness(lw::SLWCalibData* compound) {
  float brightest = 0.0f;
  for (const lw::SLWCalibDisplayNode* n = compound->ScatterCalib.head; n != nullptr; n = n->next) {
    brightest = std::max({brightest, n->primColor[0], n->primColor[1], n->primColor[2]});
  }
  const float lift = 1.0f - brightest;
  for (lw::SLWCalibDisplayNode* n = compound->ScatterCalib.head; n != nullptr; n = n->next) {
    for (int c = 0; c < 3; ++c) {
      // With a brightest factor of 1.07 the lift is negative and is not applied; the clamp alone
      // then cuts that factor to 1.0, while a factor of 0.87 stays.
      if (lift > lw::kPositiveThreshold) n->primColor[c] += lift;
      n->primColor[c] = std::clamp(n->primColor[c], 0.0f, 1.0f);
    }
  }
}

// Writes error only on failure. A failure after the compound has been cleared leaves it partly
// built, so the caller should discard it then. The request is updated too: each display receives
// its time stamp, camera and any kept brightness.
int BlendStoredDisplays(const std::vector<const lw::SLWCalibData*>& records,
                        SLWCompoundBlendRequest* request, lw::SLWCalibData* compound, int* error) {
  // The default compound id of -1 is refused here, so a caller must have set one.
  if (request == nullptr || compound == nullptr || request->displays.empty() ||
      records.size() != request->displays.size() || request->compoundID < 0) {
    return Fail(error, lw::kErrBadRequest);
  }
  const lw::SLWCalibData* first = records[0];
  for (const lw::SLWCalibData* r : records) {
    // The first pass checks records[0] itself, so first is known to be non-null before the size
    // test reads it.
    if (r == nullptr) return Fail(error, lw::kErrNotFound);
    // Displays seen in camera images of different sizes share no camera space.
    if (lw::SLWImage::PlaneCount(&first->CamBmp) > 0 &&
        (r->CamBmp.desc.Width != first->CamBmp.desc.Width ||
         r->CamBmp.desc.Height != first->CamBmp.desc.Height)) {
      return Fail(error, lw::kErrBadRequest);
    }
  }
  // Nothing was touched up to here, so a refused request leaves the compound as it was. The
  // previous calibration is read after this call and must therefore be a different object.
  lw::SLWCalibData::Clear(compound);
  const lw::SLWCalibData* previous = request->previous;
  // A display of the previous compound keeps the brightness factor measured there.
  if (previous != nullptr) {
    for (SLWBlendDisplay& d : request->displays) {
      for (const lw::SLWCalibDisplayNode* n = previous->ScatterCalib.head; n != nullptr;
           n = n->next) {
        if (n->srcPrjInfo.resID == d.displayId) {
          // The measured factor is taken rather than primColor, which normalisation has already
          // lifted: a display measured at 0.6 may stand at 0.8 there, and reusing that would raise
          // it again with each blending. A display without a node in the previous compound keeps
          // the value from the request.
          d.brightness = n->measuredPrimColor[0];
          d.brightnessKept = true;
          break;
        }
      }
    }
  }
  bool paint = true;
  // Made first because its size fixes the aspect and the pixel grid of all coverage images below.
  const int view = MakeCameraView(records, previous, &compound->CamBmp, &paint);
  if (view != 1) return Fail(error, view == 0 ? lw::kErrBadRequest : kErrNoMemory);
  const float aspect = static_cast<float>(compound->CamBmp.desc.Width) /
                       static_cast<float>(std::max(compound->CamBmp.desc.Height, 1));
  const int32_t cw = compound->CamBmp.desc.Width, ch = compound->CamBmp.desc.Height;
  BlendImages images;
  lw::SLWImageList pointMaps, coverages;
  pointMaps.Init();
  coverages.Init();
  for (size_t i = 0; i < records.size(); ++i) {
    const lw::SLWCalibData* r = records[i];
    SLWBlendDisplay& d = request->displays[i];
    d.timeStamp = r->timeStamp;
    // Every display gets the first record's camera, as the compound has one common camera space.
    d.camera = first->CamInfo;
    // Appended in record order; CorrectCompoundOutputs later pairs node i with records[i].
    if (AppendCompoundNode(compound, r->PrjInfo, d.displayId, d.brightness) == nullptr) {
      return Fail(error, kErrNoMemory);
    }
    auto geometry = std::make_unique<WorkImage>();
    auto coverage = std::make_unique<WorkImage>();
    // A source that is a record's plane as it stands is read in place rather than copied.
    if (!(PlainGeometry(*r) && geometry->Borrow(r->PrjBmp, 0))) {
      // Reached as well when a plain plane could not be borrowed. The image takes the size of this
      // record's own projector map, so displays may differ in resolution.
      if (!MakeFloatImage(&geometry->image, r->PrjBmp.desc.Width, r->PrjBmp.desc.Height)) {
        return Fail(error, kErrNoMemory);
      }
      // Refusal (0) and failure (-1) are not told apart here; either means that the display has no
      // usable map.
      if (FetchGeometrySource(request->display, &geometry->image, r, aspect) != 1) {
        return Fail(error, lw::kErrNotFound);
      }
    }
    if (!(PlainCoverage(*r, cw, ch) && coverage->Borrow(r->CamBmp, 3))) {
      if (!MakeFloatImage(&coverage->image, cw, ch)) return Fail(error, kErrNoMemory);
      if (FetchBlendSource(request->display, &coverage->image, r, aspect) != 1) {
        return Fail(error, lw::kErrNotFound);
      }
    }
    // The lists keep addresses of images owned through unique_ptr; moving the pointers into images
    // below does not move the images, so these addresses stay valid.
    pointMaps.PushBack(&geometry->image);
    coverages.PushBack(&coverage->image);
    images.geometries.push_back(std::move(geometry));
    images.coverages.push_back(std::move(coverage));
  }
  // Waits until the loop is done because it marks the covered area of every display.
  if (paint) PaintCameraView(first, images, &compound->CamBmp);
  // Forced into the range 0 to 3, so a stored arrangement of 5 is handled as 3.
  const int kind = std::clamp(first->MethDesc.tDisplayArrangement, 0, 3);
  const int weighed = lw::ComputeBlendWeightMaps(
      &pointMaps, request->displays.size() > 1 ? request->progress : nullptr, compound, &coverages,
      kind, request->settings.bFullfilledBlending, request->settings.edgeBlendLinearisationFactor);
  if (weighed != 1) return Fail(error, weighed == 0 ? lw::kErrBadRequest : kErrNoMemory);
  std::vector<lw::SLWImage*> geometries;
  for (const auto& g : images.geometries) geometries.push_back(&g->image);
  CorrectCompoundOutputs(records, geometries, request->settings, compound);
  NormaliseCompoundBrightness(compound);
  // The method and camera come from the first record even when there is a previous compound, which
  // supplies only the values SetCompoundValues takes from it.
  const int values = SetCompoundValues(first->MethDesc, first->CamInfo, previous,
                                       request->edgeBlend, request->compoundID, compound);
  if (values != 1) return Fail(error, values == 0 ? lw::kErrBadRequest : kErrNoMemory);
  return 1;
}

// Walks the list by index until a read fails or yields no record, and returns the first match.
// Records already marked as compound members still match, so a display can be blended again. The
// pointer refers to the store's own record and is good only while the caller's hold lasts.
lw::SLWCalibData* FindDisplayRecord(CLWAgent* agent, CLWDataSet* store, int32_t displayId) {
  for (int32_t i = 0;; ++i) {
    SLWCalibEntryAccess access;
    access.index = i;
    if (store->ReadLocked(agent, kChannelCalibEntryAddress, &access) != 1 ||
        access.pRecord == nullptr) {
      return nullptr;
    }
    const lw::SLWCalibData* r = access.pRecord;
    if ((r->MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) ==
            0 &&
        r->PrjInfo.resID == displayId) {
      return access.pRecord;
    }
  }
}

int CalculateBlending(CLWAgent* agent, CLWDataSet* store, uint32_t timeout,
                      SLWCompoundBlendRequest* request, int32_t* index, int* error) {
  // Set before any check, so every failing path leaves -1 in the index.
  if (index != nullptr) *index = -1;
  if (request == nullptr || request->displays.empty()) return Fail(error, lw::kErrBadRequest);
  auto compound = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
  if (compound == nullptr) return Fail(error, kErrNoMemory);
  {
    // The records are read under a shared hold and released before the weights are computed.
    std::vector<std::unique_ptr<lw::SLWCalibData>> copies;
    std::vector<const lw::SLWCalibData*> records;
    {
      SLWDataSetHold hold;
      if (store == nullptr || hold.Lock(store, false, agent, timeout) != 1) {
        return Fail(error, lw::kErrDataSetBusy);
      }
      for (const SLWBlendDisplay& d : request->displays) {
        const lw::SLWCalibData* found = FindDisplayRecord(agent, store, d.displayId);
        if (found == nullptr) return Fail(error, lw::kErrNotFound);
        auto copy = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
        if (copy == nullptr || lw::SLWCalibData::Assign(copy.get(), found) != 1) {
          return Fail(error, kErrNoMemory);
        }
        // The raw pointer has to be taken before the move, which empties copy. It stays valid when
        // copies grows, since only the owning pointers are relocated.
        records.push_back(copy.get());
        copies.push_back(std::move(copy));
      }
    }
    // The error number was already set by the call. The record copies are freed at the end of this
    // block, before the store is locked again.
    if (BlendStoredDisplays(records, request, compound.get(), error) != 1) return -1;
  }
  // The store was unlocked during the computation and may have changed, so no record pointer from
  // the first hold is used from here on.
  SLWDataSetHold hold;
  if (hold.Lock(store, true, agent, timeout) != 1) return Fail(error, lw::kErrDataSetBusy);
  const int32_t stored = store->WriteLocked(agent, kChannelCalibEntry, compound.get());
  // Returns before any member is marked, so a refused compound leaves no display pointing to an id
  // that was not stored.
  if (stored < 0) return Fail(error, kErrStoreRefused);
  for (const SLWBlendDisplay& d : request->displays) {
    lw::SLWCalibData* member = FindDisplayRecord(agent, store, d.displayId);
    // A record removed in the meantime is skipped; the compound is already stored and remains
    // valid without it.
    if (member == nullptr) continue;
    member->MethDesc.fExtCalib |= lw::kExtCalibCompoundMember;
    member->compoundID = compound->compoundID;
    member->timeStamp = compound->timeStamp;
  }
  hold.Unlock(true);
  if (index != nullptr) *index = stored;
  if (error != nullptr) *error = lw::kErrNone;
  return 1;
}

}  // namespace LWRunTimeEnvironement

// The result of the single calibration: the measured maps become one calibration record in
// MANAGE_ABSRESOURCE, then a correction agent shows it.
#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/process_agent_params.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/images/point_maps.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/dx_display_requests.h"
#include "core/runtime/events.h"
#include "core/runtime/time_stamp.h"
#include "core/sessions/single_calib_session.h"
#include "core/steps/step_agent.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

// The image slots of the maps in the session's data set.
constexpr int32_t kCameraMapSlot = 2;
constexpr int32_t kProjectorMapSlot = 3;
constexpr int32_t kExternalGridSlot = 5;
// The parts of an image slot, as ImageSlotChannelNumber addresses them. The plane index is written
// first and picks which plane the next read of kSlotPlane hands out.
constexpr int32_t kSlotPlane = 1;
constexpr int32_t kSlotDescriptor = 2;
constexpr int32_t kSlotIndex = 3;
// The correction render record the session writes after storing.
constexpr int32_t kRenderKindCalibration = 55;
constexpr float kHomographyConfidence = 0.95f;
constexpr float kMappingThreshold = 0.5f;
// A map point is three floats, and the third has to lie above this for the point to count as
// valid.
constexpr float kValidPoint = 0.5f;

// Answers a pointer into the array, so it holds only while the array lives and is not changed. The
// first entry with the id wins; an empty array or an unknown id gives null.
const lw::SLWDeviceInfo* FindDevice(const SLWDeviceInfoArray& devices, int32_t id) {
  for (int32_t i = 0; i < devices.count; ++i) {
    if (devices[i].resID == id) return &devices[i];
  }
  return nullptr;
}

// The record's images take the data set's plane buffers for as long as the store copies them;
// this gives them back before the record is freed.
struct BorrowedPlanes {
  lw::SLWCalibData* record;
  ~BorrowedPlanes() {
    for (lw::SLWImage* image : {&record->PrjBmp, &record->CamBmp}) {
      for (int32_t i = 0; i < image->planes.count; ++i) image->planes[i] = nullptr;
      image->planes.count = 0;
    }
  }
};

// Lays image out by the slot's descriptor and borrows each of its planes. 1 or -1.
int BorrowSlotPlanes(CLWInterOb* link, int32_t slot, lw::SLWImage* image) {
  lw::SLWImageDesc desc;
  if (link->Read(ImageSlotChannelNumber(slot, kSlotDescriptor), &desc) != 1) return -1;
  // A descriptor that asks for zero or fewer planes still stands for one.
  const int32_t planes = desc.tDesired > 1 ? desc.tDesired : 1;
  image->desc = desc;
  if (lw::SLWImage::ReservePlanes(image, planes) != 1) return -1;
  for (int32_t i = 0; i < planes; ++i) {
    lw::SLWImageBuffer* buffer = nullptr;
    // The index goes out before the plane is read, once per round, or every round would fetch the
    // same plane. A failure part way leaves the planes borrowed so far in the image, so the
    // caller's BorrowedPlanes must already exist by then.
    if (link->Write(ImageSlotChannelNumber(slot, kSlotIndex), &i) != 1 ||
        link->Read(ImageSlotChannelNumber(slot, kSlotPlane), &buffer) != 1 ||
        image->planes.PushBack(buffer) != 1) {
      return -1;
    }
  }
  return 1;
}

// Two plane entries exchanged for as long as this lives: a working image borrows a record's
// plane and gives it back, whatever path it leaves by.
struct SwappedPlane {
  lw::SLWImageBuffer** a;
  lw::SLWImageBuffer** b;
  SwappedPlane(lw::SLWImageBuffer** first, lw::SLWImageBuffer** second) : a(first), b(second) {
    std::swap(*a, *b);
  }
  // A copy would run the destructor's swap a second time and put the wrong plane back, hence no
  // copying.
  SwappedPlane(const SwappedPlane&) = delete;
  SwappedPlane& operator=(const SwappedPlane&) = delete;
  ~SwappedPlane() { std::swap(*a, *b); }
};

// Shifts every valid point of the plane by half a camera pixel.
void ShiftToPixelCentres(lw::SLWImage* map, int32_t plane, int32_t cameraW, int32_t cameraH) {
  lw::SLWImageBuffer* buffer = lw::SLWImage::GetPlane(map, plane);
  // A map without a fitting buffer, or a camera size below one, is left unshifted without an
  // error.
  if (buffer == nullptr || !lw::PlaneMatchesDesc(map->desc, buffer) || cameraW < 1 || cameraH < 1) {
    return;
  }
  // Map positions are fractions of the camera image, so half a pixel is 0.5 / size: for a width of
  // 1920 that is 1 / 3840, about 0.00026.
  const float dx = 1.0f / (2.0f * static_cast<float>(cameraW));
  const float dy = 1.0f / (2.0f * static_cast<float>(cameraH));
  for (int32_t row = 0; row < map->desc.Height; ++row) {
    auto* p =
        reinterpret_cast<float*>(buffer->data + static_cast<size_t>(row) * map->desc.BytPerLn);
    // Three floats per point; each row is found again through BytPerLn, so bytes after the last
    // point of a row do no harm.
    for (int32_t x = 0; x < map->desc.Width; ++x, p += 3) {
      if (p[2] > kValidPoint) {
        p[0] += dx;
        p[1] += dy;
      }
    }
  }
}

}  // namespace

// --- the record ----------------------------------------------------------------------------------

int CLWSA_SingleCalib::FitResultHomography(lw::SLWCalibData* record, int32_t projectorPlane,
                                           int32_t cameraPlane, int32_t hypothesisPlane) {
  // A working image whose first plane is the record's chosen projector plane itself and whose
  // second plane the mapping fills: the displacement field replaces the chosen plane in the
  // record, the form the output composes with the homography's mapping.
  lw::SLWImageDesc workDesc = record->PrjBmp.desc;
  // One plane for the borrowed projector map and one for the positions it is compared with.
  workDesc.tDesired = 2;
  lw::SLWImage work;
  if (lw::SLWImage::Create(&work, &workDesc, 1) != 1 ||
      lw::SLWImage::GetPlane(&record->PrjBmp, projectorPlane) == nullptr) {
    return -1;
  }
  // While this lives, the record's entry at projectorPlane holds the working image's own plane, so
  // the code below must reach the projector map through work. Being declared after work, it swaps
  // back before work is destroyed, and each image ends with its own buffer.
  SwappedPlane chosen{&work.planes[0], &record->PrjBmp.planes[projectorPlane]};
  lw::SLWHomography homography{};
  // Bit 0x4 selects the source of the homography: the grid in the external slot when set,
  // otherwise the record's camera map.
  if ((methDesc.fExtCalib & 0x4) != 0) {
    const int32_t first = 0;
    lw::SLWImageDesc gridDesc;
    lw::SLWImageBuffer* grid = nullptr;
    if (linkOwnDs->Write(ImageSlotChannelNumber(kExternalGridSlot, kSlotIndex), &first) != 1 ||
        linkOwnDs->Read(ImageSlotChannelNumber(kExternalGridSlot, kSlotDescriptor), &gridDesc) !=
            1 ||
        linkOwnDs->Read(ImageSlotChannelNumber(kExternalGridSlot, kSlotPlane), &grid) != 1) {
      return -1;
    }
    // A given hypothesis plane serves as the second working plane as it is. It must differ from
    // projectorPlane, whose entry in the record is swapped out at this point.
    if (hypothesisPlane >= 0 &&
        lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(&work, 1),
                                     lw::SLWImage::GetPlane(&record->PrjBmp, hypothesisPlane)) !=
            1) {
      return -1;
    }
    lw::SLWGridEntryArray pairs;
    if (lw::CollectInteriorGridPoints(&gridDesc, grid, &pairs) != 1 ||
        lw::EstimateHomography(&pairs, &homography) != 1) {
      return -1;
    }
    // Mapping through the homography would overwrite the hypothesis copied above, so it runs only
    // without one. The homography itself is estimated in both cases, since the record keeps it.
    if (hypothesisPlane < 0 && lw::TransformMapByHomography(1, 0, &work, &homography, &work,
                                                            kMappingThreshold, 0.0f, 0.0f) != 1) {
      return -1;
    }
  } else {
    // The chosen camera plane is copied into an image of its own with one plane, because the
    // estimate takes whole images rather than a plane number.
    lw::SLWImage cameraImage;
    lw::SLWImageDesc cameraDesc = record->CamBmp.desc;
    cameraDesc.tDesired = 1;
    if (lw::SLWImage::Create(&cameraImage, &cameraDesc, 0) != 1 ||
        lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(&cameraImage, 0),
                                     lw::SLWImage::GetPlane(&record->CamBmp, cameraPlane)) != 1) {
      return -1;
    }
    const lw::SLWImage* maps[] = {&cameraImage};
    if (lw::EstimateHomographyFromMaps(maps, 1, &homography, workDesc.Width, workDesc.Height,
                                       kHomographyConfidence) != 1 ||
        lw::TransformMapByHomography(1, 0, &work, &homography, &work, kMappingThreshold, 0.0f,
                                     0.0f) != 1) {
      return -1;
    }
  }
  if (lw::ComputeDisplacementField(&work, 1) != 1) return -1;
  // Set only once every step has succeeded; on each earlier return the record's homography is
  // untouched.
  record->LoD0Plane = homography;
  return 1;
}

// Fills in everything but the maps: devices, method, name and times. The first selected pair
// decides, with words[0] as the display and words[1] as the camera. An unknown display fails the
// build, while an unknown camera does not.
int CLWSA_SingleCalib::BuildCalibRecord(lw::SLWCalibData* record, int* error) {
  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  if (ReadDeviceResources(&displays, &inputs, error) != 1) return -1;
  if (vSelection.count < 1) return StepFailure(error, lw::kErrBadRequest);
  const lw::SLWDeviceInfo* display = FindDevice(displays, vSelection[0].words[0]);
  if (display == nullptr) return StepFailure(error, lw::kErrBadRequest);
  record->PrjInfo = *display;
  const lw::SLWDeviceInfo* cameraInfo = FindDevice(inputs, vSelection[0].words[1]);
  if (cameraInfo != nullptr) {
    record->CamInfo = *cameraInfo;
  } else {
    // The result can be stored without a known camera; the reset entry then carries
    // kMissingCameraId in place of a real id.
    record->CamInfo.Reset();
    record->CamInfo.resID = kMissingCameraId;
  }
  // A copy: StoreResult later changes the bounds and perhaps tCorrGeom in the record, and the
  // session's own methDesc keeps its values.
  record->MethDesc = methDesc;
  // The store keeps one record per name: a single display's calibration is named after the
  // display, so calibrating it again replaces the old record.
  const char16_t* label = display->descStr[0] != 0 ? display->descStr : display->uidStr;
  std::copy(label,
            label + std::min<size_t>(std::size(display->descStr), std::size(record->name) - 1),
            record->name);
  record->timeStamp = lw::GetTimeStamp100ns();
  lwos::GetLocalTime(&record->tmCreated);
  return 1;
}

// Stops the agents, builds the record, borrows the maps from the session's data set, adjusts the
// chosen projector plane and writes the record to the store. The borrowed buffers belong to the
// data set, so the adjustment changes the session's own map as well.
int CLWSA_SingleCalib::StoreResult(int* error) {
  if (processAgents.StopAll(timeout) != 1) return -1;
  auto record = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
  if (record == nullptr) return StepFailure(error, kErrStepNoMemory);
  if (BuildCalibRecord(record.get(), error) != 1) return -1;
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  // The order of declaration matters: borrowed is destroyed first and empties the record's images
  // while the data set is still held, then ownHold goes, and the record is freed last.
  SLWLinkHold ownHold;
  ownHold.Adopt(linkOwnDs);
  BorrowedPlanes borrowed{record.get()};
  if (BorrowSlotPlanes(linkOwnDs, kProjectorMapSlot, &record->PrjBmp) != 1 ||
      BorrowSlotPlanes(linkOwnDs, kCameraMapSlot, &record->CamBmp) != 1) {
    return -1;
  }
  const lw::SLWImageDesc& cameraMap = record->CamBmp.desc;
  // The result of the read is not checked; the topology found in VCDef decides. Up to 3 the grid
  // is replaced by a regular one with the camera map's aspect, such as 1.78 for 1920 by 1080, or 1
  // when the height is zero.
  linkOwnDs->Read(kChannelWarpGrid, &record->VCDef);
  if (record->VCDef.tPtTopo <= 3) {
    const float aspect = cameraMap.Height >= 1 ? static_cast<float>(cameraMap.Width) /
                                                     static_cast<float>(cameraMap.Height)
                                               : 1.0f;
    const bool warpOutput = tOutputMode == 2;
    lw::SLWWarpGrid::InitRegular(&record->VCDef, aspect, warpOutput ? lw::kGridTopoRegular : 1,
                                 warpOutput ? static_cast<uint32_t>(iInterpolation) : 0, 2, 2);
  }
  // The working planes.
  int32_t projectorPlane = 0;
  // The default choice is projector plane 0 with camera plane 3 and no hypothesis. With tCorrColor
  // 2 and bit 0x1 of fExtCorrColor both planes become 1, and a tCorrColor outside 0 to 2 is
  // refused.
  int32_t cameraPlane = 3;
  int32_t hypothesisPlane = -1;
  if (methDesc.tCorrColor == 2 && (methDesc.fExtCorrColor & 0x1) != 0) {
    projectorPlane = 1;
    cameraPlane = 1;
  } else if (methDesc.tCorrColor >= 0 && methDesc.tCorrColor <= 2) {
    // All three conditions are needed before plane 3 replaces the positions computed from the
    // homography.
    if (methDesc.tCorrGeom == 2 && (methDesc.fExtCalib & 0x4) != 0 && geomParam.bWithLNSHyp != 0)
      hypothesisPlane = 3;
  } else {
    return StepFailure(error, lw::kErrBadRequest);
  }
  lw::SLWImageBuffer* chosen = lw::SLWImage::GetPlane(&record->PrjBmp, projectorPlane);
  if (chosen == nullptr) return StepFailure(error, lw::kErrBadRequest);
  float bounds[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // The bounds have to be taken before the geometry step below, which turns the chosen plane into
  // a displacement field or shifts its points.
  lw::GetMapValidBounds(&record->PrjBmp.desc, chosen->rows, bounds, cameraMap.Width,
                        cameraMap.Height);
  record->MethDesc.vP2CMapBoundL = bounds[0];
  record->MethDesc.vP2CMapBoundT = bounds[1];
  record->MethDesc.vP2CMapBoundR = bounds[2];
  record->MethDesc.vP2CMapBoundB = bounds[3];
  if (methDesc.tCorrGeom == 2) {
    if (FitResultHomography(record.get(), projectorPlane, cameraPlane, hypothesisPlane) != 1) {
      // A failed fit does not fail the store: the record falls back to tCorrGeom 1 with a default
      // homography.
      record->LoD0Plane = lw::SLWHomography{};
      record->MethDesc.tCorrGeom = 1;
    }
  } else {
    ShiftToPixelCentres(&record->PrjBmp, projectorPlane, cameraMap.Width, cameraMap.Height);
  }
  // The store copies the record into the resource store and answers its compound number.
  int32_t number = -1;
  {
    // The hold lives in its own block, so the store is released before the render parameter is
    // written.
    SLWDataSetHold store;
    if (dsManageAbsResource == nullptr ||
        store.Lock(dsManageAbsResource, true, this, timeout) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    number = dsManageAbsResource->WriteLocked(this, kChannelCalibEntry, record.get());
    // WriteLocked answers the record's number, and a negative one means that nothing was stored;
    // the unlock is told which it was.
    store.Unlock(number >= 0);
  }
  compoundNumber = number;
  if (number >= 0) {
    lw::SLWCorrectionRenderParam render;
    render.fFeatures = kRenderKindCalibration;
    render.fFeaturesAvail = methDesc.fDefRenderFeature;
    render.iWord2 = 1;
    // Ties the render parameter to the record just stored, so it is written only for a number of
    // zero or more.
    render.iCalibSet = number;
    render.iWords[1] = 0;
    linkOwnDs->Write(kChannelRenderParam, &render);
  }
  // The maps stay as they are: the session's own readers need no notification of the store.
  linkOwnDs->bNotifyOnUnlock = 0;
  return number >= 0 ? 1 : -1;
}

// --- the preview ---------------------------------------------------------------------------------

int CLWSA_SingleCalib::StartPreview(int* error) {
  // Without a user there is nothing to show, and that counts as success.
  if (!Interactive()) return 1;
  int32_t inputSet = -1;
  // The preview also starts without an input set: a display agent that does not answer leaves the
  // number at -1.
  if (SendRequest(agentDisplay, kAgentMsgUciId, &inputSet, timeout) != 1) inputSet = -1;
  const SLWCommandPair state{0, 2};
  // The maker holds inputSet and state by reference, so it may only run while this call is in
  // progress.
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_LWCorrection param;
        const int32_t options[kCorrectionOptionWords] = {1, 0, 1, 1, 1, 0};
        std::copy(std::begin(options), std::end(options), param.vOptions);
        param.tCalibSetKind = 5;
        param.idDisplayDS = idDisplaySet;
        param.idDisplayAuxSet = inputSet;
        param.idGuiDS = GuiDataSetId();
        param.idSessionSet = OwnDataSetId();
        param.idCameraSet = idCameraSet;
        param.iGeomOption = iInterpolation;
        param.renderParam.SetDefaults();
        if (CreateCorrectionAgent("PA_LWCORR_SC", &param, agent, e) != 1) return -1;
        // The command state goes out only after the agent exists; if the write fails, the maker
        // reports failure although the agent was created.
        return WriteOwn(kChannelCommandKind, &state) == 1 ? 1 : -1;
      },
      nullptr, nullptr, error);
}

}  // namespace LWRunTimeEnvironement

/*
 * Calibrates a projector's lens from chessboards that it shows and a camera sees. A step number
 * drives the work: a capture command in kWaiting leads to kShow, then each board goes through
 * kCapture and kNextPattern back to kShow until the sizes run out and kWaiting returns. A compute
 * command branches from kWaiting to kCompute and back. StartStep has to fill the calibration
 * record, the frame images and the status block first, because the later steps work on them
 * without setting them up again. Views pile up in the record over several captures, and progress
 * and result go out through the step's own data set.
 */
#include "core/steps/model/intrinsic_prj_calib_step.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/intrinsic_chessboard.h"
#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/option_records.h"
#include "core/steps/frame/display_levels.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t AM_GET_OUTPUT_RECT = 27;
constexpr int kErrNoAgent = 7;
constexpr int kErrImage = 40;
constexpr int kErrNotSetUp = 48;
constexpr int kErrWorkflowStep = 53;
constexpr int kErrRequest = 74;
constexpr int kErrStatus = 107;
constexpr int kErrOtherAnswer = 113;
constexpr int32_t kDeviceDisplay = 0;
constexpr int32_t kCommandCtrlType = 47;
constexpr int32_t kCameraImageCtrlType = 5;
constexpr LWDataSetChannel kChannelCameraFrame = 42;
constexpr LWDataSetChannel kChannelCameraDesc = 44;
// The first frame after a new pattern may still show the last one.
constexpr int32_t kStaleFramesAfterShow = 1;

// Returns 1 on success. The planes share one size and format: StartStep asks for one plane per
// camera sample in frames and a single float plane in combined.
int MakeImage(lw::SLWImage* image, const char* name, int32_t width, int32_t height, int32_t format,
              int32_t planes) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, name, width, height, format, planes, 0, 0, 0) != 1) return 0;
  return lw::SLWImage::Create(image, &desc, 1);
}

// Walks the list from its head, so the first record wins if an id occurs twice. A null list gives
// null, the same answer as a missing id. The result points into the list itself, so use it only
// while the set that holds the list is locked.
const lw::SLW3DMeasureRecord* FindEntry(const lw::SLW3DMeasureList* list, int32_t id) {
  if (list == nullptr) return nullptr;
  for (const lw::SLW3DMeasureRecord* r = list->records.head; r != nullptr; r = r->next) {
    if (r->id == id) return r;
  }
  return nullptr;
}

}  // namespace

// Returns 1 only when the whole cols x rows grid of inner corners was found. An incomplete
// detection returns 0 but still leaves its points in corners, so that SaveBoardPicture can draw
// them. Bad input or a library exception returns 0 with corners empty.
int FindBoardCorners(const lw::SLWImage& grey, int32_t cols, int32_t rows,
                     lw::SLWArray<float>* corners) {
  if (corners != nullptr) corners->count = 0;
  const cv::Mat image = lw::PlaneMat(&grey, 0);
  if (image.empty() || image.type() != CV_8UC1 || cols < 2 || rows < 2 || corners == nullptr)
    return 0;
  std::vector<cv::Point2f> found;
  bool complete = false;
  try {
    // The size check backs up the library's own verdict, since a view is matched corner by corner
    // with the expected grid. Adaptive thresholding copes with uneven light across the wall.
    complete =
        cv::findChessboardCorners(image, cv::Size(cols, rows), found,
                                  cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_FILTER_QUADS) &&
        found.size() == static_cast<size_t>(cols) * static_cast<size_t>(rows);
    if (complete) {
      // Refines each corner within 11 pixels either side (a 23 x 23 window) and stops after 30
      // rounds or once a corner moves less than 0.01 pixel. Partial detections are not refined.
      cv::cornerSubPix(image, found, cv::Size(11, 11), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
    }
  } catch (const cv::Exception&) {
    return 0;
  }
  // Four values a corner, as the record's view store counts them: the x, y pairs, then zeros.
  if (corners->Resize(static_cast<int32_t>(4 * found.size())) != 1) return 0;
  // The loop below writes just the first half, so the second half has to be cleared here.
  std::fill(corners->data, corners->data + corners->count, 0.0f);
  // For a 7 x 5 board, 35 corners give a count of 140: entries 0 to 69 hold the x, y pairs and 70
  // to 139 stay zero.
  for (size_t i = 0; i < found.size(); ++i) {
    corners->data[2 * i] = found[i].x;
    corners->data[2 * i + 1] = found[i].y;
  }
  return complete ? 1 : 0;
}

// Draws what FindBoardCorners left in corners, whether or not the board was complete. Returns 1 if
// the picture was written; an exception from the library counts as not written.
int SaveBoardPicture(const lw::SLWImage& grey, int32_t cols, int32_t rows,
                     const lw::SLWArray<float>& corners, bool complete, const char* path) {
  const cv::Mat image = lw::PlaneMat(&grey, 0);
  if (image.empty() || image.type() != CV_8UC1 || path == nullptr) return 0;
  try {
    cv::Mat colour;
    cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
    std::vector<cv::Point2f> points;
    // Four values are stored per corner but the pairs lie packed at the front, hence count / 4
    // points read at 2 * i: a count of 140 gives 35 points from entries 0 to 69.
    for (int32_t i = 0; i < corners.count / 4; ++i) {
      points.emplace_back(corners.data[2 * i], corners.data[2 * i + 1]);
    }
    if (!points.empty()) cv::drawChessboardCorners(colour, cv::Size(cols, rows), points, complete);
    return cv::imwrite(path, colour) ? 1 : 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

CLWPA_IntrinsicPrjCalib::CLWPA_IntrinsicPrjCalib() : CLWStepAgent(kAgentType) {
  bTakesEveryAnswer = 1;  // answers besides next and back fail the step with their own error
  bCyclesWhileOpen = 1;   // the boards are captured while the dialog shows
}

CLWPA_IntrinsicPrjCalib::~CLWPA_IntrinsicPrjCalib() {
  ReleaseRun();
}

CLWAgent* CLWPA_IntrinsicPrjCalib::Make() {
  return new (std::nothrow) CLWPA_IntrinsicPrjCalib;
}

// Drops what one run has built up: views, images, GUI blocks and counters. The data sets and their
// links are not touched here.
void CLWPA_IntrinsicPrjCalib::ReleaseRun() {
  lw::SLWIntrinsicCalibRecord::Clear(&record);
  lw::SLWImage::Reset(&frames);
  lw::SLWImage::Reset(&combined);
  command.Free();
  status.Free();
  stateWord = 0;
  qStaleFrames = 0;
  shownBoard = SLWShownPicture{};
}

// Returns 1 once all sets are bound, otherwise -1. Failures after the cast leave their number in
// the parameter; with a parameter of another type there is nowhere to put one.
int CLWPA_IntrinsicPrjCalib::OnCreate(CLWParam* param) {
  auto* p = dynamic_cast<CLWPAP_IntrinsicPrjCalib*>(param);
  if (p == nullptr) return -1;
  if (p->CheckFields() != 1) {
    p->error = lw::kErrBadRequest;
    return -1;
  }
  // The own data set shows the front end the state and the result.
  auto* own = new (std::nothrow) CLWDS_IntrinsicPrjCalib;
  if (own == nullptr) {
    p->error = lw::kErrAllocationFailed;
    return -1;
  }
  CLWDataSetCreateParam ownParam;
  if (InitDataSetParam(name, &ownParam, this) != 1 || own->Create(&ownParam) != 1) {
    p->error = ownParam.error != 0 ? ownParam.error : lw::kErrBadRequest;
    delete own;
    return -1;
  }
  // Until this link exists the new set belongs to this method. As Create has succeeded by now, a
  // failure needs Release before delete, while the failure above needs delete alone. After success
  // it must not be deleted here.
  if (LinkDataSet(own, 0, kLinkPlain, &pOwnLink, &p->error) != 1) {
    own->Release();
    delete own;
    return -1;
  }
  pOwnSet = own;  // the links' bookkeeping owns it from here on
  // The order matters: each bind fills the set pointer that the link after it uses. The camera
  // link starts as a trigger, so that camera writes start cycles, while the display link is plain.
  if (BindDataSet(p->idCameraSet, true, &pCameraSet, &p->error) != 1 ||
      LinkDataSet(pCameraSet, kChangeMaskOwnerWrites, kLinkTrigger, &pCameraLink, &p->error) != 1 ||
      BindDataSet(p->idDisplaySet, true, &pDisplaySet, &p->error) != 1 ||
      LinkDataSet(pDisplaySet, 0, kLinkPlain, &pDisplayLink, &p->error) != 1) {
    return -1;
  }
  pMeasureCameraLink = pCameraLink;
  pMeasureDisplayLink = pDisplayLink;
  if (BindSession(p->idSessionSet, &p->error) != 1 || BindGui(p->idGuiSet, &p->error) != 1)
    return -1;
  idCameraEntry = p->idAuxSet1;
  idProjectorEntry = p->idAuxSet2;
  // Comes last because the start step uses the display, session and camera links at once.
  BeginCycles();
  return 1;
}

// kWaiting and kShow have nothing to do in a cycle: the first is left by a user command, the
// second by the AM_CONTINUE message or by ShowPattern itself.
int CLWPA_IntrinsicPrjCalib::OnCycle(int* error) {
  switch (LoadStep()) {
    case kStart:
      return StartStep(error);
    case kWaiting:
    case kShow:
      return 1;
    case kCapture:
      return CaptureView();
    case kNextPattern:
      return NextPattern();
    case kCompute:
      return Compute(error);
    default:
      return StepFailure(error, kErrWorkflowStep);
  }
}

// Begins a round of boards. ApplyMemberChange sets kShow before it posts AM_CONTINUE, so the
// message is ignored in any other step. Only the pattern index goes back to 0; the views of
// earlier rounds stay and new ones are added to them.
int CLWPA_IntrinsicPrjCalib::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  if (code != AM_CONTINUE || LoadStep() != kShow) return 1;
  record.patternIndex = 0;
  if (WriteStatus(1) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  return ShowPattern();
}

// --- the start -----------------------------------------------------------------------------------

int CLWPA_IntrinsicPrjCalib::ReadEntries(int32_t* width, int32_t* height, lw::SLWPoseRecord* pose,
                                         float* brightness, int* error) {
  CLWAgent* display = pDisplayLink->LockedDataSetOwner();
  if (display == nullptr) return StepFailure(error, kErrNoAgent);
  int32_t rect[4] = {0, 0, 0, 0};
  // Elements 2 and 3 are used as the output's width and height. The boards are drawn at this size
  // and the lens is computed for it, so a size below 1 ends the step.
  if (SendRequest(display, AM_GET_OUTPUT_RECT, rect, timeout) != 1 || rect[2] < 1 || rect[3] < 1)
    return StepFailure(error, kErrStepListEmpty);
  *width = rect[2];
  *height = rect[3];
  // The records found below lie in the session's list, so the pose and name are copied out while
  // the lock is held.
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, false, this, timeout) != 1)
    return StepFailure(error, kErrStepNotifyUnread);
  lw::SLW3DMeasureList* list = nullptr;
  pSessionSet->ReadLocked(this, kChannel3DMeasureListAddress, &list);
  const lw::SLW3DMeasureRecord* camera = FindEntry(list, idCameraEntry);
  const lw::SLW3DMeasureRecord* projector = FindEntry(list, idProjectorEntry);
  if (camera == nullptr || projector == nullptr) return StepFailure(error, kErrStepListEmpty);
  static_assert(sizeof camera->pose == sizeof *pose);
  std::memcpy(static_cast<void*>(pose), camera->pose, sizeof *pose);
  std::memcpy(displayName, projector->name, sizeof displayName);
  // Keeps the name terminated even if the record's name fills the whole field.
  displayName[sizeof displayName - 1] = '\0';
  // The pattern brightness is the projection parameters' projector level.
  lw::SLWAutoBrightParam projection;
  // Full level is preset because the result of the read below is not checked.
  projection.fFullPrjBrightness = 1.0f;
  pSessionSet->ReadLocked(this, kChannelAutoBrightParam, &projection);
  *brightness = projection.fFullPrjBrightness;
  return 1;
}

int CLWPA_IntrinsicPrjCalib::StartStep(int* error) {
  int32_t width = 0;
  int32_t height = 0;
  lw::SLWPoseRecord pose{};
  float brightness = 1.0f;
  if (ReadEntries(&width, &height, &pose, &brightness, error) != 1) return -1;
  if (ReadCameraDesc(pCameraLink, &cameraDesc) != 1) return StepFailure(error, kErrNoAgent);
  // Three samples per board is the fallback when the setting cannot be read. A setting of 0 is
  // raised to one plane below, since CaptureView needs at least one to fill.
  int32_t perSample = 3;
  if (core == nullptr || core->frontend.GetCameraImagePerSampleQ(&perSample, timeout) != 1)
    perSample = 3;
  if (MakeImage(&frames, "frames", cameraDesc.Width, cameraDesc.Height, lw::LW_PF_GREY8,
                std::max(perSample, 1)) != 1 ||
      MakeImage(&combined, "combined", cameraDesc.Width, cameraDesc.Height, lw::LW_PF_FLOAT_GREY,
                1) != 1) {
    return StepFailure(error, kErrImage);
  }
  // Maps a level of 0 to 1 onto 0 to 255 and cuts off the fraction: 1.0 gives 255 and 2.5 / 255
  // gives 2. A level of 0 gives 0, which the set-up refuses, ending the step with error 48.
  const auto bright = static_cast<uint8_t>(static_cast<int32_t>(brightness * 255.0f));
  if (lw::SetupIntrinsicCalib(&record, &pose, width, height, bright) != 1)
    return StepFailure(error, kErrNotSetUp);
  command.Free();
  status.Free();
  if (lw::CreateGUICtrlInitBuffer(&status, lw::kIntrinsicResultCtrlType, nullptr, 0) != 1)
    return StepFailure(error, kErrStepNoMemory);
  // WriteStatus writes the state only when it differs from this value. Left at the 0 of
  // ReleaseRun, the first WriteStatus(0) would skip it.
  stateWord = -1;  // the state word is written on the first status
  if (WriteStatus(0) != 1) return StepFailure(error, kErrStepNotifyUnread);
  {
    SLWDataSetHold hold;
    if (hold.Lock(pDisplaySet, true, this, timeout) != 1)
      return StepFailure(error, kErrStepNotifyUnread);
    SLWDisplayContentRecord* content = DisplayContentOf(pDisplaySet, this);
    if (content == nullptr) return StepFailure(error, kErrNotSetUp);
    PrepareDisplayContent(content);
    hold.Unlock(true);
  }
  // Set before the dialog opens, because ApplyMemberChange drops commands in any other step.
  SetStep(kWaiting);
  if (pGuiLink == nullptr || bInteractionOpen != 0) return 1;
  SLWGuiDataEntry commandMember =
      MakeGuiMember(kCommandCtrlType, pOwnSet, kChannelIntrinsicState, true);
  commandMember.fLinkMask = kChangeMaskOwnerWrites;
  SLWGuiDataEntry statusMember =
      MakeGuiMember(lw::kIntrinsicResultCtrlType, pOwnSet, kChannelIntrinsicSetup, true);
  statusMember.fLinkMask = kChangeMaskOwnerWrites;
  SLWGuiDataEntry image = MakeGuiMember(kCameraImageCtrlType, pCameraSet, kChannelCameraDesc, true);
  image.fLinkMask = kChangeMaskOwnerWrites;
  // The order is part of the contract with the front end: ApplyMemberChange accepts commands from
  // member 0 only.
  const SLWGuiDataEntry members[] = {commandMember, statusMember, image};
  return OpenInteraction(kInteraction, members, 3, kWaiting, true, error) == 1 ? 1 : -1;
}

// State 0 means waiting for the user and 1 means busy. Returns 1 only if the block could be built,
// the set locked and the setup channel written.
int CLWPA_IntrinsicPrjCalib::WriteStatus(int32_t state) {
  if (lw::IntrinsicResultToCtrlData(&status, &record, state) != 1) return 0;
  SLWDataSetHold hold;
  if (hold.Lock(pOwnSet, true, this, timeout) != 1) return 0;
  // The command member is bound to this same channel, so it is written on a change of state only,
  // while the setup channel is written each time. State 0 goes out as a null value.
  if (state != stateWord) {
    pOwnSet->WriteLocked(this, kChannelIntrinsicState, state == 0 ? nullptr : &state);
    stateWord = state;
  }
  lw::SLWIntrinsicPrjSetup setup;
  // Copies no more than the smaller of the two sizes, so neither the block is overread nor the
  // record overrun.
  std::memcpy(static_cast<void*>(&setup), status.initBuffer,
              std::min<size_t>(sizeof setup, status.initSize));
  const int written = pOwnSet->WriteLocked(this, kChannelIntrinsicSetup, &setup);
  hold.Unlock(true);
  return written == 1 ? 1 : 0;
}

// --- the user's commands -------------------------------------------------------------------------

int CLWPA_IntrinsicPrjCalib::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                               CLWDataSet*) {
  // Commands that arrive during a capture or a computation are dropped, not queued.
  if (member != 0 || LoadStep() != kWaiting) return 1;
  // The work buffer takes precedence and the init buffer is the fallback; either must hold the
  // four bytes of the command word.
  const uint8_t* bytes = data.workSize >= 4 && data.workBuffer != nullptr   ? data.workBuffer
                         : data.initSize >= 4 && data.initBuffer != nullptr ? data.initBuffer
                                                                            : nullptr;
  if (bytes == nullptr) return 1;
  int32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  int ignored = 0;
  if (word == kCommandCapture && record.bActive != 0) {
    // Every new camera frame starts a cycle until the boards are shown.
    RequestLinkKind(pCameraLink, kLinkTrigger);
    // Ticks are switched off while camera frames drive the cycles. EndCaptures reverses both
    // settings.
    RequestTickBit(false);
    ApplyPendingNow(pCameraLink);
    SetStep(kShow);
    PostMessage(this, AM_CONTINUE, 0, &ignored, timeout);
  } else if (word == kCommandCompute && record.bActive != 0 && record.views.count > 0) {
    // At least one view is required. The tick brings on a cycle in which OnCycle calls Compute, so
    // the calibration does not run inside this handler.
    SetStep(kCompute);
    PostMessage(this, AM_TICK, 0, &ignored, timeout);
  }
  return 1;
}

// Returning 0 ends the step as done. Back fails it with 86 and any other answer with 113.
int CLWPA_IntrinsicPrjCalib::OnAnswer(int32_t notify, int* error) {
  if (notify == LW_NOTIFY_NEXT) return 0;
  return StepFailure(error, notify == LW_NOTIFY_BACK ? kErrStepBack : kErrOtherAnswer);
}

// --- the boards ----------------------------------------------------------------------------------

int CLWPA_IntrinsicPrjCalib::ShowPattern() {
  // Leaves either with a board on display in kCapture or with the sizes used up in kWaiting. With
  // three sizes, if index 1 cannot be shown the loop goes on to 2, and index 3 ends the round.
  for (;;) {
    if (record.patternIndex >= record.patternSizes.count) {
      EndCaptures();
      return 1;
    }
    bool shown = false;
    if (lw::DrawIntrinsicChessboard(&record) == 1) {
      // Sampling starts over at plane 0, which also discards samples left from a board that was
      // given up.
      lw::SLWImage::SelectPlane(&frames, 0);
      SLWDataSetHold hold;
      if (hold.Lock(pDisplaySet, true, this, timeout) == 1) {
        SLWDisplayContentRecord* content = DisplayContentOf(pDisplaySet, this);
        const lw::SLWImageBuffer* from = lw::SLWImage::GetPlane(&record.patternImage, 0);
        lw::SLWImage* image = content != nullptr ? &content->image : nullptr;
        // The display's image is kept while its description matches the pattern's and is created
        // anew otherwise, for instance on the first board.
        if (image != nullptr && from != nullptr &&
            ((lw::SLWImage::IsValid(image) == 1 &&
              lw::SLWImageDesc::Differs(&image->desc, &record.patternImage.desc) == 0) ||
             lw::SLWImage::Create(image, &record.patternImage.desc, 0) == 1)) {
          lw::SLWImageBuffer* to = lw::SLWImage::GetPlane(image, 0);
          if (to != nullptr && to->data != nullptr && to->size == from->size) {
            std::memcpy(to->data, from->data, from->size);
            // The brightness is applied as a display factor, equal in all three colours so the
            // board stays grey: 255 gives 1.0 and 51 gives 0.2.
            const float factor = static_cast<float>(record.brightValue) / 255.0f;
            content->colorFactors.red = content->colorFactors.green = content->colorFactors.blue =
                factor;
            MarkDisplayContentShown(content);
            // Taken after the content is marked and still under the lock, so it stands for this
            // board. CaptureView uses it to tell frames of this board from earlier ones.
            shownBoard = ShownPictureOf(pDisplaySet);
            shown = true;
          }
        }
        hold.Unlock(shown);
      }
    }
    if (shown) {
      qStaleFrames = kStaleFramesAfterShow;
      SetStep(kCapture);
      return 1;
    }
    ++record.patternIndex;  // a board that cannot be shown is skipped
  }
}

int CLWPA_IntrinsicPrjCalib::CaptureView() {
  if (!pCameraLink->IsLocked()) return 1;  // a cycle without a new frame
  // A frame from before the output presented the board (a busy output presents late; a new one
  // may take several of the camera's frames for its first) shows the board before, or none: it
  // is given back at the cycle's end.
  if (!CameraFrameShowsPicture(pCameraLink, pDisplaySet, shownBoard)) return 1;
  // Counts only frames that passed the check above. With one stale frame and three samples, a
  // board takes four accepted frames.
  if (qStaleFrames > 0) {
    --qStaleFrames;
    return 1;
  }
  lw::SLWImageBuffer* frame = nullptr;
  lw::SLWImageBuffer* plane = lw::SLWImage::GetCurrentPlane(&frames);
  if (pCameraLink->Read(kChannelCameraFrame, &frame) != 1 || frame == nullptr ||
      frame->data == nullptr || plane == nullptr ||
      lw::ConvertImage(&frames.desc, plane, frame->data, &cameraDesc) != 1) {
    SetStep(kNextPattern);  // the view is skipped
    return NextPattern();
  }
  // While another plane is left to fill, the cycle ends here and the next accepted frame goes into
  // it. The code below runs once per board, after the last sample.
  if (lw::SLWImage::NextPlane(&frames) == 1) return 1;
  pCameraLink->RequestRearm();
  // The samples are combined in floating point, then converted back into plane 0 of frames,
  // because FindBoardCorners reads that plane and accepts 8-bit grey only. This overwrites the
  // first sample, which is no longer needed.
  const bool combinedOk = lw::CombineImagePlanes(&frames, &combined, 1) == 1 &&
                          lw::ConvertImage(&frames.desc, frames.planes[0], combined.planes[0]->data,
                                           &combined.desc) == 1;
  lw::SLWArray<float> corners;
  const lw::SLWWarpGrid& expected = record.expectedCorners;
  const auto cols = static_cast<int32_t>(expected.qPtCols);
  const auto rows = static_cast<int32_t>(expected.qPtRows);
  const bool found = combinedOk && FindBoardCorners(frames, cols, rows, &corners) == 1;
  if (combinedOk) SaveDebugPicture(cols, rows, corners, found);
  // A board that was not found adds no view and is no error; the round simply goes on. The status
  // is written at once so that the view count grows board by board.
  if (found && lw::SLWIntrinsicCalibRecord::AddView(&record, &corners, expected.points.count) == 1)
    WriteStatus(1);
  SetStep(kNextPattern);
  return NextPattern();
}

// Goes straight on to the next board without waiting for a further cycle. kShow is passed through
// only: ShowPattern leaves it for kCapture or kWaiting.
int CLWPA_IntrinsicPrjCalib::NextPattern() {
  ++record.patternIndex;
  SetStep(kShow);
  return ShowPattern();
}

// Also saves boards whose corners were not found, with whatever points there were. A failure here
// does not affect the capture.
void CLWPA_IntrinsicPrjCalib::SaveDebugPicture(int32_t cols, int32_t rows,
                                               const lw::SLWArray<float>& corners, bool found) {
  if (lw::GlobalDebugOptions.PermitSaving == 0 || core == nullptr) return;
  char folder[260] = {};
  int ignored = 0;
  if (core->frontend.GetTempFolder(folder, &ignored, timeout) != lw::kStatusDone ||
      folder[0] == '\0') {
    return;
  }
  char path[300];
  // snprintf returns the length it needed, so a result of 300 or more means a cut-off path, which
  // is not used. The folder must end in a separator, as none is added.
  if (std::snprintf(path, sizeof path, "%sChessboard_%u.bmp", folder, lwos::GetTickCount()) >=
      static_cast<int>(sizeof path)) {
    return;
  }
  SaveBoardPicture(frames, cols, rows, corners, found, path);
}

void CLWPA_IntrinsicPrjCalib::EndCaptures() {
  WriteStatus(0);
  RequestLinkKind(pCameraLink, kLinkPlain);
  RequestTickBit(true);
  SetStep(kWaiting);
}

// A calibration that fails does not end the step: it returns to waiting with the views kept, so
// the user can capture more and compute again. Only a status that cannot be written is an error.
int CLWPA_IntrinsicPrjCalib::Compute(int* error) {
  WriteStatus(1);
  if (lw::CalibrateIntrinsics(&record) == 1 && core != nullptr) {
    const lw::SLWIntrinsicParameter& result = record.result;
    // The lens is stored under the projector's name, so an empty name or a result without a size
    // is not stored.
    if (result.width > 0 && result.height > 0 && displayName[0] != '\0') {
      core->frontend.SetDeviceIntrinsics(result, displayName, kDeviceDisplay, nullptr, timeout);
    }
    core->frontend.WriteDevicesFile(nullptr, timeout);
  }
  SetStep(kWaiting);
  return WriteStatus(0) == 1 ? 1 : StepFailure(error, kErrStatus);
}

// The camera link is switched between trigger and plain during a run, so the step may end with it
// in either kind.
int CLWPA_IntrinsicPrjCalib::RestoreSettings(bool inCycle) {
  return RestoreMeasureLink(pCameraLink, inCycle);
}

}  // namespace LWRunTimeEnvironement

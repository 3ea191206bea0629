/*
 * Checks that the camera sees the session's displays and, if asked, measures the camera's latency.
 * Dispatch drives the steps: prepare, an optional dialog, the measurement and, with a GUI, a
 * failure message when no sufficient change is seen. The measurement advances by one phase per
 * camera frame: frames are taken while the displays are white, the displays are switched to black,
 * and the change between successive frame differences is compared with the record's threshold. The
 * record read in Prepare carries settings and results through to WriteResults. Without a user
 * mask, the white and black frames also give the session's camera mask.
 */
#include "core/steps/helper/calib_dev_conc_step.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <opencv2/imgproc.hpp>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/image_statistics.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/session_slots.h"
#include "core/steps/helper/calib_helper_step.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrMissingId = 5;
constexpr int kErrImage = 40;
constexpr int kErrDisplays = 42;
constexpr int kErrNoContent = 48;
constexpr int kErrWorkflowStep = 53;
constexpr int kErrNoAgent = 25;
constexpr int kErrNoAnswer = 59;
constexpr LWDataSetChannel kChannelCameraFrame = 42;
constexpr LWDataSetChannel kChannelCameraDesc = 44;
constexpr LWDataSetChannel kChannelCameraState = 37;
constexpr LWDataSetChannel kChannelCameraCommand = 39;
constexpr LWDataSetChannel kChannelConcordance = 90;
constexpr LWDataSetChannel kChannelSessionState = 2;
constexpr int32_t kUserMaskContent = 13;
constexpr int32_t kLitMaskContent = 14;
// Side lengths in pixels of the pictures handed to the displays: 32 x 32 for a plain fill and 512
// x 512 for the checkerboard, which with squares of 32 pixels makes 16 x 16 squares.
constexpr int32_t kPlainSide = 32;
constexpr int32_t kCheckerSide = 512;
constexpr int32_t kSquare = 32;
constexpr uint32_t kViewShownBit = 0x2;
// Marks a display whose view flags are not saved at the moment. SetViewBit tests for it, so that
// hiding twice keeps the first saved flags and restoring twice does nothing.
constexpr uint32_t kNoSavedView = 0xFFFFFFFFu;
constexpr int32_t kMinLitPixels = 100;
// Each erosion with a 3 x 3 element takes one pixel off every side, so ten of them act like a
// single 21 x 21 erosion.
constexpr int kErosions = 10;

// Wraps the plane without copying. OpenCV writes into the plane itself as long as the result has
// the same size and type; a differing result would be allocated elsewhere and the plane would stay
// unchanged.
cv::Mat PlaneMat(const lw::SLWImageDesc& d, const lw::SLWImageBuffer* plane) {
  return cv::Mat(d.Height, d.Width, CV_8UC1, plane->data, static_cast<size_t>(d.BytPerLn));
}

int MakeGrey(lw::SLWImage* image, const lw::SLWImageDesc& like, int32_t planes) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "conc", like.Width, like.Height, lw::LW_PF_GREY8, planes, 0, 0,
                            0) != 1) {
    return 0;
  }
  return lw::SLWImage::Create(image, &desc, 1);
}

// The session's camera mask: a float grey image of source's size with that content word.
int WriteMaskSlot(CLWDataSet* session, CLWAgent* agent, const lw::SLWImage& source,
                  int32_t content) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "mask", source.desc.Width, source.desc.Height,
                            lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0) != 1) {
    return 0;
  }
  desc.tContent = content;
  return ReplaceSlot(session, agent, kSlotCameraMask, desc, source);
}

// A frame's duration (ms): its own stamp, else the time since the frame before it. A camera that
// lays out its image afresh for every frame it takes stamps each one without a duration; taken
// as 0, the measuring window would close at the first frame after the switch, before the change
// can be seen to end.
int32_t FrameDuration(const lw::SLWImageBuffer& frame, const lw::SLWImageBuffer& before) {
  if (frame.fillInterval != 0) return static_cast<int32_t>(frame.fillInterval);
  // A stamp earlier than the one before it counts as 0, so the mean duration, and with it the
  // measuring window, cannot shrink below zero.
  return std::max(static_cast<int32_t>(frame.fillTick - before.fillTick), 0);
}

}  // namespace

// --- the image work ------------------------------------------------------------------------------

int FrameDifference(const lw::SLWImageDesc& desc, const lw::SLWImageBuffer* previous,
                    const lw::SLWImageBuffer* frame, lw::SLWImageBuffer* scratch,
                    lw::SLWImageBuffer* difference) {
  if (previous == nullptr || frame == nullptr || scratch == nullptr || difference == nullptr)
    return 0;
  try {
    // The scratch plane holds the raw difference, so that the blur has separate input and output.
    // The 7 x 7 mean damps single-pixel noise: a lone difference of 245 is spread to 245 / 49 = 5,
    // while a larger area that changes keeps its value inside.
    cv::Mat absolute = PlaneMat(desc, scratch);
    cv::absdiff(PlaneMat(desc, previous), PlaneMat(desc, frame), absolute);
    cv::Mat blurred = PlaneMat(desc, difference);
    cv::blur(absolute, blurred, cv::Size(7, 7));
  } catch (const cv::Exception&) {
    return 0;
  }
  return 1;
}

// Takes the largest pixel difference of the two planes as a share of full scale, so 51 gives 0.2.
// The result plane receives the differences. An OpenCV failure gives -1, which no real change can
// be, so callers test for a negative value.
float DifferenceChange(const lw::SLWImageDesc& desc, const lw::SLWImageBuffer* a,
                       const lw::SLWImageBuffer* b, lw::SLWImageBuffer* result) {
  try {
    cv::Mat change = PlaneMat(desc, result);
    cv::absdiff(PlaneMat(desc, a), PlaneMat(desc, b), change);
    double maximum = 0.0;
    cv::minMaxLoc(change, nullptr, &maximum);
    return static_cast<float>(maximum / 255.0);
  } catch (const cv::Exception&) {
    return -1.0f;
  }
}

// Marks with 255 the pixels at which the reference (displays white) is brighter than the current
// frame (displays black) by more than the threshold, then shrinks the area. Both images must be
// 8-bit grey and of one size; otherwise it returns 0. The mask image is laid out here.
int BuildLitAreaMask(const lw::SLWImage& reference, const lw::SLWImage& current, float threshold,
                     lw::SLWImage* mask) {
  const lw::SLWImageDesc& d = reference.desc;
  if (mask == nullptr || lw::SLWImage::GetPlane(&reference, 0) == nullptr ||
      lw::SLWImage::GetPlane(&current, 0) == nullptr || d.tImage != lw::LW_PF_GREY8 ||
      current.desc.Width != d.Width || current.desc.Height != d.Height ||
      current.desc.tImage != lw::LW_PF_GREY8 || MakeGrey(mask, d, 1) != 1) {
    return 0;
  }
  try {
    cv::Mat white, black, lit;
    cv::blur(PlaneMat(d, reference.planes[0]), white, cv::Size(3, 3));
    cv::blur(PlaneMat(current.desc, current.planes[0]), black, cv::Size(3, 3));
    cv::subtract(white, black, lit);  // saturates at 0 where the current is not darker
    // The comparison is strictly greater: with a threshold of 0.2 the level is 51, so a difference
    // of 51 stays dark and 52 counts as lit.
    const double level = std::min(255.0, static_cast<double>(threshold) * 255.0);
    cv::Mat out = PlaneMat(d, mask->planes[0]);
    cv::threshold(lit, out, level, 255.0, cv::THRESH_BINARY);
    // The outermost pixels are cleared so that the erosion also works inward from the image edge.
    // The erosion treats everything outside the image as lit, so without these zeros a lit area
    // touching the edge would not shrink there. With them, rows 0 to 10 end up 0.
    out.row(0).setTo(0);
    out.row(d.Height - 1).setTo(0);
    out.col(0).setTo(0);
    out.col(d.Width - 1).setTo(0);
    if (cv::countNonZero(out) >= kMinLitPixels) {
      cv::erode(out, out, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)),
                cv::Point(-1, -1), kErosions, cv::BORDER_CONSTANT, cv::Scalar(255));
    } else {
      // Fewer than 100 lit pixels are not taken as an area: the whole mask becomes 255, border
      // included, and therefore excludes nothing.
      out.setTo(255);
    }
  } catch (const cv::Exception&) {
    return 0;
  }
  return 1;
}

// --- the step ------------------------------------------------------------------------------------

CLWPA_CalibDevConc::CLWPA_CalibDevConc() : CLWStepAgent(kAgentType) {
  answerForm = AnswerForm::kMessage;
  vDisplays.Init();
  vDisplaySets.Init();
  vSavedView.Init();
  vChanges.Init();
  vTimes.Init();
  methDesc.SetDefaults();
}

CLWPA_CalibDevConc::~CLWPA_CalibDevConc() {
  ReleaseRun();
}

CLWAgent* CLWPA_CalibDevConc::Make() {
  return new (std::nothrow) CLWPA_CalibDevConc;
}

// Frees the lists and images of the run and puts the measurement back to phase 0, from which
// Measure starts afresh.
void CLWPA_CalibDevConc::ReleaseRun() {
  vDisplays.Reserve(0, false);
  vDisplaySets.Reserve(0, false);
  vSavedView.Reserve(0, false);
  vChanges.Reserve(0, false);
  vTimes.Reserve(0, false);
  for (lw::SLWImage* image :
       {&framePair, &diffPair, &resultPair, &reference, &userMask, &settle.planes}) {
    lw::SLWImage::Reset(image);
  }
  settle.bArmed = 0;
  bSettlePending = 0;
  iPhase = 0;
}

int CLWPA_CalibDevConc::OnCreate(CLWParam* p) {
  auto* params = dynamic_cast<CLWPAP_CalibDevConc*>(p);
  if (params == nullptr) return -1;
  if (params->idCameraSet < 0 || params->idSessionSet < 0) {
    params->error = kErrMissingId;
    return -1;
  }
  // The display list is swapped out of the parameters rather than copied, so the parameter object
  // no longer holds it afterwards.
  vDisplays.Swap(params->vExtraDevices);
  if (BindDataSet(params->idCameraSet, true, &pCameraSet, &params->error) != 1 ||
      LinkDataSet(pCameraSet, kChangeMaskOwnerWrites, kLinkTrigger, &pCameraLink, &params->error) !=
          1 ||
      BindSession(params->idSessionSet, &params->error) != 1 ||
      BindGui(params->idGuiSet, &params->error) != 1 ||
      BindDataSet(params->idImageCtrlSet, false, &pCtrlSet, &params->error) != 1) {
    return -1;
  }
  if (pCtrlSet != nullptr &&
      LinkDataSet(pCtrlSet, 0, kLinkPlain, &pCtrlLink, &params->error) != 1) {
    return -1;
  }
  for (int32_t i = 0; i < vDisplays.count; ++i) {
    CLWDataSet* display = nullptr;
    CLWInterOb* link = nullptr;
    if (BindDataSet(vDisplays[i].words[kDisplayEntryDataSet], true, &display, &params->error) !=
            1 ||
        LinkDataSet(display, 0, kLinkPlain, &link, &params->error) != 1) {
      return -1;
    }
    // Both lists grow together: vSavedView[i] belongs to vDisplaySets[i], and SetViewBit relies on
    // the shared index.
    if (vDisplaySets.PushBack(display) != 1 || vSavedView.PushBack(kNoSavedView) != 1) {
      params->error = kErrStepNoMemory;
      return -1;
    }
  }
  BeginCycles();
  return 1;
}

// The step depends on the agent that owns the camera's data set and on the owners of the display
// data sets; anything else is left to the base class.
bool CLWPA_CalibDevConc::ReliesOn(int32_t agentId) const {
  if (LinkOwnerIs(pCameraLink, agentId)) return true;
  for (int32_t i = 0; i < vDisplaySets.count; ++i) {
    if (vDisplaySets[i]->pOwner != nullptr && vDisplaySets[i]->pOwner->entityId == agentId)
      return true;
  }
  return CLWStepAgent::ReliesOn(agentId);
}

int CLWPA_CalibDevConc::OnCycle(int* error) {
  return Dispatch(true, error);
}

// AM_CONTINUE is the message BeginMeasurement posts to this agent when it starts inside a cycle;
// the white fill happens here. Other codes are ignored.
int CLWPA_CalibDevConc::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  if (code != AM_CONTINUE) return 1;
  return FillDisplays(1.0f, false) == 1 ? 1 : StepFailure(error, kErrImage);
}

// Runs steps one after another until one has to wait. A step returns 1 when it is finished, 0 when
// it waits for a frame or an answer, and anything else on failure. Dispatch itself returns 0 when
// the whole job is over, 1 while it waits and -1 on failure, so the two meanings of 0 and 1 must
// not be mixed up.
int CLWPA_CalibDevConc::Dispatch(bool inCycle, int* error) {
  for (;;) {
    int result = 0;
    switch (LoadStep()) {
      case kPrepare:
        result = Prepare(inCycle, error);
        break;
      case kDialog:
        result = OpenDialog(inCycle, error);
        break;
      case kMeasure:
        result = Measure(inCycle, error);
        // A finished measurement ends the job if it was concordant, or if there is no GUI to show
        // a failure on. Otherwise the loop goes on to the failure message.
        if (result == 1 && (bConcordant != 0 || pGuiLink == nullptr)) return 0;
        break;
      case kFailureMessage:
        result = ShowMessage(2, kFailureMessage, inCycle, error);
        break;
      case kDone:
        return 0;
      default:
        return StepFailure(error, kErrWorkflowStep);
    }
    if (result != 1) return result == 0 ? 1 : -1;
    NextStep();
  }
}

// --- the interactions ----------------------------------------------------------------------------

int CLWPA_CalibDevConc::Prepare(bool inCycle, int* error) {
  // Camera frames alone drive the cycles.
  RequestTickBit(false);
  if (!inCycle) CommitCycleFlags();
  for (CLWDataSet* display : vDisplaySets) {
    if (PrepareDisplayOutput(display, this, timeout) != 1) return StepFailure(error, kErrNoContent);
  }
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    pSessionSet->ReadLocked(this, kChannelConcordance, &record);
    lw::SLWImageDesc maskDesc;
    pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotCameraMask, 2), &maskDesc);
    if (vDisplays.count > 0) {
      pSessionSet->ReadLocked(this, kChannelMethod, &methDesc);
      // The settle values are read only when the method asks for settling; BeginMeasurement tests
      // the same flag before it starts the settle check.
      if (methDesc.bAWBCamUsed != 0) {
        lw::SLWBlobDetectParam settleRecord;
        if (pSessionSet->ReadLocked(this, kChannelBlobDetect, &settleRecord) == 1) {
          // The record's three words are the settle tolerance, settle time and time-out.
          settleParam.tolerance = settleRecord.greyFraction;
          settleParam.settleMs = settleRecord.minArea;
          settleParam.timeoutMs = settleRecord.maxArea;
        }
      }
    }
    bUserMask = 0;
    // A mask with the user content word is kept as 8-bit grey. It then limits the measured
    // differences, and Evaluate leaves the session's mask slot alone.
    if (maskDesc.tContent == kUserMaskContent && lw::IsValidImageDesc(maskDesc) == 1) {
      const int32_t first = 0;
      lw::SLWImageBuffer* plane = nullptr;
      if (MakeGrey(&userMask, maskDesc, 1) != 1) return StepFailure(error, kErrImage);
      if (pSessionSet->WriteLocked(this, ImageSlotChannelNumber(kSlotCameraMask, 3), &first) != 1 ||
          pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotCameraMask, 1), &plane) != 1 ||
          plane == nullptr || plane->data == nullptr ||
          lw::ConvertImage(&userMask.desc, userMask.planes[0], plane->data, &maskDesc) != 1) {
        return StepFailure(error, kErrStepListEmpty);
      }
      bUserMask = 1;
    }
  }
  if (pCtrlSet == nullptr || pGuiLink == nullptr) record.bCameraControls = 0;
  // The step stays at kPrepare while this message is open. The answer moves on from there through
  // OnAnswer, so Prepare does not run a second time.
  if (record.bMessageFirst != 0 && pGuiLink != nullptr) {
    if (ShowMessage(1, kPrepare, inCycle, error) != 1) return -1;
    return 0;
  }
  return 1;
}

int CLWPA_CalibDevConc::ShowMessage(int32_t code, int32_t nextStep, bool inCycle, int* error) {
  SetViewBit(false);
  if (OpenMessage(code, nextStep, inCycle, kErrStepNotifyUnread, error) != 1) return -1;
  return 0;
}

// Shows the checkerboard and opens the dialog, then returns 0 to wait for OnAnswer. Without a GUI,
// or with an interaction already open, it returns 1 and Dispatch goes straight on to the
// measurement.
int CLWPA_CalibDevConc::OpenDialog(bool inCycle, int* error) {
  if (pGuiLink == nullptr || bInteractionOpen != 0) return 1;
  if (FillDisplays(1.0f, true) != 1) return StepFailure(error, kErrDisplays);
  SetViewBit(false);
  SLWGuiDataEntry members[4];
  members[0] = MakeGuiMember(5, pCameraSet, kChannelCameraDesc, true);
  members[0].fLinkMask = kChangeMaskOwnerWrites;
  int32_t count = 1;
  if (record.bCameraControls != 0) {
    // The positions in this array are the member numbers ApplyMemberChange receives: 2 is the
    // camera command and 3 the mask. Reordering them means changing that method too.
    members[1] = MakeGuiMember(11, pCtrlSet, kChannelCameraState, true);
    members[2] = MakeGuiMember(12, pCtrlSet, kChannelCameraCommand, false);
    members[3] = MakeGuiMember(5, pSessionSet, ImageSlotChannelNumber(kSlotCameraMask, 2), false);
    members[2].fLinkMask = members[3].fLinkMask = 0;
    count = 4;
  }
  if (OpenInteraction(kInteractionConcordance, members, count, kDialog, inCycle, error) != 1)
    return -1;
  return 0;
}

// Takes over what the user changes in the dialog: a camera command is passed on to the control
// data set, and a bitmap becomes the user mask. Malformed data is dropped and still returns 1, so
// a bad message does not end the step.
int CLWPA_CalibDevConc::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                          CLWDataSet* session) {
  if (LoadStep() != kDialog) return 1;
  if (member == 2 && pCtrlLink != nullptr) {
    lw::SLWCameraCtrlParam command{};
    if (lw::UnpackCameraCtrlCommand(&data, &command) != 1) return 1;
    if (LockLinkForWrite(pCtrlLink) == 1) {
      pCtrlLink->Write(kChannelCameraCommand, &command);
      pCtrlLink->Unlock();
    }
    // A new camera format: the next measurement measures the latency again.
    if (command.code == 9 && command.targetId >= 0) record.bMeasureLatency = 1;
    return 1;
  }
  if (member == 3 && data.type == 5 && data.workBuffer != nullptr) {
    lw::SLWImageDesc bitmap;
    if (data.workSize < sizeof(lw::BitmapInfoHeader)) return 1;
    lw::BitmapInfoHeader info;
    std::memcpy(&info, data.workBuffer, sizeof info);
    if (lw::ImageDescFromBitmapInfo(&info, &bitmap, 1, 0, 0) != 1) return 1;
    // The pixels follow a 40-byte header and, for 8-bit bitmaps, a palette of 256 entries of 4
    // bytes, so they start at byte 1064 there and at byte 40 otherwise. The size check below must
    // come before the conversion reads them.
    const uint32_t header = 40 + (bitmap.BitPerPx == 8 ? 1024u : 0u);
    if (data.workSize < header + static_cast<uint32_t>(bitmap.BytPerBm) ||
        MakeGrey(&userMask, bitmap, 1) != 1 ||
        lw::ConvertImage(&userMask.desc, userMask.planes[0], data.workBuffer + header, &bitmap) !=
            1) {
      return 1;
    }
    bUserMask = WriteMaskSlot(session, this, userMask, kUserMaskContent);
    return 1;
  }
  return 1;
}

// Next moves forward from the current step, except that it ends the job when no displays are
// listed or the failure message was showing. Any other answer leads from the failure message back
// to the dialog for another attempt, and from any other step ends with kErrStepBack.
int CLWPA_CalibDevConc::OnAnswer(int32_t notify, int* error) {
  const int32_t step = LoadStep();
  if (notify == LW_NOTIFY_NEXT) {
    if (vDisplays.count == 0) return 0;
    if (step == kFailureMessage) return 0;
    if (step == kDialog) AddProgress(5);
    NextStep();
    return Dispatch(false, error);
  }
  if (step == kFailureMessage) {
    AddProgress(-5);
    SetStep(kDialog);
    return Dispatch(false, error);
  }
  return StepFailure(error, kErrStepBack);
}

// --- the displays --------------------------------------------------------------------------------

int CLWPA_CalibDevConc::FillDisplays(float level, bool checkerboard) {
  // Gives every display the same grey, 1 for white and 0 for black. It stops at the first display
  // that fails, so those before it already have the new picture.
  const uint8_t grey = GreyByteOfLevel(level);
  const int32_t side = checkerboard ? kCheckerSide : kPlainSide;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "fill", side, side, lw::LW_PF_BGR24, 1, 0, 0, 0) != 1) return 0;
  for (CLWDataSet* display : vDisplaySets) {
    SLWDataSetHold hold;
    if (hold.Lock(display, true, this, timeout) != 1) return 0;
    SLWDisplayContentRecord* content = DisplayContentOf(display, this);
    if (content == nullptr || FillDisplayContentGrey(content, desc, grey, nullptr) != 1) {
      hold.Unlock(false);
      return 0;
    }
    if (checkerboard) {
      uint8_t* bytes = content->image.planes[0]->data;
      for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
          // Odd squares are blackened over the grey fill: at x = 40, y = 0 the sum is 1 + 0, so
          // the pixel becomes black; at x = 40, y = 40 it is 2 and the grey stays.
          if ((x / kSquare + y / kSquare) % 2 != 0)
            std::memset(bytes + y * desc.BytPerLn + x * 3, 0, 3);
        }
      }
    }
    hold.Unlock(true);
  }
  return 1;
}

// With restore false, clears the shown bit of each display's view and remembers the flags it had;
// with restore true, writes the remembered flags back. Displays that cannot be locked or read are
// skipped.
void CLWPA_CalibDevConc::SetViewBit(bool restore) {
  for (int32_t i = 0; i < vDisplaySets.count; ++i) {
    CLWDataSet* display = vDisplaySets[i];
    SLWDataSetHold hold;
    if (hold.Lock(display, true, this, timeout) != 1) continue;
    SLWDisplayViewRecord view;
    if (display->ReadLocked(this, kChannelDisplayView, &view) != 1) continue;
    if (restore) {
      if (vSavedView[i] == kNoSavedView) continue;
      view.initial.fFlags = vSavedView[i];
      vSavedView[i] = kNoSavedView;
    } else {
      if (vSavedView[i] == kNoSavedView) vSavedView[i] = view.initial.fFlags;
      view.initial.fFlags &= ~kViewShownBit;
    }
    display->WriteLocked(this, kChannelDisplayView, &view);
    hold.Unlock(true);
  }
}

// --- the measurement -----------------------------------------------------------------------------

int CLWPA_CalibDevConc::BeginMeasurement(bool inCycle, int* error) {
  if (ReadCameraDesc(pCameraLink, &cameraDesc) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  bSettlePending = 0;
  if (methDesc.bAWBCamUsed != 0) {
    if (lw::SLWCameraSettle::Start(&cameraDesc, &settle, settleParam) != 1)
      return StepFailure(error, 37);
    bSettlePending = 1;
  }
  if (MakeGrey(&framePair, cameraDesc, 2) != 1 || MakeGrey(&resultPair, cameraDesc, 2) != 1 ||
      MakeGrey(&diffPair, cameraDesc, 3) != 1 || MakeGrey(&reference, cameraDesc, 1) != 1) {
    return StepFailure(error, kErrImage);
  }
  // A measurement can follow an earlier one by way of the failure message and the dialog, so the
  // changes, durations and verdict of the last attempt must be cleared.
  vChanges.count = 0;
  vTimes.count = 0;
  lw::SLWImage::SelectPlane(&framePair, 0);
  iToggle = 1;
  meanDurationMs = 0;
  qDurations = 0;
  bConcordant = 0;
  pCameraLink->RequestRearm();
  RequestLinkKind(pCameraLink, kLinkTrigger);
  SetViewBit(true);
  // Inside a cycle the white fill is left to OnStepMessage through a message to this agent;
  // outside one, the link requests are applied and the displays filled at once.
  if (inCycle) {
    PostMessage(this, AM_CONTINUE, 0, nullptr, timeout);
  } else {
    ApplyPendingNow(pCameraLink);
    if (FillDisplays(1.0f, false) != 1) return StepFailure(error, kErrDisplays);
  }
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) == 1) {
      const SLWCommandPair state{6, 2};
      pSessionSet->WriteLocked(this, kChannelSessionState, &state);
      hold.Unlock(true);
    }
  }
  iPhase = 1;
  return 0;
}

// Handles one camera frame per call once begun. Phase 1 stores the first frame, phase 2 forms the
// first difference, phase 3 keeps the white reference and switches the displays to black, and
// later phases watch for the change. Calls outside a cycle, or without the camera link locked, do
// not count as frames.
int CLWPA_CalibDevConc::Measure(bool inCycle, int* error) {
  if (iPhase == 0) return BeginMeasurement(inCycle, error);
  if (!inCycle || !pCameraLink->IsLocked()) return 0;
  lw::SLWImageBuffer* frame = nullptr;
  if (pCameraLink->Read(kChannelCameraFrame, &frame) != 1 || frame == nullptr ||
      frame->data == nullptr) {
    return StepFailure(error, 0);
  }
  // Frames used up while the camera settles return before iPhase is raised, so phase 1 always
  // starts with a settled picture.
  if (bSettlePending != 0) {
    const int settled = lw::SLWCameraSettle::Check(&settle, frame->data, &cameraDesc);
    if (settled == 0) return 0;
    if (settled != 1) return StepFailure(error, kErrImage);
    bSettlePending = 0;
  }
  const lw::SLWImageDesc& d = framePair.desc;
  lw::SLWImageBuffer* current = lw::SLWImage::GetCurrentPlane(&framePair);
  if (current == nullptr || lw::ConvertImage(&d, current, frame->data, &cameraDesc) != 1)
    return StepFailure(error, 0);
  // FrameDuration and the latency read the stamps from the stored plane, so they must travel with
  // the pixels.
  current->fillTick = frame->fillTick;
  current->fillInterval = frame->fillInterval;
  if (iPhase == 3) {
    lw::SLWImageBuffer::CopyFrom(reference.planes[0], current);
    if (record.bPublishFrame != 0) PublishFrame(frame->data);
    if (record.bMeasureLatency == 0) pCameraLink->RequestRearm();
  }
  const int32_t phase = iPhase;
  const int32_t toggle = iToggle;
  // The next frame goes into the other plane.
  lw::SLWImage::SelectPlane(&framePair, iToggle);
  iToggle = 1 - iToggle;
  ++iPhase;
  if (phase == 1) return 0;
  lw::SLWImageBuffer* previous = framePair.planes[toggle];
  lw::SLWImageBuffer* difference = diffPair.planes[toggle];
  if (FrameDifference(d, previous, current, diffPair.planes[2], difference) != 1)
    return StepFailure(error, kErrImage);
  // A user mask of another size than the camera's frames is not applied to the difference.
  if (bUserMask != 0 && userMask.desc.Width == d.Width && userMask.desc.Height == d.Height)
    lw::MaskImage(&d, difference->data, userMask.planes[0]->data, 0);
  const int32_t duration = FrameDuration(*current, *previous);
  if (phase == 2) {
    meanDurationMs = duration;
    qDurations = 1;
    return 0;
  }
  // Two successive frame differences are compared, not two frames, so a steady disturbance cancels
  // out. If a pixel differs by 2 before the switch and by 130 across it, the change is 128 / 255,
  // about 0.5. Plane 2 of diffPair is scratch, and planes 0 and 1 alternate.
  const float change =
      DifferenceChange(d, diffPair.planes[0], diffPair.planes[1], resultPair.planes[1]);
  if (change < 0.0f) return StepFailure(error, kErrImage);
  const bool largest =
      std::all_of(vChanges.begin(), vChanges.end(), [&](float c) { return change >= c; });
  vChanges.PushBack(change);
  vTimes.PushBack(static_cast<int32_t>(current->fillTick));
  if (largest) lw::SLWImageBuffer::CopyFrom(resultPair.planes[0], difference);
  if (record.bMeasureLatency != 0) {
    meanDurationMs = (meanDurationMs * qDurations + duration) / (qDurations + 1);
    ++qDurations;
    // The window is fixed once, from the white reference frame: with an idle interval of 100 ms
    // and durations of 40 and 50 ms, the mean is 45 and the deadline lies 550 ms after the start.
    // Later frames still update the mean but do not move the deadline.
    if (phase == 3) {
      CLWAgent* cameraAgent = pCameraLink->LockedDataSetOwner();
      const int32_t idle = cameraAgent != nullptr ? cameraAgent->GetIdleInterval() : 0;
      startMs = current->fillTick;
      deadlineMs = startMs + static_cast<uint32_t>(idle + 10 * meanDurationMs);
    }
  }
  // The displays turn black only after the reference has been stored, since the mask and the
  // latency both count from that white frame.
  if (phase == 3) {
    if (FillDisplays(0.0f, false) != 1) {
      iPhase = 0;
      return StepFailure(error, kErrDisplays);
    }
    return 0;
  }
  // Judging the signed difference keeps the test right when the tick counter wraps around. A frame
  // exactly at the deadline still belongs to the window.
  if (record.bMeasureLatency != 0 && static_cast<int32_t>(current->fillTick - deadlineMs) <= 0) {
    return 0;  // the change is still to come or still going on
  }
  return Evaluate(error);
}

// Turns the collected changes into the verdict. A sudden switch shows up twice, when the large
// difference appears and when it is gone again, so the latency runs until the changes have fallen
// below their mean.
int CLWPA_CalibDevConc::Evaluate(int* error) {
  if (record.bMeasureLatency != 0) {
    const auto top = std::max_element(vChanges.begin(), vChanges.end());
    float mean = 0.0f;
    for (float c : vChanges) mean += c;
    mean /= static_cast<float>(std::max(vChanges.count, 1));
    // For changes 0.01, 0.02, 0.6, 0.6, 0.02, 0.01 taken 100 ms apart, the mean is 0.21, the peak
    // is entry 2 and the first later one below the mean is entry 4, giving a latency of 400 ms. If
    // the changes never fall below the mean, the result is not concordant.
    const float* later = std::find_if(top + 1, vChanges.end(), [&](float c) { return c < mean; });
    record.changeFound = *top;
    if (later != vChanges.end() && *top > record.threshold) {
      record.latencyMs =
          vTimes[static_cast<int32_t>(later - vChanges.begin())] - static_cast<int32_t>(startMs);
      if (SendLatency(error) != 1) return -1;
      bConcordant = 1;
    }
  } else {
    // Without a latency measurement the list ends with the first frame after the switch to black,
    // and that last change alone decides.
    record.changeFound = vChanges.count > 0 ? vChanges[vChanges.count - 1] : 0.0f;
    bConcordant = record.changeFound > record.threshold ? 1 : 0;
  }
  // The result is not checked, so a mask that cannot be written does not fail the step. The mask
  // is attempted for a failed concordance as well.
  if (bUserMask == 0) WriteCameraMask();
  iPhase = 0;
  pCameraLink->RequestRearm();
  RequestLinkKind(pCameraLink, kLinkPlain);
  return 1;
}

// Puts the white reference frame into the session as float RGB. It reports no errors: if the slot
// cannot be locked or laid out, the measurement simply goes on.
void CLWPA_CalibDevConc::PublishFrame(const uint8_t* frame) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "frame", cameraDesc.Width, cameraDesc.Height,
                            lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0) != 1) {
    return;
  }
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1) return;
  lw::SLWImageDesc laid;
  lw::SLWImageBuffer* plane = nullptr;
  if (pSessionSet->WriteLocked(this, ImageSlotChannelNumber(kSlotCameraFrame, 2), &desc) == 1 &&
      (plane = SlotPlane0(pSessionSet, this, kSlotCameraFrame, &laid)) != nullptr) {
    lw::ConvertImage(&laid, plane, frame, &cameraDesc);
  }
  hold.Unlock(true);
}

// Copies the latest frame into an image of its own because BuildLitAreaMask reads plane 0, while
// the latest frame may be in either plane of framePair.
int CLWPA_CalibDevConc::WriteCameraMask() {
  lw::SLWImage black;
  lw::SLWImage lit;
  if (MakeGrey(&black, framePair.desc, 1) != 1) return 0;
  // The frame just taken is the one before the toggle flipped.
  lw::SLWImageBuffer::CopyFrom(black.planes[0], framePair.planes[iToggle]);
  if (BuildLitAreaMask(reference, black, record.threshold, &lit) != 1) return 0;
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1) return 0;
  const int written = WriteMaskSlot(pSessionSet, this, lit, kLitMaskContent);
  hold.Unlock(false);
  return written;
}

// Needs the camera link locked, as it is during Measure, to find the owning agent. Evaluate sets
// bConcordant only after this request has succeeded.
int CLWPA_CalibDevConc::SendLatency(int* error) {
  CLWAgent* cameraAgent = pCameraLink->LockedDataSetOwner();
  if (cameraAgent == nullptr) return StepFailure(error, kErrNoAgent);
  int32_t latency = record.latencyMs;
  if (SendRequest(cameraAgent, AM_SET_TIMEOUT, &latency, timeout) != 1) {
    return StepFailure(error, kErrNoAnswer);
  }
  return 1;
}

// --- the end -------------------------------------------------------------------------------------

int CLWPA_CalibDevConc::RestoreSettings(bool inCycle) {
  return RestoreMeasureLink(pCameraLink, inCycle);
}

int CLWPA_CalibDevConc::WriteResults(CLWDataSet* session) {
  // Without displays nothing was measured, so the concordance record in the session is left as it
  // is.
  if (vDisplays.count == 0) return 1;
  return session->WriteLocked(this, kChannelConcordance, &record) == 1 ? 1 : -1;
}

int CLWPA_CalibDevConc::OnStepDeactivate(int*) {
  // Leaves the displays black and gives back their saved view flags. Failures are ignored, and
  // flags already restored are not written again.
  FillDisplays(0.0f, false);
  SetViewBit(true);
  return 1;
}

}  // namespace LWRunTimeEnvironement

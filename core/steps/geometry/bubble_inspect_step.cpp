/*
 * Measures which bubbles of a projected grid the camera can see and paints them over the camera
 * view, red when small and green when large. The step runs from preparation through an optional
 * message and dialog to a measurement driven by camera frames. That measurement shows four
 * staggered quarters of the grid in turn, averages the frames of each, binarises them, fits
 * ellipses to the outlines and adds the hits to one result image. phase carries the progress: 0
 * lays out the grid, 1 to 4 are the quarters, 5 shows the whole grid until one more frame arrives.
 * An edited layout sets phase back to 0.
 */
#include "core/steps/geometry/bubble_inspect_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <opencv2/imgproc.hpp>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/imaging/geometry/ellipse_fit.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/output_rect.h"
#include "core/steps/frame/session_slots.h"
#include "core/steps/geometry/geometry_dots.h"
#include "core/steps/geometry/strip_partition.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrSettle = 37;
constexpr int kErrImage = 40;
constexpr int kErrPattern = 42;
constexpr int kErrNoContent = 48;
constexpr int kErrWorkflowStep = 53;
constexpr int kErrWrite = 74;
// Channels of the step's own data set: the pixels of the result and its description. The
// description is written in Prepare, the pixels once the fourth quarter has been evaluated.
constexpr LWDataSetChannel kChannelOwnPlane = 42;
constexpr LWDataSetChannel kChannelOwnDesc = 44;
constexpr int32_t kUserMaskContent = 13;
constexpr float kNearZero = 1e-7f;
constexpr int32_t kCtrlSizeSlider = 4;
constexpr int32_t kCtrlPatternArea = 61;
constexpr int32_t kCtrlImage = 5;

// Returns 1 on success, which callers compare against, and 0 when the description cannot be set.
int MakeImage(lw::SLWImage* image, int32_t width, int32_t height, int32_t format, int32_t planes) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "bubbles", width, height, format, planes, 0, 0, 0) != 1)
    return 0;
  return lw::SLWImage::Create(image, &desc, 1);
}

// Wraps the plane's pixels without copying, so the Mat writes straight into the image and must not
// outlive it. A plane without data gives an empty Mat, which callers have to test for.
cv::Mat PlaneMat(const lw::SLWImage& image, int32_t index, int type) {
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, index);
  if (plane == nullptr || plane->data == nullptr) return {};
  return cv::Mat(image.desc.Height, image.desc.Width, type, plane->data, image.desc.BytPerLn);
}

// Whether a square of the mask holds a masked-out pixel.
bool SquareMasked(const lw::SLWImage& mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The corners are inclusive and clipped to the mask, so parts of the square beyond its edge
  // count as not masked. A mask without pixel data masks nothing.
  const lw::SLWImageDesc& d = mask.desc;
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&mask, 0);
  if (plane == nullptr || plane->data == nullptr) return false;
  // The two formats mark a masked-out pixel differently: a float at or near zero, or a byte other
  // than 255.
  const bool floats = d.tImage == lw::LW_PF_FLOAT_GREY;
  for (int32_t y = std::max(y0, 0); y <= std::min(y1, d.Height - 1); ++y) {
    const uint8_t* row = plane->data + static_cast<size_t>(y) * d.BytPerLn;
    for (int32_t x = std::max(x0, 0); x <= std::min(x1, d.Width - 1); ++x) {
      if (floats) {
        float v = 0.0f;
        std::memcpy(&v, row + static_cast<size_t>(x) * sizeof v, sizeof v);
        if (v <= kNearZero) return true;
      } else if (row[x] != 255) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// --- the grid ------------------------------------------------------------------------------------

bool LayOutBubbleCells(int32_t length, float sizeFactor, int32_t dotSize,
                       std::vector<SLWBubbleCell>* cells) {
  cells->clear();
  // m is the margin kept free at both ends of a cell, so neighbouring bubbles stay apart. It grows
  // with the dot size: 0 or 1 gives 2, while 6 gives 6 / 2 + 2 = 5.
  const int32_t m = dotSize >= 2 ? dotSize / 2 + 2 : 2;
  const SLWStripPartition strips = ComputeStripPartition(length, sizeFactor);
  // A cell must be wider than its two margins plus one pixel; with m = 5 a width of 11 is refused
  // and 12 accepted. The test also guarantees that the loop below advances. On refusal the list
  // stays empty.
  if (static_cast<float>(strips.width - (2 * m + 1)) < kNearZero) return false;
  int32_t remainder = strips.remainder;
  for (int32_t o = 0; o < length - 1;) {
    const int32_t t = std::min(o + m, length - 1);
    // The first cells take one extra pixel each until the remainder is used up, so the leftover of
    // the division is spread instead of forming a narrow last cell.
    if (remainder > 0) {
      o += strips.width + 1;
      --remainder;
    } else {
      o += strips.width;
    }
    // o is already the start of the next cell here, so t and u are the first and last usable
    // positions of the current one. For a width of 20 and m = 2 the first cell gives t = 2, u =
    // 18, centre 10 and radius 8.
    const int32_t u = std::max(o - m, 0);
    const float c = static_cast<float>(t) + static_cast<float>(u - t) / 2.0f;
    // The circle is drawn around the whole-pixel centre, so the radius is measured from there and
    // takes the shorter side. With t = 2 and u = 19 the centre is 10.5, floored to 10, and the
    // radius is min(8, 9) = 8.
    const float f = std::floor(c);
    cells->push_back({c, std::min(f - static_cast<float>(t), static_cast<float>(u) - f), 0});
  }
  return true;
}

// Draws quarter 1 to 4 of the grid, or all of it for quarter 0, on black. borders holds the
// columns and rows to leave out, in the order left, top, right, bottom; negative values count as
// zero. Returns false when the image is not 8-bit grey or has no pixels.
bool DrawBubbleGrid(lw::SLWImage* image, const std::vector<SLWBubbleCell>& columns,
                    const std::vector<SLWBubbleCell>& rows, const int32_t borders[4], uint8_t grey,
                    int32_t quarter, const lw::SLWImage* mask) {
  if (image->desc.tImage != lw::LW_PF_GREY8) return false;
  cv::Mat out = PlaneMat(*image, 0, CV_8UC1);
  if (out.empty()) return false;
  out.setTo(0);
  const auto nc = static_cast<int32_t>(columns.size()), nr = static_cast<int32_t>(rows.size());
  int32_t left = std::max(borders[0], 0), top = std::max(borders[1], 0);
  int32_t right = nc - std::max(borders[2], 0), bottom = nr - std::max(borders[3], 0);
  // Borders that leave fewer than two columns or rows are dropped altogether and the whole grid is
  // used.
  if (right - left < 2 || bottom - top < 2) {
    left = 0, top = 0, right = nc, bottom = nr;
  }
  // A mask of another size than the image is ignored, because its pixels would not line up with
  // the bubbles.
  const bool usableMask = mask != nullptr && mask->desc.Width == image->desc.Width &&
                          mask->desc.Height == image->desc.Height;
  const auto draw = [&](int32_t column, int32_t row) {
    const SLWBubbleCell& cx = columns[column];
    const SLWBubbleCell& cy = rows[row];
    const auto radius = static_cast<int32_t>(std::min(cx.radius, cy.radius));
    const auto x = static_cast<int32_t>(cx.centre), y = static_cast<int32_t>(cy.centre);
    if (radius < 0) return;
    // A bubble is left out whole as soon as one masked pixel lies in the square around it, even in
    // a corner the circle does not reach.
    if (usableMask && SquareMasked(*mask, x - radius, y - radius, x + radius, y + radius)) return;
    cv::circle(out, {x, y}, radius, cv::Scalar(grey), cv::FILLED, cv::LINE_8);
  };
  for (int32_t row = top, k = 0; row < bottom; ++row, ++k) {
    if (quarter == 0) {
      for (int32_t column = left; column < right; ++column) draw(column, row);
      continue;
    }
    // Quarters 1 and 2 share the even rows, 3 and 4 the odd ones, counted from top.
    const bool lower = quarter >= 3;
    if (((row - top) % 2 == 1) != lower) continue;
    const int32_t line = (row - top) / 2;
    // The start column shifts by one on every second drawn row, so lit bubbles are staggered and
    // have dark neighbours. Quarter 1 takes columns 0, 2, 4 in row 0 and 1, 3, 5 in row 2; quarter
    // 2 takes the others. Together the four quarters hold each cell once.
    const int32_t start = left + ((quarter % 2 == 0 ? 1 : 0) + line) % 2;
    for (int32_t column = start; column < right; column += 2) draw(column, row);
  }
  lw::SLWImage::GetPlane(image, 0)->state = 1;
  return true;
}

// Fades from red to green over a half-axis of 3 to 10 camera pixels and is constant outside that
// range. A value of 6.5 gives t = 0.5 and the colour 100, 100, 0.
void BubbleColour(double minAxis, uint8_t rgb[3]) {
  const double t = std::clamp((minAxis - 3.0) / 7.0, 0.0, 1.0);
  rgb[0] = static_cast<uint8_t>(std::lround((1.0 - t) * 200.0));
  rgb[1] = static_cast<uint8_t>(std::lround(t * 200.0));
  rgb[2] = 0;
}

// Returns the number of ellipses painted, or -1 when an image is unusable or the contour search
// throws. out is not cleared, which lets the bubbles of successive quarters gather in one result.
int PaintBubbles(const lw::SLWImage& ringImage, const lw::SLWImage* mask, lw::SLWImage* out) {
  const cv::Mat outlines = PlaneMat(ringImage, 0, CV_8UC1);
  cv::Mat painted = PlaneMat(*out, 0, CV_8UC3);
  if (outlines.empty() || painted.empty() || painted.size() != outlines.size()) return -1;
  const cv::Mat maskMat =
      mask != nullptr && mask->desc.Width == outlines.cols && mask->desc.Height == outlines.rows
          ? PlaneMat(*mask, 0, CV_32FC1)
          : cv::Mat();
  std::vector<std::vector<cv::Point>> contours;
  try {
    lw::FindOuterContours(outlines, &contours);
  } catch (const std::exception&) {
    return -1;
  }
  const int32_t w = outlines.cols, h = outlines.rows;
  int count = 0;
  for (const auto& contour : contours) {
    // Outlines of fewer than seven points are too short for a dependable ellipse, so very small
    // bubbles are neither painted nor counted.
    if (contour.size() < 7) continue;
    lw::SLWEllipse e;
    // The cast reads the contour as a flat list of x, y pairs, which relies on cv::Point being two
    // 32-bit integers.
    if (!lw::FitEllipseToPoints(reinterpret_cast<const int32_t*>(contour.data()),
                                static_cast<int32_t>(contour.size()), &e)) {
      continue;
    }
    // The centre must keep five pixels from the image border. The condition is written as a
    // negation so that a NaN from the fit is rejected as well.
    if (!(e.cx >= 5 && e.cx < w - 5 && e.cy >= 5 && e.cy < h - 5)) continue;
    const double rad = e.angle * M_PI / 180.0;
    const double ca = std::cos(rad), sa = std::sin(rad);
    // The ends of both half-axes. All four must lie in the image, which drops bubbles cut by its
    // border and keeps the box taken from them inside the mask.
    const double ends[4][2] = {{e.cx + e.a * ca, e.cy + e.a * sa},
                               {e.cx - e.a * ca, e.cy - e.a * sa},
                               {e.cx - e.b * sa, e.cy + e.b * ca},
                               {e.cx + e.b * sa, e.cy - e.b * ca}};
    double x0 = w, y0 = h, x1 = -1, y1 = -1;
    bool inside = true;
    for (const auto& p : ends) {
      inside = inside && p[0] >= 0 && p[0] < w && p[1] >= 0 && p[1] < h;
      x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
      y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    }
    const auto bx0 = static_cast<int32_t>(x0), by0 = static_cast<int32_t>(y0);
    const auto bx1 = static_cast<int32_t>(x1), by1 = static_cast<int32_t>(y1);
    if (!inside || bx1 <= bx0 || by1 <= by0) continue;
    if (!maskMat.empty()) {
      const cv::Mat box = maskMat(cv::Rect(bx0, by0, bx1 - bx0 + 1, by1 - by0 + 1));
      double lowest = 0.0;
      cv::minMaxLoc(box, &lowest);
      // One pixel below 0.5 in the box is enough to reject the bubble, so those touching the
      // masked-out area are not counted.
      if (lowest < 0.5) continue;
    }
    uint8_t rgb[3];
    BubbleColour(std::min(e.a, e.b), rgb);
    // a and b are half-axes while RotatedRect takes full lengths, hence the doubling. The colour
    // is passed in reverse because the result is stored as BGR.
    cv::ellipse(
        painted,
        cv::RotatedRect(cv::Point2f(static_cast<float>(e.cx), static_cast<float>(e.cy)),
                        cv::Size2f(static_cast<float>(2 * e.a), static_cast<float>(2 * e.b)),
                        static_cast<float>(e.angle)),
        cv::Scalar(rgb[2], rgb[1], rgb[0]), cv::FILLED);
    ++count;
  }
  return count;
}

// --- the step ------------------------------------------------------------------------------------

CLWPA_BubbleInspect::CLWPA_BubbleInspect() : CLWStepAgent(kAgentType) {
  answerForm = AnswerForm::kMessage;
  bCyclesWhileOpen = 1;  // the dialog shows the result while the step measures
  methDesc.SetDefaults();
}

CLWPA_BubbleInspect::~CLWPA_BubbleInspect() {
  ReleaseRun();
}

CLWAgent* CLWPA_BubbleInspect::Make() {
  return new (std::nothrow) CLWPA_BubbleInspect;
}

// Frees the images and returns the measuring state to its start. param and qBubbles are left
// alone, so the count outlives the run's images.
void CLWPA_BubbleInspect::ReleaseRun() {
  for (lw::SLWImage* image :
       {&frames, &mean, &lit, &ring, &masks, &result, &displayMask, &userMask, &settle.planes}) {
    lw::SLWImage::Reset(image);
  }
  columns.clear();
  rows.clear();
  settle.bArmed = 0;
  bSettling = 0;
  phase = 0;
}

int CLWPA_BubbleInspect::OnCreate(CLWParam* p) {
  auto* params = dynamic_cast<CLWPAP_BubbleInspect*>(p);
  if (params == nullptr) return -1;
  if (params->CheckFields() != 1) {
    params->error = lw::kErrBadRequest;
    return -1;
  }
  if (CreateOwnDataSet(new (std::nothrow) CLWDS_BubbleInspect, params, &pOwnSet, &pOwnLink) != 1)
    return -1;
  if (BindMeasureSets(params, kLinkPlain, &pCameraSet, &pCameraLink, &pDisplaySet, &pDisplayLink) !=
      1) {
    return -1;
  }
  BeginCycles();
  return 1;
}

int CLWPA_BubbleInspect::OnCycle(int* error) {
  // phase is 5 here: Evaluate has published the result and put the whole grid on display.
  if (LoadStep() == kMeasure && phase > 4 && pCameraLink->IsLocked()) {
    // The whole grid is shown and a frame of it arrived: the measurement is over.
    pCameraLink->RequestRearm();
    NextStep();
    phase = 0;
    return 1;
  }
  return Dispatch(true, error);
}

int CLWPA_BubbleInspect::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  // AM_CONTINUE matters just while the step stands at the dialog; at other times it is ignored, so
  // a late one does no harm to a running measurement.
  if (code != AM_CONTINUE || LoadStep() != kDialog) return 1;
  return Dispatch(false, error);
}

// Returns -1 on failure, 1 to go on and 0 when the step is finished. inCycle tells whether the
// call comes from a cycle or from a message, since the dialog is opened from the message alone.
int CLWPA_BubbleInspect::Dispatch(bool inCycle, int* error) {
  for (;;) {
    switch (LoadStep()) {
      case kPrepare: {
        if (Prepare(error) != 1) return -1;
        const int shown = ShowMessage(inCycle, error);
        if (shown < 0) return -1;
        if (shown == 0) return 1;  // the message is open
        // No message was needed, so the step is already at kDialog. The posted AM_CONTINUE comes
        // back through OnStepMessage, outside the cycle, and opens the dialog there.
        PostMessage(this, AM_CONTINUE, 0, nullptr, timeout);
        return 1;
      }
      case kMessage:
        return 1;  // its answer comes through the GUI link
      case kDialog:
        if (!inCycle) {
          if (OpenDialog(inCycle, error) != 1) return -1;
          // Camera frames alone drive the measurement from here on.
          ApplyPendingNow(pCameraLink);
          return 1;
        }
        return 1;  // AM_CONTINUE opens the dialog
      case kMeasure: {
        const int measured = Measure(error);
        return measured < 0 ? -1 : 1;
      }
      case kWaiting:
        // Without a dialog there is nobody to confirm: the measurement shown is the result.
        return bInteractionOpen != 0 ? 1 : 0;
      default:
        return StepFailure(error, kErrWorkflowStep);
    }
  }
}

// --- preparation ---------------------------------------------------------------------------------

int CLWPA_BubbleInspect::ReadSession(int* error) {
  // Needs cameraDesc and the masks image, so Prepare must have set up both beforehand.
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  lw::SLWPatternAreaRecord record;
  pSessionSet->ReadLocked(this, kChannelPatternArea, &record);
  // The record carries the parameters as raw bytes from its start; the writing side copies them
  // the same way, so param must never grow beyond the record.
  std::memcpy(static_cast<void*>(&param), &record, sizeof param);
  pSessionSet->ReadLocked(this, kChannelMethod, &methDesc);
  if (methDesc.bAWBCamUsed != 0) ReadCameraSettleParam(pSessionSet, this, &settleParam);
  // The camera view: plane 0 of the masks, the background of the result.
  if (ReadSlotPlane(pSessionSet, this, kSlotCameraMap, &masks, 0) != 1) {
    // Without a stored camera view the background is black, and the step goes on.
    std::memset(masks.planes[0]->data, 0, masks.planes[0]->size);
  }
  bUserMask = 0;
  lw::SLWImageDesc maskDesc;
  // The user mask counts only if its content type matches and it has exactly the camera's size. It
  // is read into plane 1 of masks and copied to an image of its own; if any condition fails,
  // bUserMask stays 0 and nothing is masked.
  if (pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotCameraMask, 2), &maskDesc) == 1 &&
      lw::IsValidImageDesc(maskDesc) == 1 && maskDesc.tContent == kUserMaskContent &&
      maskDesc.Width == cameraDesc.Width && maskDesc.Height == cameraDesc.Height &&
      ReadSlotPlane(pSessionSet, this, kSlotCameraMask, &masks, 1) == 1 &&
      MakeImage(&userMask, cameraDesc.Width, cameraDesc.Height, lw::LW_PF_FLOAT_GREY, 1) == 1) {
    lw::SLWImageBuffer::CopyFrom(userMask.planes[0], masks.planes[1]);
    bUserMask = 1;
  }
  lw::SLWImage::Reset(&displayMask);
  lw::SLWImageDesc areaDesc;
  if (pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotDisplayArea, 2), &areaDesc) == 1 &&
      lw::IsValidImageDesc(areaDesc) == 1 &&
      (MakeImage(&displayMask, areaDesc.Width, areaDesc.Height, lw::LW_PF_FLOAT_GREY, 1) != 1 ||
       ReadSlotPlane(pSessionSet, this, kSlotDisplayArea, &displayMask, 0) != 1)) {
    // A display area that cannot be loaded leaves displayMask empty, and ShowGrid then draws
    // without a mask.
    lw::SLWImage::Reset(&displayMask);
  }
  hold.Unlock(false);
  return 1;
}

int CLWPA_BubbleInspect::Prepare(int* error) {
  if (AskOutputRect(this, pDisplayLink, &displayWidth, &displayHeight, error) != 1) return -1;
  if (PrepareDisplayOutput(pDisplaySet, this, timeout) != 1)
    return StepFailure(error, kErrNoContent);
  if (lw::SLWImageDesc::Set(&displayDesc, "bubbles", displayWidth, displayHeight, lw::LW_PF_GREY8,
                            1, 0, 0, 0) != 1) {
    return StepFailure(error, kErrImage);
  }
  if (ReadCameraDesc(pCameraLink, &cameraDesc) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  const int32_t w = cameraDesc.Width, h = cameraDesc.Height;
  if (MakeImage(&result, w, h, lw::LW_PF_BGR24, 1) != 1 ||
      MakeImage(&ring, w, h, lw::LW_PF_GREY8, 1) != 1 ||
      MakeImage(&masks, w, h, lw::LW_PF_FLOAT_GREY, 2) != 1) {
    return StepFailure(error, kErrImage);
  }
  if (ReadSession(error) != 1) return -1;
  int32_t perSample = 3;
  // If the number of frames per sample cannot be asked for, three are averaged. Below, at least
  // one plane is made even for an answer of zero.
  if (core == nullptr || core->frontend.GetCameraImagePerSampleQ(&perSample, timeout) != 1)
    perSample = 3;
  if (MakeImage(&lit, w, h, lw::LW_PF_FLOAT_GREY, 2) != 1 ||
      MakeImage(&frames, w, h, lw::LW_PF_FLOAT_GREY, std::max(perSample, 1)) != 1) {
    return StepFailure(error, kErrImage);
  }
  // Camera frames drive the measurement.
  RequestTickBit(false);
  pCameraLink->RequestRearm();
  RequestLinkKind(pCameraLink, kLinkTrigger);
  phase = 0;
  SLWLinkHold own;
  if (LockLinkForWrite(pOwnLink) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  own.Adopt(pOwnLink);
  lw::SLWPatternAreaRecord record;
  std::memcpy(static_cast<void*>(&record), &param, sizeof param);
  lw::SLWImageDesc resultDesc = result.desc;
  resultDesc.tDesired = 1;
  // The parameters and the description go into the own data set now because the dialog's two
  // members are bound to these channels.
  if (pOwnLink->Write(kChannelPatternArea, &record) != 1 ||
      pOwnLink->Write(kChannelOwnDesc, &resultDesc) != 1) {
    return StepFailure(error, kErrWrite);
  }
  return 1;
}

// Returns 1 when no message is needed and the step has moved on to kDialog, 0 when the message is
// open, and -1 on failure.
int CLWPA_BubbleInspect::ShowMessage(bool inCycle, int* error) {
  if (param.bMessageFirst == 0 || pGuiLink == nullptr || bInteractionOpen != 0) {
    SetStep(kDialog);
    return 1;
  }
  if (OpenMessage(5, kMessage, inCycle, kErrStepNotifyUnread, error) != 1) return -1;
  return 0;
}

int CLWPA_BubbleInspect::OpenDialog(bool inCycle, int* error) {
  if (param.bShowDialog != 0 && pGuiLink != nullptr && bInteractionOpen == 0) {
    // The order counts: ApplyMemberChange takes member 0 for the pattern area.
    SLWGuiDataEntry members[2] = {
        MakeGuiMember(kCtrlPatternArea, pOwnSet, kChannelPatternArea, true),
        MakeGuiMember(kCtrlImage, pOwnSet, kChannelOwnDesc, true)};
    members[0].fLinkMask = kChangeMaskOwnerWrites;
    members[1].fLinkMask = kChangeMaskOwnerWrites;
    if (OpenInteraction(kInteractionInspect, members, 2, kMeasure, inCycle, error) != 1) return -1;
    return 1;
  }
  // Without a dialog the measurement starts directly, and Dispatch ends the step once it reaches
  // kWaiting.
  SetStep(kMeasure);
  return 1;
}

// --- the measurement -----------------------------------------------------------------------------

int CLWPA_BubbleInspect::Measure(int* error) {
  // The first call only prepares: it lays out the cells, starts the camera settling if the method
  // asks for it, renews the background and shows quarter 1. Evaluation begins with the frames of
  // later calls.
  if (phase == 0) {
    const int32_t dot = param.area.patternPadding;
    const float factor = param.area.fGeomCorrAreaSz;
    if (!LayOutBubbleCells(displayWidth, factor, dot, &columns) ||
        !LayOutBubbleCells(displayHeight, factor, dot, &rows)) {
      return StepFailure(error, kErrStepNoMemory);
    }
    if (methDesc.bAWBCamUsed != 0) {
      if (lw::SLWCameraSettle::Start(&cameraDesc, &settle, settleParam) != 1)
        return StepFailure(error, kErrSettle);
      bSettling = 1;
    }
    // The camera view is the background the bubbles are painted on.
    lw::SLWImageDesc one = masks.desc;
    one.tDesired = 1;
    if (lw::ConvertImage(&result.desc, result.planes[0], masks.planes[0]->data, &one) != 1)
      std::memset(result.planes[0]->data, 0, result.planes[0]->size);
    phase = 1;
    lw::SLWImage::SelectPlane(&frames, 0);
    pCameraLink->RequestRearm();
    if (ShowGrid(1) != 1) return StepFailure(error, kErrPattern);
    return 0;
  }
  // Calls without a camera frame change nothing, and beyond phase 4 OnCycle takes over.
  if (!pCameraLink->IsLocked() || phase > 4) return 0;
  const int taken =
      TakeCameraFrame(pCameraLink, cameraDesc, &settle, &bSettling, &frames, 0, error);
  if (taken != 1) return taken;
  // Each quarter needs a frame in every plane of frames; until the last one is filled the step
  // waits for the next.
  if (frames.planes.count > 1 && lw::SLWImage::NextPlane(&frames) == 1) return 0;
  pCameraLink->RequestRearm();
  return Evaluate(error);
}

int CLWPA_BubbleInspect::Evaluate(int* error) {
  if (lw::CombineImagePlanes(&frames, &mean, 1) != 1) return StepFailure(error, kErrImage);
  if (bUserMask != 0) {
    lw::MaskImage(&mean.desc, mean.planes[0]->data, userMask.planes[0]->data,
                  methDesc.bUseVignetteEffectFilter);
  }
  lw::SLWImageDesc one = lit.desc;
  one.tDesired = 1;
  lw::SLWImageBuffer* target = lit.planes[0];
  // The threshold is limited to 0 to 1 before the mean is evaluated against the camera view in
  // plane 0 of masks.
  const float threshold = std::clamp(param.fThreshold, 0.0f, 1.0f);
  if (lw::ApplyImageOp(&one, &target, 10, mean.planes[0], masks.planes[0], threshold) != 1)
    return StepFailure(error, kErrImage);
  lw::SLWImage binarised;
  if (MakeImage(&binarised, lit.desc.Width, lit.desc.Height, lw::LW_PF_FLOAT_GREY, 1) != 1)
    return StepFailure(error, kErrImage);
  // lit has two planes, so its first is copied to a one-plane image for the ring builder. That
  // copy is released before the outcome is tested, so both paths free it.
  lw::SLWImageBuffer::CopyFrom(binarised.planes[0], lit.planes[0]);
  const bool ringed = lw::BuildRingImage(&binarised, &ring) == 1;
  lw::SLWImage::Reset(&binarised);
  if (!ringed) return StepFailure(error, kErrImage);
  const int painted = PaintBubbles(ring, bUserMask != 0 ? &userMask : nullptr, &result);
  if (painted < 0) return StepFailure(error, kErrStepNoMemory);
  qBubbles += painted;
  // Filling starts again at plane 0 for the next quarter, so the mean never mixes frames of two
  // quarters, provided all planes are refilled.
  if (phase < 4) {
    ++phase;
    lw::SLWImage::SelectPlane(&frames, 0);
    if (ShowGrid(phase) != 1) return StepFailure(error, kErrPattern);
    return 0;
  }
  if (PublishResult(error) != 1) return -1;
  if (ShowGrid(0) == 1) {
    ++phase;  // the next frame ends the measurement
  } else {
    // If the whole grid cannot be shown, the result is published already, so the step moves on
    // without waiting for another frame.
    NextStep();
    phase = 0;
  }
  return 1;
}

int CLWPA_BubbleInspect::PublishResult(int* error) {
  SLWLinkHold own;
  if (LockLinkForWrite(pOwnLink) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  own.Adopt(pOwnLink);
  result.planes[0]->state = 1;
  if (pOwnLink->Write(kChannelOwnPlane, result.planes[0]) != 1)
    return StepFailure(error, kErrWrite);
  return 1;
}

int CLWPA_BubbleInspect::ShowGrid(int32_t quarter) {
  // Showing quarter 1 marks a new measurement, so the count restarts here, also after an edit in
  // the dialog.
  if (quarter == 1) qBubbles = 0;
  SLWDataSetHold hold;
  if (hold.Lock(pDisplaySet, true, this, timeout) != 1) return 0;
  SLWDisplayContentRecord* content = DisplayContentOf(pDisplaySet, this);
  if (content == nullptr) {
    hold.Unlock(false);
    return 0;
  }
  lw::SLWImage& image = content->image;
  const bool laidOut = LayOutDisplayContentImage(content, displayDesc);
  const uint8_t grey = GreyByteOfLevel(param.fGreyLevel);
  // The four crop fields are read as one array, here and in the memcmp of ApplyMemberChange. They
  // must stay adjacent and in the order left, top, right, bottom.
  const int32_t* borders = &param.area.vPatternCropL;
  if (!laidOut || !DrawBubbleGrid(&image, columns, rows, borders, grey, quarter,
                                  displayMask.planes.count > 0 ? &displayMask : nullptr)) {
    hold.Unlock(false);
    return 0;
  }
  MarkDisplayContentShown(content);
  hold.Unlock(true);
  return 1;
}

// --- the dialogs ---------------------------------------------------------------------------------

int CLWPA_BubbleInspect::WriteOwnParam() {
  SLWLinkHold own;
  if (LockLinkForWrite(pOwnLink) != 1) return 0;
  own.Adopt(pOwnLink);
  lw::SLWPatternAreaRecord record;
  std::memcpy(static_cast<void*>(&record), &param, sizeof param);
  return pOwnLink->Write(kChannelPatternArea, &record) == 1 ? 1 : 0;
}

int CLWPA_BubbleInspect::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                           CLWDataSet*) {
  if (member != 0) return 1;
  bool restart = false;
  // Edits are taken only once a measurement is complete. Before that param stays as it is, so the
  // layout cannot change between two quarters.
  if (LoadStep() == kWaiting && (data.type == kCtrlSizeSlider || data.type == kCtrlPatternArea)) {
    const lw::SLWPatternAreaParam before = param.area;
    lw::SLWPatternAreaParam edited = before;
    // The slider sets the size factor; the pattern-area block only the fields it marks that
    // the record lets the front end change.
    if (lw::CtrlDataToPatternArea(&edited, &data, nullptr) != 1) edited = before;
    // The permissions are put back, so an edit cannot widen what the front end may change.
    edited.permittedMask = before.permittedMask;
    param.area = edited;
    restart = edited.fGeomCorrAreaSz != before.fGeomCorrAreaSz ||
              edited.patternPadding != before.patternPadding ||
              std::memcmp(&edited.vPatternCropL, &before.vPatternCropL, 4 * sizeof(int32_t)) != 0;
  }
  // Written even when the edit was not taken, so that the own data set again holds the values the
  // step works with.
  WriteOwnParam();
  if (restart) {
    // A new layout, measured quarter by quarter from the next frame on.
    SetStep(kMeasure);
    phase = 0;
  }
  return 1;
}

// Back and any answer other than Next end in a failure with their own codes. Next on the message
// leads to the dialog through AM_CONTINUE; Next on the dialog returns 0, as Dispatch does when it
// finishes without one.
int CLWPA_BubbleInspect::OnAnswer(int32_t notify, int* error) {
  if (notify == LW_NOTIFY_BACK) return StepFailure(error, kErrStepBack);
  if (notify != LW_NOTIFY_NEXT) return StepFailure(error, kErrStepAborted);
  if (LoadStep() == kMessage) {
    NextStep();
    PostMessage(this, AM_CONTINUE, 0, nullptr, timeout);
    return 1;
  }
  return 0;
}

// --- the end -------------------------------------------------------------------------------------

int CLWPA_BubbleInspect::RestoreSettings(bool inCycle) {
  return RestoreMeasureLink(pCameraLink, inCycle);
}

// Writes param, including edits made in the dialog, to the session channel ReadSession took it
// from.
int CLWPA_BubbleInspect::WriteResults(CLWDataSet* session) {
  lw::SLWPatternAreaRecord record;
  std::memcpy(static_cast<void*>(&record), &param, sizeof param);
  return session->WriteLocked(this, kChannelPatternArea, &record) == 1 ? 1 : -1;
}

int CLWPA_BubbleInspect::OnStepDeactivate(int*) {
  ClearDisplayOutput(pDisplaySet, this, timeout);
  return 1;
}

}  // namespace LWRunTimeEnvironement

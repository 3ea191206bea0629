/*
 * Draws the two round-cave patterns, packs a record into a calibration compound and runs the
 * measurement and adjustment steps as one agent class told apart by its kind. A run binds its data
 * sets, prepares the display, loads the session's record, then shows a pattern and opens a dialog.
 * From there the dialog's answers drive it: each accepted block updates the record held by the
 * agent and the session's copy. In the adjustment the record is also stored as the display's
 * compound and the grid is redrawn. The agent's record is the shared state, so it must be current
 * before a compound is built or a pattern drawn.
 */
#include "core/steps/round_cave/round_cave_steps.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/base/time_stamp.h"
#include "core/runtime/records/gui_converters.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/output_rect.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

// Reported when Open found no dialog to open, and when a cycle starts at a step number that
// OnCycle does not handle.
constexpr int kErrWorkflowStep = 53;
constexpr int kErrNoContent = 48;
// The image slot of the display-size map descriptor (channel 56).
constexpr LWDataSetChannel kChannelMapDescriptor = ImageSlotChannelNumber(3, 2);
// The display's content flags: the measurement's pattern is shown as it is (static content, set
// by PrepareDisplayOutput); the adjustment's is live content, through the output's correction.
constexpr uint32_t kAdjustPrepareFlags = 119;
// Replaces kAdjustPrepareFlags once the grid has been drawn into the content.
constexpr uint32_t kAdjustPatternFlags = 3;
constexpr int32_t kMeasureSide = 512;
constexpr int32_t kAdjustSide = 800;
// The record's image: 10 x 1 texels of three floats hold its 116 bytes.
constexpr int32_t kRecordTexels = 10;
// 10 texels x 3 floats x 4 bytes give 120 bytes for the record's 116. A record grown past 120
// stops the build here instead of overrunning the image in BuildRoundCaveCalib.
static_assert(sizeof(lw::SLWRoundCaveRecord) <= kRecordTexels * 3 * sizeof(float));

// Paints a row or a column of a packed image in a colour of its bytes per pixel.
void PaintLine(lw::SLWImage* image, bool row, int32_t at, const uint8_t* colour) {
  const lw::SLWImageDesc& d = image->desc;
  const int32_t bytes = d.BitPerPx / 8;
  uint8_t* data = image->planes[0]->data;
  const int32_t n = row ? d.Width : d.Height;
  // A position outside the image paints nothing, so callers may pass computed positions without
  // clamping them.
  if (at < 0 || at >= (row ? d.Height : d.Width)) return;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t x = row ? k : at, y = row ? at : k;
    // Rows are stepped by BytPerLn, not by width times bytes, because a line may carry padding. At
    // most three bytes are copied since the colours have three; in a 32-bit image the fourth byte
    // keeps the zero LayOut gave it.
    std::memcpy(data + static_cast<size_t>(y) * d.BytPerLn + static_cast<size_t>(x) * bytes, colour,
                static_cast<size_t>(std::min(bytes, 3)));
  }
}

// Gives the image the wanted square layout and clears it, 0 on failure. A buffer that already has
// this layout is kept, so redrawing while the user edits allocates nothing.
int LayOut(lw::SLWImage* image, int32_t side, int32_t format) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "roundcave", side, side, format, 1, 0, 0, 0) != 1) return 0;
  if (lw::SLWImage::IsValid(image) != 1 || lw::SLWImageDesc::Differs(&image->desc, &desc) != 0) {
    if (lw::SLWImage::Create(image, &desc, 1) != 1) return 0;
  }
  // Needed for a reused buffer: without it the edge lines of the previous drawing would stay
  // beside the new ones.
  std::memset(image->planes[0]->data, 0, image->planes[0]->size);
  return 1;
}

}  // namespace

// --- patterns ------------------------------------------------------------------------------------

int DrawRoundCaveMeasurePattern(lw::SLWImage* image) {
  if (LayOut(image, kMeasureSide, lw::LW_PF_BGR24) != 1) return 0;
  const uint8_t white[3] = {255, 255, 255}, red[3] = {0, 0, 255};
  for (int32_t at : {0, 256, 511}) {
    PaintLine(image, true, at, white);
    PaintLine(image, false, at, white);
  }
  // The red lines stand at about 15 % and 85 % of the side: 77 / 511 = 0.151 and 435 / 511 =
  // 0.851, so they span 358 / 511 = 0.70 of it. The heights the user enters are measured between
  // them, and the view divides by 0.7 to get the full height; moving these lines breaks that
  // relation.
  for (int32_t at : {77, 435}) {
    PaintLine(image, true, at, red);
    PaintLine(image, false, at, red);
  }
  image->planes[0]->state = 1;
  return 1;
}

// Draws the grid, then the centre, the border and the edge zones of the record. Where lines cross
// or coincide the later one wins, so the order of the calls decides what stays visible.
int DrawRoundCaveAdjustPattern(lw::SLWImage* image, const lw::SLWRoundCaveRecord& record) {
  if (LayOut(image, kAdjustSide, lw::LW_PF_BGRA32) != 1) return 0;
  const uint8_t white[3] = {255, 255, 255}, centre[3] = {0, 0, 255}, border[3] = {255, 0, 255};
  // Integer division spreads the lines over 0 to 799: k = 1 gives 44 and k = 17 gives 754. k = 9
  // would give 399, where the centre lines go.
  for (int32_t k = 1; k <= 17; ++k) {
    if (k == 9) continue;
    PaintLine(image, true, k * 799 / 18, white);
    PaintLine(image, false, k * 799 / 18, white);
  }
  PaintLine(image, true, 399, centre);
  PaintLine(image, false, 400, centre);
  for (int32_t at : {0, 798}) PaintLine(image, true, at, border);
  for (int32_t at : {0, 799}) PaintLine(image, false, at, border);
  const float l = record.adjust.LeftEdge, r = record.adjust.RightEdge;
  const bool portrait = record.geometry.Portrait != 0;
  // In portrait the zones are bounded by rows, and the far end is the border's row 798; otherwise
  // they are bounded by columns and end at 799.
  const int32_t last = portrait ? 798 : 799;
  const uint8_t outerLeft[3] = {255, 0, 0}, outerRight[3] = {0, 255, 255}, inner[3] = {0, 255, 0};
  // Each zone is marked at a quarter and at half of its edge value. With both edges 0.1 in
  // landscape the left lines fall on columns 19 and 39, the right ones on 779 and 759. An edge of
  // 0 puts both of its lines on the border, where the inner colour is the one left.
  PaintLine(image, portrait, static_cast<int32_t>(l * 0.25f * 799), outerLeft);
  PaintLine(image, portrait, static_cast<int32_t>((1 - r * 0.25f) * last), outerRight);
  PaintLine(image, portrait, static_cast<int32_t>(l * 0.5f * 799), inner);
  PaintLine(image, portrait, static_cast<int32_t>((1 - r * 0.5f) * last), inner);
  image->planes[0]->state = 1;
  return 1;
}

// --- the compound --------------------------------------------------------------------------------

int BuildRoundCaveCalib(const lw::SLWDeviceInfo& display, const lw::SLWMethDesc& method,
                        const lw::SLWImageDesc& mapDesc, uint32_t interpolation,
                        const lw::SLWRoundCaveRecord& record, lw::SLWCalibData* out) {
  // The result is 1, or -1 when an image cannot be created; the compound is then only partly
  // filled and must not be stored.
  out->PrjInfo = display;
  out->CamInfo.Reset();
  out->CamInfo.resID = kRoundCaveNoCamera;
  out->MethDesc = method;
  // The store keeps one record per name: the display's, so calibrating it again replaces it.
  const char16_t* label = display.descStr[0] != 0 ? display.descStr : display.uidStr;
  const size_t chars = std::min<size_t>(std::size(display.descStr), std::size(out->name) - 1);
  // The zero fill, with the one element held back from the copy, keeps the name terminated even
  // when the label fills it.
  std::fill(std::begin(out->name), std::end(out->name), u'\0');
  std::copy(label, label + chars, out->name);
  // A display of unknown size has no map; the correction needs only the record.
  if (lw::IsValidImageDesc(mapDesc) == 1 && lw::SLWImage::Create(&out->PrjBmp, &mapDesc, 1) != 1)
    return -1;
  lw::SLWWarpGrid::InitRegular(&out->VCDef, 1.0f, lw::kGridTopoRegular, interpolation, 2, 2);
  out->timeStamp = lw::GetTimeStamp100ns();
  lwos::GetLocalTime(&out->tmCreated);
  lw::SLWImageDesc recordDesc;
  if (lw::SLWImageDesc::Set(&recordDesc, "roundcave", kRecordTexels, 1, lw::LW_PF_FLOAT_RGB, 1, 0,
                            0, 0) != 1 ||
      lw::SLWImage::Create(&out->CamBmp, &recordDesc, 1) != 1) {
    return -1;
  }
  // The record goes in as raw bytes, not as colour values, and RoundCaveOfCalib copies them out
  // the same way. A change to the struct's layout therefore changes the meaning of compounds
  // already stored.
  std::memcpy(out->CamBmp.planes[0]->data, &record, sizeof record);
  out->CamBmp.planes[0]->state = 1;
  return 1;
}

// The inverse of the packing above. Only the plane's presence and size are checked, so the caller
// must know that the compound is a round cave's. On false the caller's record is untouched.
bool RoundCaveOfCalib(const lw::SLWCalibData& calib, lw::SLWRoundCaveRecord* record) {
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&calib.CamBmp, 0);
  if (plane == nullptr || plane->data == nullptr || plane->size < sizeof *record) return false;
  std::memcpy(record, plane->data, sizeof *record);
  return true;
}

// Returns the number the store gave the compound, or -1 when there is no store, it cannot be
// locked in time or the write fails. Unlock is told true only after a write that succeeded.
int32_t StoreRoundCaveCalib(CLWDataSet* absResource, CLWAgent* agent, lw::SLWCalibData* calib,
                            uint32_t timeout) {
  SLWDataSetHold store;
  if (absResource == nullptr || store.Lock(absResource, true, agent, timeout) != 1) return -1;
  const int32_t number = absResource->WriteLocked(agent, kChannelCalibEntry, calib);
  store.Unlock(number >= 0);
  return number >= 0 ? number : -1;
}

// 1 when found, 0 when the list holds no such display, -1 when the list could not be read. The
// output is written only for 1, and the first match wins.
int FindDisplayResource(CLWDataSet* resources, CLWAgent* agent, int32_t resId, uint32_t timeout,
                        lw::SLWDeviceInfo* display) {
  SLWDeviceInfoArray displays;
  SLWDataSetHold hold;
  if (resources == nullptr || hold.Lock(resources, false, agent, timeout) != 1 ||
      resources->ReadLocked(agent, kChannelDisplayResources, &displays) != 1) {
    return -1;
  }
  for (int32_t i = 0; i < displays.count; ++i) {
    if (displays[i].resID == resId) {
      *display = displays[i];
      return 1;
    }
  }
  return 0;
}

// --- the steps -----------------------------------------------------------------------------------

CLWPA_CalibRoundCave::CLWPA_CalibRoundCave(Kind stepKind)
    : CLWStepAgent(kAgentType), kind(stepKind) {
  answerForm = AnswerForm::kMessage;
  // Prepare does not check its reads of the session, so the record and the method need usable
  // starting values here.
  lw::RoundCaveDefaults(&record);
  methDesc.SetDefaults();
}

CLWPA_CalibRoundCave::~CLWPA_CalibRoundCave() = default;

// Gives nullptr when the allocation fails, instead of throwing; the adjustment's Make does the
// same.
CLWAgent* CLWPA_CalibRoundCaveMeasure::Make() {
  return new (std::nothrow) CLWPA_CalibRoundCaveMeasure;
}

CLWAgent* CLWPA_CalibRoundCaveAdjust::Make() {
  return new (std::nothrow) CLWPA_CalibRoundCaveAdjust;
}

void CLWPA_CalibRoundCave::ReleaseRun() {
  std::fill(std::begin(displayRect), std::end(displayRect), 0);
  message.code = -1;
}

// Both kinds take the same parameter type. The display set is bound before it is linked, as the
// link needs the bound set, and the cycles begin only once every binding has succeeded.
int CLWPA_CalibRoundCave::OnCreate(CLWParam* p) {
  auto* params = dynamic_cast<CLWPAP_CalibRoundCaveMeasure*>(p);
  if (params == nullptr || params->CheckFields() != 1) return -1;
  if (BindDataSet(params->idDisplaySet, true, &pDisplaySet, &params->error) != 1 ||
      LinkDataSet(pDisplaySet, 0, kLinkPlain, &pDisplayLink, &params->error) != 1 ||
      BindSession(params->idSessionSet, &params->error) != 1 ||
      BindGui(params->idGuiSet, &params->error) != 1) {
    return -1;
  }
  BeginCycles();
  return 1;
}

int CLWPA_CalibRoundCave::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                        intptr_t parameter) {
  // The command pair is set before the base class handles the message, so that it is already in
  // place when the base reacts to the loss of an agent this step depends on.
  if (newCycle == 0 && code == AM_OWNER_ENDING && ReliesOn(static_cast<int32_t>(parameter)))
    message = SLWCommandPair{4, 2};
  return CLWStepAgent::HandleMessage(error, result, newCycle, code, parameter);
}

// Adds the owner of the display link to the agents the base class counts, so its ending is noticed
// in HandleMessage too.
bool CLWPA_CalibRoundCave::ReliesOn(int32_t agentId) const {
  return CLWStepAgent::ReliesOn(agentId) || LinkOwnerIs(pDisplayLink, agentId);
}

// Open answers 0 when the dialog is open, and the cycle then returns 1 to wait for messages. An
// answer of 1 means there was nothing to open, which ends the step as a workflow error.
int CLWPA_CalibRoundCave::OnCycle(int* error) {
  switch (LoadStep()) {
    case 0: {
      if (Prepare(error) != 1) return -1;
      NextStep();
      const int opened = Open(error);
      if (opened < 0) return -1;
      if (opened == 0) return 1;  // the dialog is open; its answers end the step
      NextStep();
      return StepFailure(error, kErrWorkflowStep);
    }
    // Shows the pattern and the dialog again without Prepare, so the record is the one held by the
    // agent and is not reread from the session.
    case 2: {
      const int opened = Open(error);
      if (opened < 0) return -1;
      if (opened == 0) return 1;
      NextStep();
      return StepFailure(error, kErrWorkflowStep);
    }
    default:
      return StepFailure(error, kErrWorkflowStep);
  }
}

int CLWPA_CalibRoundCave::Prepare(int* error) {
  // Driven by messages from now on.
  RequestTickBit(false);
  int32_t width = 0, height = 0;
  if (AskOutputRect(this, pDisplayLink, &width, &height, error) != 1) return -1;
  // Elements 2 and 3 hold the output's width and height; StoreCompound falls back on them when the
  // session has no valid map size.
  displayRect[2] = width;
  displayRect[3] = height;
  // The adjustment's flags must come after PrepareDisplayOutput, which makes the content static
  // and would overwrite them.
  if (PrepareDisplayOutput(pDisplaySet, this, timeout) != 1 ||
      (kind == Kind::kAdjust && SetContentFlags(kAdjustPrepareFlags) != 1)) {
    return StepFailure(error, kErrNoContent);
  }
  SLWDataSetHold session;
  // One hold covers the three reads, so the command, record and method come from the same state of
  // the session.
  if (session.Lock(pSessionSet, false, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  pSessionSet->ReadLocked(this, kChannelCommandCode, &message);
  pSessionSet->ReadLocked(this, kChannelRoundCave, &record);
  pSessionSet->ReadLocked(this, kChannelMethod, &methDesc);
  return 1;
}

int CLWPA_CalibRoundCave::SetContentFlags(uint32_t flags) {
  SLWDataSetHold hold;
  if (hold.Lock(pDisplaySet, true, this, timeout) != 1) return 0;
  SLWDisplayContentRecord* content = DisplayContentOf(pDisplaySet, this);
  if (content == nullptr) {
    hold.Unlock(false);
    return 0;
  }
  content->fContent = flags;
  // Added with OR, so change bits already set by others are kept.
  content->fChanged |= kContentParamsChanged;
  hold.Unlock(true);
  return 1;
}

// Draws straight into the display set's own image while holding its write lock. Missing content
// counts as not drawn, which also keeps the lines below from using a null pointer.
int CLWPA_CalibRoundCave::ShowPattern() {
  SLWDataSetHold hold;
  if (hold.Lock(pDisplaySet, true, this, timeout) != 1) return 0;
  SLWDisplayContentRecord* content = DisplayContentOf(pDisplaySet, this);
  const int drawn = content == nullptr       ? 0
                    : kind == Kind::kMeasure ? DrawRoundCaveMeasurePattern(&content->image)
                                             : DrawRoundCaveAdjustPattern(&content->image, record);
  if (drawn != 1) {
    hold.Unlock(false);
    return 0;
  }
  // The grid is live content: the output draws it through the compound the step stores.
  if (kind == Kind::kAdjust) {
    content->fContent = kAdjustPatternFlags;
    content->fChanged |= kContentParamsChanged;
  }
  MarkDisplayContentShown(content);
  hold.Unlock(true);
  return 1;
}

// 0 when the dialog was opened, 1 when one is already open or there is no GUI link, -1 when
// opening failed. The pattern is redrawn in all three cases.
int CLWPA_CalibRoundCave::Open(int* error) {
  ShowPattern();
  if (bInteractionOpen != 0 || pGuiLink == nullptr) return 1;
  const bool measure = kind == Kind::kMeasure;
  SLWGuiDataEntry member = MakeGuiMember(
      measure ? CLWPA_CalibRoundCaveMeasure::kCtrlType : CLWPA_CalibRoundCaveAdjust::kCtrlType,
      pSessionSet, measure ? kChannelRoundCave : kChannelRoundCaveAlias, true);
  member.fLinkMask = kChangeMaskOwnerWrites;
  const int32_t type = measure ? CLWPA_CalibRoundCaveMeasure::kInteraction
                               : CLWPA_CalibRoundCaveAdjust::kInteraction;
  if (OpenInteraction(type, &member, 1, LoadStep(), true, error) != 1) return -1;
  return 0;
}

int CLWPA_CalibRoundCave::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                            CLWDataSet* session) {
  const int32_t expected = kind == Kind::kMeasure ? CLWPA_CalibRoundCaveMeasure::kCtrlType
                                                  : CLWPA_CalibRoundCaveAdjust::kCtrlType;
  // A block of another type changes nothing.
  if (member != 0 || data.type != expected) return 0;
  // The block is applied to a copy, so one that fails to convert leaves the held record as it was.
  lw::SLWRoundCaveRecord edited = record;
  if (lw::CtrlDataToRoundCave(&edited, &data) != 1) return 0;
  record = edited;
  session->WriteLocked(this, kChannelRoundCave, &record);
  // The record is assigned first because both calls read it. The grid is redrawn only after its
  // compound was stored, so its zone lines do not run ahead of the correction.
  if (kind == Kind::kAdjust && StoreCompound(session) == 1) ShowPattern();
  // The session's readers hear of the new record (the dialog sees the values as kept).
  return 2;
}

// The caller must already hold the session, which is read here without taking a lock. Returns 1 or
// -1; a failure before the store is reached leaves compoundNumber at its earlier value.
int CLWPA_CalibRoundCave::StoreCompound(CLWDataSet* session) {
  CLWDataSet* resources = nullptr;
  CLWDataSet* absResources = nullptr;
  if (core == nullptr) return -1;
  core->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources, timeout, nullptr);
  core->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &absResources, timeout, nullptr);
  if (resources == nullptr || absResources == nullptr) return -1;
  lw::SLWImageDesc mapDesc;
  lw::SLWSessionEntryArray selection;
  if (session->ReadLocked(this, kChannelMapDescriptor, &mapDesc) != 1 ||
      session->ReadLocked(this, kChannelSessionEntries, &selection) != 1 || selection.count < 1) {
    return -1;
  }
  lw::SLWDeviceInfo display;
  // Only the first entry of the selection is used; its first word is the display's resource id. A
  // display that is not listed (0) fails just like an unreadable list (-1).
  if (FindDisplayResource(resources, this, selection[0].words[0], timeout, &display) != 1)
    return -1;
  // Where the session knew no size of the display, its map takes the output's, as the output
  // answered it at the preparation.
  if (lw::IsValidImageDesc(mapDesc) != 1 &&
      lw::SLWImageDesc::Set(&mapDesc, nullptr, displayRect[2], displayRect[3], lw::LW_PF_FLOAT_RGB,
                            1, 0, 0, 0) != 1) {
    return -1;
  }
  lw::SLWCalibData calib;
  if (BuildRoundCaveCalib(display, methDesc, mapDesc, 0, record, &calib) != 1) return -1;
  compoundNumber = StoreRoundCaveCalib(absResources, this, &calib, timeout);
  return compoundNumber >= 0 ? 1 : -1;
}

// Replaces the pattern with a plain level of 0 so that it does not stay on the display after the
// step. The result is 1 even when the level could not be shown.
int CLWPA_CalibRoundCave::OnStepDeactivate(int*) {
  lw::SLWImageDesc level;
  if (lw::SLWImageDesc::Set(&level, "level", 32, 32, lw::LW_PF_BGR24, 1, 0, 0, 0) == 1)
    ShowDisplayLevel(pDisplaySet, this, level, 0.0f, nullptr, timeout);
  return 1;
}

}  // namespace LWRunTimeEnvironement

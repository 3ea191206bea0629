/*
 * Runs a helper dialog that either shows a command message or lets the user edit the session's
 * correction entries, and registers the step classes by name. OnCreate binds the session and front
 * end and stores the mode, then OnCycle opens the matching interaction. In corrections mode the
 * masks are first copied into preview images, and edits arriving from the front end change the
 * session's list in place. Each pending change is merged into the entry's display data set and
 * then folded from changeBits into stateBits. RestoreSettings reads those state bits to take the
 * previews back.
 */
#include "core/steps/helper/calib_helper_step.h"

#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/steps/colour/estimate_color_step.h"
#include "core/steps/devices/auto_bright_step.h"
#include "core/steps/devices/auto_threshold_step.h"
#include "core/steps/devices/calib_dev_sel_step.h"
#include "core/steps/devices/clearfit_step.h"
#include "core/steps/devices/remote_core_sel_step.h"
#include "core/steps/geometry/bubble_inspect_step.h"
#include "core/steps/geometry/geometry_step.h"
#include "core/steps/helper/calib_dev_conc_step.h"
#include "core/steps/manual/manual_mp_adjust_step.h"
#include "core/steps/manual/net_manual_mp_step.h"
#include "core/steps/model/intrinsic_prj_calib_step.h"
#include "core/steps/model/model_compute_step.h"
#include "core/steps/model/model_dev_sel_step.h"
#include "core/steps/model/model_measure_step.h"
#include "core/steps/round_cave/round_cave_steps.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrNoDisplays = 7;
constexpr int kErrImageFailed = 40;
constexpr int32_t kCtrlMessage = 1;
constexpr int32_t kCtrlCorrections = 18;
// Side in pixels of the square white mask given to entries that have none.
constexpr int32_t kWhiteSide = 128;
// The brightest value a float mapping may hold and still count as fully opaque.
constexpr float kOpaqueFloat = 0.99999988f;

// Tests the count before indexing, so an image without planes is rejected without touching
// planes[0].
bool HasPlane(const lw::SLWImage& image) {
  return image.planes.count > 0 && image.planes[0] != nullptr && image.planes[0]->size > 0 &&
         image.desc.Width > 0 && image.desc.Height > 0;
}

// Whether a mapping masks anything: some pixel of its first plane is not fully opaque.
bool MasksSomething(const lw::SLWImage& mapping) {
  // A mapping without pixels masks nothing, the same answer as for a fully opaque one.
  if (!HasPlane(mapping)) return false;
  const lw::SLWImageBuffer* plane = mapping.planes[0];
  // 32-bit pixels are read as floats, where 1.0 is opaque and 0.5 masks; other depths are scanned
  // byte by byte, with 255 as opaque.
  if (mapping.desc.BitPerPx == 32) {
    const auto* values = reinterpret_cast<const float*>(plane->data);
    for (uint32_t i = 0; i < plane->size / sizeof(float); ++i) {
      if (values[i] <= kOpaqueFloat) return true;
    }
    return false;
  }
  for (uint32_t i = 0; i < plane->size; ++i) {
    if (plane->data[i] != 255) return true;
  }
  return false;
}

// The pending changes become state: the blend value's state bit never stays.
void FoldPending(lw::SLWMaskLayer* entry) {
  // An entry with image and value changes pending ends with only the image bit added to stateBits,
  // and with changeBits 0.
  entry->stateBits = (entry->stateBits | entry->changeBits) & ~lw::kLayerChangedValue;
  entry->changeBits = 0;
}

}  // namespace

CLWPA_CalibHelper::CLWPA_CalibHelper() : CLWStepAgent(kAgentType) {
  vDisplays.Init();
  answerForm = AnswerForm::kMessage;
}

CLWPA_CalibHelper::~CLWPA_CalibHelper() {
  // A virtual call in a destructor reaches no further than this class, so exactly this ReleaseRun
  // runs.
  ReleaseRun();
}

CLWAgent* CLWPA_CalibHelper::Make() {
  // Gives null when memory runs out instead of throwing, so the caller has to test the result.
  return new (std::nothrow) CLWPA_CalibHelper;
}

void CLWPA_CalibHelper::ReleaseRun() {
  vDisplays.Reserve(0, false);
  lastMember.Free();
  tMode = 0;
}

int CLWPA_CalibHelper::OnCreate(CLWParam* param) {
  auto* p = dynamic_cast<CLWPAP_CalibHelper*>(param);
  // With a parameter of another type there is no error field to fill, so only the return value
  // tells of the failure.
  if (p == nullptr) return -1;
  if (p->idTargetSet < 0 ||
      (p->tHelperMode != kModeMessage && p->tHelperMode != kModeCorrections)) {
    p->error = lw::kErrBadRequest;
    return -1;
  }
  // The front end is bound only once the session is; either failure leaves its code in the
  // parameter.
  if (BindSession(p->idTargetSet, &p->error) != 1 || BindGui(p->idGuiSet, &p->error) != 1) {
    return -1;
  }
  tMode = p->tHelperMode;
  // Exchanges the arrays, so the parameter no longer holds the entries after a successful create.
  vDisplays.Swap(p->vEntries);
  // Comes last because the cycles rely on the bound sets, the mode and the display entries set
  // above.
  BeginCycles();
  return 1;
}

// --- the interaction -----------------------------------------------------------------------------

int CLWPA_CalibHelper::OnCycle(int* error) {
  // Opens the interaction only at step 0, while none is open and a front end is linked; otherwise
  // the cycle succeeds without doing anything.
  if (LoadStep() != 0 || bInteractionOpen != 0 || pGuiLink == nullptr) return 1;
  return OpenHelperInteraction(error);
}

int CLWPA_CalibHelper::OpenHelperInteraction(int* error) {
  lastMember.Free();
  // The previews must be in place before the front end is offered the list; if they fail, no
  // interaction opens.
  if (tMode == kModeCorrections && PreparePreviewMasks(error) != 1) return -1;
  const SLWGuiDataEntry member =
      tMode == kModeMessage
          ? MakeGuiMember(kCtrlMessage, pSessionSet, kChannelCommandCode, false)
          : MakeGuiMember(kCtrlCorrections, pSessionSet, kChannelCorrectionEntriesAddress, true);
  const int32_t type = tMode == kModeMessage ? 9 : kInteractionCorrections;
  return OpenInteraction(type, &member, 1, tMode, true, error);
}

// Hands out the list's address, not a copy, so edits through it change the session's entries. Use
// it only while the session is locked, and expect null when the read fails.
lw::SLWMaskLayerList* CLWPA_CalibHelper::SessionCorrections(CLWDataSet* session) {
  lw::SLWMaskLayerList* list = nullptr;
  if (session->ReadLocked(this, kChannelCorrectionEntriesAddress, &list) != 1) return nullptr;
  return list;
}

int CLWPA_CalibHelper::PreparePreviewMasks(int* error) {
  if (vDisplays.count == 0) return StepFailure(error, kErrNoDisplays);
  lw::SLWImageDesc desc;
  lw::SLWImage white;
  if (lw::SLWImageDesc::Set(&desc, "white", kWhiteSide, kWhiteSide, lw::LW_PF_GREY8, 1, 0, 0, 0) !=
          1 ||
      lw::SLWImage::Create(&white, &desc, 0) != 1 || !HasPlane(white)) {
    return StepFailure(error, kErrImageFailed);
  }
  std::memset(white.planes[0]->data, 255, white.planes[0]->size);
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  lw::SLWMaskLayerList* list = SessionCorrections(pSessionSet);
  bool any = false;
  for (lw::SLWMaskLayer* entry = list != nullptr ? list->head : nullptr; entry != nullptr;
       entry = entry->next) {
    // White is copied only into an entry without a usable mask; if that copy fails, this entry is
    // skipped and the others go on.
    if (!HasPlane(entry->mask.MaskBmp) && !entry->mask.MaskBmp.CopyFrom(white)) continue;
    if (entry->image.CopyFrom(entry->mask.MaskBmp)) {
      entry->changeBits |= lw::kLayerChangedImage;
      any = true;
    }
  }
  if (any) PushPending(list);
  hold.Unlock(false);
  return 1;
}

int CLWPA_CalibHelper::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                         CLWDataSet* session) {
  // Member 0 is the only one OpenHelperInteraction offers. Anything else, or a block of another
  // type, returns 1, meaning no change.
  if (tMode != kModeCorrections || LoadStep() != kModeCorrections || member != 0 ||
      data.type != kCtrlCorrections) {
    return 1;
  }
  lw::SLWMaskLayerList* list = SessionCorrections(session);
  if (list == nullptr) return 1;
  int onlyImage = 1;
  if (lw::CtrlDataToCorrections(list, &onlyImage, &data, 1) != 1) return 1;
  // A changed mapping is previewed as the mask: its own change is state at once.
  for (lw::SLWMaskLayer* entry = list->head; entry != nullptr; entry = entry->next) {
    // With mask and value pending, the entry ends with the mask bit in stateBits and image and
    // value in changeBits, which is what PushPending then hands to the display.
    if ((entry->changeBits & lw::kLayerChangedMask) == 0) continue;
    entry->stateBits |= lw::kLayerChangedMask;
    entry->changeBits = (entry->changeBits & ~lw::kLayerChangedMask) | lw::kLayerChangedImage;
  }
  PushPending(list);
  return 2;  // changed: the session's subscribers hear it
}

// --- the displays --------------------------------------------------------------------------------

CLWDataSet* CLWPA_CalibHelper::DisplayDataSetOf(int32_t displayId) {
  // The first entry with the id wins if ids repeat; an unknown id gives null, which PushPending
  // tolerates.
  for (int32_t i = 0; i < vDisplays.count; ++i) {
    if (vDisplays[i].words[kDisplayEntryId] == displayId) {
      return FindDataSet(vDisplays[i].words[kDisplayEntryDataSet]);
    }
  }
  return nullptr;
}

// PreparePreviewMasks and RestoreSettings call this with the session locked, so the order is
// session first, then display. Code locking them the other way round could block against it until
// the timeout.
void CLWPA_CalibHelper::PushPending(lw::SLWMaskLayerList* list) {
  if (list == nullptr) return;
  for (lw::SLWMaskLayer* entry = list->head; entry != nullptr; entry = entry->next) {
    if (entry->changeBits == 0) continue;
    CLWDataSet* display = vDisplays.count > 0 ? DisplayDataSetOf(entry->displayId) : nullptr;
    // Declared inside the loop, so one display's lock is gone before the next is taken.
    SLWDataSetHold hold;
    if (display != nullptr && display->IsStarted() &&
        hold.Lock(display, true, this, timeout) == 1) {
      lw::SLWMaskLayerList* own = nullptr;
      const bool merged = display->ReadLocked(this, kChannelCorrectionEntriesAddress, &own) == 1 &&
                          own != nullptr && lw::MergeCorrectionEntry(own, entry) == 1;
      hold.Unlock(merged);
    }
    // Folded whether or not a display took the entry, so stateBits still records what
    // RestoreSettings has to undo.
    FoldPending(entry);
  }
}

int CLWPA_CalibHelper::RestoreSettings(bool) {
  // Without a bound session there is nothing to restore, which counts as success.
  if (pSessionSet == nullptr) return 1;
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1) return -1;
  if (tMode == kModeCorrections) {
    lw::SLWMaskLayerList* list = SessionCorrections(pSessionSet);
    // Skips ahead to the first entry with state bits; if there is none, nothing is reset or
    // pushed. Example: an entry with image and mask state, value 3 and an all-255 mask loses its
    // image, gets value 0 and drops the mask bit. After the push its stateBits holds only the
    // image bit and changeBits is 0.
    lw::SLWMaskLayer* entry = list != nullptr ? list->head : nullptr;
    while (entry != nullptr && entry->stateBits == 0) entry = entry->next;
    bool any = false;
    for (; entry != nullptr; entry = entry->next) {
      if ((entry->stateBits & lw::kLayerChangedImage) != 0 && HasPlane(entry->image)) {
        lw::SLWImage::Reset(&entry->image);
        // Marks the removal as a change, since PushPending passes over entries whose changeBits is
        // 0.
        entry->changeBits |= lw::kLayerChangedImage;
      }
      // Tests the value itself because FoldPending never keeps its bit in stateBits.
      if (entry->value != 0) {
        entry->value = 0;
        entry->changeBits |= lw::kLayerChangedValue;
      }
      if ((entry->stateBits & lw::kLayerChangedMask) != 0 && !MasksSomething(entry->mask.MaskBmp)) {
        entry->stateBits &= ~lw::kLayerChangedMask;
      }
      any = any || entry->changeBits != 0;
    }
    if (any) PushPending(list);
  }
  // The release itself happens when hold goes out of scope at the return.
  hold.SetNotifyOnRelease(true);
  return 1;
}

// --- registration --------------------------------------------------------------------------------

namespace {

int RegisterStep(const char* className, AgentConstructor construct) {
  SLWAgentClass registered{};
  // A repeated call with the same constructor succeeds without registering again; a name found
  // with another constructor goes on to RegisterAgentConstructor, whose result decides.
  if (FindAgentClass(className, &registered) && registered.construct == construct) return 1;
  return RegisterAgentConstructor(className, construct, nullptr, nullptr) == 1 ? 1 : 0;
}

}  // namespace

// Each result is kept in its own variable so that one failure does not stop the later
// registrations, as a chain of && calls would. The result is 1 only if all succeed, and classes
// already registered stay so after a failure.
int RegisterStepClasses() {
  const int helper = RegisterStep("CLWPA_CalibHelper", &CLWPA_CalibHelper::Make);
  const int selection = RegisterStep("CLWPA_CalibDevSel", &CLWPA_CalibDevSel::Make);
  const int brightness = RegisterStep("CLWPA_AutoBright", &CLWPA_AutoBright::Make);
  const int concordance = RegisterStep("CLWPA_CalibDevConc", &CLWPA_CalibDevConc::Make);
  const int threshold = RegisterStep("CLWPA_AutoThreshold", &CLWPA_AutoThreshold::Make);
  const int geometry = RegisterStep("CLWPA_EstimateGeom", &CLWPA_EstimateGeom::Make);
  const int colour = RegisterStep("CLWPA_EstimateColor", &CLWPA_EstimateColor::Make);
  const int modelSelection = RegisterStep("CLWPA_3DCalibDevSel", &CLWPA_3DCalibDevSel::Make);
  const int clearfit = RegisterStep("CLWPA_Clearfit", &CLWPA_Clearfit::Make);
  const int bubbles = RegisterStep("CLWPA_BubbleInspect", &CLWPA_BubbleInspect::Make);
  const int caveMeasure =
      RegisterStep("CLWPA_CalibRoundCaveMeasure", &CLWPA_CalibRoundCaveMeasure::Make);
  const int caveAdjust =
      RegisterStep("CLWPA_CalibRoundCaveAdjust", &CLWPA_CalibRoundCaveAdjust::Make);
  const int manualMP = RegisterStep("CLWPA_ManualMPAdjust", &CLWPA_ManualMPAdjust::Make);
  const int intrinsics = RegisterStep("CLWPA_IntrinsicPrjCalib", &CLWPA_IntrinsicPrjCalib::Make);
  const int modelMeasure = RegisterStep("CLWPA_3DModelMeasure", &CLWPA_3DModelMeasure::Make);
  const int modelCompute =
      RegisterStep("CLWPA_3DModelComputation", &CLWPA_3DModelComputation::Make);
  const int remoteCores = RegisterRemoteCoreSelClass();
  const int netManualMP = RegisterNetManualMPClass();
  return helper == 1 && selection == 1 && brightness == 1 && concordance == 1 && threshold == 1 &&
                 geometry == 1 && colour == 1 && modelSelection == 1 && clearfit == 1 &&
                 bubbles == 1 && caveMeasure == 1 && caveAdjust == 1 && manualMP == 1 &&
                 intrinsics == 1 && modelMeasure == 1 && modelCompute == 1 && remoteCores == 1 &&
                 netManualMP == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement

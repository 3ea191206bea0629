/*
 * Runs the scheduler that lets a host draw its own content through the calibration of a display. A
 * configuration request arrives as a message, is resolved into a display, a lent device and a
 * calibration, and is then turned into a display output and, if wanted, a correction agent with a
 * GUI relay. The results are kept as rows in vTargets; displays of one compound share a single
 * correction through a separate, reference-counted row. Removal requests and notices of ended
 * agents take the rows apart again. The first cycle must have prepared the output parameters
 * before a target can be configured.
 */
#include "core/api/requests/direct_renderer.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/device_agent_registry.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/gui_relay.h"
#include "core/api/requests/registered_links.h"
#include "core/calibset_xml/dummy_camera_calib.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/runtime/base/fixed_text.h"

namespace LWRunTimeEnvironement {
namespace {

// Error numbers of the configuration.
constexpr int kErrTargetWordZero = 5;
constexpr int kErrNotFound = 7;
constexpr int kErrNotStarted = 10;
// Raised when correction is missing from a compound-only request, or when the display does not
// belong to the kind of compound asked for.
constexpr int kErrBadRelation = 13;
constexpr int kErrLockFailed = 18;
constexpr int kErrNoRow = 22;
constexpr int kErrNoAgentDataSet = 23;
// Also the answer when the target word names no lent device, not only when creating the output
// fails.
constexpr int kErrNoDisplayAgent = 29;
constexpr int kErrGeneratedCalib = 37;
// Covers two cases: a target word already used by a display row, and a compound-only request for a
// compound that already has its shared row.
constexpr int kErrTargetTaken = 41;
constexpr int kErrNoRowMemory = 49;
constexpr int kErrNotRemoved = 50;
constexpr int kErrUnsupportedMode = 79;

// Calibration flags of a compound's method description.
constexpr uint32_t kFlagCompoundMember = 0x1;
constexpr uint32_t kFlagDisplayCompound = 0x2;
constexpr uint32_t kFlagSuperCompound = 0x800;

// In the camera's resID this value means that the calibration has no camera.
constexpr int32_t kNoReference = 0x7fffffff;

// A peer request's answers: refused, linked, lost.
constexpr int32_t kPeerRefused = 59;
constexpr int32_t kPeerLinked = 60;
constexpr int32_t kPeerLost = 61;

// Null as long as no host has installed a lookup, in which case no handle leads to a device.
std::atomic<LentDeviceLookup> gLentDevices{nullptr};

uint32_t Flags(const lw::SLWCalibCompound& c) {
  return c.MethDesc.fExtCalib;
}

// Stores the number and hands the result through, so that a caller can refuse in one return
// statement. Success uses it too, with number 0, which clears an error left from an earlier call.
int Fail(SLWUMA_GUIDirectRenderConfig* config, int number, int result) {
  config->error = number;
  return result;
}

// The output parameters' words counted from 0, as the first step overrides them.
void SetWord(lw::SLWDxDisplayParam* param, int index, int32_t value) {
  // Words are four bytes wide, so index 17 starts at byte 68. The index is not checked here;
  // callers keep it inside the structure.
  std::memcpy(reinterpret_cast<uint8_t*>(param) + index * 4, &value, 4);
}
void SetFloatWord(lw::SLWDxDisplayParam* param, int index, float value) {
  std::memcpy(reinterpret_cast<uint8_t*>(param) + index * 4, &value, 4);
}

// The far plane of the direct outputs' content projection (the near one lies at -0.01).
constexpr float kFarPlane = 1.0f;

}  // namespace

// Picks the feature code and the features in force from the colour and geometry kinds. For
// example, colour 3 with geometry 5 gives 247 for a compound and 183 for a single display, both
// with the record's own default features, while colour 3 with geometry 4 gives 131 and 3 for
// either.
SLWDirectCorrectionSource CorrectionSourceOf(const lw::SLWCalibCompound& calibration,
                                             bool compoundMode) {
  const int32_t m = calibration.MethDesc.tCorrColor;
  const int32_t s = calibration.MethDesc.tCorrGeom;
  const uint32_t p = calibration.MethDesc.fDefRenderFeature;
  // The two codes differ in one bit only, 0x40, which is set for a compound.
  const uint32_t x = compoundMode ? 247 : 183;
  SLWDirectCorrectionSource source;
  source.compoundOutput = compoundMode ? 1 : 0;
  const auto set = [&](uint32_t code, uint32_t value) {
    source.features = code;
    source.featuresInForce = value;
  };
  if (m > 3) {
    set(0, 0);
  } else if (m == 3) {
    if (s == 3 || s == 4) {
      set(131, 3);
    } else if (s == 5) {
      set(x, p);
    } else {
      set(169, 1);
    }
  } else if ((m == 0 || m == 1) && calibration.CamInfo.resID != kNoReference) {
    set(x, p);
  } else {
    set(129, 1);  // m 2, and m 0 or 1 without a camera
  }
  return source;
}

// Collects what a configuration request resolves to before an agent is created, so that a request
// refused up to that point has no agents to take down.
struct CLWSA_DirectRenderer::Choice {
  bool withDisplay = false;
  int32_t mode = 0;
  void* device = nullptr;  // the host's lent device
  int32_t displayIndex = -1;
  lw::SLWDeviceInfo display;
  // Holds only for the list as last read: each ReadCompounds fills vCompounds anew and may move
  // the records.
  int32_t calibIndex = -1;  // in vCompounds
  int32_t compoundId = -1;
  bool compound = false;  // a display or super compound (modes 3 and 4, compound only)
  SLWDirectCorrectionSource source;
};

CLWSA_DirectRenderer::CLWSA_DirectRenderer() {
  type = kDirectRendererAgentType;
  ownParamType = CLWSAP_DirectRenderer::kType;
  vTargets.Init();
  vDisplays.Init();
  vCompounds.Init();
}

CLWSA_DirectRenderer::~CLWSA_DirectRenderer() = default;

int CLWSA_DirectRenderer::OnHalt(uint32_t) {
  return 1;
}

int CLWSA_DirectRenderer::OnRelease() {
  vTargets.Reserve(0, false);
  vDisplays.Reserve(0, false);
  vCompounds.Reserve(0, false);
  // The link pointers are only forgotten here, not destroyed.
  pOwnLink = pResourceLink = pAbsResourceLink = pInternLink = nullptr;
  return 1;
}

// Creates the scheduler's own data set and links the three registered ones it works with. Each
// failure undoes the earlier steps, so a refused creation leaves no data set behind.
int CLWSA_DirectRenderer::OnCreate(CLWParam* param) {
  auto* own = AcceptParam<CLWSAP_DirectRenderer>(param);
  if (own == nullptr) return -1;
  auto* dataSet = new (std::nothrow) CLWDS_DirectRenderer();
  if (dataSet == nullptr) return RefuseParam(*param, lw::kErrAllocationFailed);
  CLWDataSetCreateParam dataParam;
  if (InitDataSetParam(name, &dataParam, this) != 1) {
    delete dataSet;
    return RefuseParam(*param, lw::kErrBadRequest);
  }
  int error = 0;
  if (dataSet->Create(&dataParam) != 1 ||
      links.Connect(&error, dataSet, nullptr, kLinkPlain) != 1) {
    // Until it is connected the data set belongs to this method and is deleted directly. Once
    // linked it has to go through links.DestroyDataSet, as below.
    delete dataSet;
    return RefuseParam(*param, dataParam.error != 0 ? dataParam.error : error);
  }
  // The link just made is the last one in the list, so it must be picked up before the next data
  // sets are linked.
  pOwnLink = links.links.tail;
  if (!LinkRegisteredDataSet(this, kDataSetNameLimitedResources, &pResourceLink) ||
      !LinkRegisteredDataSet(this, kDataSetNameAbstractResources, &pAbsResourceLink) ||
      !LinkRegisteredDataSet(this, kDataSetNameInternManage, &pInternLink)) {
    links.DestroyDataSet(dataSet->entityId, timeout, nullptr);
    pOwnLink = pResourceLink = pAbsResourceLink = pInternLink = nullptr;
    return RefuseParam(*param, kErrLockFailed);
  }
  fFlags = own->fFlags;
  return 1;
}

int CLWSA_DirectRenderer::OnStart(int*) {
  // Runs in cycles: the first one is the first step.
  cycle.flags |= 1u;
  return 1;
}

int CLWSA_DirectRenderer::OnDeactivate(int*) {
  return 1;
}

int CLWSA_DirectRenderer::OnActivate(int*) {
  return 1;
}

int CLWSA_DirectRenderer::RegisterGuiControls(int*) {
  return 1;
}

// Prepares the parameter template that each display output later copies. HandleMessage calls it
// while the step is still 0 and then sets the step to 1, which opens Configure.
void CLWSA_DirectRenderer::FirstStep() {
  { SLWDataSetHold own(pOwnLink != nullptr ? pOwnLink->pDataSet : nullptr, true, this, timeout); }
  // If the host's parameters cannot be had, the template starts from its defaults instead of
  // failing.
  if (core == nullptr || core->frontend.GetDx9Param(&dxParam, timeout) != 1) dxParam.Reset();
  SetWord(&dxParam, 1, 0);
  // Clearing comes first, because the words set next (7, 14, 17 to 20, 22 and 23) all lie in the
  // range 4 to 26 and would be wiped by a later pass.
  for (int i = 4; i <= 26; ++i) SetWord(&dxParam, i, 0);
  SetWord(&dxParam, 7, 1);
  SetWord(&dxParam, 14, 1);
  const float box[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
  // Fills words 17 to 20 with a square of side 1 around the origin.
  for (int i = 0; i < 4; ++i) SetFloatWord(&dxParam, 17 + i, box[i]);
  SetFloatWord(&dxParam, 22, -0.01f);
  SetFloatWord(&dxParam, 23, kFarPlane);
  dxParam.bOverlayFonts = 1;
  dxParam.opaqueColor = 0xFF000000u;
  dxParam.bShowStatistics = 0;
  dxParam.bResetStatistics = 1;
  dxParam.qIntervalWindow = 39;
  iStartWord0 = 1;
  iStartWord1 = 0;
}

// --- configuration ---------------------------------------------------------------------------

int CLWSA_DirectRenderer::ReadDisplays(int32_t deviceNumber, int32_t* displayIndex,
                                       lw::SLWDeviceInfo* display,
                                       SLWUMA_GUIDirectRenderConfig* config) {
  // Only the reading needs the lock; the search below runs on the scheduler's own vDisplays.
  CLWDataSet* resources = pResourceLink->pDataSet;
  SLWDataSetHold hold;
  if (hold.Lock(resources, false, this, timeout) != 1) return Fail(config, kErrLockFailed, -1);
  resources->ReadLocked(this, kChannelDisplayResources, &vDisplays);
  hold.Unlock(false);
  for (const lw::SLWDeviceInfo& info : vDisplays) {
    // Two numberings meet here: the request names a display by iWord0, while the rest of the
    // configuration knows it by resID. Displays that are not present are passed over, so a known
    // but unplugged one gives "not found".
    if (info.iWord0 == deviceNumber && info.bPresent != 0) {
      *display = info;
      *displayIndex = info.resID;
      return 1;
    }
  }
  return Fail(config, kErrNotFound, -1);
}

// Refreshes vCompounds, which makes indices and references from an earlier read stale. It sets no
// error number, as its callers each report a failure under a number of their own.
int CLWSA_DirectRenderer::ReadCompounds() {
  CLWDataSet* abs = pAbsResourceLink->pDataSet;
  SLWDataSetHold hold;
  if (hold.Lock(abs, false, this, timeout) != 1) return -1;
  abs->ReadLocked(this, kChannelCalibCompounds, &vCompounds);
  return 1;
}

int CLWSA_DirectRenderer::ChooseCompoundOnly(Choice* choice, SLWUMA_GUIDirectRenderConfig* config) {
  // Without a display there is no output to make, so a request without correction would have
  // nothing to do.
  if (config->bCorrection == 0) return Fail(config, kErrBadRelation, -1);
  if (config->tCalibMode != kCalibModeSuperCompound) return Fail(config, kErrUnsupportedMode, -1);
  for (int32_t i = 0; i < vCompounds.count; ++i) {
    const lw::SLWCalibCompound& c = vCompounds[i];
    // The first super compound with a valid number wins; the request itself cannot name a
    // particular one in this mode.
    if ((Flags(c) & kFlagSuperCompound) != 0 && c.superCompoundID >= 0) {
      choice->calibIndex = i;
      choice->compoundId = c.superCompoundID;
      choice->compound = true;
      choice->source = CorrectionSourceOf(c, true);
      return 1;
    }
  }
  return Fail(config, kErrNotFound, -1);
}

int CLWSA_DirectRenderer::StoreGeneratedCalibration(const lw::SLWDeviceInfo& display,
                                                    int32_t* index) {
  // The record stays owned here and is freed on every way out, also after it has been written to
  // the data set.
  auto record = std::make_unique<lw::SLWCalibData>();
  if (lw::MakeDummyCameraCalib(&display, record.get(), 1, display.rDimW, display.rDimH, 0) != 1) {
    return -1;
  }
  // Single-display records are kept by name: each display's own, or the second display's would
  // replace the first's.
  if (display.descStr[0] != 0) {
    lw::CopyFixedField(record->name, display.descStr);
  } else {
    lw::CopyFixedField(record->name, display.uidStr);
  }
  CLWDataSet* abs = pAbsResourceLink->pDataSet;
  SLWDataSetHold hold;
  if (hold.Lock(abs, true, this, timeout) != 1) return -1;
  const int stored = abs->WriteLocked(this, kChannelCalibEntry, record.get());
  if (stored < 0) return -1;  // given back without notification
  // The lock must be given up before ReadCompounds, which locks the same data set again.
  hold.Unlock(true);
  if (ReadCompounds() != 1) return -1;
  // The place of the new record is looked up in the fresh list by the display's resID, not assumed
  // to be the end.
  return lw::FindCalibSet(index, &vCompounds, display.resID, lw::kCalibKindSingle) == 1 ? 1 : -1;
}

// Finds the calibration for one display: its own record in own mode, or the compound that its own
// record names. Only own mode makes a missing calibration; a compound must already exist.
int CLWSA_DirectRenderer::ChooseForDisplay(Choice* choice, const lw::SLWDeviceInfo& display,
                                           SLWUMA_GUIDirectRenderConfig* config) {
  int32_t own = -1;
  for (int32_t i = 0; i < vCompounds.count; ++i) {
    const lw::SLWCalibCompound& c = vCompounds[i];
    // A member of a compound still counts as the display's own record, since only the compound
    // records themselves carry one of these two bits.
    if ((Flags(c) & (kFlagDisplayCompound | kFlagSuperCompound)) == 0 &&
        c.PrjInfo.resID == choice->displayIndex) {
      own = i;
      break;
    }
  }
  const int32_t mode = config->tCalibMode;
  if (mode == kCalibModeDisplayCompound || mode == kCalibModeSuperCompound) {
    const bool super = mode == kCalibModeSuperCompound;
    const lw::SLWCalibCompound* calib = own >= 0 ? &vCompounds[own] : nullptr;
    // The compound is reached through the display's own record. If that record is a member with
    // compoundID 3, display compound mode looks for the display compound numbered 3.
    const int32_t number = calib == nullptr ? -1
                           : super          ? calib->superCompoundID
                                            : calib->compoundID;
    int32_t found = -1;
    // The order of the tests matters: the null check guards the flags, and a negative number is
    // turned away before the search.
    if (calib == nullptr || (Flags(*calib) & kFlagCompoundMember) == 0 || number < 0 ||
        lw::FindCalibSet(&found, &vCompounds, number,
                         super ? lw::kCalibKindSuperCompound : lw::kCalibKindDisplayCompound) !=
            1) {
      return Fail(config, kErrBadRelation, -1);
    }
    const lw::SLWCalibCompound& chosen = vCompounds[found];
    if (lw::CompoundNumberOfKind(&chosen, mode) < 0) return Fail(config, kErrNotFound, -1);
    choice->calibIndex = found;
    choice->compoundId = number;
    choice->compound = true;
    choice->source = CorrectionSourceOf(chosen, true);
    return 1;
  }
  if (mode != kCalibModeOwn) return Fail(config, kErrUnsupportedMode, -1);
  // On success own is the new record's index in the list that was just read again, so it can be
  // used directly below.
  if (own < 0 && StoreGeneratedCalibration(display, &own) != 1) {
    return Fail(config, kErrGeneratedCalib, -1);
  }
  choice->calibIndex = own;
  choice->source = CorrectionSourceOf(vCompounds[own], false);
  return 1;
}

// Creates the output on the host's device and finds the data set that goes with it. The out
// parameters are written only on success, so after a failure the caller's row still has no display
// agent to release.
int CLWSA_DirectRenderer::MakeDisplayAgent(const Choice& choice,
                                           SLWUMA_GUIDirectRenderConfig* config, int32_t* agentId,
                                           CLWAgent** agent, int32_t* dataSetId) {
  CLWIAP_DxDisplay p;
  p.view.fFlags = kViewExternalDevice;
  p.view.iDisplay = choice.displayIndex;
  p.view.iWords[4] = choice.mode;  // the calibration content the output shows
  p.iDeviceMode = config->tTargetMode;
  p.pExternalDevice = choice.device;
  p.bReuseExisting = 0;
  // A copy, so that the size set for this display does not stay in the template for the next one.
  p.dxParam = dxParam;
  // The output draws the display's picture: its size gives the output aspect (the last view
  // word, which the first step cleared).
  p.dxParam.SetOutputSize(choice.display.rDimW, choice.display.rDimH);
  int32_t id = -1;
  int error = 0;
  if (CreateDxDisplayAgent(&p, pResourceLink->pDataSet, false, &id, &error) != 1) {
    return Fail(config, kErrNoDisplayAgent, -1);
  }
  CLWAgent* made = core->deviceAgentRegistry.FindById(id, timeout, &error);
  if (made == nullptr) return Fail(config, kErrNoDisplayAgent, -1);
  CLWDataSet* dataSet = nullptr;
  // The output's data set is registered under the agent's own name, which is how it is found here.
  if (core->dataSetRegistry.FindByName(made->name, &dataSet, timeout, &error) != 1 ||
      dataSet == nullptr) {
    // The output exists by now and must be detached, or it would go on without a row that could
    // remove it.
    peers.DetachAgent(id, timeout);
    return Fail(config, kErrNoAgentDataSet, -1);
  }
  *agentId = id;
  *agent = made;
  *dataSetId = dataSet->entityId;
  return 1;
}

// Builds the relay first, because the correction agent needs the id of the relay's data set. A
// failure returns 0 with null agents and -1 as the relay set, and writes no error into the
// request; Configure then keeps the display output without correction.
int CLWSA_DirectRenderer::MakeCorrection(const Choice& choice, int32_t displaySetId,
                                         CLWAgent** relay, int32_t* relaySetId,
                                         CLWAgent** correction) {
  *relay = *correction = nullptr;
  *relaySetId = -1;
  int32_t relayId = -1;
  int error = 0;
  if (CreateGuiTransceiver(kDirectRenderRelayName, &relayId, &error) != 1) return 0;
  int32_t index = -1;
  // The creation yields only an id, so the relay is fetched from the peers and its type checked
  // before its data set is used.
  auto* made = peers.FindPeer(relayId, &index)
                   ? dynamic_cast<CLWIA_GUITransceiver*>(
                         static_cast<CLWEntity*>(peers.peers.data[index].entity))
                   : nullptr;
  if (made == nullptr || made->pGuiData == nullptr) {
    peers.DetachAgent(relayId, timeout);
    return 0;
  }
  CLWPAP_LWCorrection p;
  p.vOptions[0] = 1;  // the adjustment through the relay
  p.tCalibSetKind = choice.compound ? choice.mode : kCalibModeOwn;
  // A compound's correction serves several displays and is therefore tied to none of them; a
  // single display passes its own data set.
  p.idDisplayDS = choice.compound ? -1 : displaySetId;
  p.idGuiDS = made->pGuiData->entityId;
  p.iGeomOption = 1;
  p.renderParam.fFeatures = choice.source.features;
  p.renderParam.fFeaturesAvail = choice.source.featuresInForce;
  p.renderParam.iWords[4] = choice.source.compoundOutput;
  // The agent shows the calibration it is given by its place in the compound list.
  p.renderParam.iCalibSet = choice.calibIndex;
  CLWAgent* agent = nullptr;
  if (CreateCorrectionAgent(kDirectRenderCorrectionName, &p, &agent, &error) != 1 ||
      agent == nullptr) {
    // A relay without a correction agent would serve nobody, so it goes as well.
    peers.DetachAgent(relayId, timeout);
    return 0;
  }
  PostMessage(agent, AM_ACTIVATE, 0, nullptr, timeout);
  PostMessage(agent, AM_TICK, 0, nullptr, timeout);
  *relay = made;
  *relaySetId = made->pGuiData->entityId;
  *correction = agent;
  return 1;
}

// Finds the row that holds a compound's shared correction. There is at most one for each compound
// number, as Configure adds one only when this search finds none.
int32_t CLWSA_DirectRenderer::CompoundRowOf(int32_t compoundId) const {
  for (int32_t i = 0; i < vTargets.count; ++i) {
    if (vTargets[i].bCompoundOnly != 0 && vTargets[i].compoundId == compoundId) return i;
  }
  return -1;
}

// Compares pointers and never looks into the agent, so it also works for one that has already
// ended. Null is turned away first, because it would match a row that has no agent in that place.
int32_t CLWSA_DirectRenderer::RowOfAgent(const CLWAgent* agent, bool displayOnly) const {
  if (agent == nullptr) return -1;
  for (int32_t i = 0; i < vTargets.count; ++i) {
    const lw::SLWDirectRenderTarget& row = vTargets[i];
    if (row.displayAgent == agent) return i;
    if (!displayOnly && (row.relay == agent || row.correctionAgent == agent)) return i;
  }
  return -1;
}

// Returns 1 on success, 0 when the request is refused as it stands and -1 when a step fails.
// Everything is looked up and chosen before the first agent is made, and the rows are added last.
int CLWSA_DirectRenderer::Configure(SLWUMA_GUIDirectRenderConfig* config) {
  if (config->tKind == kDirectRenderRemove) return RemoveTarget(config);
  if (LoadStep() <= 0) return Fail(config, kErrNotStarted, 0);
  // Cleared only after the removal branch, which needs the id the caller passed in. From here on a
  // failed configuration cannot return an old id.
  config->idDisplayAgent = -1;
  Choice choice;
  choice.mode = config->tCalibMode;
  choice.withDisplay = config->iDisplayDevice != 0;
  if (choice.withDisplay) {
    if (config->iTargetWord == 0) return Fail(config, kErrTargetWordZero, 0);
    for (const lw::SLWDirectRenderTarget& row : vTargets) {
      // Compound-only rows have no target word of their own, so they are left out of the
      // comparison.
      if (row.bCompoundOnly == 0 && row.targetWord == config->iTargetWord) {
        return Fail(config, kErrTargetTaken, 0);
      }
    }
    if (ReadDisplays(config->iDisplayDevice, &choice.displayIndex, &choice.display, config) != 1) {
      return -1;
    }
    // A handle that names no device of the host would make an output with a window of its own.
    choice.device = FindLentDevice(static_cast<uint32_t>(config->iTargetWord));
    if (choice.device == nullptr) return Fail(config, kErrNoDisplayAgent, -1);
  }
  if (ReadCompounds() != 1) return Fail(config, kErrLockFailed, -1);
  const int chosen = choice.withDisplay ? ChooseForDisplay(&choice, choice.display, config)
                                        : ChooseCompoundOnly(&choice, config);
  if (chosen != 1) return chosen;
  // Compound only: a compound that already has its shared correction is configured.
  const int32_t shared = choice.compound ? CompoundRowOf(choice.compoundId) : -1;
  if (config->bCorrection != 0 && shared >= 0 && !choice.withDisplay) {
    return Fail(config, kErrTargetTaken, 0);
  }
  lw::SLWDirectRenderTarget row;
  int32_t displaySetId = -1;
  if (choice.withDisplay && MakeDisplayAgent(choice, config, &row.displayAgentId, &row.displayAgent,
                                             &displaySetId) != 1) {
    return -1;
  }
  CLWAgent* relay = nullptr;
  CLWAgent* correction = nullptr;
  int32_t relaySetId = -1;
  if (config->bCorrection != 0) {
    if (shared >= 0) {
      // The compound already has its correction, so this display joins it and no second relay is
      // made.
      relaySetId = vTargets[shared].relayDataSetId;
    } else {
      MakeCorrection(choice, displaySetId, &relay, &relaySetId, &correction);
    }
  }
  // A row that cannot be kept leaves nothing of this configuration behind.
  const auto dropMade = [&]() {
    // A temporary row lets ReleaseRowAgents do the work. If the correction is shared, relay and
    // correction are still null here, so the agents that other displays use are left alone.
    lw::SLWDirectRenderTarget made;
    made.relay = relay;
    made.correctionAgent = correction;
    ReleaseRowAgents(&made);
    if (row.displayAgent != nullptr) peers.DetachAgent(row.displayAgentId, timeout);
    return Fail(config, kErrNoRowMemory, -1);
  };
  if (choice.withDisplay) {
    row.targetWord = config->iTargetWord;
    row.displayIndex = choice.displayIndex;
    lw::CopyFixedField(row.displayString, choice.display.uidStr);
    row.bCompound = choice.compound ? 1 : 0;
    row.compoundId = choice.compound ? choice.compoundId : -1;
    // Only a single display's row owns its correction. In a compound the agents belong to the
    // shared row, so that removing one display does not take them from the others.
    if (!choice.compound) {
      row.relayDataSetId = relaySetId;
      row.relay = relay;
      row.correctionAgent = correction;
    }
    if (vTargets.PushBack(row) != 1) return dropMade();
  }
  if (choice.compound && relay != nullptr) {
    lw::SLWDirectRenderTarget compoundRow;
    compoundRow.relay = relay;
    compoundRow.relayDataSetId = relaySetId;
    compoundRow.compoundId = choice.compoundId;
    compoundRow.bCompound = 1;
    compoundRow.bCompoundOnly = 1;
    // Counts the configuration that creates the row. With two displays of one compound, the first
    // leaves the count at 1 and the second raises it to 2.
    compoundRow.qReferences = 1;
    compoundRow.correctionAgent = correction;
    if (vTargets.PushBack(compoundRow) != 1) {
      // The display's row was pushed just before and is still the last one. It has to go before
      // dropMade releases the output it points to.
      if (choice.withDisplay) vTargets.RemoveAt(vTargets.count - 1);
      return dropMade();
    }
  } else if (shared >= 0 && config->bCorrection != 0) {
    ++vTargets.data[shared].qReferences;
  }
  config->idDisplayAgent = row.displayAgentId;
  config->idRelayDataSet = relaySetId;
  return Fail(config, 0, 1);
}

// --- removal ---------------------------------------------------------------------------------

int CLWSA_DirectRenderer::RemoveTarget(SLWUMA_GUIDirectRenderConfig* config) {
  int32_t index = -1;
  const auto find = [&](auto matches) {
    // The search does nothing once an index is set, so the three calls below form a ranking:
    // target word, then display agent, then relay data set.
    for (int32_t i = 0; index < 0 && i < vTargets.count; ++i) {
      if (matches(vTargets[i])) index = i;
    }
  };
  find([&](const lw::SLWDirectRenderTarget& r) { return r.targetWord == config->iTargetWord; });
  find([&](const lw::SLWDirectRenderTarget& r) {
    return r.displayAgentId == config->idDisplayAgent;
  });
  find([&](const lw::SLWDirectRenderTarget& r) {
    return r.relayDataSetId == config->idRelayDataSet;
  });
  if (index < 0) return Fail(config, kErrNoRow, 0);
  return RemoveRow(index) == 1 ? Fail(config, 0, 1) : Fail(config, kErrNotRemoved, -1);
}

// Stops the correction agent before the relay whose data set it works with. Each pointer is
// cleared as soon as its agent is gone, so a call that fails halfway can be repeated and goes on
// with what is left.
int CLWSA_DirectRenderer::ReleaseRowAgents(lw::SLWDirectRenderTarget* row) {
  if (row->correctionAgent != nullptr) {
    int error = 0;
    const int stopped = processAgents.StopAgent(row->correctionAgent, timeout, &error);
    // Taken from the list, it is this row's to delete (also when its stop failed: the row then
    // stays); an agent the list no longer holds is not.
    const bool unlisted = stopped < 0 && error == lw::kErrAgentNotFound;
    if (!unlisted) CLWAgent::Destroy(row->correctionAgent);
    row->correctionAgent = nullptr;
    if (stopped < 0 && !unlisted) return -1;
  }
  if (row->relay != nullptr) {
    if (peers.DetachAgent(row->relay->entityId, timeout) != 1) return -1;
    row->relay = nullptr;
  }
  return 1;
}

// Removes a row with its agents, and the shared compound row too when this was its last user. The
// call to itself goes one level deep at most, since a compound-only row skips that part.
int CLWSA_DirectRenderer::RemoveRow(int32_t index) {
  if (index < 0 || index >= vTargets.count) return -1;
  const lw::SLWDirectRenderTarget& row = vTargets[index];
  if (row.bCompound != 0 && row.bCompoundOnly == 0) {
    const int32_t shared = CompoundRowOf(row.compoundId);
    // The count falls even when other displays remain; only at zero does the shared correction go.
    if (shared >= 0 && --vTargets.data[shared].qReferences <= 0) {
      if (RemoveRow(shared) != 1) return -1;
      // Removing an earlier row moves this one up by one. With the shared row at 0 and the display
      // at 1, the display is at 0 afterwards.
      if (shared < index) --index;
    }
  }
  // Fetched again by index, because the reference taken above may now point to a different row.
  lw::SLWDirectRenderTarget* target = &vTargets.data[index];
  if (ReleaseRowAgents(target) != 1) return -1;
  if (target->displayAgent != nullptr) {
    if (peers.DetachAgent(target->displayAgentId, timeout) != 1) return -1;
    target->displayAgent = nullptr;
    target->displayAgentId = -1;
  }
  return vTargets.RemoveAt(index) == 1 ? 1 : -1;
}

// An ended output takes its whole row along. An ended relay or correction agent costs the row only
// its correction, and the display goes on without it.
int CLWSA_DirectRenderer::OnLinkedAgentEnded(CLWAgent* agent) {
  int32_t index = RowOfAgent(agent, true);
  if (index >= 0) {
    // The display output is gone: it needs no detaching.
    vTargets.data[index].displayAgent = nullptr;
    // Clearing both fields keeps RemoveRow from detaching an agent that no longer exists.
    vTargets.data[index].displayAgentId = -1;
    RemoveRow(index);
    return 1;
  }
  index = RowOfAgent(agent, false);
  if (index < 0) return 1;
  lw::SLWDirectRenderTarget* row = &vTargets.data[index];
  if (row->relay == agent) row->relay = nullptr;  // ended: nothing to detach
  ReleaseRowAgents(row);
  row->relayDataSetId = -1;
  // Without a display output, as in a compound-only row, nothing is left that the row could stand
  // for.
  if (row->displayAgent == nullptr) RemoveRow(index);
  return 1;
}

// Reports the outcome of a request through *result; the return value is 1 whether or not the
// request succeeded.
int CLWSA_DirectRenderer::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                        intptr_t parameter) {
  if (newCycle != 0 && LoadStep() == 0) {
    FirstStep();
    SetStep(1);
    return 1;
  }
  switch (code) {
    case kAgentMsgWriteBackCorrections: {
      // With no rows there are no corrections to write back, and before the first step there
      // cannot be any.
      if (vTargets.count == 0 || LoadStep() <= 0) return 1;
      lw::SLWCompletion completion;
      if (completion.Create(this) != 1) {
        if (result != nullptr) *result = -1;
        return 1;
      }
      completion.timeout = timeout;
      const int sent =
          processAgents.SendToActive(kAgentMsgWriteBackCorrections, &completion, timeout);
      // The agents answer with their write-back's outcome; only a failed post fails here.
      if (result != nullptr) *result = sent < 0 ? -1 : 1;
      return 1;
    }
    case kAgentMsgDirectRenderConfig: {
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      // The request travels as the payload of a completion. If either is missing, the result is 0
      // and nothing is configured.
      auto* config = completion != nullptr
                         ? static_cast<SLWUMA_GUIDirectRenderConfig*>(completion->payload)
                         : nullptr;
      if (result != nullptr) *result = config != nullptr ? Configure(config) : 0;
      return 1;
    }
    case kReportProcessEnded:
    case kReportProcessFailed:
    case kReportProcessException: {
      auto* agent = reinterpret_cast<CLWAgent*>(parameter);
      const int32_t index = RowOfAgent(agent, false);
      // Only a correction agent is dealt with here; for any other agent the notice is passed over.
      if (index >= 0 && vTargets[index].correctionAgent == agent) {
        lw::SLWDirectRenderTarget* row = &vTargets.data[index];
        ReleaseRowAgents(row);
        row->relayDataSetId = -1;
        if (row->displayAgent == nullptr) RemoveRow(index);
      }
      return 1;
    }
    case AM_OWNER_ENDING: {
      // A row's display output (or relay) that ends by itself announces it: its row goes (or
      // loses its correction), and the agents let go end with the root scheduler's help.
      const auto id = static_cast<int32_t>(parameter);
      for (int32_t i = 0; i < vTargets.count; ++i) {
        lw::SLWDirectRenderTarget* row = &vTargets.data[i];
        if (row->displayAgent != nullptr && row->displayAgentId == id) {
          // The loop must end after a removal, because the rows behind the removed one have moved
          // up.
          RemoveRow(i);
          break;
        }
        if (row->relay != nullptr && row->relay->entityId == id) {
          // The relay is only announcing its end and is still linked, so unlike in
          // OnLinkedAgentEnded its pointer is kept and it is detached here.
          ReleaseRowAgents(row);
          row->relayDataSetId = -1;
          if (row->displayAgent == nullptr) RemoveRow(i);
          break;
        }
      }
      return 1;
    }
    case AM_DATASET_CHANGED: {
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      // Nothing here reads the changed data, but a lock that is held on the link has to be given
      // back, or it would keep others out of the data set.
      if (link != nullptr && link->IsLocked() && !link->IsTrigger()) link->Unlock();
      return 1;
    }
    case kPeerRefused:
    case kPeerLinked:
    case kPeerLost:
      // All three answers end the wait alike; a refusal is not treated differently from a link.
      bWaiting = 0;
      return 1;
    default:
      (void)error;
      return 1;
  }
}

// --- registration and lent devices -------------------------------------------------------------

int RegisterDirectRendererClass() {
  // May be called more than once: a class that is already registered counts as success.
  int error = 0;
  if (RegisterAgentConstructor("CLWSA_DirectRenderer", &CLWSA_DirectRenderer::Make, nullptr,
                               &error) == 1) {
    return 1;
  }
  return error == lw::kErrAlreadyRegistered ? 1 : 0;
}

// The release store pairs with the acquire load in FindLentDevice, so a thread that sees the
// lookup also sees what was prepared before it was installed. Passing null takes the lookup away.
void SetLentDeviceLookup(LentDeviceLookup lookup) {
  gLentDevices.store(lookup, std::memory_order_release);
}

// Handle 0 is answered with null without asking the lookup. Configure takes null as a refusal and
// makes no output.
void* FindLentDevice(uint32_t handle) {
  const LentDeviceLookup lookup = gLentDevices.load(std::memory_order_acquire);
  return lookup != nullptr && handle != 0 ? lookup(handle) : nullptr;
}

}  // namespace LWRunTimeEnvironement

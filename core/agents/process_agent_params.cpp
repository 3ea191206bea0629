/*
 * Gives each parameter class its defaults and its early check. The Reset methods set their own
 * fields and then hand the full flag to ResetBase, directly or through their parent class; the
 * CheckFields methods mostly pass the required ids to AllSet and report a refusal through
 * RefuseParam. The expected order is to reset or construct, fill in and then check, since several
 * defaults are chosen to be refused until a scheduler replaces them.
 */
#include "core/agents/process_agent_params.h"

#include <cstring>
#include <initializer_list>

namespace LWRunTimeEnvironement {

namespace {

// Only negative ids count as missing, so 0 is a usable id: {4, 0} passes and {4, -1} does not.
bool AllSet(std::initializer_list<int32_t> ids) {
  for (int32_t id : ids) {
    if (id < 0) return false;
  }
  return true;
}

}  // namespace

// --- the measuring steps ------------------------------------------------------------------------

int CLWMeasureStepParam::Reset(bool full) {
  idCameraSet = -1;
  idDisplaySet = -1;
  idGuiSet = -1;
  idSessionSet = -1;
  return ResetBase(full);
}

// The GUI id is left out because a step can run without it. This check returns a plain -1 instead
// of calling RefuseParam, so the caller finds no new error number.
int CLWMeasureStepParam::CheckFields() {
  return AllSet({idCameraSet, idDisplaySet, idSessionSet}) ? 1 : -1;
}

// Looser than the parent's check: camera 3, display 4 and session -1 pass here but would be
// refused there.
int CLWPAP_AutoBright::CheckFields() {
  return AllSet({idCameraSet, idDisplaySet}) ? 1 : -1;
}

// Sets its own option and leaves the four ids and the base part to the parent's Reset.
int CLWPAP_EstimateGeom::Reset(bool full) {
  iGeomOption = 0;
  return CLWMeasureStepParam::Reset(full);
}

// --- device selection ---------------------------------------------------------------------------

int CLWPAP_CalibDevSel::Reset(bool full) {
  idSessionSet = -1;
  idResourceSet = -1;
  idGuiSet = -1;
  return ResetBase(full);
}

int CLWPAP_CalibDevSel::CheckFields() {
  return AllSet({idSessionSet, idResourceSet}) ? 1 : RefuseParam(*this, lw::kErrBadRequest);
}

// Puts the mode to 3, just outside the accepted range, so an object that was reset is refused
// until somebody picks a mode.
int CLWPAP_3DCalibDevSel::Reset(bool full) {
  tSelectMode = kSelectModeUnset;
  return CLWPAP_CalibDevSel::Reset(full);
}

int CLWPAP_3DCalibDevSel::CheckFields() {
  // The parent's check has already stored its error number, so -1 is passed on without a second
  // RefuseParam.
  if (CLWPAP_CalibDevSel::CheckFields() != 1) return -1;
  return tSelectMode >= 0 && tSelectMode <= 2 ? 1 : RefuseParam(*this, lw::kErrBadRequest);
}

// --- concordance and helper steps ---------------------------------------------------------------

CLWPAP_CalibDevConc::CLWPAP_CalibDevConc() {
  paramType = kType;
  vExtraDevices.Init();
}

CLWPAP_CalibDevConc::~CLWPAP_CalibDevConc() = default;

// Setting the count to 0 drops the entries but keeps the array's storage for the next filling.
int CLWPAP_CalibDevConc::Reset(bool full) {
  idCameraSet = -1;
  idGuiSet = -1;
  idSessionSet = -1;
  idImageCtrlSet = -1;
  vExtraDevices.count = 0;
  return ResetBase(full);
}

// Refuses with kErrBadArgument, where the neighbouring classes use kErrBadRequest. The entries of
// vExtraDevices are not looked at.
int CLWPAP_CalibDevConc::CheckFields() {
  return AllSet({idCameraSet, idSessionSet}) ? 1 : RefuseParam(*this, lw::kErrBadArgument);
}

CLWPAP_CalibHelper::CLWPAP_CalibHelper() {
  paramType = kType;
  vEntries.Init();
}

CLWPAP_CalibHelper::~CLWPAP_CalibHelper() = default;

int CLWPAP_Clearfit::Reset(bool full) {
  idTargetSet = -1;
  idGuiSet = -1;
  return ResetBase(full);
}

// Mode 0 is a default that CheckFields refuses, so the mode must be set again after each Reset.
int CLWPAP_CalibHelper::Reset(bool full) {
  tHelperMode = 0;
  idTargetSet = -1;
  idGuiSet = -1;
  vEntries.count = 0;
  return ResetBase(full);
}

// Entries aren't counted here, so mode 2 with an empty vEntries passes.
int CLWPAP_CalibHelper::CheckFields() {
  if (tHelperMode != 1 && tHelperMode != 2) return RefuseParam(*this, lw::kErrBadRequest);
  return idTargetSet >= 0 ? 1 : RefuseParam(*this, lw::kErrBadRequest);
}

// --- manual adjustment --------------------------------------------------------------------------

int CLWPAP_ManualMPAdjust::Reset(bool full) {
  bContinue = 0;
  idGuiSet = -1;
  idAuxSet = -1;
  idSessionSet = -1;
  idPresetOwner = -1;
  methDesc.SetDefaults();
  return ResetBase(full);
}

int CLWPAP_ManualMPAdjust::CheckFields() {
  // Picks the one id that matters for the chosen way of starting. With GUI id 2, session id -1 and
  // preset owner 7, bContinue 0 takes 7 and passes, while bContinue 1 takes -1 and is refused.
  const int32_t second = bContinue != 0 ? idSessionSet : idPresetOwner;
  return AllSet({idGuiSet, second}) ? 1 : RefuseParam(*this, lw::kErrBadRequest);
}

int CLWPAP_NetManualMPAdjust::Reset(bool full) {
  bContinue = 0;
  idGuiSet = -1;
  idSessionSet = -1;
  idRemoteSet = -1;
  return ResetBase(full);
}

int CLWPAP_NetManualMPAdjust::CheckFields() {
  if (idGuiSet < 0) return RefuseParam(*this, lw::kErrBadRequest);
  // Without bContinue the session and remote ids may stay at -1, and the GUI id alone decides.
  if (bContinue != 0 && !AllSet({idSessionSet, idRemoteSet})) {
    return RefuseParam(*this, lw::kErrBadRequest);
  }
  return 1;
}

// --- correction ---------------------------------------------------------------------------------

int CLWPAP_LWCorrection::Reset(bool full) {
  std::memset(vOptions, 0, sizeof(vOptions));
  tCalibSetKind = 5;
  idDisplayDS = -1;
  idDisplayAuxSet = -1;
  idGuiDS = -1;
  idSessionSet = -1;
  idCameraSet = -1;
  iGeomOption = 0;
  renderParam.SetDefaults();
  return ResetBase(full);
}

int CLWPAP_LWCorrection::CheckFields() {
  // The whole "or" is the condition of the conditional operator. Either source is enough: session
  // id -1 with iCalibSet 0 gives 1, and only two negative values are refused.
  return idSessionSet >= 0 || renderParam.iCalibSet >= 0 ? 1
                                                         : RefuseParam(*this, lw::kErrBadRequest);
}

int CLWPAP_LWNetCorrection::Reset(bool full) {
  std::memset(vOptions, 0, sizeof(vOptions));
  // Must follow the memset, which would wipe it. The result is {0, 0, 0, 0, 0, 5}, as in the
  // class's own initialiser.
  vOptions[kCorrectionOptionWords - 1] = 5;
  idGuiDS = -1;
  idRemoteSet = -1;
  idWatchSet = -1;
  idSessionSet = -1;
  iGeomOption = 0;
  return ResetBase(full);
}

int CLWPAP_LWNetCorrection::CheckFields() {
  return idSessionSet >= 0 ? 1 : RefuseParam(*this, lw::kErrBadRequest);
}

int CLWPAP_PixelMap::Reset(bool full) {
  bContinue = 0;
  idInputSet1 = -1;
  idInputSet2 = -1;
  idInputSet3 = -1;
  idNotifySet1 = -1;
  idNotifySet2 = -1;
  idGuiSet = -1;
  idOutputSet = -1;
  renderParam.SetDefaults();
  tmStart = 0;
  tmEnd = 0;
  return ResetBase(full);
}

// The GUI id and idNotifySet1 are not tested, so a result of 1 doesn't promise that these two are
// set.
int CLWPAP_PixelMap::CheckFields() {
  return AllSet({idInputSet1, idInputSet2, idInputSet3, idNotifySet2, idOutputSet})
             ? 1
             : RefuseParam(*this, lw::kErrBadRequest);
}

// --- root scheduler's mailbox worker ------------------------------------------------------------

int CLWPAP_ManageIdleDS::Reset(bool full) {
  idAppSet = -1;
  idResourceSet = -1;
  idAbsResourceSet = -1;
  idInternSet = -1;
  idActiveSubsSet = -1;
  idImgCntBoardSet = -1;
  idDevInfoInSet = -1;
  idDevInfoOutSet = -1;
  return ResetBase(full);
}

// Gives the named fields an index, in the same order as kLinkMasks, so that SetId(i) and
// kLinkMasks[i] describe the same link: index 3 is idInternSet with mask 10. An id added to the
// class needs a place here, in the masks and in kSetCount; an entry left out of this list would
// read as 0 and pass as set.
int32_t CLWPAP_ManageIdleDS::SetId(int i) const {
  const int32_t ids[kSetCount] = {idAppSet,       idResourceSet,   idAbsResourceSet,
                                  idInternSet,    idActiveSubsSet, idImgCntBoardSet,
                                  idDevInfoInSet, idDevInfoOutSet};
  return i >= 0 && i < kSetCount ? ids[i] : -1;
}

int CLWPAP_ManageIdleDS::CheckFields() {
  // Stops at the first negative id. The bound is kSetCount, so the out-of-range -1 of SetId never
  // plays a part.
  for (int i = 0; i < kSetCount; ++i) {
    if (SetId(i) < 0) return RefuseParam(*this, lw::kErrBadRequest);
  }
  return 1;
}

// --- round cave, remote cores, export -----------------------------------------------------------

int CLWPAP_CalibRoundCaveMeasure::Reset(bool full) {
  idDisplaySet = -1;
  idGuiSet = -1;
  idSessionSet = -1;
  return ResetBase(full);
}

int CLWPAP_CalibRoundCaveMeasure::CheckFields() {
  return AllSet({idDisplaySet, idSessionSet}) ? 1 : RefuseParam(*this, lw::kErrBadRequest);
}

int CLWPAP_RemoteCoreSel::Reset(bool full) {
  idFirstSet = -1;
  idSecondSet = -1;
  idGuiSet = -1;
  tSelectKind = 0;
  iSelectParam = 0;
  return ResetBase(full);
}

int CLWPAP_RemoteCoreSel::CheckFields() {
  if (!AllSet({idFirstSet, idSecondSet})) return RefuseParam(*this, lw::kErrBadRequest);
  // The default kind 0 lies outside the range, so a kind has to be chosen even when both ids are
  // given.
  return tSelectKind >= 1 && tSelectKind <= 6 ? 1 : RefuseParam(*this, lw::kErrBadRequest);
}

CLWPAP_CalibCommerceTask::~CLWPAP_CalibCommerceTask() {
  lw::FreeGUICtrlData(&taskData);
}

// The task block is freed whatever full says, since it belongs to the class's own fields.
int CLWPAP_CalibCommerceTask::Reset(bool full) {
  idDeviceAgent = -1;
  idOwnerAgent = -1;
  lw::FreeGUICtrlData(&taskData);
  return ResetBase(full);
}

int CLWPAP_CalibCommerceTask::SetTaskData(const lw::SLWUMA_GUICtrlData* source) {
  if (source == nullptr) return 0;
  // Copying the block onto itself would gain nothing, so this case counts as success and leaves
  // the buffers alone.
  if (source == &taskData) return 1;
  // Copied into a fresh block first, so a failed copy leaves the old task in place.
  lw::SLWUMA_GUICtrlData copy;
  if (lw::CopyGUICtrlData(&copy, source) == 0) {
    // A failed copy may already have taken some buffers, which are released here.
    lw::FreeGUICtrlData(&copy);
    return -1;
  }
  lw::FreeGUICtrlData(&taskData);
  // The assignment hands the new buffers over to taskData, so copy is not freed on this path; the
  // old buffers had to be freed just before, while taskData still referred to them.
  taskData = copy;
  return 1;
}

// The two agent ids are not part of the check. The type is compared first, so a valid block of
// another control type is refused as well.
int CLWPAP_CalibCommerceTask::CheckFields() {
  return taskData.type == kCtrlTypeExportTask && lw::IsValidGUICtrlData(taskData)
             ? 1
             : RefuseParam(*this, lw::kErrBadRequest);
}

// --- 3D model steps -----------------------------------------------------------------------------

int CLWPAP_3DModelMeasure::Reset(bool full) {
  idCameraSet = -1;
  idDisplaySet = -1;
  idGuiSet = -1;
  idSessionSet = -1;
  idAuxSet = -1;
  iOption = 0;
  return ResetBase(full);
}

// The display id is optional here, unlike in the shared check of the measuring steps.
int CLWPAP_3DModelMeasure::CheckFields() {
  return AllSet({idCameraSet, idSessionSet, idAuxSet}) ? 1 : RefuseParam(*this, lw::kErrBadRequest);
}

int CLWPAP_3DModelComputation::Reset(bool full) {
  idInputSet1 = -1;
  idInputSet2 = -1;
  idInputSet3 = -1;
  idInputSet4 = -1;
  idNotifySet = -1;
  iComputeOption = 0;
  tComputeMode = 0;
  return ResetBase(full);
}

int CLWPAP_3DModelComputation::CheckFields() {
  if (!AllSet({idInputSet1, idInputSet2, idInputSet3}))
    return RefuseParam(*this, lw::kErrBadRequest);
  if (tComputeMode != 1 && tComputeMode != 2) return RefuseParam(*this, lw::kErrBadRequest);
  // Only mode 2 needs the notify id: with idNotifySet at -1, mode 1 passes and mode 2 is refused.
  // The default mode 0 has already been turned away above.
  if (tComputeMode == 2 && idNotifySet < 0) return RefuseParam(*this, lw::kErrBadRequest);
  return 1;
}

int CLWPAP_IntrinsicPrjCalib::Reset(bool full) {
  idCameraSet = -1;
  idDisplaySet = -1;
  idGuiSet = -1;
  idSessionSet = -1;
  idAuxSet1 = -1;
  idAuxSet2 = -1;
  return ResetBase(full);
}

int CLWPAP_IntrinsicPrjCalib::CheckFields() {
  return AllSet({idCameraSet, idDisplaySet, idSessionSet, idAuxSet1, idAuxSet2})
             ? 1
             : RefuseParam(*this, lw::kErrBadRequest);
}

}  // namespace LWRunTimeEnvironement

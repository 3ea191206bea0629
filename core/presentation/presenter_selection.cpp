// The presenter's answers to changes under it: new device lists, new calibration compounds and
// start parameters other parts of the core hand it, and the storing of its own start parameters
// for them. While a run is up a changed selection goes into the pending lists and takes effect
// with the next message 49 or stop.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/custom_resource_list.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

// Compounds that never become the newest one by themselves.
constexpr uint32_t kCompoundHiddenFlag = 0x1000;
// Breaks ties between compounds with equal time stamps. The masked bits are compared as a number,
// so 0x800 beats 0x2 and 0x802 beats both.
constexpr uint32_t kCompoundRankFlags = 0x802;
// The final-action kind that turns the end actions on.
constexpr int32_t kFinalActionOn = 3;
// Process-interface task that presents a file list.
constexpr int32_t kTaskPresentFiles = 9;

// The selection as a plain value. Callers take it before a list is rebuilt and look it up again
// afterwards, when pointers into the old list no longer hold. The default value means that nothing
// is selected.
struct SelectedOutput {
  int32_t kind = kOutputNone;
  int32_t id = -1;
  bool operator==(const SelectedOutput&) const = default;
};

// Reads only the first marked output, so any further marks in the list have no influence on the
// result.
SelectedOutput SelectionOf(const PresenterOutputList& outputs) {
  const SLWPresenterOutput* o = FirstSelectedOutput(outputs);
  return o != nullptr ? SelectedOutput{o->tKind, o->Id()} : SelectedOutput{};
}

// Sets a mark but clears none, so a caller that wants a single selected output has to clear the
// old marks first. When no output matches, the list stays as it was and the result is false.
bool SelectOutput(PresenterOutputList* outputs, SelectedOutput wanted) {
  for (SLWPresenterOutput& o : *outputs) {
    if (o.tKind == wanted.kind && o.Id() == wanted.id) {
      o.bSelected = 1;
      return true;
    }
  }
  return false;
}

// Order counts: the same two sources in swapped positions are a different selection. Labels are
// not compared, so a renamed source is still the same one.
bool SameSources(const PresenterSourceList& a, const PresenterSourceList& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.tKind == y.tKind && x.resID == y.resID;
         });
}

bool EndActionsOn(const lw::SLWResourceParam& params) {
  return params.fixed.iRunWord1 != 0 && params.fixed.iRunWord2 == kFinalActionOn;
}

// The mode entry of one source or output: found by entry kind, kind and id, else appended.
lw::ResourceParam* ModeEntry(lw::SLWResourceParam* params, int32_t entryKind, int32_t kind,
                             int32_t id) {
  // Entries marked unused match too, so a device selected again finds the entry with its earlier
  // settings instead of getting a second one.
  for (lw::ResourceParam& e : params->entries) {
    if (e.tResource == entryKind && e.tDevice == kind && e.uid == id) return &e;
  }
  lw::ResourceParam fresh;
  lw::InitResourceParamEntry(&fresh);
  fresh.tResource = entryKind;
  fresh.tDevice = kind;
  fresh.uid = id;
  // A new source's entry offers the groups its kind has (crop, cache size), at their defaults.
  lw::SetAvailableParams(&fresh);
  // Growing the array can fail by return value or by exception; both reach the caller as null.
  try {
    if (params->entries.PushBack(fresh) != 1) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The pointer leads into the array itself and may dangle after the next append, so callers
  // finish with one entry before they ask for another.
  return &params->entries[params->entries.count - 1];
}

// The length counts char16_t units, not bytes, and that many units up to 127 are read from the
// label, whether or not it ends earlier. The target is zeroed first, so the text is terminated
// even when cut.
void CopyLabel(char16_t (&target)[128], const char16_t* label, size_t length) {
  std::memset(target, 0, sizeof(target));
  std::memcpy(target, label, std::min(length, std::size(target) - 1) * sizeof(char16_t));
}

// The GUI service's kind of record for a mode entry's source or output; -1 none (the playlist).
int32_t CustomKindOf(const lw::ResourceParam& entry) {
  if (entry.tResource == lw::kResourceInput) {
    if (entry.tDevice == kSourceLiveInput) return kCustomKindInput;
    return entry.tDevice == kSourceDesktop ? kCustomKindDisplay : -1;
  }
  if (entry.tDevice == kOutputSingle) return kCustomKindDisplay;
  return entry.tDevice == kOutputCompound || entry.tDevice == kOutputSuperCompound
             ? kCustomKindCompound
             : -1;
}

// The name a front end gave the record of that kind and id, null when it has none.
const char16_t* GivenName(const SLWCustomResourceList& list, int32_t kind, int32_t uid) {
  int32_t index = -1;
  // A kind of -1, which CustomKindOf gives for the playlist among others, ends here without a
  // search.
  if (kind < 0 || list.FindByUid(&index, uid, kind) != 1) return nullptr;
  // The record counts as named only with the name bit set and a non-empty text, so an empty name
  // never wipes a label.
  const SLWCustomResource& record = list.vEntries.data[index];
  return (record.fParam & kCustomResourceName) != 0 && record.strDesc[0] != 0 ? record.strDesc
                                                                              : nullptr;
}

// Takes name into target when it differs; true when it did.
bool TakeName(char16_t (&target)[128], const char16_t* name) {
  if (name == nullptr) return false;
  char16_t wanted[128];
  CopyLabel(wanted, name, kResourceNameLength);
  // All 128 units are compared, not just the text up to its end; the zero fill in CopyLabel keeps
  // old characters behind a short name from showing up as a difference.
  if (std::memcmp(wanted, target, sizeof wanted) == 0) return false;
  std::memcpy(target, wanted, sizeof wanted);
  return true;
}

}  // namespace

// --- mode entries --------------------------------------------------------------------------------

int CLWSA_Presenter::FillSourceModeEntries(const PresenterSourceList& sources, bool order) {
  // Entries are only marked unused, never removed, so the settings of a source that is not
  // selected now survive for later. Output entries are left alone.
  for (lw::ResourceParam& e : startParams.entries) {
    if (e.tResource == lw::kResourceInput) e.bUsed = 0;
  }
  // Counts selected sources only: with the first and third of three selected, they get positions 0
  // and 1.
  int32_t position = 0;
  for (const SLWPresenterSource& s : sources) {
    if (s.bSelected == 0) continue;
    lw::ResourceParam* entry = ModeEntry(&startParams, lw::kResourceInput, s.tKind, s.resID);
    if (entry == nullptr) return -1;
    entry->bUsed = 1;
    // A label the entry has (a name the front end gave) stays.
    if (entry->desc[0] == 0) CopyLabel(entry->desc, s.label, std::size(s.label));
    // Without order the stored positions stay as they are, which keeps a layer order set through
    // the start parameters.
    if (order) entry->iOrderEnum = position;
    ++position;
  }
  // The composition's layer mode: one source shows alone, several are layered.
  int32_t& composition = startParams.fixed.InDev_fExtDevState;
  // The low four bits hold the layer mode, and a mode already chosen is kept. With two sources
  // 0x20 becomes 0x21 while 0x23 stays; with one source or none both fall back to 0x20.
  if (position > 1) {
    if ((composition & 0xF) == 0) composition |= 0x1;
  } else {
    composition &= ~0xF;
  }
  return 1;
}

int CLWSA_Presenter::FillOutputModeEntries(const PresenterOutputList& outputs) {
  // Works like the source entries, but without positions: the old marks go first, then each
  // selected output finds or gains its entry.
  for (lw::ResourceParam& e : startParams.entries) {
    if (e.tResource == lw::kResourceOutput) e.bUsed = 0;
  }
  for (const SLWPresenterOutput& o : outputs) {
    if (o.bSelected == 0) continue;
    lw::ResourceParam* entry = ModeEntry(&startParams, lw::kResourceOutput, o.tKind, o.Id());
    if (entry == nullptr) return -1;
    entry->bUsed = 1;
    // Only an empty description is filled from the device, so a name taken over in RefreshLabels
    // is not overwritten.
    if (entry->desc[0] == 0) CopyLabel(entry->desc, o.device.descStr, std::size(o.device.descStr));
  }
  return 1;
}

void CLWSA_Presenter::SelectFromModeEntries(PresenterSourceList* sources,
                                            PresenterOutputList* outputs) {
  // The opposite direction of the Fill methods: the entries decide the selection. An entry whose
  // device is not in the list selects nothing, so sources may end up without any mark, and for
  // outputs the caller has to provide a fallback.
  for (SLWPresenterSource& s : *sources) s.bSelected = 0;
  for (const lw::ResourceParam& e : startParams.entries) {
    if (e.bUsed == 0 || e.tResource != lw::kResourceInput) continue;
    for (SLWPresenterSource& s : *sources) {
      // The playlist is one source whatever number the entry gives it.
      if (s.tKind == e.tDevice && (s.tKind == kSourcePlaylist || s.resID == e.uid)) {
        s.bSelected = 1;
      }
    }
  }
  // A display shown as a source is no output of the same run.
  BuildOutputList(outputs, vDisplays, vCompounds, SelectedSources(*sources));
  for (const lw::ResourceParam& e : startParams.entries) {
    if (e.bUsed == 0 || e.tResource != lw::kResourceOutput) continue;
    SelectOutput(outputs, SelectedOutput{e.tDevice, e.uid});
  }
}

int CLWSA_Presenter::SetupSelectedCorrection(const PresenterOutputList& outputs) {
  const SLWPresenterOutput* output = FirstSelectedOutput(outputs);
  // Without an output there is nothing to correct: the correction returns to its defaults with
  // only the lowest feature bit available. The 0 tells this case from a correction that was set up
  // or reset.
  if (output == nullptr) {
    tOutputMode = kOutputNone;
    correction.SetDefaults();
    correction.fFeaturesAvail = 1;
    return 0;
  }
  correction.iWord2 |= kCorrectionSetUp;
  // A failed set-up is not passed on. The correction is reset instead and the result is still 1,
  // since an output does exist.
  if (SetupCorrectionFor(*output) != 1) ResetCorrection();
  return 1;
}

int CLWSA_Presenter::SetupCorrectionFor(const SLWPresenterOutput& output) {
  // Display compounds and super compounds have no size of their own.
  constexpr int32_t kCompoundWidth = 720;
  constexpr int32_t kCompoundHeight = 576;
  const bool compound = output.tKind != kOutputSingle;
  // A single display of 1920 by 1080 is set up with just that size, while either kind of compound
  // gets 720 by 576 whatever displays it spans.
  return SetupCorrection(output, compound ? kCompoundWidth : output.device.rDimW,
                         compound ? kCompoundHeight : output.device.rDimH);
}

void CLWSA_Presenter::ApplyViewWords() {
  // These words are taken over at once, even when the changed selection itself has to wait in the
  // pending lists.
  dxParam.stereoMode = startParams.fixed.InOutDev_tStereo;
  dxParam.stereoFlags = startParams.fixed.OutDev_bSwapEyes;
  dxParam.bFullScreen = startParams.fixed.OutDev_bFullScreen3D;
}

// --- device and compound changes -----------------------------------------------------------------

int CLWSA_Presenter::OnDevicesChanged() {
  PresenterSourceList& sources = EditedSources();
  PresenterOutputList& outputs = EditedOutputs();
  // Copies, not references: the lists behind them are replaced below, and the old selection is
  // needed to carry the marks over and to detect a change.
  const PresenterSourceList before = SelectedSources(sources);
  const SelectedOutput previous = SelectionOf(outputs);
  PresenterSourceList rebuilt;
  BuildSourceList(&rebuilt, vInputs, vDisplays);
  for (SLWPresenterSource& s : rebuilt) {
    s.bSelected = std::any_of(before.begin(), before.end(),
                              [&](const SLWPresenterSource& b) {
                                return b.tKind == s.tKind && b.resID == s.resID;
                              })
                      ? 1
                      : 0;
  }
  // When none of the earlier sources is left, the first one steps in, so a list that is not empty
  // always has a selected source.
  if (SelectedSources(rebuilt).empty() && !rebuilt.empty()) rebuilt.front().bSelected = 1;
  sources.swap(rebuilt);
  const PresenterSourceList selected = SelectedSources(sources);
  outputs.clear();
  BuildOutputList(&outputs, vDisplays, vCompounds, selected);
  // With nothing selected before, this counts as not kept, so the first output is chosen below
  // just as when the old one has gone.
  const bool kept = previous.kind != kOutputNone && SelectOutput(&outputs, previous);
  if (!kept) {
    // The correction belongs to the live lists. While pending lists are in use only their marks
    // change here, and the correction of the current run stays.
    if (bPendingInUse == 0) {
      ResetCorrection();
      if (!outputs.empty()) {
        outputs.front().bSelected = 1;
        SetupSelectedCorrection(outputs);
      }
    } else if (!outputs.empty()) {
      outputs.front().bSelected = 1;
    }
    // The output being shown is no longer available, so a run past its beginning is asked to stop.
    // The message is posted, and the lists and entries are still brought up to date here.
    if (LoadStep() > kStepBegin) PostMessage(this, kPresenterMsgStop, 0, nullptr, timeout);
  }
  // Positions are handed out anew only when the selected sources differ from before; otherwise a
  // device change elsewhere would undo the layer order.
  if (FillSourceModeEntries(sources, !SameSources(before, selected)) != 1 ||
      FillOutputModeEntries(outputs) != 1) {
    return -1;
  }
  return WriteInOut({kChannelOutputEntries, kChannelDeviceEntries, kChannelStartParams,
                     kChannelRenderParam}) == 1
             ? 1
             : -1;
}

int CLWSA_Presenter::OnCompoundsChanged() {
  const PresenterSourceList selected = SelectedSources(EditedSources());
  // Taken from the live outputs, since the question further down is whether what is shown now has
  // changed. The selection to be restored comes from the edited list instead.
  const SelectedOutput previous = SelectionOf(vOutputs);
  const int32_t before = FindOutputCompoundOf(previous.kind, previous.id);
  // Stamps and indexes have to be read before the compound array is refilled; afterwards the old
  // index may stand for another compound.
  const uint64_t previousStamp = before >= 0 ? vCompounds.data[before].timeStamp : 0;
  const uint64_t newestBefore = NewestCompoundStamp();
  const bool resting = LoadStep() == kStepEvaluate;
  vCompounds.count = 0;
  if (ReadCompounds() != 1) return -1;
  PresenterOutputList& outputs = EditedOutputs();
  const size_t length = outputs.size();
  const SelectedOutput wantedBefore = SelectionOf(outputs);
  // The compound entries keep their place; the displays follow them anew.
  outputs.erase(
      std::remove_if(outputs.begin(), outputs.end(),
                     [](const SLWPresenterOutput& o) { return o.tKind == kOutputSingle; }),
      outputs.end());
  // All marks go before a new one is set, because SelectOutput only adds marks.
  for (SLWPresenterOutput& o : outputs) o.bSelected = 0;
  const int changedEntries = AddCompoundOutputs(&outputs, vDisplays, vCompounds, selected);
  BuildOutputList(&outputs, vDisplays, vCompounds, selected);
  SelectedOutput wanted = wantedBefore;
  bool changed = false;
  // At rest a newly stored calibration becomes what the presenter shows next.
  const int32_t newest = resting ? NewestCompound() : -1;
  // The comparison is strict, so reading an unchanged list again selects nothing new. Without any
  // earlier compound the limit is 0, and the first one with a stamp above it counts.
  if (newest >= 0 && vCompounds.data[newest].timeStamp > newestBefore) {
    const lw::SLWCalibCompound& c = vCompounds.data[newest];
    // The 0x800 bit is tested first, so a compound carrying both bits is shown as a super
    // compound. With neither bit, the display it was made for is chosen.
    if ((c.MethDesc.fExtCalib & 0x800u) != 0) {
      wanted = {kOutputSuperCompound, c.superCompoundID};
    } else if ((c.MethDesc.fExtCalib & 0x2u) != 0) {
      wanted = {kOutputCompound, c.compoundID};
    } else {
      wanted = {kOutputSingle, c.PrjInfo.resID};
    }
    changed = true;
  }
  // Covers an output that vanished with its compound as well as a list that had no selection: the
  // first entry takes over, and this counts as a change.
  if (!outputs.empty() && (wanted.kind == kOutputNone || !SelectOutput(&outputs, wanted))) {
    outputs.front().bSelected = 1;
    changed = true;
  }
  if (changed || changedEntries != 0 || outputs.size() != length) {
    if (WriteInOut({kChannelDeviceEntries}) != 1) return -1;
  }
  const SelectedOutput now = SelectionOf(outputs);
  const int32_t after = FindOutputCompoundOf(now.kind, now.id);
  // The same output can still need a new correction: if its compound's stamp moves from 100 to
  // 120, the selection is equal but the data behind it is not. An output without a compound is
  // computed every time.
  const bool recompute = changed || after < 0 ||
                         vCompounds.data[after].timeStamp != previousStamp || !(now == previous);
  if (!recompute) return 1;
  // Kept from before the features are cleared, so that the comparison at the end sees the net
  // effect and the render channel is written only when one of the four compared words differs.
  const lw::SLWCorrectionRenderParam old = correction;
  correction.fFeatures = 0;
  if (bPendingInUse == 0) SetupSelectedCorrection(outputs);
  // A calibration the presenter generated for a bare display changes nothing it shows.
  const bool generated = before < 0 && after >= 0 && now == previous;
  if (!generated && LoadStep() > kStepEvaluate) {
    PostMessage(this, kPresenterMsgStop, 0, nullptr, timeout);
  }
  if (old.fFeatures != correction.fFeatures || old.fFeaturesAvail != correction.fFeaturesAvail ||
      old.iWord2 != correction.iWord2 || old.iCalibSet != correction.iCalibSet) {
    return WriteInOut({kChannelRenderParam}) == 1 ? 1 : -1;
  }
  return 1;
}

int32_t CLWSA_Presenter::FindOutputCompoundOf(int32_t kind, int32_t id) const {
  // The temporary output carries just a kind and an id for the search. No selection gives -1
  // without searching, the same answer as an output without a compound.
  if (kind == kOutputNone) return -1;
  SLWPresenterOutput probe;
  probe.tKind = kind;
  probe.device.resID = id;
  return FindOutputCompound(vCompounds, probe);
}

int32_t CLWSA_Presenter::NewestCompound() const {
  int32_t best = -1;
  for (int32_t i = 0; i < vCompounds.count; ++i) {
    const lw::SLWCalibCompound& c = vCompounds.data[i];
    if ((c.MethDesc.fExtCalib & kCompoundHiddenFlag) != 0) continue;
    if (best < 0) {
      best = i;
      continue;
    }
    const lw::SLWCalibCompound& b = vCompounds.data[best];
    // With stamps 100, 100 and 90 and flags 0x2, 0x800 and 0x800, the second wins: it ties with
    // the first on time and beats it on rank. On a full tie the lower index stays.
    if (c.timeStamp > b.timeStamp ||
        (c.timeStamp == b.timeStamp && (c.MethDesc.fExtCalib & kCompoundRankFlags) >
                                           (b.MethDesc.fExtCalib & kCompoundRankFlags))) {
      best = i;
    }
  }
  return best;
}

uint64_t CLWSA_Presenter::NewestCompoundStamp() const {
  const int32_t newest = NewestCompound();
  // The 0 for an empty list lets the caller compare stamps without a separate case.
  return newest >= 0 ? vCompounds.data[newest].timeStamp : 0;
}

// --- names the front end gives ------------------------------------------------------------------

int CLWSA_Presenter::RefreshLabels() {
  // No GUI service, or one whose link cannot be locked, is no failure: the present names simply
  // stay.
  if (linkGuiService == nullptr || LockLinkForRead(linkGuiService) != 1) return 1;
  bool changed = false;
  {
    // The hold takes over the lock just gained, so the early return below needs no unlock of its
    // own. Its block ends before WriteInOut is called.
    SLWLinkHold hold;
    hold.Adopt(linkGuiService);
    SLWCustomResourceList* list = nullptr;
    if (linkGuiService->Read(kChannelCustomResourcesAddress, &list) != 1 || list == nullptr) {
      return 1;
    }
    if (TakeName(label, GivenName(*list, kCustomKindAgent, entityId))) {
      std::memcpy(startParams.fixed.Common_Desc, label, sizeof label);
      changed = true;
    }
    for (lw::ResourceParam& e : startParams.entries) {
      // TakeName stands on the left so that it runs for every entry; the other way round, the
      // first change would cut off all later names.
      changed = TakeName(e.desc, GivenName(*list, CustomKindOf(e), e.uid)) || changed;
    }
  }
  return changed ? WriteInOut({kChannelStartParams}) : 1;
}

// --- start parameters ----------------------------------------------------------------------------

int CLWSA_Presenter::OnStartParamsChanged(int* error) {
  if (error != nullptr) *error = 0;
  // Read into a local record first, so a busy or unreadable description leaves the current start
  // parameters untouched.
  lw::SLWResourceParam posted;
  {
    SLWDataSetHold hold;
    if (dsProcDesc == nullptr || hold.Lock(dsProcDesc, true, this, timeout) != 1) {
      if (error != nullptr) *error = lw::kErrDataSetBusy;
      return 1;
    }
    if (dsProcDesc->ReadLocked(this, kChannelPostedProcDesc, &posted) != 1) {
      if (error != nullptr) *error = lw::kErrNotFound;
      return 1;
    }
  }
  if (lw::SLWResourceParam::Assign(&posted, &startParams) != 1) {
    if (error != nullptr) *error = lw::kErrArrayGrowFailed;
    return -1;
  }
  // The posted record may carry another id here; from now on it describes this presenter.
  startParams.fixed.uidPipe = entityId;
  // The wait blocks this call. Only positive values pass, since a negative one would turn into a
  // huge unsigned delay.
  if (startParams.fixed.tmDelay > 0) lwos::Sleep(static_cast<uint32_t>(startParams.fixed.tmDelay));
  const bool runUp = LoadStep() > kStepEvaluate;
  // The first change during a run copies the live lists; later ones keep editing that same copy,
  // so several changes add up before they take effect.
  if (runUp && bPendingInUse == 0) {
    try {
      vPendingSources = vSources;
      vPendingOutputs = vOutputs;
    } catch (const std::bad_alloc&) {
      if (error != nullptr) *error = lw::kErrArrayGrowFailed;
      return -1;
    }
    // Set only after both copies succeeded, so a failed allocation leaves the live lists in use.
    bPendingInUse = 1;
  }
  PresenterSourceList& sources = EditedSources();
  PresenterOutputList& outputs = EditedOutputs();
  const SelectedOutput previous = SelectionOf(outputs);
  SelectFromModeEntries(&sources, &outputs);
  // The fallback goes in steps: the output the entries name, else the one selected before, else
  // the first in the list.
  if (FirstSelectedOutput(outputs) == nullptr && !outputs.empty() &&
      !SelectOutput(&outputs, previous)) {
    outputs.front().bSelected = 1;
  }
  if (bPendingInUse == 0 && !(SelectionOf(outputs) == previous && previous.kind != kOutputNone)) {
    SetupSelectedCorrection(outputs);
  }
  if (EndActionsOn(startParams)) {
    // The end of the run saves the correction the user chose while presenting.
    correction.fFeatures &= ~kCorrectionSaveMark;
    // The mark is offered but not set. PrepareSetSave takes a mark for a wish to save only when
    // both words carry it, so the user has to switch it on during the run.
    correction.fFeaturesAvail |= kCorrectionSaveMark;
  }
  ApplyViewWords();
  std::vector<LWDataSetChannel> channels{kChannelOutputEntries, kChannelDeviceEntries,
                                         kChannelStartParams};
  // With pending lists the correction was not set up for the new selection, so there is nothing to
  // publish for it yet.
  if (bPendingInUse == 0) channels.push_back(kChannelRenderParam);
  WriteInOut(channels);
  if (EndActionsOn(startParams) && core != nullptr) {
    int32_t task = 0;
    if (core->processInterface.GetCurrentTask(&task, nullptr, timeout) == 1 &&
        task == kTaskPresentFiles) {
      core->processInterface.SetProgress(timeout, 1, 0);
    }
  }
  const int32_t step = LoadStep();
  // A start request is obeyed at rest, or during a run only with the restart word. A running
  // presenter without that word keeps going, and its input agents are told about the new
  // parameters instead.
  if (startParams.fixed.bStartOutput != 0 &&
      (startParams.fixed.bRestart != 0 || step == kStepEvaluate)) {
    PostMessage(this, kPresenterMsgApplySelection, 0, nullptr, timeout);
  } else if (step > kStepEvaluate) {
    for (const int32_t id : inputAgentIds) {
      if (CLWAgent* input = FindAgent(id)) {
        PostMessage(input, kPresenterMsgStartParamsToInputs, 0, nullptr, timeout);
      }
    }
  }
  return 1;
}

int CLWSA_Presenter::SendStoreToDevices() {
  lw::SLWCompletion completion;
  if (completion.Create(this) != 1) return -1;
  completion.timeout = timeout;
  if (processAgents.SendToActive(kPresenterMsgStoreParams, &completion, timeout) == -1) return -1;
  // One input agent may serve several slots but is told once: slots with ids 7, 7 and 9 lead to
  // two messages.
  std::vector<int32_t> told;
  for (const SLWPresenterSlot& slot : inputSlots) {
    int32_t index = -1;
    if (slot.agent == nullptr || std::find(told.begin(), told.end(), slot.id) != told.end() ||
        !peers.FindPeer(slot.id, &index)) {
      continue;
    }
    told.push_back(slot.id);
    // The same completion serves all messages, so the result of the agent before has to be
    // cleared. One refusal ends the whole store with -1, and the remaining agents are not told.
    completion.Reset();
    if (PostMessage(slot.agent, kPresenterMsgStoreParams, reinterpret_cast<intptr_t>(&completion),
                    nullptr, timeout) != 1 ||
        completion.result < 0) {
      return -1;
    }
  }
  return 1;
}

int CLWSA_Presenter::SaveStartParams() {
  const int32_t step = LoadStep();
  // A presenter that has not got past its beginning has nothing to store; like the other early
  // exits with 1, this is not an error.
  if (step <= kStepBegin) return 1;
  int32_t presenters = 0;
  // Without a core, or when the count yields nothing, the number stays 0 and the parameters are
  // stored as for a single presenter.
  if (core != nullptr) core->agentRegistry.CountPresenters(&presenters, timeout, nullptr);
  // With several presenters only the one whose record is in use speaks for the core.
  if (presenters > 1 && startParams.fixed.bUsed == 0) return 1;
  if (step > kStepFinish && SendStoreToDevices() != 1) return -1;
  if (step > kStepFinish && tOutputMode == kOutputSuperCompound) SendSetToCores();
  // Records whether a run was up. OnStartParamsChanged reads the same word to decide whether to
  // start the output.
  startParams.fixed.bStartOutput = step > kStepEvaluate ? 1 : 0;
  startParams.fixed.uidPipe = entityId;
  // The live lists are stored, not the pending ones, and the layer positions stay as they are.
  if (FillSourceModeEntries(vSources, false) != 1 || FillOutputModeEntries(vOutputs) != 1) {
    return -1;
  }
  if (dsProcDesc == nullptr || dsProcDesc->LoadLifeState() != kLifeStarted) return 1;
  SLWDataSetHold hold;
  // A description held by someone else is not waited for: the caller asks again.
  if (hold.Lock(dsProcDesc, true, this, 0) != 1) return 1;
  dsProcDesc->WriteLocked(this, kChannelRegisteredProcDesc, &startParams);
  return 1;
}

}  // namespace LWRunTimeEnvironement

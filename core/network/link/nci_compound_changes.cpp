// This core's display compound made from a controller's layout or compound record.
#include "core/network/link/nci_compound_changes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_table.h"
#include "core/imaging/records/manual_compound.h"
#include "core/network/link/nci_calib_items.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::SLWDataSetHold;
using LWRunTimeEnvironement::SLWManualCompoundRequest;

constexpr int32_t kStatusNotMade = kErrDataSetWriteFailed;  // 74
constexpr int32_t kStatusMalformed = kErrBadRequest;  // 13
constexpr int32_t kStatusStoreBusy = kErrCopyOrReadFailed;  // 75
// A layout without a method description: the manual geometry with the compound's drawing
// features.
constexpr int32_t kManualGeometry = 5;
constexpr uint32_t kManualRenderFeatures = 83;
// The display kind of a compound's entry that stands for one display of the compound's core.
constexpr int32_t kDisplayEntry = 1;
// The fill bit of a compound's method: each display shows its part of the content.
constexpr uint32_t kExtCalibFill = 0x100;
// What makes a record a compound, a member of a super compound or withdrawn.
constexpr uint32_t kCompoundKindBits = kExtCalibDisplayCompound | kExtCalibSuperCompound |
                                       kExtCalibNotListed | 0x400u | 0x100000u;
// A display without a stored grid gets the regular grid of this display size.
constexpr float kDefaultGridRatio = 1920.0f / 1080.0f;

// This core's outputs that are enabled (listed as present).
bool ReadOutputs(const SLWNciCompoundContext& c, std::vector<SLWDeviceInfo>* outputs) {
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (c.runtime->dataSetRegistry.LockByName(LWRunTimeEnvironement::kLimitedResourcesName,
                                            c.identity, false, &dataSet, c.wait, &error) != 1 ||
      dataSet == nullptr) {
    return false;
  }
  SLWDataSetHold hold;
  hold.Adopt(dataSet, c.identity);
  SLWArray<SLWDeviceInfo> list;
  if (dataSet->ReadLocked(c.identity, LWRunTimeEnvironement::kChannelDisplayResources, &list) !=
      1) {
    return false;
  }
  try {
    for (int32_t i = 0; i < list.count; ++i) {
      if (list.data[i].bPresent != 0) outputs->push_back(list.data[i]);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

const SLWDeviceInfo* FindOutput(const std::vector<SLWDeviceInfo>& outputs, int32_t resID) {
  for (const SLWDeviceInfo& d : outputs) {
    if (resID >= 0 && d.resID == resID) return &d;
  }
  return nullptr;
}

// The single display's stored record of that output, under the caller's hold; null when none.
const SLWCalibData* StoredDisplayRecord(CLWDataSet* store, LWRunTimeEnvironement::CLWAgent* who,
                                        int32_t resID) {
  for (int32_t i = 0;; ++i) {
    LWRunTimeEnvironement::SLWCalibEntryAccess access;
    access.index = i;
    if (store->ReadLocked(who, LWRunTimeEnvironement::kChannelCalibEntryAddress, &access) != 1 ||
        access.pRecord == nullptr) {
      return nullptr;
    }
    const SLWCalibData* r = access.pRecord;
    if ((r->MethDesc.fExtCalib & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0 &&
        r->PrjInfo.resID == resID) {
      return r;
    }
  }
}

// What both sub-kinds store once their entries are chosen: the compound under its new number,
// with the store held exclusively and notified when it took anything.
struct SLWChosenCompound {
  SLWManualMPEntryArray entries;
  SLWManualMPPreset preset;
  SLWManualCompoundRequest request;
  // Sub-kind 14: each display takes its stored record's grid (found under the store's hold),
  // else its default grid.
  bool fromStoredGrids = false;
  std::unique_ptr<SLWWarpGrid[]> defaultGrids;
  std::vector<const SLWWarpGrid*> grids;
};

int32_t StoreChosen(const SLWNciCompoundContext& c, SLWChosenCompound* chosen, int32_t* number) {
  if (chosen->entries.count < 1) return kStatusNotMade;
  CLWDataSet* store = nullptr;
  int error = 0;
  if (c.runtime->dataSetRegistry.LockByName(LWRunTimeEnvironement::kDataSetNameAbstractResources,
                                            c.identity, true, &store, c.wait, &error) != 1 ||
      store == nullptr) {
    return kStatusStoreBusy;
  }
  int32_t id = -1;
  if (c.runtime->frontend.NewEntityId(&id, c.wait) != 1 || id < 0) {
    CLWDataSet::UnlockAndNotify(c.identity, store, nullptr, false);
    return kStatusNotMade;
  }
  if (chosen->fromStoredGrids) {
    chosen->grids.assign(static_cast<size_t>(chosen->entries.count), nullptr);
    for (int32_t i = 0; i < chosen->entries.count; ++i) {
      const SLWCalibData* stored =
          StoredDisplayRecord(store, c.identity, chosen->entries.data[i].device.resID);
      chosen->grids[static_cast<size_t>(i)] = stored != nullptr && stored->VCDef.points.count > 0
                                                  ? &stored->VCDef
                                                  : &chosen->defaultGrids[static_cast<size_t>(i)];
    }
    chosen->request.grids = chosen->grids.data();
  }
  // Each display's record is a member of the compound.
  chosen->request.method.fExtCalib |= kExtCalibCompoundMember;
  chosen->request.entries = &chosen->entries;
  chosen->request.preset = &chosen->preset;
  chosen->request.compoundID = id;
  int32_t stored = 0;
  int storeError = kErrNone;
  const int result = LWRunTimeEnvironement::StoreManualCompoundLocked(
      c.identity, store, chosen->request, &storeError, &stored);
  // Records stored before a failure stay, and are offered to the subscribers.
  CLWDataSet::UnlockAndNotify(c.identity, store, nullptr, stored > 0);
  if (result == 1) {
    *number = id;
    return kErrNone;
  }
  return result < 0 && storeError == kErrBadRequest ? kStatusMalformed : kStatusNotMade;
}

bool AddEntry(SLWChosenCompound* chosen, const SLWManualMPEntry& entry,
              const SLWDeviceInfo& output) {
  SLWManualMPEntry* slot = chosen->entries.AddNew();
  if (slot == nullptr) return false;
  slot->CopyFrom(entry);
  slot->device = output;
  return true;
}

// This core's display compound of that number in the store, under the caller's hold.
SLWCalibData* StoredDisplayCompound(CLWDataSet* store, LWRunTimeEnvironement::CLWAgent* who,
                                    int32_t compoundID) {
  for (int32_t i = 0;; ++i) {
    LWRunTimeEnvironement::SLWCalibEntryAccess access;
    access.index = i;
    if (store->ReadLocked(who, LWRunTimeEnvironement::kChannelCalibEntryAddress, &access) != 1 ||
        access.pRecord == nullptr) {
      return nullptr;
    }
    SLWCalibData* r = access.pRecord;
    if ((r->MethDesc.fExtCalib & kExtCalibDisplayCompound) != 0 && r->compoundID == compoundID) {
      return r;
    }
  }
}

// The display compounds of this core that the super compound's table names, once each.
std::vector<int32_t> ReferencedCompounds(const SLWCalibData& super, const char* ownName) {
  std::vector<int32_t> ids;
  SLWDisplayTableEntry entry;
  for (int32_t i = 0; ReadDisplayTableEntry(&super.Map3DBmp, i, &entry) == 1; ++i) {
    if (std::strncmp(entry.szCore, ownName, sizeof entry.szCore) != 0) continue;
    for (int32_t r = 0; r < DisplayTableReferenceCount(entry); ++r) {
      const int32_t id = entry.references[r][0];
      if (id >= 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  return ids;
}

bool HasMemberNode(const SLWCalibData& super, int32_t compoundID) {
  for (const SLWCalibDisplayNode* n = super.ScatterCalib.head; n != nullptr; n = n->next) {
    if (n->tScatterCorr == kScatterCorrMemberCompound && n->tileID == compoundID) {
      return true;
    }
  }
  return false;
}

// The display records of the member compounds, under the caller's hold: each takes the super
// compound's number, by which an output shown in the super compound's content finds it and an
// export of the super compound finds its displays.
void JoinMemberDisplays(CLWDataSet* store, LWRunTimeEnvironement::CLWAgent* who,
                        const std::vector<int32_t>& members, int32_t superId) {
  for (int32_t i = 0;; ++i) {
    LWRunTimeEnvironement::SLWCalibEntryAccess access;
    access.index = i;
    if (store->ReadLocked(who, LWRunTimeEnvironement::kChannelCalibEntryAddress, &access) != 1 ||
        access.pRecord == nullptr) {
      return;
    }
    SLWCalibData* r = access.pRecord;
    if ((r->MethDesc.fExtCalib & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0 &&
        std::find(members.begin(), members.end(), r->compoundID) != members.end()) {
      r->superCompoundID = superId;
    }
  }
}

}  // namespace

int32_t AddSuperCompound(const SLWNciCompoundContext& c, const SLWNciSelector& in,
                         int32_t* number) {
  auto change = std::unique_ptr<SLWNciCompoundChange>(new (std::nothrow) SLWNciCompoundChange);
  auto super = std::unique_ptr<SLWCalibData>(new (std::nothrow) SLWCalibData);
  if (change == nullptr || super == nullptr) return kStatusNotMade;
  if (!ReadNciCompoundChange(in.data, in.dataSize, change.get())) return kStatusMalformed;
  const SLWCalibCompound& compound = change->compound;
  if ((compound.MethDesc.fExtCalib & kExtCalibSuperCompound) == 0 || compound.CamBmp.Width <= 0 ||
      compound.CamBmp.Height <= 0 || compound.Map3DBmp.Width <= 0 ||
      compound.Map3DBmp.Height <= 0 || change->calibration == nullptr) {
    return kStatusMalformed;
  }
  const uint8_t* cursor = change->calibration;
  if (ReadCalibDataFromMemory(super.get(), &cursor, change->calibration + change->calibrationSize,
                              &compound) != 1) {
    return kStatusMalformed;
  }
  // The header as the controller made it (the reader stamps it now).
  super->timeStamp = compound.timeStamp;
  super->tmCreated = compound.tmCreated;
  const std::vector<int32_t> referenced = ReferencedCompounds(*super, c.ownName);
  CLWDataSet* store = nullptr;
  int error = 0;
  if (c.runtime->dataSetRegistry.LockByName(LWRunTimeEnvironement::kDataSetNameAbstractResources,
                                            c.identity, true, &store, c.wait, &error) != 1 ||
      store == nullptr) {
    return kStatusStoreBusy;
  }
  // Only compounds this core holds become members; a reference to one it lacks is left out.
  std::vector<int32_t> members;
  for (const int32_t id : referenced) {
    if (StoredDisplayCompound(store, c.identity, id) == nullptr) continue;
    members.push_back(id);
    if (HasMemberNode(*super, id)) continue;
    auto* node = new (std::nothrow) SLWCalibDisplayNode;
    if (node == nullptr) {
      CLWDataSet::UnlockAndNotify(c.identity, store, nullptr, false);
      return kStatusNotMade;
    }
    super->ScatterCalib.PushBack(node);
    node->timeStamp = super->timeStamp;
    node->tScatterCorr = kScatterCorrMemberCompound;
    node->dstPrjInfo.Reset();
    node->srcPrjInfo.Reset();
    node->tileID = id;
  }
  int32_t id = -1;
  if (c.runtime->frontend.NewEntityId(&id, c.wait) != 1 || id < 0) {
    CLWDataSet::UnlockAndNotify(c.identity, store, nullptr, false);
    return kStatusNotMade;
  }
  super->compoundID = id;
  super->superCompoundID = id;
  if (store->WriteLocked(c.identity, LWRunTimeEnvironement::kChannelCalibEntry, super.get()) < 0) {
    CLWDataSet::UnlockAndNotify(c.identity, store, nullptr, false);
    return kStatusNotMade;
  }
  const uint32_t joined =
      0x400u | (super->MethDesc.fExtCalib & 0x100000u);  // member of a super compound
  for (const int32_t member : members) {
    SLWCalibData* r = StoredDisplayCompound(store, c.identity, member);
    if (r == nullptr) continue;
    r->MethDesc.fExtCalib |= joined;
    ForgetKeptBlendImages(r);  // the run's blend across cores is over
    r->superCompoundID = id;
    r->timeStamp = super->timeStamp;
    r->tmCreated = super->tmCreated;
  }
  JoinMemberDisplays(store, c.identity, members, id);
  CLWDataSet::UnlockAndNotify(c.identity, store, nullptr, true);
  *number = id;
  return kErrNone;
}

int32_t CreateCompoundFromLayout(const SLWNciCompoundContext& c, const SLWNciSelector& in,
                                 int32_t* number) {
  auto layout = std::unique_ptr<SLWNciLayoutChange>(new (std::nothrow) SLWNciLayoutChange);
  auto chosen = std::unique_ptr<SLWChosenCompound>(new (std::nothrow) SLWChosenCompound);
  if (layout == nullptr || chosen == nullptr) return kStatusNotMade;
  if (!ReadNciLayoutChange(in.data, in.dataSize, layout.get())) return kStatusMalformed;
  const SLWManualMPPreset& preset = layout->preset;
  if (!(preset.contentRatio > 0.0f) || LWRunTimeEnvironement::PresetCanvasWidth(preset) <= 0 ||
      LWRunTimeEnvironement::PresetCanvasHeight(preset) <= 0) {
    return kStatusMalformed;
  }
  std::vector<SLWDeviceInfo> outputs;
  if (!ReadOutputs(c, &outputs)) return kStatusStoreBusy;
  chosen->entries.Init();
  for (int32_t i = 0; i < preset.entries.count; ++i) {
    const SLWManualMPEntry& e = preset.entries.data[i];
    if (std::strncmp(e.szName, c.ownName, sizeof e.szName) != 0) continue;
    const SLWDeviceInfo* output = FindOutput(outputs, e.device.resID);
    if (output == nullptr || output->rDimW != e.device.rDimW || output->rDimH != e.device.rDimH) {
      continue;
    }
    if (!AddEntry(chosen.get(), e, *output)) return kStatusNotMade;
  }
  if (SLWManualMPPreset::Assign(&preset, &chosen->preset) != 1) return kStatusNotMade;
  SLWManualCompoundRequest& request = chosen->request;
  if (layout->hasMethod) {
    request.method = layout->method;
  } else {
    request.method.SetDefaults();
    request.method.tCorrGeom = kManualGeometry;
    request.method.fDefRenderFeature = kManualRenderFeatures;
  }
  if (layout->hasBlend) {
    request.edgeBlend = {layout->blend[0] != 0.0f ? 1 : 0, layout->blend[1], layout->blend[2],
                         layout->blend[3]};
  }
  return StoreChosen(c, chosen.get(), number);
}

int32_t CreateCompoundFromCompound(const SLWNciCompoundContext& c, const SLWNciSelector& in,
                                   int32_t* number) {
  auto change = std::unique_ptr<SLWNciCompoundChange>(new (std::nothrow) SLWNciCompoundChange);
  auto chosen = std::unique_ptr<SLWChosenCompound>(new (std::nothrow) SLWChosenCompound);
  if (change == nullptr || chosen == nullptr) return kStatusNotMade;
  if (!ReadNciCompoundFromCompound(in.data, in.dataSize, change.get())) return kStatusMalformed;
  const SLWCalibCompound& compound = change->compound;
  const int32_t cw = compound.CamBmp.Width, ch = compound.CamBmp.Height;
  if ((compound.MethDesc.fExtCalib & kExtCalibDisplayCompound) == 0 || cw <= 0 || ch <= 0) {
    return kStatusMalformed;
  }
  std::vector<SLWDeviceInfo> outputs;
  if (!ReadOutputs(c, &outputs)) return kStatusStoreBusy;
  std::vector<const SLWDeviceInfo*> taken;
  for (const SLWScatterCalibInfo& e : compound.ScatterCalibInfo) {
    if (e.bSuitable == 0) break;
    const SLWDeviceInfo* output = FindOutput(outputs, e.srcPrjInfo.resID);
    if (e.tScatterCorr != kDisplayEntry || output == nullptr || output->rDimW <= 0 ||
        output->rDimH <= 0 || std::find(taken.begin(), taken.end(), output) != taken.end()) {
      continue;
    }
    taken.push_back(output);
  }
  if (taken.empty()) return kStatusNotMade;
  // The outputs' places on this core's desktop, relative to the box around them all.
  int32_t left = taken[0]->rDimX, top = taken[0]->rDimY, right = left, bottom = top;
  for (const SLWDeviceInfo* d : taken) {
    left = std::min(left, d->rDimX);
    top = std::min(top, d->rDimY);
    right = std::max(right, d->rDimX + d->rDimW);
    bottom = std::max(bottom, d->rDimY + d->rDimH);
  }
  const float boxW = static_cast<float>(right - left), boxH = static_cast<float>(bottom - top);
  chosen->entries.Init();
  chosen->defaultGrids.reset(new (std::nothrow) SLWWarpGrid[taken.size()]);
  if (chosen->defaultGrids == nullptr) return kStatusNotMade;
  for (size_t i = 0; i < taken.size(); ++i) {
    const SLWDeviceInfo& d = *taken[i];
    SLWManualMPEntry e;
    e.iIndex = static_cast<int32_t>(i);
    e.area[0] = static_cast<float>(d.rDimX - left) / boxW;
    e.area[1] = static_cast<float>(d.rDimY - top) / boxH;
    e.area[2] = static_cast<float>(d.rDimW) / boxW;
    e.area[3] = static_cast<float>(d.rDimH) / boxH;
    std::strncpy(e.szName, c.ownName, sizeof e.szName - 1);
    if (!AddEntry(chosen.get(), e, d) ||
        SLWWarpGrid::InitRegular(&chosen->defaultGrids[i], kDefaultGridRatio, kGridTopoRegular, 1,
                                 2, 2) != 1) {
      return kStatusNotMade;
    }
  }
  SLWManualMPPreset& preset = chosen->preset;
  preset.iWords[0] = (compound.MethDesc.fExtCalib & kExtCalibFill) != 0 ? 1 : 0;
  preset.contentRatio = static_cast<float>(cw) / static_cast<float>(ch);
  preset.iWords2[0] = cw;
  preset.iWords2[1] = ch;
  preset.entry.area[0] = preset.entry.area[1] = 0.0f;
  preset.entry.area[2] = preset.entry.area[3] = 1.0f;
  // The controller's compound describes the whole; this core's records start as plain displays.
  chosen->request.method = compound.MethDesc;
  chosen->request.method.fExtCalib &= ~kCompoundKindBits;
  chosen->request.edgeBlend = compound.EdgeBlend;
  chosen->fromStoredGrids = true;
  return StoreChosen(c, chosen.get(), number);
}

}  // namespace lw

/*
 * Holds the steps that do not depend on one kind of correction agent: making its data sets and
 * links, taking requested parameters over, merging entry lists, and talking to the content cache.
 * The functions work on what the caller passes in and keep nothing between calls. For the cache,
 * registration turns presenter layers into a source list, a render request is prepared from that
 * list, and removal names just the owner. Locking differs: cache requests take and release their
 * own hold, while the control read and the list merge expect a link that is already locked.
 */
#include "core/output/correction/lw_correction_shared.h"

#include <cstring>

#include <cstdio>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/registry_access.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/display/agent_link_helpers.h"

namespace LWRunTimeEnvironement {
namespace {

// The list is emptied first, so it replaces earlier sources instead of adding to them. On failure
// it may be left partly filled.
bool EntriesToSources(const PresenterItemArray& entries, lw::SLWContentSourceArray* sources) {
  if (sources->Resize(0) != 1) return false;
  for (int32_t i = 0; i < entries.count; ++i) {
    lw::SLWContentSource source{};
    const SLWPresenterLayer& layer = entries.data[i];
    source.idSource = layer.id;
    source.iSource = layer.iSource;
    source.fArrange = layer.fLayerMode;
    // The rectangle is copied in every case; this bit alone says whether it was given.
    source.fCrop = layer.fFlags & kLayerRectGiven;
    std::memcpy(source.crop, layer.rect, sizeof(source.crop));
    if (sources->PushBack(source) != 1) return false;
  }
  return true;
}

// One request on the content cache under its exclusive hold; the release wakes its subscribers
// on success.
int CacheRequest(CLWAgent* agent, CLWDataSet* cache, lw::SLWCaptureFormatParam* request) {
  // A missing cache or a lock not obtained within the agent's timeout gives -1, with nothing to
  // release.
  if (cache == nullptr || cache->Lock(true, agent, agent->timeout) != 1) return -1;
  const int written = cache->WriteLocked(agent, kChannelContentCacheEntry, request);
  CLWDataSet::UnlockAndNotify(agent, cache, nullptr, written == 1);
  return written == 1 ? 1 : -1;
}

constexpr int kErrDataSetAllocation = 30;
constexpr int kErrNameTooLong = 13;

}  // namespace

// Registering the same name with the same constructor again succeeds without a second entry. A
// name held by another constructor goes on to RegisterAgentConstructor, which decides.
int RegisterCorrectionClass(const char* className, AgentConstructor construct, int* error) {
  SLWAgentClass registered{};
  if (FindAgentClass(className, &registered) && registered.construct == construct) {
    if (error != nullptr) *error = 0;
    return 1;
  }
  return RegisterAgentConstructor(className, construct, nullptr, error);
}

int MakeCorrectionDataSets(CLWAgent* agent, bool network, CLWInterOb** own, CLWInterOb** bigData,
                           int* error) {
  const int made = network ? output_links::MakeOwnDataSet<CLWDS_LWNetCorrection>(
                                 agent, agent->name, 0, own, error, kErrDataSetAllocation)
                           : output_links::MakeOwnDataSet<CLWDS_LWCorrection>(
                                 agent, agent->name, 0, own, error, kErrDataSetAllocation);
  if (made != 1) return -1;
  char bigName[72];
  // The suffix takes 8 characters and the terminator one, so a name of up to 63 characters fits.
  // With 64 the length is 72, which is not below the buffer size, and the call fails instead of
  // using a shortened name.
  if (std::snprintf(bigName, sizeof(bigName), "%s_BIGDATA", agent->name) >=
      static_cast<int>(sizeof(bigName))) {
    return output_links::Fail(error, kErrNameTooLong);
  }
  return output_links::MakeOwnDataSet<CLWDS_LWCorrBigData>(agent, bigName, 0, bigData, error,
                                                           kErrDataSetAllocation);
}

// A negative id means no GUI: this is a success, with the first three options cleared and the gui
// pointer left untouched. The options array must hold at least three words.
int LinkCorrectionGui(CLWAgent* agent, int32_t id, int32_t* options, CLWInterOb** gui, int* error) {
  constexpr uint32_t kMaskAnyWrite = 10;
  if (id >= 0) return output_links::LinkById(agent, id, kMaskAnyWrite, gui, error) == 1 ? 1 : -1;
  options[0] = options[1] = options[2] = 0;
  return 1;
}

// The links are cleared and set up again before OnRelease, which therefore must not count on them.
// The result is always -1, so a failing creation can return it directly.
int UndoCorrectionCreation(CLWAgent* agent, CLWParam* param, int error) {
  agent->links.Clear();
  agent->links.Init(agent);
  agent->OnRelease();
  param->error = error;
  return -1;
}

// Takes the request into current and reports what changed, so the caller can decide what to redo.
// The grid gets just its alignment marks here; rebuilding or rendering is left to the caller.
SLWRequestedChange TakeRequestedParams(const lw::SLWCorrectionRenderParam& requested,
                                       lw::SLWCorrectionRenderParam* current,
                                       lw::SLWWarpGrid* grid) {
  SLWRequestedChange c;
  c.oldMask = current->fFeaturesAvail;
  // Taken before fFeatures is overwritten, as the colour conversion below needs to know the form
  // the factors had until now.
  const uint32_t oldInForce = current->fFeatures & current->fFeaturesAvail;
  current->fFeatures = requested.fFeatures;
  const uint32_t newMask = requested.fFeaturesAvail & requested.fFeatures & 0xFFu;
  // A bit counts as changed when the mask flips it and the request sets it in fFeatures. Old mask
  // 0x06 with requested features 0x16 and available 0x12 gives newMask 0x12, a difference of 0x14,
  // and changed flags 0x14. A bit the request clears in fFeatures does not count.
  c.changedFlags = requested.fFeatures & (c.oldMask ^ newMask);
  if (c.changedFlags != 0) {
    // Colour kind 0 keeps its factors in the form the colour switch (0x04) asks for.
    if ((c.changedFlags & 0x04) != 0 && current->iWord4 == 0) {
      ConvertColourForm(&current->colorFactors, (oldInForce & 0x04) != 0);
      c.colourConverted = true;
    }
    const int32_t aligned = (newMask & 0x02) != 0 ? 1 : 0;
    if (aligned != grid->bPrjAlignedWS) {
      grid->bPrjAlignedWS = aligned;
      // A grid whose alignment flips is no longer the GUI's default and is marked volatile. An
      // equal alignment leaves all three marks alone.
      grid->bAsGUIDefault = 0;
      grid->bVolatileState = 1;
      c.gridAligned = true;
    }
    // Of the changed flags just 0x10 asks for a new render; the others are reported through
    // changedFlags.
    if ((c.changedFlags & 0x10) != 0) c.rerender = true;
    current->fFeaturesAvail = newMask;
  }
  // The mode and the show are compared outside the flag test, so they are taken over even when no
  // flag changed.
  if (requested.iModeValue != current->iModeValue) {
    current->iModeValue = requested.iModeValue;
    c.keepRatioChanged = c.rerender = true;
  }
  if (requested.tMode != current->tMode) {
    current->tMode = requested.tMode;
    c.showChanged = c.rerender = true;
  }
  return c;
}

// The link must already be held for reading and is released here, so the caller must not unlock it
// again. The source id starts at -1, so it has a defined value if the read delivers none.
void ReadCorrectionControl(CLWInterOb* control, lw::SLWCorrectionRenderParam* requested,
                           int32_t* sourceId, PresenterItemArray* entries) {
  *sourceId = -1;
  control->Read(kChannelRenderParam, requested);
  control->Read(kChannelContentSource, sourceId);
  control->Read(kChannelPresenterItems, entries);
  control->Unlock();
}

// The caller holds the link for writing. The read yields a pointer to the data set's own list,
// which is merged in place, and a failure cancels the notification of that write.
void MergeEntriesInto(CLWInterOb* link, LWDataSetChannel channel,
                      const lw::SLWMaskLayerList* list) {
  lw::SLWMaskLayerList* target = nullptr;
  if (link->Read(channel, &target) != 1 || target == nullptr ||
      lw::MergeCorrectionList(target, list) != 1) {
    link->DiscardNotify();
  }
}

uint32_t GuiRenderFlags(const lw::SLWCorrectionRenderParam& requested, uint32_t calibFlags,
                        int32_t show) {
  const uint32_t offered = calibFlags & requested.fFeaturesAvail;
  // Bit 0x08 is removed when 0x02 is offered, when 0x01 is not, or when the show is 1. Calibration
  // flags 0x0B with 0x03 available give 0x03; flags 0x09 with 0x01 available and show 3 stay 0x09.
  if ((offered & 0x02) != 0 || (offered & 0x01) == 0 || show == 1) return calibFlags & ~0x08u;
  return calibFlags;
}

void EndCorrectionSteps(CLWAgent* agent) {
  agent->previousStep = 0;
  agent->StoreStep(0);
  if (lw::AgentRegistryAccess* registry = lw::GetAgentRegistryAccess(); registry != nullptr) {
    registry->ReportStep(0, agent->entityId);
  }
}

int RegisterWithContentCache(CLWAgent* agent, CLWDataSet* cache, const PresenterItemArray& entries,
                             lw::SLWContentSourceArray* sources) {
  // An empty layer list is refused before the cache is locked, and so is one that cannot be
  // converted.
  if (entries.count <= 0 || !EntriesToSources(entries, sources)) return -1;
  lw::SLWCaptureFormatParam request;
  request.tOp = lw::kCacheAddWait;
  request.timeout = agent->timeout;
  request.pSources = sources;
  request.pOwner = agent;
  request.idOwner = agent->entityId;
  request.idSource = agent->ParentId();
  return CacheRequest(agent, cache, &request);
}

void UnregisterFromContentCache(CLWAgent* agent, CLWDataSet* cache) {
  lw::SLWCaptureFormatParam request;
  request.tOp = lw::kCacheRemoveWait;
  request.timeout = agent->timeout;
  request.pOwner = agent;
  request.idOwner = agent->entityId;
  // The result is dropped: without a cache, or when it cannot be locked, the removal is simply not
  // made.
  CacheRequest(agent, cache, &request);
}

void PrepareCacheRender(CLWAgent* agent, lw::SLWContentSourceArray* sources,
                        lw::SLWImageDesc* scratch, int64_t stamp,
                        lw::SLWCaptureFormatParam* request) {
  // One source is read directly by its id and index, any other count is composed from the whole
  // list. The first element is touched just in the single case, so an empty list is not read here.
  const bool single = sources->count == 1;
  request->tOp = single ? lw::kCacheReadImage : lw::kCacheCompose;
  if (single) {
    request->idSource = sources->data[0].idSource;
    request->iSource = sources->data[0].iSource;
  }
  request->timeout = agent->timeout;
  // The descriptor is the caller's and is passed by address, so it must stay valid until the
  // request has been carried out. This function fills the request and does not send it.
  request->pDesc = scratch;
  request->pSources = sources;
  request->pOwner = agent;
  request->idOwner = agent->entityId;
  request->tmStamp = static_cast<uint64_t>(stamp);
  request->tTransfer = lw::kTransferCopy;
}

}  // namespace LWRunTimeEnvironement

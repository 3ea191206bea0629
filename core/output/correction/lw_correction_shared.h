#pragma once
// What both correction agents (the local one and its network twin) do alike: their class's
// registration, their own two data sets, the end of a handler that failed, and the content cache
// as their source (the registration of the agent's content entries as a wait, so that the cache
// sends message 72 per new frame, its removal, and the request for the frame due at a time).
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/agent_factory.h"
#include "core/agents/data_set.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/runtime/records/correction_records.h"

namespace LWRunTimeEnvironement {

// The creation parameters when base is of type P, else null (base's error 3 when there is one).
template <typename P>
P* CorrectionParamOf(CLWParam* base) {
  if (base != nullptr && base->paramType == P::kType) return static_cast<P*>(base);
  if (base != nullptr) base->error = 3;
  return nullptr;
}

// Gives the factory construct for className unless it has it already. 1, or its refusal.
int RegisterCorrectionClass(const char* className, AgentConstructor construct, int* error);
// The own data set (made by makeOwn, named after the agent) and "<name>_BIGDATA", linked without
// a mask. 1, -1 with the error (13 for a name too long for its companion).
int MakeCorrectionDataSets(CLWAgent* agent, bool network, CLWInterOb** own, CLWInterOb** bigData,
                           int* error);
// The render flags a GUI's render switches ask for: the calibration's, without the handles
// (0x08) when the calibration's flags in the requested mask hold 0x02 or lack 0x01, or when
// nothing is shown (tShow 1).
uint32_t GuiRenderFlags(const lw::SLWCorrectionRenderParam& requested, uint32_t calibFlags,
                        int32_t show);
// The GUI data set of that id linked (mask 10: every exclusive write wakes the agent); without
// one (id below 0) the options' GUI words (use GUI, ask first, ask last) are cleared. 1; -1 with
// the link's error.
int LinkCorrectionGui(CLWAgent* agent, int32_t id, int32_t* options, CLWInterOb** gui, int* error);
// A creation that failed: the links made so far cleared (which deletes the own data sets, not
// started yet), the agent's fields released, the error into the parameters. -1.
int UndoCorrectionCreation(CLWAgent* agent, CLWParam* param, int error);

// The requested parameters taken into the current ones, as a control change does it (render
// flags, keep-ratio and tShow), and what that changed.
struct SLWRequestedChange {
  uint32_t oldMask = 0;          // the mask in force before
  uint32_t changedFlags = 0;     // the requested flags whose being in force switched
  bool colourConverted = false;  // the colour factors changed form (0x04 switched, colour kind 0)
  bool gridAligned = false;      // the grid's alignment (0x02) changed: grid marked edited
  bool rerender = false;         // 0x10, keep-ratio or tShow changed
  bool keepRatioChanged = false;
  bool showChanged = false;
};
SLWRequestedChange TakeRequestedParams(const lw::SLWCorrectionRenderParam& requested,
                                       lw::SLWCorrectionRenderParam* current,
                                       lw::SLWWarpGrid* grid);
// The control data set's requested parameters, source id and content entries (the link held for
// reading; released here).
void ReadCorrectionControl(CLWInterOb* control, lw::SLWCorrectionRenderParam* requested,
                           int32_t* sourceId, PresenterItemArray* entries);

// The changed entries of list merged into the entry list at address channel of link (held for
// writing); the release will not notify when nothing was merged.
void MergeEntriesInto(CLWInterOb* link, LWDataSetChannel channel, const lw::SLWMaskLayerList* list);

// A handler that did not return 1 ends the agent's steps: step 0, reported.
void EndCorrectionSteps(CLWAgent* agent);

// The entries (an entry's id and its first word name a source) into sources, registered with the
// cache under its exclusive hold. 1; -1 without entries or when the cache refuses.
int RegisterWithContentCache(CLWAgent* agent, CLWDataSet* cache, const PresenterItemArray& entries,
                             lw::SLWContentSourceArray* sources);
void UnregisterFromContentCache(CLWAgent* agent, CLWDataSet* cache);
// The read of the sources' frame due at stamp (the producers' stopwatch): one source by its ids,
// several composed; copied into the image the caller then names in request->pImage.
void PrepareCacheRender(CLWAgent* agent, lw::SLWContentSourceArray* sources,
                        lw::SLWImageDesc* scratch, int64_t stamp,
                        lw::SLWCaptureFormatParam* request);

}  // namespace LWRunTimeEnvironement

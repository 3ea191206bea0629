/*
 * Carries the correction agent from creation to release and passes each message to its handler.
 * Creation makes the agent's own data sets and links the others, activation reads settings and
 * calibration through those links and prepares the output, and deactivation clears the output and
 * can write back. A changed data set arrives as a locked link, and which link it is decides the
 * handler. Pictures are requested by messages the agent posts to itself. A handler result other
 * than 1 ends the agent's steps.
 */
#include "core/output/correction/lw_correction_agent.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/runtime_services.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/output/correction/lw_correction_shared.h"
#include "core/output/display/agent_link_helpers.h"
#include "core/output/display/display_data_sets.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {
namespace {

using output_links::Fail;

constexpr uint32_t kMaskNone = 0;
constexpr uint32_t kMaskOwnerWrites = 8;
constexpr uint32_t kMaskAnyWrite = 10;
constexpr int kErrDataSetAllocation = 30;

// Without memory this returns null instead of throwing.
CLWAgent* MakeCorrection() {
  return new (std::nothrow) CLWPA_LWCorrection();
}

}  // namespace

CLWPA_LWCorrection::CLWPA_LWCorrection() {
  type = 44;
  role = kRoleProcessAgent;
}

// Both lists are also freed in OnRelease; doing it here covers an agent destroyed without being
// released.
CLWPA_LWCorrection::~CLWPA_LWCorrection() {
  lw::FreeMaskLayerList(&displayEntries);
  lw::FreeMaskLayerList(&maskEntries);
}

// Puts the members back to their unlinked start values. The link pointers are only forgotten here,
// not unlocked, so no lock may still be held through them.
int CLWPA_LWCorrection::OnRelease() {
  state.Init();
  tGridInterpolate = 0;
  bPartialContent = 0;
  pOwnLink = pBigDataLink = pDisplayLink = pInputLink = pResourceLink = nullptr;
  pControlLink = pGuiLink = pSourceLink = pCompoundLink = pOutputLink = nullptr;
  pContentSet = nullptr;
  bCompoundOutput = 0;
  // Ids from 0 up are valid, so -1 stands for none here and in the selection below.
  idCompoundSet = -1;
  bCacheRegistered = 0;
  selectedResId = -1;
  compounds.Reserve(0, false);
  std::memset(outputRect, 0, sizeof(outputRect));
  renderParam.SetDefaults();
  requestedParam.SetDefaults();
  calibFlags = 0;
  lw::SLWWarpGrid::Clear(&grid);
  edgeBlend.SetDefaults();
  lw::FreeMaskLayerList(&displayEntries);
  lw::FreeMaskLayerList(&maskEntries);
  lw::FreeHandleSet(&handles);
  bHandlesOn = 0;
  lastEvent = {};
  lastX = lastY = 0;
  bInteractionOpen = 0;
  savedShow = 0;
  lw::SLWImage::Reset(&blackFrame);
  lw::SLWImage::Reset(&testImage);
  lw::SLWImage::Reset(&pendingFrame);
  bPending = 0;
  lw::SLWImageDesc::Reset(&descScratch);
  contentEntries.Reserve(0, false);
  hwndFrontend = nullptr;
  resultWord = 0;
  return 1;
}

// --- creation ----------------------------------------------------------------------------------

namespace {

// The data sets of the creation parameters, made and linked in order. 1, -1 with the error.
int CreateAndLink(CLWPA_LWCorrection* agent, int* error) {
  SLWLWCorrectionState& s = agent->state;
  // The agent's own two sets come first. On any failure the function returns at once and leaves
  // what it has linked so far to OnCreate, which calls UndoCorrectionCreation.
  if (MakeCorrectionDataSets(agent, false, &agent->pOwnLink, &agent->pBigDataLink, error) != 1) {
    return -1;
  }
  s.idOwnSet = agent->pOwnLink->pDataSet->entityId;
  s.idBigDataSet = agent->pBigDataLink->pDataSet->entityId;
  // A negative id means the set was not asked for: its link stays null, and later code tests for
  // that. An id that is given but cannot be linked fails the creation.
  if (s.idDisplayDS >= 0 &&
      output_links::LinkById(agent, s.idDisplayDS, kMaskNone, &agent->pDisplayLink, error) != 1) {
    return -1;
  }
  if (s.idDisplayAuxSet >= 0 && output_links::LinkById(agent, s.idDisplayAuxSet, kMaskOwnerWrites,
                                                       &agent->pInputLink, error) != 1) {
    return -1;
  }
  CLWDataSet* resources = nullptr;
  // Found by name instead of by a creation parameter, and required; its id is noted in the state
  // afterwards.
  if (output_links::LinkNamed(agent, kDataSetNameAbstractResources, kMaskAnyWrite, &resources,
                              &agent->pResourceLink, error) != 1) {
    return -1;
  }
  s.idAbsResourceSet = resources->entityId;
  if (s.idSessionSet >= 0 && output_links::LinkById(agent, s.idSessionSet, kMaskOwnerWrites,
                                                    &agent->pControlLink, error) != 1) {
    return -1;
  }
  if (LinkCorrectionGui(agent, s.idGuiDS, s.vOptions, &agent->pGuiLink, error) != 1) return -1;
  if (s.idCameraSet >= 0) {
    // Only looked up, with no link made, so the agent keeps a plain pointer to this set.
    agent->pContentSet = output_links::FindById(agent, s.idCameraSet, error);
    if (agent->pContentSet == nullptr) return -1;
  }
  return 1;
}

}  // namespace

int CLWPA_LWCorrection::OnCreate(CLWParam* base) {
  auto* p = CorrectionParamOf<CLWPAP_LWCorrection>(base);
  // With no parameter object there is nowhere to put an error number, so only -1 is returned.
  if (p == nullptr) return -1;
  state.Init();
  std::memcpy(state.vOptions, p->vOptions, sizeof(state.vOptions));
  state.tCalibSetKind = p->tCalibSetKind;
  state.idDisplayDS = p->idDisplayDS;
  state.idDisplayAuxSet = p->idDisplayAuxSet;
  state.idGuiDS = p->idGuiDS;
  state.idSessionSet = p->idSessionSet;
  state.idCameraSet = p->idCameraSet;
  renderParam = p->renderParam;
  tGridInterpolate = p->iGeomOption;
  transport = lw::GlobalRuntimeOptions.presenterTransport;
  // Partial content needs the transport option and is ruled out while the test image is shown.
  bPartialContent = !TestImageMode() && transport.bUsePartialContent != 0 ? 1 : 0;
  // Without a session set there is no control link to read render parameters from at activation,
  // so the creation parameters have to name the calibration set themselves.
  if (state.idSessionSet < 0 && renderParam.iCalibSet < 0) {
    p->error = kErrCorrBadRequest;
    return -1;
  }
  int error = 0;
  if (CreateAndLink(this, &error) != 1) return UndoCorrectionCreation(this, p, error);
  state.idSourceSet = -1;
  idCompoundSet = -1;
  pCompoundLink = nullptr;
  bInteractionOpen = 0;
  // Output and display link are the same object at first. It is null when no display set was
  // given, which is why users of pOutputLink test it.
  pOutputLink = pDisplayLink;
  // Steps and ticks arrive as step calls.
  cycle.StoreFlags(1u);
  return 1;
}

// --- activation --------------------------------------------------------------------------------

namespace {

// The 800 x 600 black frame shown where nothing else is.
bool MakeBlackFrame(lw::SLWImage* frame) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, nullptr, 800, 600, lw::LW_PF_BGRA32, 1, 0, 0, 0) != 1) {
    return false;
  }
  return lw::SLWImage::Create(frame, &desc, 1) == 1;
}

}  // namespace

int CLWPA_LWCorrection::OnActivate(int* error) {
  // Activation links the source and OnDeactivate drops it, so a source still linked refuses a
  // second activation.
  if (pSourceLink != nullptr) return Fail(error, kErrCorrSourceLinked);
  // There is no apartment to enter on this platform: the thread needs no set-up for the
  // output's calls.
  hwndFrontend = nullptr;
  if (core != nullptr) {
    int frontendError = 0;
    // The result is not checked: if the call fails, activation goes on with the error ignored.
    FrontendOf(core).GetFrontendWindow(&hwndFrontend, &frontendError, timeout);
  }
  // Stays -1 without a control link, and then no source is linked.
  int32_t sourceId = -1;
  if (pControlLink != nullptr) {
    if (LockLinkForRead(pControlLink) != 1) return Fail(error, kErrCorrNotLockable);
    // Replaces the render parameters taken over at creation with those of the session.
    pControlLink->Read(kChannelRenderParam, &renderParam);
    pControlLink->Read(kChannelContentSource, &sourceId);
    pControlLink->Read(kChannelPresenterItems, &contentEntries);
    pControlLink->Unlock();
  }
  if (sourceId >= 0 && LinkSource(sourceId, error) != 1) return -1;
  ReadOutputRect();
  // A feature can be available only if it is also requested: 0x0F available with 0x0A requested
  // leaves 0x0A.
  renderParam.fFeaturesAvail &= renderParam.fFeatures;
  calibFlags = renderParam.fFeatures;
  if (!MakeBlackFrame(&blackFrame)) return Fail(error, kErrCorrNoContentLayer);
  // A frame left pending by an earlier run must not be shown in this one.
  lw::SLWImage::Reset(&pendingFrame);
  bPending = 0;
  if (LockLinkForRead(pResourceLink) != 1) return Fail(error, kErrCorrNotLockable);
  // The list is read and the calibration loaded under one lock, so the resource set cannot change
  // between the two.
  pResourceLink->Read(kChannelCalibCompounds, &compounds);
  LoadCalibration();
  pResourceLink->Unlock();
  LoadTestPattern(&testImage, false);
  int32_t taskW = 0, taskH = 0;
  // The test pattern is fitted to the task's resolution; if that is unknown or not positive, it
  // keeps its loaded size.
  if (core != nullptr && core->processInterface.GetTaskResolution(&taskW, &taskH, timeout) == 1 &&
      taskW > 0 && taskH > 0) {
    lw::ResizeImage(&testImage, taskW, taskH);
  }
  bHandlesOn = 0;
  // InputEvent ignores the mouse for a compound output, so no handles are built for one.
  if (bCompoundOutput == 0 && (FlagsInForce(renderParam) & 0x08) != 0) BuildHandles();
  if (pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    // Handles that cannot be drawn are switched off, and activation goes on without them.
    if (bHandlesOn != 0 && WriteGridLayer() != 1) bHandlesOn = 0;
    // Written with or without handles, but its words are filled in only with them. OnDeactivate
    // reads a non-zero first word as a claim still to be withdrawn.
    SLWRenderClaim claim;
    if (bHandlesOn != 0) {
      lastEvent = {};
      claim.words[0] = 1;
      claim.words[1] = 7;
    }
    pOutputLink->Write(kChannelRenderClaim, &claim);
    SLWDxContent* layer = nullptr;
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) == 1 && layer != nullptr) {
      // Assigned rather than added, so change bits from an earlier use of the layer do not
      // survive.
      layer->fChanged = kContentParamsChanged | kContentGeometryChanged;
      layer->fContent = FlagsInForce(renderParam);
      layer->colorFactors = renderParam.colorFactors;
      layer->iUploadParam = 0;
      layer->bDelivered = 0;
      const float subRect[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      std::memcpy(layer->subRect, subRect, sizeof(subRect));
      layer->fGeometry = kGeometryCalibId;
      layer->calibId = 0;
    }
    pOutputLink->Unlock();
  }
  // The first picture is rendered when this message is handled, after the output has been
  // unlocked.
  return PostSelf(kCorrMsgRenderNow, error) == 1 ? 1 : -1;
}

int CLWPA_LWCorrection::OnDeactivate(int* error) {
  (void)error;
  if (pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    pOutputLink->Write(kChannelCalibStateA, nullptr);
    pOutputLink->Write(kChannelCalibStateB, nullptr);
    SLWRenderClaim claim;
    // The claim is withdrawn only if one is in force.
    if (pOutputLink->Read(kChannelRenderClaim, &claim) == 1 && claim.words[0] != 0) {
      pOutputLink->Write(kChannelRenderClaim, nullptr);
    }
    pOutputLink->Unlock();
    // Taken once more: the output has read the reset before the agent goes on.
    if (LockLinkForWrite(pOutputLink) == 1) {
      // This second lock changes nothing, so its notification is dropped.
      pOutputLink->DiscardNotify();
      pOutputLink->Unlock();
    }
  }
  DropSource();
  // Nothing is written back after an exit with an error code or when the load step has not gone
  // beyond 1. A failed write does not stop the deactivation, which still returns 1.
  if (exitCode == 0 && LoadStep() > 1) {
    int writeError = 0;
    WriteBack(&writeError);
  }
  bHandlesOn = 0;
  lastEvent = {};
  lw::ClearHandleSet(&handles);
  handles.viewWidth = handles.viewHeight = 0;
  CloseInteraction();
  return 1;
}

// --- messages ----------------------------------------------------------------------------------

int CLWPA_LWCorrection::PostSelf(int32_t code, int* error) {
  // The cause of a failed post is not passed on; the caller gets the agent's own error number
  // instead.
  int postError = 0;
  if (CLWAgent::PostMessage(this, code, 0, &postError, timeout) != 1) {
    return Fail(error, kErrCorrNotPosted);
  }
  return 1;
}

// Does nothing for a single output. The callers hold the output's write lock.
void CLWPA_LWCorrection::ClearCompoundStatus(CLWInterOb* output) {
  if (bCompoundOutput != 0 && output != nullptr) output->Write(kChannelStatus.number, nullptr);
}

// A handler result of 1 goes on, 0 ends the steps and writes back, and a negative one ends them as
// a failure without writing back.
int CLWPA_LWCorrection::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                      intptr_t parameter) {
  int handled = 1;
  if (newCycle != 0) {
    // A new cycle does work only at load step 0; at other steps it counts as handled.
    handled = LoadStep() == 0 ? OnStep(error) : 1;
  } else {
    switch (code) {
      case kCorrMsgWriteBack: {
        int writeError = 0;
        WriteBack(&writeError);
        // The loop answers with the lower of answer and handler result, which cannot carry an
        // error number: the outcome goes into the request's payload word when one is given.
        auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
        if (completion != nullptr && completion->payload != nullptr) {
          *static_cast<int32_t*>(completion->payload) = writeError;
        }
        if (result != nullptr) *result = writeError;
        break;
      }
      case AM_DATASET_CHANGED: {
        auto* link = reinterpret_cast<CLWInterOb*>(parameter);
        // Only a locked link that is not a trigger is worked on; for others there is nothing to
        // read or release here.
        if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return 1;
        if (IsLink(parameter, pSourceLink)) {
          handled = TakeFrame(true, true, error);
          if (handled == 0) handled = 1;  // a frame taken or pending is no end
        } else if (IsLink(parameter, pGuiLink)) {
          handled = InteractionChanged(error);
        } else if (IsLink(parameter, pInputLink)) {
          handled = InputEvent(error);
        } else if (IsLink(parameter, pResourceLink)) {
          // A calibration gone from the list leaves the selection empty; the agent goes on.
          CalibListChanged(error);
        } else if (IsLink(parameter, pControlLink)) {
          // Only a negative result ends the agent; the handler's other answers become 1.
          handled = ControlChanged(false, error) < 0 ? -1 : 1;
        } else {
          // No handler takes this link, so it is unlocked here; otherwise the data set would stay
          // locked.
          link->Unlock();
        }
        break;
      }
      case AM_OWNER_ENDING:
        handled = Fail(error, kErrCorrBack);
        break;
      case kCorrMsgPushPending:
        // Tries the frame held back earlier. As with a changed source, 0 is turned into 1, since
        // it would otherwise end the steps.
        handled = TakeFrame(false, false, error);
        if (handled == 0) handled = 1;
        break;
      case kCorrMsgRenderNow:
        handled = RenderNow(error) < 0 ? -1 : 1;
        break;
      case kCorrMsgOutputPlaced:
        // The parameter is a plain number here, not a pointer as in the data set message.
        OutputPlaced(static_cast<int32_t>(parameter));
        break;
      default:
        break;
    }
  }
  if (handled == 1) return 1;
  // The steps are ended before the write-back, and for failures too.
  EndCorrectionSteps(this);
  if (handled == 0) {
    int writeError = 0;
    WriteBack(&writeError);
  }
  return handled;
}

// MakeCorrection is handed over as the maker, so agents of this class can be created by name.
int RegisterCorrectionAgent(int* error) {
  return RegisterCorrectionClass("CLWPA_LWCorrection", &MakeCorrection, error);
}

}  // namespace LWRunTimeEnvironement

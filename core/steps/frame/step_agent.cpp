/*
 * Carries a step from binding its data sets to its single end, and leaves the actual work to
 * virtual hooks. HandleMessage turns each cycle or message into a hook call whose result 1 means
 * go on; other results go to Finish, which undoes settings and stores results. OpenInteraction
 * hands a request to the GUI relay and records the open flag and member count, which TakeAnswer
 * and ApplyOpenChanges depend on later. Changes of link kind and tick requirement are first
 * recorded as requests, and a separate call or the cycle loop puts them into force. The free
 * functions convert camera frames and judge whether a frame is recent enough to show a picture.
 */
#include "core/steps/frame/step_agent.h"

#include <algorithm>
#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/steps/frame/step_progress.h"

namespace LWRunTimeEnvironement {
namespace {

// The camera data set's frame and its descriptor.
constexpr LWDataSetChannel kChannelCameraFrame = 42;
constexpr LWDataSetChannel kChannelCameraDescriptor = 44;
constexpr int kErrSettleImage = 40;

}  // namespace

int StepFailure(int* error, int number) {
  if (error != nullptr) *error = number;
  return -1;
}

bool MakeStepImage(lw::SLWImage* image, const char* name, int32_t width, int32_t height,
                   int32_t format, int32_t planes) {
  lw::SLWImageDesc desc;
  return lw::SLWImageDesc::Set(&desc, name, width, height, format, planes, 0, 0, 0) == 1 &&
         lw::SLWImage::Create(image, &desc, 1) == 1;
}

int TakeCameraFrame(CLWInterOb* cameraLink, const lw::SLWImageDesc& cameraDesc,
                    lw::SLWCameraSettle* settle, int32_t* settling, lw::SLWImage* frames,
                    int frameError, int* error) {
  lw::SLWImageBuffer* frame = nullptr;
  // The read yields a pointer to the frame's buffer, not a copy of the pixels, so the link must
  // keep its access until the conversion below is done.
  if (cameraLink->Read(kChannelCameraFrame, &frame) != 1 || frame == nullptr ||
      frame->data == nullptr) {
    return StepFailure(error, frameError);
  }
  // While the camera settles, 0 leaves frames untouched and the caller tries again with a later
  // frame. The frame that completes the settling is not thrown away: the flag is cleared and the
  // same frame is converted below.
  if (*settling != 0) {
    const int settled = lw::SLWCameraSettle::Check(settle, frame->data, &cameraDesc);
    if (settled == 0) return 0;
    if (settled != 1) return StepFailure(error, kErrSettleImage);
    *settling = 0;
  }
  lw::SLWImageBuffer* plane = lw::SLWImage::GetCurrentPlane(frames);
  lw::SLWImageDesc one = frames->desc;
  one.tDesired = 1;
  if (plane == nullptr || lw::ConvertImage(&one, plane, frame->data, &cameraDesc) != 1)
    return StepFailure(error, frameError);
  // The converted plane carries the tick at which the camera frame was filled, so later timing
  // checks refer to the capture and not to this conversion.
  plane->fillTick = frame->fillTick;
  return 1;
}

uint32_t CameraFrameMarginMs(CLWInterOb* cameraLink) {
  const auto* camera = dynamic_cast<const CLWDS_DSHCamera*>(cameraLink->GetDataSet());
  // A data set that is no camera data set makes the cast null and counts as unknown age, which
  // also keeps the next line from using a null camera. With a known age of 30 ms and an interval
  // of 40 ms the margin is 70 ms.
  const uint32_t age = camera != nullptr ? camera->qFrameAgeMs.load() : kFrameAgeUnknown;
  if (age != kFrameAgeUnknown) return age + camera->qFrameIntervalMs.load();
  CLWAgent* owner = cameraLink->LockedDataSetOwner();
  // Without an owner, or with a negative idle interval, the margin becomes 0; clamping before the
  // cast keeps -1 from turning into a huge unsigned value.
  const int32_t pacing = owner != nullptr ? owner->GetIdleInterval() : 0;
  return static_cast<uint32_t>(std::max(pacing, 0));
}

bool CameraFrameShowsPicture(CLWInterOb* cameraLink, CLWDataSet* display,
                             const SLWShownPicture& shown) {
  lw::SLWImageBuffer* frame = nullptr;
  if (cameraLink->Read(kChannelCameraFrame, &frame) != 1 || frame == nullptr) return true;
  return FrameCanShowPicture(display, shown, frame->fillTick, CameraFrameMarginMs(cameraLink),
                             kPictureWaitMs);
}

SLWGuiDataEntry MakeGuiMember(int32_t ctrlType, CLWDataSet* source, LWDataSetChannel channel,
                              bool tracked) {
  return SLWGuiDataEntry::From(ctrlType, source, channel, tracked, kChangeMaskExclusiveWrites);
}

int32_t ReadNotifyWord(CLWInterOb* link) {
  int32_t notify = kNotifyUnread;
  if (link == nullptr || ReadThroughLink(link, kChannelGuiNotify, &notify) != 1) {
    return kNotifyUnread;
  }
  return notify;
}

CLWStepAgent::CLWStepAgent(int32_t agentType) {
  type = agentType;
}

CLWStepAgent::~CLWStepAgent() = default;

int CLWStepAgent::OnRelease() {
  // ReleaseRun comes first so that a step's override still finds the bound pointers. The pointers
  // are then just cleared; nothing they point to is deleted here.
  ReleaseRun();
  bInteractionOpen = 0;
  pSessionSet = nullptr;
  pSessionLink = nullptr;
  pGuiSet = nullptr;
  pGuiLink = nullptr;
  pGuiAgent = nullptr;
  return 1;
}

void EndOpenInteraction(CLWAgent* owner, CLWInterOb* link, CLWAgent* relay) {
  if (owner == nullptr || link == nullptr) return;
  const int32_t state = link->activity;
  if ((state != kAccessHeld && state != kAccessIdle) || link->GetAgent() == nullptr) return;
  int32_t notify = kNotifyUnread;
  // Access the link already holds is used as it is, otherwise it is taken for the read. Either way
  // it is given back afterwards, so a caller that came in with access no longer has it. If access
  // cannot be had, notify keeps its unread value and no message is sent.
  if (link->IsLocked() || owner->LockLinkForRead(link) == 1) {
    link->Read(kChannelGuiNotify, &notify);
    link->Unlock();
  }
  if (notify == LW_NOTIFY_OPEN && relay != nullptr) {
    CLWAgent::PostMessage(relay, AM_END_INTERACTION, 0, nullptr, owner->timeout);
  }
}

int CLWStepAgent::OnDeactivate(int* error) {
  if (bInteractionOpen != 0 && pGuiLink != nullptr) {
    // The flag is cleared before the relay is told, so a second deactivation does not end the same
    // interaction again.
    bInteractionOpen = 0;
    EndOpenInteraction(this, pGuiLink, pGuiAgent);
  }
  return OnStepDeactivate(error);
}

int CLWStepAgent::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                intptr_t parameter) {
  const bool inCycle = newCycle != 0;
  int handled = 1;
  if (inCycle) {
    // In the cycle form a cycle brings an answer just when an interaction is open and the GUI link
    // itself was notified. A cycle that began for another reason falls through to OnCycle.
    const bool answerByCycle = answerForm == AnswerForm::kCycle && bInteractionOpen != 0 &&
                               pGuiLink != nullptr && pGuiLink->IsNotified();
    if (answerByCycle) {
      handled = TakeAnswer(true, error);
    } else if (answerForm == AnswerForm::kMessage && bInteractionOpen != 0 &&
               bCyclesWhileOpen == 0) {
      handled = 1;  // the answer comes as a notification of the GUI link
    } else {
      handled = OnCycle(error);
    }
  } else if (code == AM_DATASET_CHANGED) {
    auto* link = reinterpret_cast<CLWInterOb*>(parameter);
    // Only a link that holds access and is no trigger link counts.
    if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return 1;
    // A GUI notification that arrives with no interaction open is not an answer; it is treated
    // like that of any other link and depends on Watches.
    if (IsGuiLink(parameter) && bInteractionOpen != 0) {
      handled = TakeAnswer(false, error);
    } else if (!Watches(link)) {
      // The notification arrives with the link holding access, so ignoring it still means giving
      // that access back; otherwise the data set would stay held.
      link->Unlock();
      return 1;
    } else {
      handled = OnLinkChanged(link, error);
    }
  } else if (code == AM_OWNER_ENDING) {
    // For this message the parameter is an entity id and not a link pointer. The end of an agent
    // the step does not rely on changes nothing.
    if (!ReliesOn(static_cast<int32_t>(parameter))) return 1;
    handled = StepFailure(error, kErrStepLinkedAgentEnded);
  } else {
    handled = OnStepMessage(error, result, code, parameter);
  }
  if (handled == 1) return 1;
  return Finish(handled, inCycle, error);
}

int CLWStepAgent::Finish(int result, bool inCycle, int* error) {
  // The cycle form turned the GUI link into a trigger link and cleared the tick bit when it opened
  // a dialog, so both are requested back here, however the step ended.
  if (answerForm == AnswerForm::kCycle && pGuiLink != nullptr) {
    RequestLinkKind(pGuiLink, kLinkPlain);
    RequestTickBit(true);
  }
  // Settings are restored after failures too. A failed restore turns a success into an error, but
  // does not replace the error number of a step that had already failed.
  if (RestoreSettings(inCycle) != 1 && result == 0)
    result = StepFailure(error, lw::kErrDataSetBusy);
  if (!inCycle) ApplyPendingNow(pGuiLink);
  // Any other nonzero result is reported as a failure: a hook that returned 2 ends here as -1.
  // Results are written just for 0.
  if (result != 0) return result < 0 ? result : -1;
  if (pSessionSet == nullptr) {
    ResetStep();
    return 0;
  }
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  const int written = WriteResults(pSessionSet);
  // The hold is released with notification before the outcome is checked, so a write that failed
  // part way is announced as well.
  hold.Unlock(true);
  if (written != 1) return StepFailure(error, lw::kErrDataSetBusy);
  ResetStep();
  return 0;
}

// --- hooks ---------------------------------------------------------------------------------------

int CLWStepAgent::OnAnswer(int32_t notify, int* error) {
  if (notify == LW_NOTIFY_NEXT) return 0;
  return StepFailure(error, notify == LW_NOTIFY_BACK ? kErrStepBack : kErrStepAborted);
}

int CLWStepAgent::ApplyMemberChange(int32_t, const lw::SLWUMA_GUICtrlData&, CLWDataSet*) {
  return 0;
}

int CLWStepAgent::OnLinkChanged(CLWInterOb* link, int*) {
  if (link != nullptr && link->IsLocked()) link->Unlock();
  return 1;
}

bool CLWStepAgent::Watches(const CLWInterOb*) const {
  return false;
}

bool CLWStepAgent::ReliesOn(int32_t agentId) const {
  // LinkOwnerIs gives false for a null link, so this also serves steps that have no camera or
  // display bound.
  return (pGuiAgent != nullptr && pGuiAgent->entityId == agentId) ||
         LinkOwnerIs(pMeasureCameraLink, agentId) || LinkOwnerIs(pMeasureDisplayLink, agentId);
}

int CLWStepAgent::OnStepMessage(int*, int32_t*, int32_t, intptr_t) {
  return 1;
}

int CLWStepAgent::WriteResults(CLWDataSet*) {
  return 1;
}

int CLWStepAgent::RestoreSettings(bool) {
  return 1;
}

int CLWStepAgent::OnStepDeactivate(int*) {
  return 1;
}

void CLWStepAgent::ReleaseRun() {}

// --- binding -------------------------------------------------------------------------------------

CLWDataSet* CLWStepAgent::FindDataSet(int32_t id) {
  // A negative id means no data set and skips the registry search, as does a step without a core.
  if (id < 0 || core == nullptr) return nullptr;
  CLWDataSet* found = nullptr;
  core->dataSetRegistry.FindById(id, &found, timeout, nullptr);
  return found;
}

int CLWStepAgent::BindDataSet(int32_t id, bool required, CLWDataSet** dataSet, int* error) {
  *dataSet = FindDataSet(id);
  // A missing optional data set also returns 1, so the caller has to test the pointer before
  // linking it.
  if (*dataSet == nullptr && required) return StepFailure(error, lw::kErrDataSetBusy);
  return 1;
}

int CLWStepAgent::LinkDataSet(CLWDataSet* dataSet, uint32_t mask, int32_t kind, CLWInterOb** link,
                              int* error) {
  SLWNotifyParam notify;
  notify.fMask = mask;
  int linkError = 0;
  // The tail is tested as well as the result, because the new link is fetched from there. On
  // failure *link is left as it was.
  if (links.Connect(&linkError, dataSet, &notify, kind) != 1 || links.links.tail == nullptr) {
    return StepFailure(error, kErrStepLinkFailed);
  }
  // Connect appends the new link.
  *link = static_cast<CLWInterOb*>(links.links.tail);
  return 1;
}

void ReadCameraSettleParam(CLWDataSet* session, CLWAgent* reader, lw::SLWCameraSettleParam* param) {
  lw::SLWBlobDetectParam record;
  // The read goes into a local record, so a failed read cannot disturb the defaults in *param.
  if (session->ReadLocked(reader, kChannelBlobDetect, &record) == 1) {
    // The record's three words are the settle tolerance, settle time and time-out.
    *param = {record.greyFraction, record.minArea, record.maxArea};
  }
}

int CLWStepAgent::BindMeasureSets(CLWMeasureStepParam* params, int32_t cameraKind,
                                  CLWDataSet** cameraSet, CLWInterOb** cameraLink,
                                  CLWDataSet** displaySet, CLWInterOb** displayLink) {
  int* error = &params->error;
  // The order matters: each LinkDataSet uses the data set found just before it, and the chain
  // stops at the first failure, whose number stays in error. The camera link hears its owner's
  // writes (mask 8), while the display link has mask 0 and hears nothing.
  const bool bound =
      BindDataSet(params->idCameraSet, true, cameraSet, error) == 1 &&
      LinkDataSet(*cameraSet, kChangeMaskOwnerWrites, cameraKind, cameraLink, error) == 1 &&
      BindDataSet(params->idDisplaySet, true, displaySet, error) == 1 &&
      LinkDataSet(*displaySet, 0, kLinkPlain, displayLink, error) == 1;
  // The links are recorded for ReliesOn once all four steps worked, and before the session and GUI
  // are bound.
  if (bound) {
    pMeasureCameraLink = *cameraLink;
    pMeasureDisplayLink = *displayLink;
  }
  return bound && BindSession(params->idSessionSet, error) == 1 &&
                 BindGui(params->idGuiSet, error) == 1
             ? 1
             : -1;
}

int CLWStepAgent::BindGui(int32_t idGuiSet, int* error) {
  // The GUI data set is optional: without it the step does not talk to the user.
  pGuiSet = FindDataSet(idGuiSet);
  if (pGuiSet == nullptr) return 1;
  if (LinkDataSet(pGuiSet, kChangeMaskExclusiveWrites, kLinkPlain, &pGuiLink, error) != 1) {
    return -1;
  }
  // The relay and its data set share the name.
  pGuiAgent = core->deviceAgentRegistry.FindByName(pGuiSet->name, timeout, nullptr);
  // If no agent has that name, the data set's owner is used. The result can still be null; binding
  // succeeds even so, and OpenInteraction later reports error 9.
  if (pGuiAgent == nullptr) pGuiAgent = pGuiLink->GetAgent();
  return 1;
}

int CLWStepAgent::BindSession(int32_t idSessionSet, int* error) {
  if (BindDataSet(idSessionSet, true, &pSessionSet, error) != 1) return -1;
  // A link that hears nothing: the step reads and writes the session's records through it.
  return LinkDataSet(pSessionSet, 0, kLinkPlain, &pSessionLink, error);
}

int CLWStepAgent::CreateOwnDataSet(CLWDataSet* made, CLWAgentCreateParam* params,
                                   CLWDataSet** dataSet, CLWInterOb** link) {
  if (made == nullptr) {
    params->error = lw::kErrAllocationFailed;
    return -1;
  }
  CLWDataSetCreateParam ownParam;
  // A failure that left no number in the parameters is reported as a bad request, so the caller
  // does not see -1 with error 0.
  if (InitDataSetParam(name, &ownParam, this) != 1 || made->Create(&ownParam) != 1) {
    params->error = ownParam.error != 0 ? ownParam.error : lw::kErrBadRequest;
    delete made;
    return -1;
  }
  // Until this link exists the method itself owns made and must clean it up. Having been created,
  // it needs Release before delete, unlike in the branch above, where Create did not succeed.
  if (LinkDataSet(made, 0, kLinkPlain, link, &params->error) != 1) {
    made->Release();
    delete made;
    return -1;
  }
  *dataSet = made;
  return 1;
}

void CLWStepAgent::BeginCycles() {
  bInteractionOpen = 0;
  cycle.StoreFlags(kCycleNeedsTick);
}

// --- interactions --------------------------------------------------------------------------------

int CLWStepAgent::OpenInteraction(int32_t interactionType, const SLWGuiDataEntry* members,
                                  int32_t count, int32_t nextStep, bool inCycle, int* error) {
  if (pGuiLink == nullptr || pGuiAgent == nullptr) return StepFailure(error, kErrStepNoGuiLink);
  const int32_t notify = ReadNotifyWord(pGuiLink);
  if (notify == kNotifyUnread) return StepFailure(error, kErrStepNotifyUnread);
  if (notify == LW_NOTIFY_OPEN) return StepFailure(error, kErrStepAborted);

  SLWGuiDataRequest request;
  request.iIndex = ParentId();
  request.iSource = 0;
  request.iWord = 0;
  lwos::HWND window = nullptr;
  if (core != nullptr) core->frontend.GetFrontendWindow(&window, nullptr, timeout);
  request.hwndFrontend = window;
  request.tInteraction = interactionType;
  // The entries are gathered before anything shared is touched, so running out of memory here
  // leaves the link kind, the workflow step and the open flag as they were. PushBack can fail by
  // its result or by an exception, and both give the same error.
  for (int32_t i = 0; i < count; ++i) {
    bool added = false;
    try {
      added = request.vEntries.PushBack(members[i]) == 1;
    } catch (const std::bad_alloc&) {
      added = false;
    }
    if (!added) return StepFailure(error, kErrStepNoMemory);
  }

  // In the cycle form the link is a trigger link before the relay can open the dialog: a
  // front-end write notified under the old kind would be dropped once the kind changed.
  const bool byCycle = answerForm == AnswerForm::kCycle;
  // This request is put into force at once even inside a cycle, instead of waiting for the cycle's
  // end.
  if (byCycle) {
    RequestLinkKind(pGuiLink, kLinkTrigger);
    pGuiLink->ApplyPendingSettings();
  }
  int written = 0;
  if (LockLinkForWrite(pGuiLink) == 1) {
    written = pGuiLink->Write(kChannelGuiRequest, &request);
    pGuiLink->Unlock();
  }
  // The relay is woken with a tick once the request is in its data set; if the write failed, no
  // tick is posted. On either failure the GUI link goes back to plain, since no answer will come
  // that would need a trigger link.
  if (written != 1 || PostMessage(pGuiAgent, AM_TICK, 0, nullptr, timeout) != 1) {
    if (byCycle) {
      RequestLinkKind(pGuiLink, kLinkPlain);
      pGuiLink->ApplyPendingSettings();
    }
    return StepFailure(error, kErrStepAborted);
  }
  // The step's own state changes after the request has been handed over, so a failed call leaves
  // the workflow step and open flag alone. The member count is kept because ApplyOpenChanges
  // derives its bit mask from it.
  SetStep(nextStep);
  bInteractionOpen = 1;
  qMembers = count;
  if (byCycle) {
    // With the tick bit cleared, the next cycle waits for the GUI link and not for a tick. Outside
    // a cycle no loop would commit the flags, so that is done here; the link kind is already in
    // force.
    RequestTickBit(false);
    if (!inCycle) CommitCycleFlags();
  }
  return 1;
}

bool CLWStepAgent::IsGuiLink(intptr_t parameter) const {
  // The null test is needed because a null parameter would otherwise equal a missing GUI link.
  return pGuiLink != nullptr && reinterpret_cast<CLWInterOb*>(parameter) == pGuiLink;
}

int CLWStepAgent::OpenMessage(int32_t code, int32_t nextStep, bool inCycle, int busyError,
                              int* error) {
  {
    // The message is stored and the session released before the interaction opens, so the relay
    // finds the text code in place and the data set free when it handles the request.
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1) return StepFailure(error, busyError);
    const SLWCommandPair message{code, 1};
    pSessionSet->WriteLocked(this, kChannelCommandCode, &message);
    hold.Unlock(true);
  }
  SLWGuiDataEntry member = MakeGuiMember(1, pSessionSet, kChannelCommandCode, false);
  member.fLinkMask = 0;
  return OpenInteraction(9, &member, 1, nextStep, inCycle, error);
}

int CLWStepAgent::TakeAnswer(bool inCycle, int* error) {
  // Through a cycle the notified access is the loop's to give back when the cycle ends: given
  // back here, a front-end write landing before that end would lose its access to it.
  SLWLinkHold guiHold;
  // Outside a cycle the hold takes over the link's access and gives it back on each way out,
  // including the error returns.
  if (!inCycle) guiHold.Adopt(pGuiLink);
  int32_t notify = kNotifyUnread;
  if (pGuiLink->Read(kChannelGuiNotify, &notify) != 1)
    return StepFailure(error, kErrStepNotifyUnread);
  // An open notify word means the user changed members while the dialog stays up, so the
  // interaction flag remains set and the step goes on.
  if (notify == LW_NOTIFY_OPEN) {
    ApplyOpenChanges(pGuiLink);
    return 1;
  }
  // The interaction is marked closed, and outside a cycle the access given back, before OnAnswer
  // runs. OnAnswer can therefore open the next dialog, which needs write access to this same link.
  bInteractionOpen = 0;
  guiHold.Unlock();
  if (notify == LW_NOTIFY_NEXT || notify == LW_NOTIFY_BACK || bTakesEveryAnswer != 0)
    return OnAnswer(notify, error);
  return StepFailure(error, kErrStepAborted);
}

int CLWStepAgent::ApplyOpenChanges(CLWInterOb* link) {
  uint32_t changed = 0;
  link->Read(kChannelStatus, &changed);
  // Only the members' own bits: the request and notify-word bits are no member changes.
  changed &= qMembers >= 10 ? 0x3FFu : (1u << qMembers) - 1;
  // With three members the mask is 7, so a status word of 0x405 leaves 5: members 0 and 2 changed.
  // From ten members on, the mask stays at ten bits.
  if (changed == 0) return 1;
  // A step without a session data set applies the members to its own records.
  SLWDataSetHold sessionHold;
  if (pSessionSet != nullptr && sessionHold.Lock(pSessionSet, true, this, timeout) != 1) return -1;
  // One member that cannot be read or applied does not stop the others. It is remembered so that
  // the release below notifies the relay, and the method still returns 1.
  bool allApplied = true;
  for (int32_t member = 0; member < qMembers; ++member) {
    if ((changed & (1u << member)) == 0) continue;
    lw::SLWUMA_GUICtrlData data;
    SLWGuiMemberAccess access{member, &data, 0};
    const bool read = link->Read(kChannelGuiMember, &access) == 1;
    if (!read || ApplyMemberChange(member, data, pSessionSet) != 1) allApplied = false;
    // The data is freed in each round, whether or not the read or the change worked, since the
    // next member starts with a fresh record.
    data.Free();
  }
  // The front end already shows what it changed; when something could not be applied the relay
  // re-sends the data set's real state.
  if (pSessionSet != nullptr) sessionHold.Unlock(!allApplied);
  return 1;
}

// --- cycles --------------------------------------------------------------------------------------

void CLWStepAgent::RequestTickBit(bool set) {
  cycle.SetCyclicPending(set);
}

void CLWStepAgent::RequestLinkKind(CLWInterOb* link, int32_t kind) {
  if (link != nullptr) link->RequestKind(kind);
}

void CLWStepAgent::ApplyPendingNow(CLWInterOb* link) {
  // The flags are committed even when there is no link, which lets a step without a GUI restore
  // its tick requirement.
  if (link != nullptr) link->ApplyPendingSettings();
  CommitCycleFlags();
}

int CLWStepAgent::RestoreMeasureLink(CLWInterOb* cameraLink, bool inCycle) {
  // Both helpers accept a null link, so this can be called by a step whose camera was never
  // linked; the tick is requested all the same.
  RequestLinkKind(cameraLink, kLinkPlain);
  RequestTickBit(true);
  if (!inCycle) ApplyPendingNow(cameraLink);
  return 1;
}

int CLWStepAgent::ReadCameraDesc(CLWInterOb* cameraLink, lw::SLWImageDesc* desc) {
  SLWLinkHold hold;
  // Just access taken here is handed to the hold. When the link already had access, as with a
  // notified frame, it stays with the caller after the read.
  if (!cameraLink->IsLocked()) {
    if (LockLinkForRead(cameraLink) != 1) return 0;
    hold.Adopt(cameraLink);
  }
  return cameraLink->Read(kChannelCameraDescriptor, desc) == 1 && lw::IsValidImageDesc(desc) == 1
             ? 1
             : 0;
}

bool CLWStepAgent::LinkOwnerIs(CLWInterOb* link, int32_t agentId) {
  // A missing link or a data set without an owner gives false, so neither can match the id of an
  // ending agent.
  CLWAgent* owner = link != nullptr ? link->LockedDataSetOwner() : nullptr;
  return owner != nullptr && owner->entityId == agentId;
}

int32_t CLWStepAgent::AddProgress(int32_t amount) {
  return AdvanceProgress(this, pSessionLink, amount);
}

}  // namespace LWRunTimeEnvironement

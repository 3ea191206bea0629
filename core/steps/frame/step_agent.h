#pragma once
// The frame every calibration step stands on: a process agent that its session creates for one
// measurement, computation or user decision. It binds the data sets the session names to it,
// runs its work in cycles driven by ticks (and, for measuring steps, camera frames), asks the
// user through the session's GUI relay, writes its results into the session's data set and ends
// once: the process loop reports done (44) or failed (45) to the session.
//
// The frame's message handler sorts the messages: cycles go to OnCycle (or, while an
// interaction is open and answered through cycles, to the answer), the GUI link's notifications
// to the answer, other links' notifications to OnLinkChanged, an ending agent the step relies
// on ends the step with error 78, everything else goes to OnStepMessage. Whatever ends the step
// passes through Finish, which restores the link and cycle settings the step changed and, on
// success, has the step write its results.
//
// Link and cycle settings a step changes are requests: inside a cycle the loop applies them at
// the cycle's end, outside one the frame applies them at once.
#include <cstdint>

#include "core/agents/agent_kinds.h"
#include "core/agents/data_set.h"
#include "core/agents/gui_data_entry.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/images/camera_settle.h"
#include "core/imaging/images/image.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/steps/frame/display_levels.h"

namespace LWRunTimeEnvironement {

// Messages of the steps and sessions besides those the agent framework names.
inline constexpr int32_t AM_CHILD_DONE = 44;
inline constexpr int32_t AM_CHILD_FAILED = 45;
inline constexpr int32_t AM_END_INTERACTION = 50;
inline constexpr int32_t AM_CONTINUE = 70;

// Error numbers shared by the steps and sessions.
inline constexpr int kErrStepNoGuiLink = 9;
inline constexpr int kErrStepNotifyUnread = 19;
inline constexpr int kErrStepLinkFailed = 33;
inline constexpr int kErrStepNoMemory = 43;
inline constexpr int kErrStepListEmpty = 75;
inline constexpr int kErrStepLinkedAgentEnded = 78;
inline constexpr int kErrStepAborted = 84;
inline constexpr int kErrStepBack = 86;

// Bit 0 of the cycle-requirement mask: a cycle needs a tick.
inline constexpr uint32_t kCycleNeedsTick = 1u;

// Stores the error number (where there is an out-parameter) and gives -1, the failed result of
// the steps' and sessions' handlers.
int StepFailure(int* error, int number);

// image := width x height of format with that many planes, zeroed. Whether it was made.
bool MakeStepImage(lw::SLWImage* image, const char* name, int32_t width, int32_t height,
                   int32_t format, int32_t planes);

// The word a notify-word read starts from, so that a read that copied nothing shows.
inline constexpr int32_t kNotifyUnread = 6;
// Change masks of the links: exclusive writes by anyone, by the data set's owner only.
inline constexpr uint32_t kChangeMaskExclusiveWrites = 10;
inline constexpr uint32_t kChangeMaskOwnerWrites = 8;

// One member of an interaction request: control type, the data set and channel that hold its
// value, and whether the relay follows the source's writes (change mask 10, link kind 0).
SLWGuiDataEntry MakeGuiMember(int32_t ctrlType, CLWDataSet* source, LWDataSetChannel channel,
                              bool tracked);

// Reads the notify word of a GUI data set through a link that holds access or can take it;
// kNotifyUnread when nothing could be read.
int32_t ReadNotifyWord(CLWInterOb* link);

// The relay's interaction that owner opened through link is ended when its notify word still
// reads open (AM_END_INTERACTION to the relay); the word is read under the link's access.
void EndOpenInteraction(CLWAgent* owner, CLWInterOb* link, CLWAgent* relay);

// The camera-settle parameters the session keeps (channel 148) into *param, read under the
// caller's hold of the session data set; *param stays as it is when the session has none.
void ReadCameraSettleParam(CLWDataSet* session, CLWAgent* reader, lw::SLWCameraSettleParam* param);

// A camera frame (read through cameraLink, which holds access) converted into the current plane
// of frames, its fill tick kept; while *settling is set the frame goes to the camera settle
// first, and is taken only once the camera settled (*settling cleared then). 1 taken, 0 the
// camera still settling; -1 with the error: frameError for a frame that cannot be read or
// converted, 40 for a failed settle.
int TakeCameraFrame(CLWInterOb* cameraLink, const lw::SLWImageDesc& cameraDesc,
                    lw::SLWCameraSettle* settle, int32_t* settling, lw::SLWImage* frames,
                    int frameError, int* error);

// Whether the frame cameraLink holds (with access) can show the picture shown on display: it was
// filled at least the margin after the output presented the picture (FrameCanShowPicture,
// bounded by kPictureWaitMs). True for a frame that cannot be read: taking it reports that.
bool CameraFrameShowsPicture(CLWInterOb* cameraLink, CLWDataSet* display,
                             const SLWShownPicture& shown);
// How long after the output presented a picture the frame cameraLink holds (with access) must
// have been filled to show it, in ms: the frame's own age, as its device stamped its exposure,
// and one frame interval more (the exposure's length, a stamp at the exposure's end), so that its
// exposure began after the present, however fast the camera is paced. For a camera that stamps
// no exposure, one of its pacing intervals (its agent's idle interval, the time a change is given
// to reach the camera's frames).
uint32_t CameraFrameMarginMs(CLWInterOb* cameraLink);
inline constexpr uint32_t kPictureWaitMs = 20'000;  // only reached when an output stopped

class CLWStepAgent : public CLWProcessAgent {
 public:
  enum class AnswerForm : int32_t { kMessage, kCycle };

  int32_t bInteractionOpen = 0;
  int32_t qMembers = 0;                // members of the open interaction
  CLWDataSet* pSessionSet = nullptr;   // the session's data set
  CLWInterOb* pSessionLink = nullptr;  // the step's link to it (hears nothing)
  CLWDataSet* pGuiSet = nullptr;       // the GUI data set of the session's relay, when given
  CLWInterOb* pGuiLink = nullptr;      // the step's link to it
  CLWAgent* pGuiAgent = nullptr;       // the relay that owns it
  AnswerForm answerForm = AnswerForm::kMessage;
  // A step that measures while its dialog shows (message form) keeps its cycles then.
  int32_t bCyclesWhileOpen = 0;
  // A step whose dialogs give answers besides next and back a meaning of their own takes them
  // in OnAnswer; otherwise the frame fails them with 84 (aborted).
  int32_t bTakesEveryAnswer = 0;

  explicit CLWStepAgent(int32_t agentType);
  ~CLWStepAgent() override;

  // Frees the run's buffers (ReleaseRun), clears the interaction flag and the bound pointers.
  int OnRelease() override;
  // Ends an interaction the step left open (the relay gets AM_END_INTERACTION while the notify
  // word still reads open), then OnStepDeactivate.
  int OnDeactivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

 protected:
  // --- what each step provides ------------------------------------------------------------
  // The work of the current workflow step in a cycle: 1 go on, 0 done, -1 failed (error set).
  virtual int OnCycle(int* error) = 0;
  // The front end closed the interaction with next (2) or back (4), or, with
  // bTakesEveryAnswer, with any other answer. Base: next ends the step (0), back fails it with
  // 86, anything else with 84.
  virtual int OnAnswer(int32_t notify, int* error);
  // A member the front end changed while the dialog stays open, applied to the session data
  // set (held exclusively by the caller; null for a step bound to none, which applies it to its
  // own records). 1 applied as the front end shows it; anything else
  // (not applied, or applied with more to tell) unlocks the session data set with notification,
  // so that the relay re-sends its real state.
  virtual int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                CLWDataSet* session);
  // A notification of a link other than the GUI link, held by the link: the step unlocks it.
  // Base: unlock, 1. Watches says which links a step takes such notifications from.
  virtual int OnLinkChanged(CLWInterOb* link, int* error);
  virtual bool Watches(const CLWInterOb* link) const;
  // Whether the step needs the agent of that entity id (an AM_OWNER_ENDING of it ends the step
  // with 78). Base: the GUI relay.
  // The GUI relay and, for a measuring step, the owners of its camera and display data sets.
  virtual bool ReliesOn(int32_t agentId) const;
  // Every other message. Base 1.
  virtual int OnStepMessage(int* error, int32_t* result, int32_t code, intptr_t parameter);
  // The results of a successful step, written into the session data set (held exclusively).
  // Base 1.
  virtual int WriteResults(CLWDataSet* session);
  // Restores what the step changed for its run, whether it succeeded or not. Base 1.
  virtual int RestoreSettings(bool inCycle);
  // The step's own part of the deactivation, after the interaction was closed. Base 1.
  virtual int OnStepDeactivate(int* error);
  // Frees the buffers of one run. Base nothing.
  virtual void ReleaseRun();

  // --- binding (OnCreate) ------------------------------------------------------------------
  // The data set of that id in the core's data-set registry, null when absent.
  CLWDataSet* FindDataSet(int32_t id);
  // *dataSet = the data set of that id; a missing required one gives error 18 (-1), a missing
  // optional one (or id -1) leaves null (1).
  int BindDataSet(int32_t id, bool required, CLWDataSet** dataSet, int* error);
  // Binds the session's data set (required: error 18) and links it without notifications.
  int BindSession(int32_t idSessionSet, int* error);
  // Binds the GUI data set of that id (-1 or absent: none, no failure), links it (change mask
  // 10, link kind 0; error 33) and finds its relay: the interface agent of the data set's name,
  // else the data set's owner. 1, -1 with the error set.
  int BindGui(int32_t idGuiSet, int* error);
  // Links a data set whose writes the step must hear: a trigger link (its cycles wait for the
  // data set) or a plain one. Error 33.
  int LinkDataSet(CLWDataSet* dataSet, uint32_t mask, int32_t kind, CLWInterOb** link, int* error);
  // A measuring step's data sets: the camera's (its owner's writes heard through a link of
  // cameraKind) and the display's (linked plainly) bound and linked, then the session and the
  // GUI. 1, -1 with the error set in params.
  int BindMeasureSets(CLWMeasureStepParam* params, int32_t cameraKind, CLWDataSet** cameraSet,
                      CLWInterOb** cameraLink, CLWDataSet** displaySet, CLWInterOb** displayLink);
  // The links BindMeasureSets made, which the step relies on.
  CLWInterOb* pMeasureCameraLink = nullptr;
  CLWInterOb* pMeasureDisplayLink = nullptr;
  // Creates made (null: out of memory) as the step's own data set under the step's name and
  // links it without notifications; the link's bookkeeping owns it then. 1; -1 with the error
  // in params (30, 13 or the data set's own), nothing left behind.
  int CreateOwnDataSet(CLWDataSet* made, CLWAgentCreateParam* params, CLWDataSet** dataSet,
                       CLWInterOb** link);
  // The end of OnCreate: interaction closed, a cycle needs a tick.
  void BeginCycles();

  // --- interactions ------------------------------------------------------------------------
  // Opens an interaction of that type with the members in order: 19 when the relay's notify
  // word cannot be read, 84 when one of its interactions is still open or the request could not
  // be handed over, 43 for a member that cannot be added, 9 without GUI link. On success the
  // workflow step becomes nextStep, the interaction-open flag is set and, in the cycle form,
  // the GUI link is asked to become a trigger link with bit 0 of the mask cleared; 1.
  int OpenInteraction(int32_t interactionType, const SLWGuiDataEntry* members, int32_t count,
                      int32_t nextStep, bool inCycle, int* error);
  // Opens the message dialog (interaction 9) of message code: {code, 1} written to the
  // session's command channel, which its one member reads untracked. busyError when the
  // session data set cannot be held; otherwise as OpenInteraction.
  int OpenMessage(int32_t code, int32_t nextStep, bool inCycle, int busyError, int* error);
  // The answer held by the GUI link's notification: open applies the changed members (1);
  // next and back (with bTakesEveryAnswer every answer) close the interaction and go to
  // OnAnswer; anything else fails with 84.
  int TakeAnswer(bool inCycle, int* error);

  // --- cycles ------------------------------------------------------------------------------
  // Asks that bit 0 of the cycle-requirement mask be set (a cycle needs a tick) or cleared.
  void RequestTickBit(bool set);
  // Asks that a link become a trigger or a plain link.
  static void RequestLinkKind(CLWInterOb* link, int32_t kind);
  // Applies the step's requests at once (outside a cycle): the link's pending settings, then
  // the mask.
  void ApplyPendingNow(CLWInterOb* link);

  // A measuring step's end: its camera link plain again and a cycle needing a tick, at once
  // outside a cycle. 1.
  int RestoreMeasureLink(CLWInterOb* cameraLink, bool inCycle);
  // The camera's frame descriptor (channel 44) through its link, taking read access unless the
  // link holds it (a notified frame). 1, 0 unreadable or invalid.
  int ReadCameraDesc(CLWInterOb* cameraLink, lw::SLWImageDesc* desc);
  // Whether the agent of that entity id owns the data set behind link.
  static bool LinkOwnerIs(CLWInterOb* link, int32_t agentId);

  // --- progress ----------------------------------------------------------------------------
  // Adds amount to the session's progress position, within 0 and the record's limit; written
  // only when it changed. The new position, -1 when the session data set could not be taken.
  int32_t AddProgress(int32_t amount);

 private:
  int Finish(int result, bool inCycle, int* error);
  int ApplyOpenChanges(CLWInterOb* link);
  bool IsGuiLink(intptr_t parameter) const;
};

}  // namespace LWRunTimeEnvironement

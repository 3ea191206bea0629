#pragma once
// The display output agent CLWIA_DxDisplay: one output, normally a full-screen window on one
// display, driven only through its data set (registered under the agent's name) and its agent
// messages. This file holds its creation with data sets and links, its life-cycle hooks, the
// activation that claims the display, opens the window and the render device and keeps the
// machine from blanking the display, and the output window's procedure and snapshot.
//
// Every hook runs on the agent thread except construction and OnCreate, which run on the
// creating agent's thread inside the factory. The render device is reached through
// IDxOutputDevice (core/output/dx_output_device.h).
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/agents/agent_kinds.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/dx_content.h"
#include "core/output/content_exchange_slot.h"
#include "core/output/dx_display_requests.h"
#include "core/output/dx_output_device.h"
#include "core/output/dx_output_window.h"
#include "core/output/homography_mesh.h"
#include "core/output/output_overlays.h"
#include "core/output/render_job.h"
#include "core/output/shader_set.h"
#include "core/output/vsync_phase.h"
#include "core/runtime/calibration_defaults.h"
#include "core/runtime/display_window.h"
#include "core/runtime/frame_pacer.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

class CLWDataSet;

// Agent message of the window snapshot, and the one that tells the parent the output window
// was placed anew.
inline constexpr int32_t kAgentMsgSnapshot = 97;
inline constexpr int32_t kAgentMsgOutputPlaced = 76;
// Agent message that publishes the next queued input event.
inline constexpr int32_t kAgentMsgPublishInput = 69;
// Agent messages that open and withdraw the output's own slot on the content board.
inline constexpr int32_t kAgentMsgBoardCaptureOn = 81;
inline constexpr int32_t kAgentMsgBoardCaptureOff = 82;

class CLWIA_DxDisplay : public CLWActiveAgent {
 public:
  // --- data-set access ---
  CLWDataSet* pResources = nullptr;  // "MANAGE_RESOURCE", not owned
  CLWInterOb* pResourceLink = nullptr;
  CLWInterOb* pCompoundLink = nullptr;  // "MANAGE_ABSRESOURCE"
  CLWInterOb* pBoardLink = nullptr;     // "CURRENT_IMGCNTBOARD"
  CLWInterOb* pOwnLink = nullptr;       // the own CLWDS_DxDisplay
  CLWInterOb* pUciLink = nullptr;
  int32_t idUci = -1;
  CLWInterOb* pTimeSyncLink = nullptr;
  CLWInterOb* pSourceLink = nullptr;
  int32_t idSource = -1;
  lwos::HINSTANCE hInstance = nullptr;

  // --- view, display, device mode ---
  lw::SLWDxOutputWindowState windowState;  // view record, display rectangle, shown counter ...
  lw::SLWDeviceInfo deviceInfo;
  int32_t rcWork[4] = {0, 0, 0, 0};
  int32_t tDevice = CLWIAP_DxDisplay::kOwnWindowMode;
  void* pExtDevice = nullptr;
  int32_t bOwnWindow = 1;
  int32_t bCalibContentFlags = 0;
  int32_t bNoCompoundNotify = 0;
  lw::SLWDisplayWindow window;

  // --- rendering ---
  std::unique_ptr<lw::IDxOutputDevice> device;
  lw::SLWDxDisplayParam param;
  int32_t inputFocus[2] = {0, 0};
  int32_t renderOptions = 0;
  int32_t ownCompound = -1;
  int32_t selectedContent = -1;
  double performanceFrequency = 0.0;
  lw::SLWFramePacer pacer;
  // Counter values kept by the refresh measurement (vertical-blank samples).
  int32_t nRefreshSamples = 0;
  int64_t refreshSamples[30] = {};
  // Where the display is in its refresh cycle; its period comes from the refresh measurement.
  lw::SLWVSyncPhase vsyncPhase;
  lwos::HANDLE hFrameEvent = nullptr;
  int64_t frameTime = 0;

  // --- saved system settings ---
  int32_t bSettingsSaved = 0;
  int32_t savedScreenSaver = 0;
  int32_t savedLowPower = 0;
  int32_t savedPowerOff = 0;
  uint32_t savedExecutionState = 0;
  int32_t bComInitialised = 0;
  int32_t bTimerRunning = 0;
  int32_t recoveryRetries = 0;
  // Valid word, the pass set's four words and five capability words of the device.
  int32_t capability[10] = {};

  CLWIA_DxDisplay();
  ~CLWIA_DxDisplay() override;

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  int StartOutput(CLWInterOb* compoundLink, int* error);
  int StopOutput(int* error);
  int MeasureRefresh();
  // Agent message 64: the window's new place. Every device presents into a window on this
  // platform (there is no exclusive full-screen mode), so the windowed way is taken: with a
  // parameter and an unchanged client area nothing is done (0); else the client and window
  // rectangles are taken over, the render parameters get the client size, the device is checked
  // and the parent hears message 76 with the agent's id. 0 when not started, 1 in external mode,
  // -1 without window or when the device check fails, else 1.
  int PlaceWindow(intptr_t parameter);
  // Agent message 97: the client area as "CurrDisplayOutput_ID<id>.bmp" in the data folder.
  int SaveSnapshot();
  // The homography mesh of a GPU image job (lw::BuildHomographyMesh over the output's scratch
  // grid); on the agent's thread with its device current.
  int BuildHomographyMesh(lw::SLWRenderJob* job, const lw::SLWHomography* homography,
                          const lw::SLWQuadTexCoords* quad) {
    return lw::BuildHomographyMesh(job, homography, quad, &homographyScratch);
  }
  lw::SLWHomographyMeshScratch homographyScratch;

  // --- content taken over from the data sets ---
  lw::SLWShaderSet shaders;     // built with the first frame that draws
  lw::SLWRenderJob firstJob;    // the plain content (kind 2 once an image arrived)
  lw::SLWRenderJob contentJob;  // the correction job of the selected calibration
  lw::SLWRenderJob composeJob;  // scratch of the layer composition
  lw::SLWContentExchangeSlot exchangeSlot;
  int32_t bContentThroughSlot = 0;   // a content source fills the exchange slot
  lw::SLWRenderJob overlayJob;       // overlay request (grid, point markers, caption)
  lw::SLWRenderJob overlayImageJob;  // overlay image
  lw::SLWImage contentImage;         // the last uploaded image, shown again after a reset
  lw::SLWWarpGrid contentGrid;
  lw::SLWWarpGrid secondGrid;
  SLWContentPlacement contentPlacement;
  float contentGeometry[4] = {0.0f, 0.5f, 0.2f, 0.5f};
  uint32_t contentFlags = 0;  // the content record's flags kept with the job (0x77)
  float contentGamma = 1.0f;
  int32_t bOverlayInUse = 0;
  int32_t bAntiAlias = 0;
  int32_t bBorder = 0;
  int32_t lastCalibId = 0;
  // The content clock: a new content frame arrived; its tick is still to be written.
  int32_t bNewContentFrame = 0;
  int32_t bContentTimePending = 0;
  int64_t contentTime = 0;
  lwos::HANDLE pendingSync = nullptr;  // a writer's hand-over event for the next present
  int32_t lastError = 0;               // the error word of the last failed handler or frame
  std::atomic<int32_t> framesPresented{0};
  // Called after every present of the direct path (tests read the frame back there).
  std::atomic<void (*)(CLWIA_DxDisplay* agent)> presentHook{nullptr};

  // Device check and recovery before every render, job and placement: 1 usable; 0 recovery
  // pending (message 87 posted); -1 failed, with the error number in *error (optional).
  int CheckDevice(int* error);
  // Takes over what changed in the data set behind link (the own one or the content source):
  // *frameWanted says whether a frame should follow, *stillHeld whether link still holds its
  // access. 1 handled, -1 failed (the device check failed).
  int ApplyDataSetChanges(int32_t* frameWanted, int32_t* stillHeld, int32_t cycle,
                          CLWInterOb* link);
  // Renders one frame and presents it. 1 presented or nothing to draw, 0 or -1 failed, the
  // error number in *error (optional).
  int RenderFrame(int32_t publish, int* error);
  // Message 35: draws the caller's content through the correction into its device.
  int DirectRender(SLWUMA_GUIDirectRenderRequest* request);
  // Message 40: the display content information record.
  int FillContentInfo(SLWDisplayContentInfo* info);
  // The content job's vertex buffer for the grid and the output size (lw::BuildCornerMesh): 1, 0
  // for an invalid quad or a grid the warp mesh would draw, -1 on failure.
  int BuildContentMesh(lw::SLWRenderJob* job, const lw::SLWWarpGrid* grid, int32_t width,
                       int32_t height, const lw::SLWQuadTexCoords* quad, int32_t contentIndex,
                       int32_t flags);
  // The job that draws a grid's camera model for off-screen renders. 1, 0.
  int BuildModelJob(const lw::SLWWarpGrid* grid, lw::SLWRenderJob* job, int32_t width,
                    int32_t height, int32_t contentIndex, int32_t flags, int32_t bSwitch,
                    lw::SLWRenderTexture* translation);
  // The frame through the present queue's write buffer, presented by the present thread.
  int RenderQueuedFrame(int* error);
  // The overlay image composed over *texture (its replacement for this frame when composed).
  // 1 composed, 0 nothing to compose or failed (the texture unchanged).
  int ComposeLayers(lw::SLWRenderTexture** texture);
  // Draws job with source standing in for its content texture (or the content job itself).
  int DrawContentWith(lw::SLWRenderJob* job, const lw::SLWRenderTexture* source, int32_t flag);
  // The ramp pass of the colour set-ups: kind 18, which the dispatcher does not draw.
  int DrawRampPass(const lw::SLWRenderJob* source, const int32_t* modeA, const float* valuesA,
                   const int32_t* modeB, const float* valuesB, const lw::SLWColorFactors* factors,
                   lw::SLWRenderTexture* target);
  // Re-renders the camera-map job's camera map from its base and delta maps; in external mode
  // only marks it pending for the next direct render. 1 done (or pending), 0 not applicable or
  // failed.
  int RerenderCameraMap();
  int32_t bCameraMapPending = 0;

  // --- calibration compounds and content selection ---
  lw::SLWArray<lw::SLWCalibCompound> compounds;  // from "MANAGE_ABSRESOURCE" channel 31
  lw::SLWCalibData* calibCopy = nullptr;         // the own calibration, owned
  // The compound reaction with link held for reading (released here): the own compound found
  // anew, its content selected when it changed (compare: by its identity words). 1, -1 when the
  // device check fails.
  int OnCompoundsChanged(CLWInterOb* link, int32_t compare);
  // Chooses the calibration shown (tCalibContent 0, 3 or 4) and builds the content job the
  // device can draw. 1 selected or nothing to select, 0 no usable calibration, -1 failed.
  int SelectContent(CLWInterOb* link, const lw::SLWRenderJob* keep);
  // The compound list read through link (held for reading); the own compound's index or -1.
  int32_t ReadOwnCompound(CLWInterOb* link);
  // Lets the content source go. 1, 0 when removing its link failed.
  int ReleaseContentSource();
  // The mask record into the content job's mask texture. 1 applied, 0 not.
  int ApplyMask(const lw::SLWMask* mask);
  // The first render job becomes an opaque black quad over the output.
  int BuildBlackQuad();

  // --- overlays (dx_display_overlays.cpp) ---
  // The statistics box, fill times and present interval of the statistics text.
  lw::SLWOutputStatistics statistics;
  // The warp mesh the grid lines follow once the output has one built (not owned).
  lw::SLWWarpMesh* gridOverlayMesh = nullptr;
  // The statistics text over the frame drawn from drawn (its first texture's format) and
  // content: 1, 0 without the output's font.
  int DrawStatistics(lw::SLWRenderJob* drawn, const lw::SLWRenderTexture* content,
                     double secondsPerFrame);
  // The overlay job as a caption (prefix and caption optional). 1, 0 without font.
  int BuildCaption(const char* prefix, const char16_t* caption);
  // The overlay job as numbered point markers (a marker list) or their textures alone. 1, 0
  // without device or with fewer than 4 points, -1 when a texture or an array cannot be made.
  int BuildPointMarkers(const lw::SLWWarpGrid* grid);
  // The overlay job as the grid's markers and lines (only the markers with pointsOnly). Results
  // as BuildPointMarkers.
  int BuildGridOverlay(const lw::SLWWarpGrid* grid, int32_t pointsOnly);
  // job as an opaque black unit quad of position and colour vertices (kind 1). 1, 0.
  int BuildBlackQuad(lw::SLWRenderJob* job);

  // --- window input, cursor, window definition and content board (dx_display_input.cpp) ---
  // A keyboard or mouse message of the output window: 1 consumed, 0 not.
  int HandleWindowInput(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam);
  // The oldest queued input event into channel 124 of "%s_UCI" (message 69 retries a busy
  // link). 1, 0 with an empty queue, -1 on failure (the event stays queued).
  int PublishInputEvent();
  int OnMouseHover();
  int OnMouseButtonDown();
  // Hover and leave tracking where allowed and not active; 1 when something was requested.
  int TrackCursor();
  int SetPendingMenu(lw::SLWOutputMenu* menu);
  int32_t DecrementShownCounter();
  int IsStatisticsItemChecked();
  void CopyViewRecord(SLWInitialView* destination) const;
  // The own display's definition read through the "MANAGE_RESOURCE" link (held by its
  // notification, released here) into windowDefinition and the device information. 1, -1.
  int TakeWindowDefinition(CLWInterOb* link);
  // The window procedure's input messages with their cursor checks (hover, leave, button
  // presses); true when the procedure returns 0 without default processing.
  bool RouteWindowInput(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam);
  // The window's frame removed (the window maximised) or put back. 1.
  int ToggleFrame();
  // The own slot on "CURRENT_IMGCNTBOARD" (message 81 on, 82 and the output's stop off): 1 done
  // or nothing to do, 0 not done (a claim whose slot does not appear is withdrawn).
  int SetBoardCapture(int32_t boardId, int32_t on);
  // Subscribes the board slots of layers (in list order) or drops the subscription. 1 done or
  // nothing to do, 0 not done.
  int RegisterBoardLayers(const lw::SLWArray<int32_t>* layers, int32_t registerSwitch);
  lw::SLWImage* boardCapture = nullptr;  // the image of the own board slot, not owned
  int32_t bBoardLayersSubscribed = 0;
  // The current and the previous slot lists read from the board (dx_display_input.cpp).
  struct BoardSlots;
  struct BoardSlotsDelete {
    void operator()(BoardSlots* slots) const;
  };
  std::unique_ptr<BoardSlots, BoardSlotsDelete> boardSlots;
  SLWOutputWindowDef windowDefinition;
  int32_t bMaximisedByFrame = 0;
  uint32_t lastLeftPress = 0;
  // The tick count of a left press (tests give the times of their own).
  std::atomic<uint32_t (*)()> inputClock{&lwos::GetTickCount};

  const SLWInitialView& view() const { return windowState.view; }

 private:
  // One channel-18 operation on "MANAGE_RESOURCE" under an exclusive hold; notify says whether
  // the release wakes the subscribers. The operation's result, or -2 when the hold failed.
  int DisplayResourceOperation(int32_t kind, void* data, bool notify);
  void SaveAndDisablePowerFeatures();
  void RestorePowerFeatures();
  int CreateDataSetsAndLinks(CLWIAP_DxDisplay* p, int* error);
  // The handlers of HandleMessage: 1 handled, -1 failed (the agent then ends itself).
  int HandleDataSetChanged(int32_t cycle, intptr_t parameter);
  int HandleDataSetClosed(int* error, intptr_t parameter);
  int PublishContentTime();
  int ReloadFrameClock();
  void EndOnFailure();
  int ResetAndRestore(int* error);
  // Releases every render job and the shader set's resources.
  void ReleaseRenderJobs();
  // The render context of the device, null without one (or while the device is not made).
  lw::SLWDxRenderContext* Context();
  // Content reactions of ApplyDataSetChanges.
  void ApplyFocus(CLWInterOb* link);
  // The compound reaction with the compound link locked for reading; true when it succeeded.
  bool ReselectContent();
  int ApplyView(CLWInterOb* link, int32_t* frameWanted);
  void ApplyContent(CLWInterOb* link, bool own, int32_t* frameWanted, lwos::HANDLE* sync);
  void ApplyContentImage(const SLWDxContent& record, int32_t* frameWanted);
  void ApplyOverlayImage(CLWInterOb* link, bool own, int32_t* frameWanted);
  // The overlay request (grid overlay or point markers) of channel 105.
  void ApplyOverlayRequest(CLWInterOb* link, bool own, int32_t* frameWanted);
  int UploadContentImage(const lw::SLWImageDesc* desc, const void* pixels, lw::SLWRenderJob* job);
  void HandOver(lwos::HANDLE sync, int32_t frameWanted);
  // Tells the source this output is ready (its frame event), waits at most 10000 ms for the
  // source's handle, presents in between when asked; the event is reset when the wait ran out.
  void ReleaseHandOver(lwos::HANDLE sync, bool present);
  // The present with one retry after 1 ms, the hand-over and the content clock.
  int PresentFrame(int* error);
  void WriteContentTick();
  // Builds the shader set with the first draw; false without a render context.
  bool EnsureShaders();
  bool bEndRequested = false;
  // The operator's keys: G and F2 bring the front end forward, R resets the fill-time extremes,
  // F11 toggles the statistics, F12 moves their box; any other key goes to the front end.
  int HandleFunctionKey(uint32_t key, lwos::WPARAM wParam, lwos::LPARAM lParam);
  // A content-selection request of kind written into the board (the own display id for
  // subscriptions and claims; ids for a subscription), the slot list read before the release
  // with readSlots. 1, 0 when the lock or the write failed (the board then unchanged and not
  // notified).
  int WriteBoardRequest(int32_t kind, const lw::SLWArray<int32_t>* ids, bool readSlots);
};

// The calling thread's cursor show count brought to exactly -1 (hidden) or exactly 0 (shown);
// the count.
int HideCursorExactly();
int ShowCursorExactly();

// The content aspect of a regular warp grid of at least 4 points: the mean row length over the
// mean column length; 0 for any other grid.
float ContentAspectOfGrid(const lw::SLWWarpGrid& grid);

// The output window's procedure (window class kind 2): installed by RegisterDxDisplayAgent.
lwos::LRESULT DxDisplayWindowProc(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                  lwos::LPARAM lParam);

// Gives the factory the output agent's constructor and the window class its procedure. 1, or the
// factory's refusal (0 with its error).
int RegisterDxDisplayAgent(int* error);

}  // namespace LWRunTimeEnvironement

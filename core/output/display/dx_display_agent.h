#pragma once
// The display output agent CLWIA_DxDisplay: one output, normally a full-screen window on one
// display, driven only through its data set (registered under the agent's name) and its agent
// messages. This file holds its creation with data sets and links, its life-cycle hooks, the
// activation that claims the display, opens the window and the render device and keeps the
// machine from blanking the display, and the output window's procedure and snapshot.
//
// Every hook runs on the agent thread except construction and OnCreate, which run on the
// creating agent's thread inside the factory. The render device is reached through
// IDxOutputDevice (core/output/display/dx_output_device.h).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/agents/agent_kinds.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/analysis/map_reports.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/dx_content.h"
#include "core/output/display/content_exchange_slot.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/display/dx_output_device.h"
#include "core/output/display/dx_output_window.h"
#include "core/output/display/output_overlays.h"
#include "core/output/display/vsync_phase.h"
#include "core/output/render/image_jobs.h"
#include "core/output/render/render_job.h"
#include "core/output/render/shader_set.h"
#include "core/output/warp/homography_mesh.h"
#include "core/output/warp/warp_mesh.h"
#include "core/runtime/display/display_window.h"
#include "core/runtime/frame/frame_pacer.h"
#include "core/runtime/records/calibration_defaults.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

class CLWDataSet;
class CLWDS_DxDisplay;

// Agent message of the window snapshot, and the one that tells the parent the output window
// was placed anew.
inline constexpr int32_t kAgentMsgSnapshot = 97;
inline constexpr int32_t kAgentMsgOutputPlaced = 76;
// Agent message that publishes the next queued input event.
inline constexpr int32_t kAgentMsgPublishInput = 69;
// Agent messages that open and withdraw the output's own slot on the content board.
inline constexpr int32_t kAgentMsgBoardChanged = 80;  // a followed board slot changed
// The content job of colour layers, whose layers follow their slots on the content board; the
// first texture slot of layer j is kFirstColourLayerSlot + 3 j.
inline constexpr int32_t kContentKindColourLayers = 16;
inline constexpr int32_t kFirstColourLayerSlot = 6;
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
  // A source linked just now: what it holds already is taken once, not only its next change.
  int32_t bTakeSourceContent = 0;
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
  // A plane of image as "Display<id>_SceneImg.bmp" in the data folder (the host folder when that
  // is empty). 1 written, -1 not.
  int SaveSceneImage(const lw::SLWImage& image, int32_t plane);
  // The homography mesh of a GPU image job (lw::BuildHomographyMesh over the output's scratch
  // grid); on the agent's thread with its device current.
  int BuildHomographyMesh(lw::SLWRenderJob* job, const lw::SLWHomography* homography,
                          const lw::SLWQuadTexCoords* quad) {
    return lw::BuildHomographyMesh(job, homography, quad, &homographyScratch);
  }
  lw::SLWHomographyMeshScratch homographyScratch;
  // The mesh of the last regular grid a content or model job was built from.
  lw::SLWWarpMesh warpMesh;

  // Message 32: a GPU image job into a plane of the caller's image. 1 done (or nothing to do
  // while a device recovery is pending: the plane is then not marked valid), 0 refused (the
  // plane untouched), -1 device failure.
  int RunImageJob(lw::SLWMapRenderRequest* job);
  // Image job 5: the grid's camera model drawn into the float plane (a 0/1 mask for a
  // one-channel image). 1 written, 0 refused or failed.
  int RenderWarpGridMap(int32_t plane, lw::SLWImage* image, const lw::SLWWarpGrid* grid,
                        int32_t contentIndex, int32_t flags, int32_t bSwitch);
  // Image job 8: the plane warped through the grid at a working size (width, height, flags
  // requested), colour adjusted by adjust (four values); pixels outside the grid 0. 1 written, 0
  // refused or failed.
  int RenderWarpedImage(const float* workingSize, int32_t plane, lw::SLWImage* image,
                        const lw::SLWWarpGrid* grid, int32_t contentIndex, int32_t flags,
                        int32_t bSwitch, const float* adjust);
  // Image job 7: the projector-to-camera map in the float plane composed with the canvas map the
  // grid's model draws over the content rectangle rect (left, top, right, bottom; a degenerate
  // one is the whole content) into a projector-to-canvas map. The canvas map is drawn at
  // canvasSize (width, height) when given, else at the image's size. 1 written, 0 refused or
  // failed.
  int ComposeCanvasMap(int32_t plane, lw::SLWImage* image, const lw::SLWWarpGrid* grid,
                       int32_t contentIndex, int32_t flags, int32_t bSwitch, const float* rect,
                       const int32_t* canvasSize = nullptr);
  // The size the warp-map correction draws the content grid's canvas map at: the map's size in
  // map mode; for geometry kind 5 the content calibration's content space, else the canvas width
  // limit at the content grid's view ratio; for the other kinds that limit at the content
  // calibration's view ratio, else the own calibration's content space. A calibration without a
  // content space, or a ratio not above 1e-7, gives the map's size. Kept within the device's
  // texture size.
  void WarpCanvasSize(const lw::SLWCalibData* content, const lw::SLWCalibData& own,
                      int32_t size[2]);
  // Image job 6: the homography's coordinate map into a three-channel float plane. 1, 0.
  int HomographyMap(int32_t plane, lw::SLWImage* image, const lw::SLWHomography* homography);
  // The bicubic camera-map correction (content job kind 26) of a calibration with colour and
  // geometry kinds 3. 1 built, 0 not (the content job then holds what was made so far).
  int BuildBicubicCorrection(const lw::SLWCalibData* calib);
  // The colour-layer set-up (content job kind 16) of a calibration with colour kind 2: one layer
  // per display node, its board id in colourLayerIds. 1 built, 0 not (in own-window mode always:
  // the ramp pass has no program here).
  int BuildColourLayers(const lw::SLWCalibData* calib);
  // The passes of one colour layer of the content job (its slots from firstSlot on) with the
  // layer's image, or without one when the layer left the board. 1 when the last pass was drawn,
  // else 0 (the dispatcher draws no colour-layer pass in this system: the slots stay as they are).
  int RenderColourLayer(const lw::SLWImage* image, int32_t firstSlot);
  // Image job 9: the job's model drawn through its pose into the plane (positions) and, when
  // the job names a second plane, into that one (texture coordinates). 1, 0.
  int ModelMaps(const lw::SLWMapRenderRequest* job);
  // Image job 10: the plane warped through the curved screen's map of the job's parameter set
  // and the content grid. 1, 0.
  int CurvedScreenMap(const lw::SLWMapRenderRequest* job);

  // --- content taken over from the data sets ---
  lw::SLWShaderSet shaders;       // built with the first frame that draws
  lw::SLWRenderJob firstJob;      // the plain content (kind 2 once an image arrived)
  lw::SLWRenderJob contentJob;    // the correction job of the selected calibration
  lw::SLWRenderJob composeJob;    // scratch of the layer composition
  lw::SLWRenderJob antiAliasJob;  // the border-smoothing pass of the correction job's picture
  lw::SLWRenderJob stereoJob;     // side-by-side stereo: both eyes in one double-width target
  lw::SLWContentExchangeSlot exchangeSlot;
  int32_t bContentThroughSlot = 0;   // a content source fills the exchange slot
  lw::SLWRenderJob overlayJob;       // overlay request (grid, point markers, caption)
  lw::SLWRenderJob overlayImageJob;  // overlay image
  lw::SLWImage contentImage;         // the last uploaded image, shown again after a reset
  lw::SLWWarpGrid contentGrid;
  lw::SLWWarpGrid secondGrid;
  SLWContentPlacement contentPlacement;
  float contentGeometry[4] = {0.0f, 0.5f, 0.2f, 0.5f};
  // The content's aspect (width / height) that images asking for it are fitted into; a factor
  // of 0 (no calibration selected) leaves images as they come.
  float contentAspectFactor = 0.0f;
  float contentAspect = 1.0f;
  void ResetContentAspect() {
    contentAspectFactor = 0.0f;
    contentAspect = 1.0f;
  }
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
  // The colour-layer job's composed picture (live content only) through its system-memory copy
  // into image. 1 read, 0 not a colour-layer frame or the copy failed.
  int ReadColourLayerPicture(lw::SLWImage* image);
  // Live colour-layer content: the content job drawn once as the layers' pre-pass into its
  // picture slot, with chosen's first texture as its content. 1 drawn, 0 not (the dispatcher
  // draws nothing for that pass, so it always reports 0); the content job is as before.
  int DrawColourLayerPrePass(lw::SLWRenderJob* chosen);
  // The hand-over with a content source: the phase tracker stops, this output says it is ready
  // (its frame event) and waits at most 10000 ms for the source's handle, then presents (unless
  // onlyRelease), stamps the time and forgets the handle; the event is reset when the wait ran
  // out. A synchronised frame-sequential output with a measured refresh, waiting for the blank,
  // starts the phase tracker at that present.
  void PresentSynchronised(lwos::HANDLE sync, int32_t onlyRelease);
  // The frame's present: through the hand-over when one is pending, else in step with the phase
  // tracker on frames of parity, else plainly with one retry after 1 ms. 1 presented, 0 left
  // out (the tracker held the other parity), -1 failed.
  int PresentFrame(int32_t parity);
  // The present for the frames of parity when the phase tracker accepts the time (raster read,
  // tracker updated), plainly when it does not; afterwards a present in the blank corrects it.
  // 1 presented, 0 left out, -1 failed.
  int PresentInPhase(int32_t parity);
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
  // Draws grid's model job into target (its content index, model flags, optional translation
  // texture; the content matrix as projection with bContentMatrix, else the context's). In
  // external mode only *pending is set. 1 done or pending, 0 no target texture, -1 failed.
  int ApplyWarpGridToTexture(lw::SLWRenderTexture* target, int32_t* pending,
                             const lw::SLWWarpGrid* grid, int32_t contentIndex, int32_t flags,
                             lw::SLWRenderTexture* translation, int32_t bContentMatrix);
  int32_t contentGridPending = 0;
  int32_t secondGridPending = 0;
  int32_t colourCurvePending = 0;
  int32_t correctionStatus = 0;  // the status word of the last correction build
  // The camera-map (kind 4) and warp-map (kind 5) corrections from the own calibration and the
  // content calibration (or null). 1 built, 0 not, the failing step in *status.
  int BuildCameraCorrection(const lw::SLWCalibData* content, int32_t* status,
                            const lw::SLWCalibData* own);
  int BuildWarpCorrection(const lw::SLWCalibData* content, int32_t* status,
                          const lw::SLWCalibData* own);
  // The calibration copy's second mask: mask resampled to the colour-map size as float RGB
  // factors. 1 stored, 0 not (the second mask then empty).
  int PrepareColourMapMask(const lw::SLWMask* mask);
  // Content looked up through a canvas map: the first job becomes the lookup job, and image (its
  // first plane) its canvas map when the image is one (content kind 12), else its content with
  // the colour factors (null: the defaults). 1, 0 refused or failed (the job then cleared).
  int UploadCanvasLookupImage(const lw::SLWImage* image, const lw::SLWColorFactors* factors,
                              uint32_t borderColor);
  // The offset and gain maps of the content flag 0x04 into the correction job. 1 loaded or not
  // needed, 0 not possible (the flag then cleared).
  int LoadColourCorrectionMaps();
  // The colour-correction image of the calibration copy's display node drawn through the blend
  // curve (pivot, log-exponent and gamma in curve[1..3]) from source into target, the plane
  // uploaded into source first with bUpload; white without a plane. 1 done or pending, 0 missing
  // input, -1 failed.
  int RenderColourCurveImage(lw::SLWRenderTexture* target, lw::SLWRenderTexture* source,
                             const float* curve, lw::SLWRenderJob* job, int32_t bUpload);
  float contentMatrix[16] = {};  // the content rectangle's projection of the correction job
  // The coverage read-back of the correction's point map: armed by the job builders, pending
  // after a map changed.
  int32_t bCoverageArmed = 0;
  int32_t bCoveragePending = 0;
  // The coverage of the correction's point map (warp map, reduced warp map, or the camera map
  // through the canvas map) into *coverage. 1 read, 0 not available, -1 failed.
  int ReadCoverage(lw::SLWMapCoverage* coverage);
  lw::SLWArray<lw::SLWMapColumnStats> coverageColumns;  // per map column, from the last read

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
  // Lets the content source go (its channel-128 registration with it). 1, 0 when removing its
  // link failed.
  int ReleaseContentSource();
  // Links the content-source data set of entity id (kept when it is linked already) and, in
  // own-window mode, registers the output in its channel 128. 1 linked, 0 not.
  int LinkContentSource(int32_t id);
  // The output's registration with its content source (channel 128) written (on) or withdrawn;
  // own-window mode only. Withdrawn before the exchange slot goes: a correction agent uses the
  // slots it finds there only while it holds that data set.
  void RegisterWithContentSource(bool on);
  // The exchange slot a registration names, opened for this output: only with texture filling in
  // own-window mode, else null.
  void* SlotForRegistration();
  // The mask record into the content job's mask texture. 1 applied, 0 not.
  int ApplyMask(const lw::SLWMask* mask);
  // The first render job becomes an opaque black quad over the output.
  int BuildBlackQuad();
  // The orthographic content rectangle of the output's render context (lw::ContentRectProjection).
  int ContentRectProjection(const float* requested, float* matrix, float* rectOut, int32_t width,
                            int32_t height);

  // --- overlays (dx_display_overlays.cpp) ---
  // The statistics box, fill times and present interval of the statistics text.
  lw::SLWOutputStatistics statistics;
  // The mesh of the grid overlay's grid, whose curved cell edges its lines follow.
  lw::SLWWarpMesh overlayMesh;
  // The grid the overlay job was last built from, to build it again after a device reset.
  lw::SLWWarpGrid overlayGrid;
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
  // After a device reset: the overlay job of kind as it was, from the kept grid (the grid
  // overlay with only its markers when pointsOnly), the caption without prefix and text.
  // The build's result; 0 for another kind.
  int RebuildOverlay(int32_t kind, int32_t pointsOnly);
  // A copy of the grid an overlay is built from (cleared when it cannot be copied).
  void KeepOverlayGrid(const lw::SLWWarpGrid* grid);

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
  // Message 80 for the board of boardId: the colour layers whose slots changed drawn again (a
  // slot gone: without an image). 1 handled or not this output's board, 0 nothing to follow,
  // -1 failure.
  int OnContentBoardChanged(int32_t boardId);
  // The layer list of a colour-layer content job: the content-board id of each layer.
  lw::SLWArray<int32_t> colourLayerIds;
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
  friend class SLWLentDeviceScope;  // takes a lent device to the agent's thread
  // One channel-18 operation on "MANAGE_RESOURCE" under an exclusive hold; notify says whether
  // the release wakes the subscribers. The operation's result, or -2 when the hold failed.
  int DisplayResourceOperation(int32_t kind, void* data, bool notify);
  void SaveAndDisablePowerFeatures();
  void RestorePowerFeatures();
  int CreateDataSetsAndLinks(CLWIAP_DxDisplay* p, int* error);
  // The handlers of HandleMessage: 1 handled, -1 failed (the agent then ends itself).
  int HandleDataSetChanged(int32_t cycle, intptr_t parameter);
  // The content of a source linked just now, taken as its change would be (once).
  void TakeSourceContent();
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
  // The image into job's content texture, fitted into targetAspect (0: as it comes).
  int UploadContentImage(const lw::SLWImageDesc* desc, const void* pixels, lw::SLWRenderJob* job,
                         float targetAspect = 0.0f);
  // The content record's flags and colour factors taken over by the content job, its gamma
  // texture filled anew for another gamma and the parts drawn from the flags rebuilt (unless
  // suspended).
  void ApplyContentParams(const SLWDxContent& record, bool suspended);
  // The content flags as the content job keeps them: the camera-map and bicubic jobs keep the
  // bits that say where their two maps are.
  int32_t ContentJobFlags(uint32_t flags) const;
  // The aspect images are fitted into when their record asks for it: 0 when none is enabled.
  float UploadAspect(const SLWDxContent& record) const;
  // The frames-per-second and fill-time figures cleared, the interval windows back to 59.
  void ResetStatistics();
  void HandOver(lwos::HANDLE sync, int32_t frameWanted);
  // A presented frame counted, the test hook told.
  void CountPresent();
  // The own data set; null before it is linked.
  CLWDS_DxDisplay* OwnDisplaySet() const;
  // One picture of the own content record taken for the frames (display_data_sets.h).
  void TakeOwnPicture();
  void WriteContentTick();
  // After a new content frame, with bTimeSync: the frame tick into channel 156 (message 67
  // retries a busy data set). 1, -1 when the content-time data set cannot be locked.
  int TickContentClock();
  // A published frame's back buffer into the own slot's picture on the content board, when the
  // output holds one; a failed copy or write leaves the subscribers unwoken.
  void CaptureFrame();
  // The updates external mode left pending, carried out before a direct render: 0 done, else
  // the request's error number.
  int ApplyPendingUpdates();
  // The content job drawn with the caller's texture glName standing in for its content (the
  // content placement copied into it when asked). 1 drawn, 0 not drawable.
  int DrawLentContent(uint32_t glName, bool copyPlacement);
  // The correction job of the full path (1), none for this calibration or device (0), -1 when
  // the calibration copy could not be had again.
  int BuildFullCorrection(const lw::SLWCalibData* content, const lw::SLWCalibData* own);
  int BuildPlainJob(const lw::SLWCalibData* own, int32_t width, int32_t height);
  // The reduced path: the reduced correction, else the content through the gamma texture over
  // the content mesh (kind 12). True when one of them was built.
  bool BuildReducedPath(const lw::SLWCalibData* own, int32_t width, int32_t height);
  // The reduced correction (kind 13): content, gamma curve, the warp map drawn from the content
  // grid and the calibration's mask, for a calibration without geometry kind and with a mask.
  // 1 built, 0 not (the job released, the failing step in *status).
  int BuildReducedCorrection(const lw::SLWCalibData* own, int32_t width, int32_t height,
                             int32_t* status);
  // A round-cave compound's correction (kind 13): content, gamma curve, the curved screen's map
  // at the output's size from the compound's round-cave record, its edge zones as a soft edge. 1
  // built, 0 not (no round-cave record, or the device lacks float maps or the program).
  int BuildRoundCaveCorrection(const lw::SLWCalibData* own, int32_t width, int32_t height);
  // The anti-aliasing job: two render targets of the content size and the smoothing pass's
  // parameters. 1 built, 0 not (the job then released).
  int BuildAntiAliasJob(int32_t width, int32_t height);
  // The side-by-side stereo job: two textures of twice the width and one row more, whose last
  // row carries the stereo header. 1 built, 0 not (the job then released).
  int BuildStereoJob(int32_t width, int32_t height);
  // Both halves of content drawn side by side into the stereo job's target, which is then
  // stretched onto the back buffer with the scene begun. 1, or the frame's error number in
  // *error with its result.
  int DrawSideBySide(const std::function<void()>& drawContent, lw::SLWRenderTexture* content,
                     int* error, int* result);
  // The frame's content drawn into the anti-aliasing job's target, then the job onto the back
  // buffer with the scene begun. 1, or the frame's error number in *error with its result.
  int DrawAntiAliased(const std::function<void()>& drawContent, int* error, int* result);
  // A content grid taken over by the job (its canvas map drawn anew, or its mesh); the previous
  // grid put back when the job cannot take it. 1 taken, 0 not.
  int ApplyContentGrid(const lw::SLWWarpGrid& grid);
  // The camera-map job's colour-correction image drawn again from the copy's colour maps and
  // the content geometry's curve. 1 drawn, 0 not.
  int RerenderColourImage();
  // New colour-map planes for the camera-map job's colour-correction image. 1 applied, 0 not.
  int ApplyColourMaps(const lw::SLWImage& maps);
  // The per-display adjustment entry of this display (channel 143).
  void ApplyCorrectionEntries(CLWInterOb* link, int32_t* frameWanted);
  // The entry's colour-map image shown by the first job (kind 3) in place of content, or, for an
  // entry without one, the image shown dropped. 1 shown or dropped, 0 not.
  int ApplyAdjustmentImage(const lw::SLWImage& image);
  // The builders' shared steps: 0, or the status word of the failing one.
  int32_t PrepareCorrection(int32_t kind, const lw::SLWCalibData* content,
                            const lw::SLWCalibData& own, lw::SLWMask* mask,
                            lw::SLWTextureDesc* format);
  // The preparation, the colour-kind check, the job's quad and its empty slots: 0, or the
  // status word of the failing step.
  int32_t StartCorrectionJob(int32_t kind, const lw::SLWCalibData* content,
                             const lw::SLWCalibData* own, lw::SLWMask* mask,
                             lw::SLWTextureDesc* format);
  // This display's node of the content calibration; for a super compound (its pair form), of
  // the display compound in its chain that the own calibration belongs to. Null without one.
  const lw::SLWCalibDisplayNode* FindDisplayNode(const lw::SLWCalibData& content,
                                                 const lw::SLWCalibData& own);
  int32_t LoadColourCorrection(const lw::SLWCalibData* content, int32_t imageSlot,
                               int32_t sourceSlot);
  int32_t LoadCameraMap(const lw::SLWCalibData* content, const lw::SLWCalibData& own, bool mapMode,
                        const lw::SLWTextureDesc& format);
  // Geometry kind 2 with its second mapping on the CPU (the zero-level homography, or the
  // fourth plane with render option 0x02): the composed map into the camera-map slot. 0, the
  // status word of the failing step, or -1 when the map is drawn on the GPU instead.
  int32_t ComposeCameraMapOnCpu(const lw::SLWCalibData& own);
  // The calibration's map plane 0 (the delta) added to its second mapping into composed (float
  // RGBA of the map size). False when there is no second mapping or a step fails.
  bool ComposeSecondMapping(const lw::SLWCalibData& own, lw::SLWImage* composed);
  // Slot 13 of the camera-map job for colour kinds 0 and 1: the content calibration's second
  // image's auxiliary plane (plane 3), saved as the scene image when the option asks. The slot,
  // or null when there is no such plane or it cannot be uploaded.
  lw::SLWRenderTexture* LoadSecondCanvasInput(const lw::SLWCalibData* content);
  // The content calibration's canvas image as the second warp grid, for a map of w x h. False
  // without a content calibration or when the image is no grid.
  bool ContentCanvasGrid(const lw::SLWCalibData* content, int32_t w, int32_t h);
  // The warp-map job's working map of the map size: the camera position each output pixel sees,
  // by the geometry kind. 0, or the status word of the failing step.
  int32_t MakeWarpMap(const lw::SLWCalibData* content, const lw::SLWCalibData& own,
                      lw::SLWImage* warp);
  bool MakeGammaTexture(lw::SLWRenderTexture* rt);
  // The colour-map plane in source (32-bit) times the calibration copy's second mask, when that
  // holds float factors of the plane's size.
  void ApplySecondMask(lw::SLWRenderTexture* source, const lw::SLWImageDesc& plane);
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

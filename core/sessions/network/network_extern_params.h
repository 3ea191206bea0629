#pragma once
// The external-3D-model road of the network calibration asks every core that takes part for
// the external parameters of each of its chosen displays (request 13, command 10, one display
// at a time); each core answers a display's mask, which marks the display's entry of the
// display-correction record (channel 182) when it holds a camera-to-projector mapping.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/formats/device_param_lists.h"
#include "core/formats/extern_param_xml.h"
#include "core/imaging/records/display_correction.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/network_calib_prepare.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_remote_commands.h"
#include "core/steps/devices/remote_core_sel_step.h"

namespace LWRunTimeEnvironement {

// The command that asks a core for a display's external parameters, addressed by display index.
inline constexpr int32_t kRemoteCommandExternParams = 10;
// Errors: the record not held, no record, a core without an entry or displays, memory, not
// handed over.
inline constexpr int kErrExternOwnSetNotHeld = 19;
inline constexpr int kErrExternNoEntry = 5;
inline constexpr int kErrExternMemory = 43;
inline constexpr int kErrExternNotSent = 75;
inline constexpr int kErrExternNoMoreCores = 21;

// Whether a core takes part in the run: connected, with displays chosen.
bool NetCoreTakesPart(const SLWNetCalibCoreNode& node);

// The display indices of the core's entry in the display-correction record. 1; 0 with err 5
// (no entry of that core, or one without displays).
int ExternParamIndices(const lw::SLWDisplayCorrection& record, const std::string& coreName,
                       std::vector<int32_t>* indices, int* err);

// Fills a core's display indices from the display-correction record: 1; 0 with err 19, 75 or 5.
using SLWExternIndexReader =
    std::function<int(const std::string& coreName, std::vector<int32_t>* indices, int* err)>;

// The request for the display at *partIndex of the first core from *coreIndex on that takes part
// (*coreIndex becomes its position). A core whose indices are empty takes them from the record
// first (*partIndex 0). 0 sent; 1 with err 0 nothing to ask at this position (past its indices,
// or a display done), 1 with err 21 no core left; -1 with err 19, 75, 5 (the reader's) or 75
// (not handed over).
int RequestExternParams(std::vector<SLWNetCalibCoreNode>* cores, size_t* coreIndex,
                        size_t* partIndex, const SLWExternIndexReader& readIndices,
                        const SLWNetCommandSender& send, int* err);

// --- the display-parameter list offered to the front end (step 26) ------------------------------

// The control type of the list, its canvas and one entry per chosen display of the cores.
inline constexpr int32_t kCtrlTypeDisplayParams = 59;
inline constexpr int32_t kDisplayParamCanvasWidth = 1920;
inline constexpr int32_t kDisplayParamCanvasHeight = 1200;
// Each entry is the choice agent's display entry (SLWExternDisplayEntry): the device
// information from the front end's device list lies from its options word on, in the form of
// the device record's extern part (zero when the display is not listed).
// Errors: memory, a name that does not convert or a look-up that failed.
inline constexpr int kErrDisplayParamMemory = 37;
inline constexpr int kErrDisplayParamLookUp = 75;

// A chosen display's wide name: the title the choice gave it, else the name its core lists it
// under (the core's display list).
std::u16string DisplayWideName(const SLWNetCalibCoreNode& core,
                               const lw::SLWRemoteDisplayEntry& display);

// The front end's device information of the display of that name on that core: 1 found, 0 not
// listed (err 21), -1 the look-up failed.
using SLWDeviceInfoLookup = std::function<int(const char* name, const char* coreName,
                                              lw::SLWExternParameter* record, int* err)>;

// The list block: the init buffer {1, 0, 1920, 1200, count}, the work buffer one entry per
// chosen display (kind 0) of every connected core, in the cores' order. 1; 0 with err 37
// (memory) or 75 (a name that does not convert, or a look-up that failed); the block is freed
// first and stays empty on failure.
int MakeDisplayParamList(const std::vector<SLWNetCalibCoreNode>& cores,
                         const SLWDeviceInfoLookup& lookup, lw::SLWUMA_GUICtrlData* block,
                         int* err);

// --- the output-device list the cores are sent (step 27) -----------------------------------------

// The device-parameter block of kind 3 (its remote agent -1, the words at +272, +276 and +288
// 1, the list's size at +292), then the list in its serialised form. 1; 0 with err 43 (memory,
// or the list does not serialise).
inline constexpr int32_t kDeviceParamOutputDevices = 3;
inline constexpr int kErrOutputDevicesNotPacked = 43;
int PackOutputDeviceList(const lw::SLWOutputDeviceParamList& list, std::vector<uint8_t>* aux,
                         int* err);

// --- what the cores are sent of their displays (steps 28-33) ------------------------------------
// Each core that takes part makes display compounds of its chosen displays from compounds the
// master sends (request 14, data kind 14); it is sent the master's output-device list (request
// 23), then each display's displacement image (data kind 7, from the display's displacement
// files) and its camera-to-projector mapping (data kind 10, the mask the core answered at step
// 22). The core's answer to a compound names the compound it made.

inline constexpr int32_t kRemoteKindExternCompound = 14;
inline constexpr int32_t kRemoteKindDisplacement = 7;
inline constexpr int32_t kRemoteKindMapping = 10;
inline constexpr int32_t kNetRequestDataBlock = 14;
inline constexpr int32_t kNetRequestDeviceData = 23;
// Errors: a core without a display list, an invalid record or canvas; memory; an image that
// cannot be had; a mapping that does not serialise; nothing (more) to send.
inline constexpr int kErrExternInvalid = 13;
inline constexpr int kErrExternNoImage = 40;
inline constexpr int kErrExternNotPacked = 74;
inline constexpr int kErrExternSkipped = 1;
inline constexpr int kErrExternNothing = 21;
inline constexpr int kErrExternNoDevices = 5;
// A displacement image's holes: points whose validity is at most the first level are filled from
// their neighbours above it, and take the second.
inline constexpr float kDisplacementHoleLevel = 1.5f;
inline constexpr float kDisplacementFillLevel = 2.0f;

// The first core from *coreIndex on that takes part (*coreIndex becomes its position): the
// compounds it made for the run forgotten, vRemoteIndices its chosen displays (kind 0). 1 with
// err 0, or with err 21 when no core is left; -1 with err 13 (the core holds no display list) or
// 43 (memory).
int CollectCoreDisplayIndices(std::vector<SLWNetCalibCoreNode>* cores, size_t* coreIndex,
                              int* err);

// The content canvas and the geometry of the compounds the cores are sent.
struct SLWExternCompoundForm {
  int32_t width = 800;
  int32_t height = 600;
  int32_t method = 7;
  uint32_t flags = lw::kExtCalibDisplayCompound;
};
// The canvas of the display-parameter list (control type 59 whose first init word has bit 0x1:
// its third and fourth words, each at least 1), else 800 x 600; the method and form bits of the
// run's calibration type when the record's type is valid, else method 7; always a display
// compound.
SLWExternCompoundForm MakeExternCompoundForm(const lw::SLWUMA_GUICtrlData* paramList,
                                             const SLWNetGeoMethod& geo);

// A compound over those displays (1 to 32) as a core takes it: the entry {0, -1, -1, -1, 14, ...,
// 1, size}, the word 1, then the compound record: the canvas as its float RGB camera image, the
// form's method and flags, render flags 67, one used display entry per display. 1; 0 with err 13
// (no display, more than 32, or a canvas whose image does not fit) or 43.
int PackExternCompound(const std::vector<int32_t>& displays, const SLWExternCompoundForm& form,
                       std::vector<uint8_t>* buffer, int* err);

// The compound of the core's display at partIndex (with single-display compounds), else of all
// its displays at the first position, sent as a data block. 0 sent; 1 with err 21 nothing to
// send here; -1 with err 13, 43 or 75 (not handed over).
int SendExternCompound(const SLWNetCalibCoreNode& core, size_t partIndex, bool singleDisplay,
                       const SLWExternCompoundForm& form, const SLWNetBlockSender& send,
                       int* err);

// The step the road's loops go to after step 29 or 33 (the core's next display: 28 or 31, else
// the next step) and after step 34 (the next core: 28; after the last core, the results: 44),
// the indices moved on (a loop's index back to 0 once it ends). -1: the next step.
int32_t ExternRoadLoopStep(int32_t step, size_t* coreIndex, size_t* partIndex, size_t parts,
                           size_t cores);

// Hands one request with its payload to the core of that name: 1 handed over, 0 not.
using SLWNetPayloadSender =
    std::function<int(int32_t request, const char* core, const std::vector<uint8_t>& payload)>;

// Whether the controller's answer to a device request (23) is one of display-content
// information (its block of kind 8), which no step waits for.
bool IsDisplayContentAnswer(const lw::SLWNetCtrlRequest& answer);

// The packed output-device list to the core (request 23), unless the core is this one
// (ownName). 0 sent; 1 with err 1 (this core itself); -1 with err 5 (nothing packed) or 75.
int SendOutputDevices(const SLWNetCalibCoreNode& core, const std::string& ownName,
                      const std::vector<uint8_t>& aux, const SLWNetPayloadSender& send, int* err);

// The displacement image of a display of that size from its displacement files (either or both
// given), its holes filled when asked: the entry {0, display, -1, -1, 7, ..., 1, 128 + image
// size}, the image's descriptor (one plane), its plane. 1; 0 with err 21 (no file given), 75 (a
// file does not read) or 40 (memory).
int PackDisplacementMap(int32_t display, const lw::SLWExternParameter& files, int32_t width,
                        int32_t height, bool fillHoles, std::vector<uint8_t>* buffer, int* err);

// The displacement image of the core's display at partIndex, its files taken from the front
// end's device information. 0 sent; 1 skipped with err 1 (no display there), 21 (not a chosen
// display, not in the device list or without files) or 75 (a file does not read); -1 with err
// 40, or 75 (the look-up failed, or not handed over).
int SendDisplacementMap(const SLWNetCalibCoreNode& core, size_t partIndex,
                        const SLWDeviceInfoLookup& lookup, bool fillHoles,
                        const SLWNetBlockSender& send, int* err);

// The camera-to-projector mapping the record keeps of that core's display: its display entry
// marked mapped and a correction entry of that core and display whose mask holds mapping data;
// null otherwise.
const lw::SLWMask* FindDisplayMapping(const lw::SLWDisplayCorrection& record,
                                      const std::string& coreName, int32_t display);

// The mapping of that display: the entry {0, display, -1, -1, 10, ..., 1, size}, then the mask's
// memory form. 1; 0 with err 74 (it does not serialise) or 43.
int PackDisplayMapping(int32_t display, const lw::SLWMask& mask, std::vector<uint8_t>* buffer,
                       int* err);

// The mapping of the core's display at partIndex packed from the record. 1 packed; 0 with err 1
// (no display there, or none kept); -1 with err 74 or 43.
int PackCoreDisplayMapping(const lw::SLWDisplayCorrection& record, const SLWNetCalibCoreNode& core,
                           size_t partIndex, std::vector<uint8_t>* buffer, int* err);

// Keeps a display's mask in the record: the correction entry of that core and display (made when
// missing) takes the mask and, when it holds mapping data, the state bit of a mask to be written
// back. 1; 0 when memory runs out.
int KeepCorrectionMask(lw::SLWDisplayCorrection* record, const std::string& coreName,
                       const lw::SLWRemoteDisplayEntry& display, const lw::SLWMask& mask);

}  // namespace LWRunTimeEnvironement

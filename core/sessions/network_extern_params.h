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
#include "core/runtime/gui_ctrl_data.h"
#include "core/sessions/network_calib_session.h"
#include "core/sessions/network_remote_commands.h"
#include "core/steps/remote_core_sel_step.h"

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

}  // namespace LWRunTimeEnvironement

#pragma once
// The interactive stages of the network calibration each run as a step agent of the session:
// the session's process agents are stopped, the stage's agent made and linked to the session
// (its message 48 reaches the session), and the process agents started again; the session then
// waits for the agent's end. A stage that is not interactive is done at once without an agent.
// Each stage names its own error for each of the four points at which the start can fail.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

// The errors of a stage's start: its process agents not stopped, its agent not made, not linked,
// the process agents not started again. 0: the failure has no error number.
struct SLWStepAgentErrors {
  int stop = 0;
  int create = 0;
  int link = 0;
  int start = 0;
};

inline constexpr SLWStepAgentErrors kChoiceAgentErrors{44, 29, 43, 51};    // choices, parameters
inline constexpr SLWStepAgentErrors kCoreCalibAgentErrors{44, 51, 43, 52};  // a core's calibration
inline constexpr SLWStepAgentErrors kManualAgentErrors{54, 29, 43, 2};      // manual adjustment
inline constexpr SLWStepAgentErrors kCorrectionAgentErrors{65, 29, 62, 51};  // correction preview

// The four points of a start, as the session does them.
struct SLWStepAgentStart {
  std::function<int()> stopAll;                         // 1 stopped
  std::function<int(CLWAgent** agent, int* error)> create;  // 1 made
  std::function<int(CLWAgent* agent)> link;             // 1 linked
  std::function<int()> startAll;                        // 1 started
};

// Starts a stage's agent: without interaction (and unless the stage always shows its agent) the
// stage is done, 1 with *out 1 and nothing stopped or made; otherwise 0 with *out 0 when the
// agent runs (the session waits for its end), or -1 with *out the stage's error for the point
// that failed.
int StartNetStepAgent(bool interactive, const SLWStepAgentErrors& errors,
                      const SLWStepAgentStart& start, int* out);

// --- the manual adjustment's preset and the correction preview -----------------------------------

// The preset of the manual adjustment across cores: reset, then one entry per chosen display of
// every connected core (numbered in order, named after its core, its agent the core's network
// presenter, kind 22). A previous super compound adjusted by hand (flag 0x100) is let go; any
// other previous one makes the two mode words 1 and 3 (its compounds chosen per core). Without
// one that stays, a valid blend value of the method gives the arrangement (1 a grid, 2 a row,
// 3 a column). The preset is marked valid. 1 a previous super compound stays; 0 none; -1 with
// err 13 (no display chosen) or 43 (memory).
int FillManualPreset(const std::vector<SLWNetCalibCoreNode>& cores, const SLWNetGeoMethod& geo,
                     lw::SLWCalibData* previous, lw::SLWManualMPPreset* preset, int* err);

// The display-correction record of the correction preview, from the run's super compound: its
// compound record, render parameters (its render flags and 16, its kept ratio), colour factors,
// warp grid and picture (its camera picture as 24-bit colour, else 256 x 256 white), and for
// each connected core whose display list lists the super compound (by its creation time) an
// entry addressed as the correction agent sends: the core's presenter, the core's number of the
// super compound, target kind 4, with the core's chosen displays. 1; 37 (grid or picture) or 43.
int FillCorrectionPreview(const lw::SLWCalibData& super,
                          const std::vector<SLWNetCalibCoreNode>& cores,
                          lw::SLWDisplayCorrection* record);

// --- the compounds a core offers for the user's choice ------------------------------------------

// The control type of the compound list, and the size of one of its entries: the kind word, the
// running index and a wide text of 264 characters.
inline constexpr int32_t kCompoundListType = 6;
inline constexpr uint32_t kCompoundListEntrySize = 536;

// The text of one compound as the user chooses among them: (core) "yymmdd hh:mm:ss" camera size:
// (w x h) name: "name", the camera size "unknown" when not known, the name "Display Compound n"
// when the compound has none. At most 263 characters.
std::u16string DescribeCompound(const std::string& coreName, const lw::SLWCalibCompound& compound);

// The core's compounds (a whole number of compound records) offered in *block: type 6, the init
// buffer {1, count, 536} and one entry per compound in order {kindWord, its index, its text}.
// 1; 0 with err 5 (no list) or 43 (the block not grown).
int DescribeCompounds(const std::string& coreName, const std::vector<uint8_t>* compounds,
                      int32_t kindWord, lw::SLWUMA_GUICtrlData* block, int* err);

// The init buffer of a remote-core member of the calibration choice (control type 28): its first
// word (25 the core, or a request to it), the core's name (72 characters) from word 1 and the
// compound kind word 9 in word 20.
inline constexpr int32_t kRemoteCoreMemberType = 28;
inline constexpr int32_t kCompoundKindWord = 9;
std::array<uint8_t, 88> RemoteCoreMember(const std::string& name, int32_t first = 25);

// Whether a previous calibration is held (a grid or a scatter calibration).
bool HoldsCalibration(const lw::SLWCalibData& calibration);

// The manual adjustment's common grid taken from a previous calibration: outside rectangle mode
// and when that calibration's grid has more than 3 points. 1 taken, 0 nothing to take, -1 not
// copied.
int TakePreviousGrid(const lw::SLWCalibData& previous, lw::SLWManualMPState* state);

}  // namespace LWRunTimeEnvironement

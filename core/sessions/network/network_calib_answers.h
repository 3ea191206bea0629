#pragma once
// What the network calibration makes of the data other cores answer: the calibration-set files
// a core lists (request 15) as the front end's choice, the resource entries a core reports
// (request 21), and the data a core answers for one of its displays or compounds (request 13:
// blend data and images, display boundaries, display poses).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "core/sessions/network/compound/network_compound_collect.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_remote_commands.h"
#include "platform/os/directory_listing.h"

namespace LWRunTimeEnvironement {

// The control type of a core's set-file list for the front end, its init buffer's words.
inline constexpr int32_t kCtrlTypeCoreSetFiles = 28;
inline constexpr uint32_t kCoreSetFilesInitBytes = 88;
inline constexpr int32_t kCoreSetFilesMark = 9;

// The run's core of that name; null when it takes no part.
SLWNetCalibCoreNode* CoreNamed(std::vector<SLWNetCalibCoreNode>* cores, std::string_view name);
// The run's core an answer of the controller names; null when it takes no part.
SLWNetCalibCoreNode* CoreOf(std::vector<SLWNetCalibCoreNode>* cores,
                            const lw::SLWNetCtrlRequest& answer);

// Whether a listed file is a calibration set: its extension is a dot and three letters, "lws"
// or "lwe" in any case.
bool IsCalibSetFileName(const char* name);
// Keeps the calibration sets among n records (the others' names are cleared): their count.
int32_t KeepCalibSetFiles(lwos::FindDataA* records, int32_t n);

// A core's file-list answer (a 32-bit count and that many 320-byte find records) as the
// front end's member: the init buffer holds the answer's first word, the core's name (72
// characters from word 1), the mark 9 (word 20) and the number of sets kept (word 21); the work
// buffer the kept records (none when no set is kept). 1; -1 when memory runs out (member freed).
int MakeCoreSetFileList(const std::string& coreName, const uint8_t* payload, uint32_t size,
                        lw::SLWUMA_GUICtrlData* member);

// One display's boundaries in a received compound (20 bytes on the wire).
struct SLWNetDisplayBounds {
  int32_t iDisplay = -1;
  float left = 0, top = 0, right = 0, bottom = 0;
};
inline constexpr uint32_t kNetBoundsItemBytes = 20;

// Whether a data answer's kind comes with the header's addressing type: kinds 1, 11 and 15
// address a compound (type 3), kinds 0, 2, 18 and 19 anything else, kind 10 any; other kinds
// none.
bool NetDataKindFitsAddressing(int32_t kind, int32_t addressing);

// The boundary items of a kind-11 answer: count items of itemSize bytes in data. 1; 0 (bounds
// emptied) for an item size other than 20, a negative count, data shorter than the items, or an
// item whose display index is negative or whose rectangle is not finite and ordered.
int ReadDisplayBounds(const uint8_t* data, uint32_t size, int32_t count, int32_t itemSize,
                      std::vector<SLWNetDisplayBounds>* bounds);

// --- the front end's answer on the session's standard interaction ---------------------------------

// What the user decided: nothing, go back, or finish the session.
enum class ENetGuiDecision { kNone, kBack, kFinish };
struct SLWNetGuiAnswer {
  bool publish = false;  // the state record changed: it is written for the front end again
  ENetGuiDecision decision = ENetGuiDecision::kNone;
};

// The front end's answer: the state member (control type 37; null when it did not change) sets
// the run flags' low five bits as far as its masks grant it, and a run whose flags it changed is
// one the front end follows (0x1); the decision member's value (-1 unchanged): LW_NOTIFY_BACK goes
// back, and in a run the front end follows whose steps open no dialogs of their own (neither 0x2
// nor 0x4) the steps open them from now on (0x2); LW_NOTIFY_NEXT finishes.
SLWNetGuiAnswer ApplyNetGuiAnswer(const lw::SLWUMA_GUICtrlData* stateMember, int32_t decision,
                                  SLWNetCalibState* state);

// --- a core's resource entries (the answer to request 21) ---------------------------------------

// The answer's head: {0, whether a list follows, the list's size}, then the list's memory form.
inline constexpr uint32_t kResourceAnswerHeadBytes = 12;

// A core's answer to request 21 as its resource list: 1 taken (the list the answer holds, in its
// memory form as written again here; empty when the answer holds none); 0 no list answer (fewer
// than 12 bytes, or a first word not 0: the list stays); -1 the list does not read (a size beyond
// the payload, a form that does not read or leaves bytes over): the list emptied.
int TakeResourceListAnswer(const uint8_t* payload, uint32_t size, SLWNetCalibCoreNode* node);

// The controller's answer to request 21 into the resource list of the core it names: 1 taken;
// 0 not taken (err 21 a core not in the run, the core's refusal as err, 13 no list answer); -1
// with err 13 the list did not read (emptied). Any other answer: 0 (err 0). err may be null.
int TakeCoreResourceAnswer(std::vector<SLWNetCalibCoreNode>* cores,
                           const lw::SLWNetCtrlRequest& answer, int* err);

// --- the other answers the sequence takes data from -------------------------------------------

// The controller's answer to a data block (request 14) at the steps that have a core file what
// it was sent as a new compound: the header the core gives back (addressing 3) names that
// compound, whose id is appended to the core's received compound ids. 1; 0 with err 11 (a core not in
// the run, no header, or the core's refusal), 13 (not addressed to a compound, or no compound
// id) or 43 (memory).
int TakeRemoteIndexAnswer(std::vector<SLWNetCalibCoreNode>* cores,
                          const lw::SLWNetCtrlRequest& answer, int* err);

// The controller's answer to a front-end message (request 22): the message record as the core
// took it (28 bytes or more, message 1062) says whether the core's front end is now hidden (its
// fourth word 0). 1 taken; 0 with err 11 (a core not in the run or the core's refusal) or 13
// (no such record). Any other answer: 0 (err 0). err may be null.
int TakeFrontendAnswer(std::vector<SLWNetCalibCoreNode>* cores, const lw::SLWNetCtrlRequest& answer,
                       int* err);

// A core whose front end the run hid is asked to show it again (request 22 with the message
// record {0, 1062, 0, 1, 0, 0, 0}) as it is let go; the mark is cleared once asked. 1 (also with
// nothing to show); 0 not handed over (the mark stays).
int ShowCoreFrontendAgain(SLWNetCalibCoreNode* node, const SLWNetRequestSender& send);

// --- the data a core answers (request 13) --------------------------------------------------------

// The data kinds the session stores.
inline constexpr int32_t kNetDataBlend = 0;
inline constexpr int32_t kNetDataPartBlend = 1;
inline constexpr int32_t kNetDataBlendImage = 2;
inline constexpr int32_t kNetDataMask = 10;
inline constexpr int32_t kNetDataBounds = 11;
inline constexpr int32_t kNetDataManualDisplays = 15;
inline constexpr int32_t kNetDataPose = 18;
inline constexpr int32_t kNetDataModelPose = 19;
// The step whose mask answers mark the display-correction record (elsewhere they are let be).
inline constexpr int32_t kNetStepCorrectionMasks = 22;
// The step at which a display's blend data is addressed among all displays (vCompounds at
// qCoreIndex) rather than among the current display's parts.
inline constexpr int32_t kNetStepDisplayBlend = 50;
// Errors of the store: malformed data, no node, compound or display, grid not built, image not
// made, memory, render refused.
inline constexpr int kErrNetDataMalformed = 13;
inline constexpr int kErrNetDataNoTarget = 21;
inline constexpr int kErrNetDataNoGrid = 37;
inline constexpr int kErrNetDataNoImage = 40;
inline constexpr int kErrNetDataNotRead = 74;
inline constexpr int kErrNetDataNoEntry = 75;
inline constexpr int kErrNetDataOwnSetNotHeld = 19;
inline constexpr int kErrNetDataMemory = 43;
inline constexpr int kErrNetDataNotRendered = 89;

// An image that travels as a grid of cells (pixel format 34) rendered into a float RGB image
// whose sides keep ratio (width / height): 1 rendered; 0 refused by the display agent; -1 the
// grid not built from the cells.
using SLWNetCellRenderer =
    std::function<int(const lw::SLWImage& cells, float ratio, lw::SLWImage* image)>;

// Runs work on the display-correction record under the own data set's exclusive hold: work's
// result; 0 with err 19 (not held) or 75 (no record) without running it.
using SLWNetCorrectionAccess = std::function<int(
    const std::function<int(lw::SLWDisplayCorrection* record, int* err)>& work, int* err)>;

// Runs work on the manual-adjustment state (own data set channel 158) under the own data set's
// exclusive hold: work's result; 0 with err 19 (not held) without running it.
using SLWNetManualStateAccess = std::function<int(
    const std::function<int(lw::SLWManualMPState* state, int* err)>& work, int* err)>;

// A core's manual displays (kind 15) merged into the manual-adjustment state, in the form the
// core gives its compound's displays: a count word, then that many transfer records, each a
// display of compound compoundID. The state carries the canvas and common grid of the layout the
// cores were sent (a canvas of 0 refuses the displays); a state without a display yet takes the
// rectangle mode from the first record (no grid image: rectangle mode), later ones must be of the
// same mode. Every display is then added, scaled by the canvas width / height, each with an entry
// of the core's name, and the state becomes valid. 1; 0 with err 21 (a core that does not take
// part in the run: nothing changes), 75 (no count or the first record does not read), 13 (a
// further record that does not read, bytes over, a count not the records', no canvas, a record
// of another compound or mode) or 74 (not added).
int MergeManualDisplays(lw::SLWManualMPState* state, const std::string& coreName, bool coreKnown,
                        int32_t compoundID, const uint8_t* data, uint32_t size, int* err);

// A core's mask answer (a mapping record in its memory form) marks that core's entry of the
// display in the correction record (bit 0x4 of the entry's last word) when it holds mapping
// data, and is kept in the correction entry of that core and display (KeepCorrectionMask). 1; 0
// with err 75 (no entry of that core and display), 74 (the mask does not read) or 43 (memory).
int MarkCorrectionMask(lw::SLWDisplayCorrection* record, const std::string& coreName,
                       int32_t display, const uint8_t* data, uint32_t size, int* err);
inline constexpr int32_t kCorrectionEntryMapped = 0x4;

// Where a data answer goes.
struct SLWNetDataTarget {
  int32_t step = 0;  // the sequence's step
  size_t qCoreIndex = 0;
  size_t qPartIndex = 0;
  SLWNetWorkingSet* set = nullptr;
  std::list<SLWNetCompoundNode>* receivedSets = nullptr;
  // The session's start (100 ns units) each stored pose's image is stamped with.
  uint64_t startStamp = 0;
  SLWNetCellRenderer renderCells;  // none: a grid of cells is refused (89)
  SLWNetCorrectionAccess correction;  // none: a mask answer at step 22 is refused (19)
  SLWNetManualStateAccess manualState;  // none: manual displays are refused (19)
  const std::vector<SLWNetCalibCoreNode>* cores = nullptr;  // the run's cores
};

// A core's data answer (the header it was asked with, then size bytes of data) stored as its
// kind says:
// - 0 one image (its 128-byte head, then one plane; float RGB, or a grid of cells rendered with
//   the ratio of the node's compound camera image) as the display node's blend data; 2 the same
//   as its blend image (a grid of cells with the display's own ratio);
// - 1 a planar image (the head with its plane count, then each plane; float channels) as the
//   blend data of the current part;
// - 10 a display's mask, at step 22 only (elsewhere let be: 1), marks the core's entry of the
//   display (header word 1) in the display-correction record (MarkCorrectionMask);
// - 15 a core's manual displays merged into the manual-adjustment state (MergeManualDisplays);
// - 11 display boundaries (header word 10 the item count and 11 the item size; both 0, as a core
//   gives back the request's own header: whole 20-byte items) into the displays of the received
//   compound at qCoreIndex, which must have the header's compound id;
// - 18 and 19 display poses (2904-byte records, each followed by its image's bytes when its
//   image head is a valid one) into the display node's pose buffer: the valid poses only, each
//   image stamped with the session's start, up to the first record that does not fit.
// The display node is vCompounds at qCoreIndex at step 50 and for poses, otherwise vSuperParts at
// qPartIndex; its display index must be the header's. 1 stored; 0 with err 13 (a kind the
// session does not store, one that does not fit the header's addressing, data shorter than they
// claim or not of the kind's form), 21 (no such node, compound or display), 19, 37, 40, 43, 74,
// 75 or 89.
int StoreRemoteData(const SLWNetDataTarget& target, const std::string& coreName,
                    const SLWRemoteEntry& header, const uint8_t* data, uint32_t size, int* err);

// The controller's answer to a data request (request 13: the header it was asked with, then the
// data) stored by StoreRemoteData. 1 stored; 0 with err: the core's refusal, 13 no data behind
// the header, or the store's error.
int StoreDataAnswer(const SLWNetDataTarget& target, const lw::SLWNetCtrlRequest& answer, int* err);

}  // namespace LWRunTimeEnvironement

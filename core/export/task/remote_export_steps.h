#pragma once
// The export task's work with other cores: the requests it queues for the network controller in
// "NETWORK_CONFIG" and the results it takes from there, the remote cores of an export whose
// super compound spans several cores (collected from the super compound's display table, linked,
// asked for their compounds and calibration items, released again), the answers to those items,
// and the delivery of one exported file: to another core, to a folder of this core or to an
// export box.
//
// The steps work on SLWRemoteExportState, the part of the task agent's state they need, and
// return as the task's step machine expects: 1 nothing (more) to do here, go on; 0 a request
// was sent or the task's continue message posted, wait; -1 failure with an error number. A
// failed request leaves the counters where they are, so that the step machine can fall back.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/imaging/images/image.h"
#include "core/imaging/records/display_table.h"
#include "core/imaging/records/remote_core.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/export_records.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
class CLWInterOb;
}  // namespace LWRunTimeEnvironement

namespace lw {

struct SLWCoreRuntime;

// Commands of the network controller the export uses.
inline constexpr int32_t kNetCmdConnect = 0;
inline constexpr int32_t kNetCmdRelease = 1;  // the task stops using the link
inline constexpr int32_t kNetCmdForwardRequest = 3;
inline constexpr int32_t kNetCmdStopFollowing = 5;
inline constexpr int32_t kNetCmdListCompounds = 12;
inline constexpr int32_t kNetCmdCalibItem = 13;
inline constexpr int32_t kNetCmdFiles = 23;  // device and configuration files

// Error numbers of the steps.
inline constexpr int32_t kRemoteErrNothingToDo = 1;
inline constexpr int32_t kRemoteErrNoMatch = 5;
inline constexpr int32_t kRemoteErrNotConnected = 9;
inline constexpr int32_t kRemoteErrLock = 18;
inline constexpr int32_t kRemoteErrUnknownCore = 21;
inline constexpr int32_t kRemoteErrImage = 40;
inline constexpr int32_t kRemoteErrMemory = 43;
inline constexpr int32_t kRemoteErrNotPosted = 59;
inline constexpr int32_t kRemoteErrNotSent = 74;
inline constexpr int32_t kRemoteErrItemNotSent = 75;
inline constexpr int32_t kRemoteErrSend = 105;
inline constexpr int32_t kRemoteErrCopy = 108;
inline constexpr int32_t kRemoteErrRead = 109;

// --- the network controller's queue ------------------------------------------------------

// Queues a request for the controller through the task's link to "NETWORK_CONFIG": a new node
// with the command, the flag, the sender, the core name (cut to 71 characters) and a copy of
// the payload, written into channel 166 under the link's write access. 1 written; 0 otherwise
// (the node freed, the link's notification dropped).
int SendNetCtrlRequest(LWRunTimeEnvironement::CLWInterOb* link,
                       LWRunTimeEnvironement::CLWAgent* sender, uint32_t payloadSize,
                       const void* payload, int32_t command, const char* core, int32_t wantsResult,
                       uint32_t timeout);
// Takes the sender's first result (channel 167) when the status word says results wait, under
// the link's write access given back without notification. 1 and *result (the caller owns it);
// 0 and null when none waits; -1 (error 18) when the link cannot be locked.
int TakeNetCtrlResult(LWRunTimeEnvironement::CLWInterOb* link, SLWNetCtrlRequest** result,
                      int32_t* error, uint32_t timeout);

// How the steps send: SendNetCtrlRequest's arguments after the link and the sender.
using NetRequestSend = std::function<int(uint32_t payloadSize, const void* payload, int32_t command,
                                         const char* core, int32_t wantsResult)>;
// The sender of a task: SendNetCtrlRequest through its link, as the task.
NetRequestSend LinkSender(LWRunTimeEnvironement::CLWInterOb* link,
                          LWRunTimeEnvironement::CLWAgent* task, uint32_t timeout);

// --- the remote cores of an export ---------------------------------------------------------

struct SLWRemoteExportState {
  SLWList<SLWRemoteCore> remoteCores;
  int32_t remoteIndex = 0;                     // the remote core the steps 3 and 4 work on
  int32_t displayIndex = 0;                    // the display record the steps 7 to 10 work on
  int32_t transferIndex = 0;                   // the transfer record of step 17
  bool networked = false;                      // the task has a link to "NETWORK_CONFIG"
  NetRequestSend send;                         // set when networked
  char localCore[kRemoteCoreNameLength] = {};  // this core's name

  // Node i of the list; null past its end.
  SLWRemoteCore* RemoteCore(int32_t i) const;
  // The first node of that name; null when none has it.
  SLWRemoteCore* FindRemoteCore(const char* name) const;
};

// Step 3: for remote core i, unless it is connected already, sends command 0 with a result and
// marks it connected. Sent: error 0, 0; connected already: error 1, 1; no such core or no link:
// error 21, -1; not sent: error 105, -1.
int ConnectRemoteCore(SLWRemoteExportState* state, int32_t* error);
// Step 4: for remote core i, when it wants its compounds, sends command 12 with a result. Sent:
// error 0, 0; not wanted: error 1, 1; no such core: 21; not connected: 9; not sent: 74 (-1).
int ListRemoteCompounds(SLWRemoteExportState* state, int32_t* error);

// The super compound's display table (an image of pixel format 35 whose first plane holds a
// 4-byte head and then columns x rows entries of 596 bytes) and its time stamp: one remote core
// per used entry of another core, with the entry's core name and calibration-set path and the
// time stamp. A list left from before is cleared (a networked one the caller releases first,
// ReleaseRemoteCores). Not networked: 1 (nothing collected). No table: error 5, 0; a table whose
// sizes do not hold its entries or a time stamp that does not convert: error 75, 0; no memory:
// error 43, 0; else error 0, 1.
int CollectRemoteCores(SLWRemoteExportState* state, const SLWImage* displayTable,
                       const lwos::SYSTEMTIME* timeStamp, int32_t* error);

// Ends the task's use of every remote core in use: the task's registration in the core's
// feature data set (when that data set still exists), then per running process a stop request
// (command 3), per followed kind a command 5 and finally command 1, all without result; the
// list is cleared. 1, or -1 when any of them could not be sent (the walk goes on).
int ReleaseRemoteCores(SLWRemoteExportState* state, SLWCoreRuntime* core,
                       LWRunTimeEnvironement::CLWAgent* task, uint32_t timeout);

// The 404-byte stop request (category 3) for one process of a remote core, in the remote core's
// request layout.
inline constexpr size_t kRemoteStopRequestSize = 404;
void BuildRemoteStopRequest(uint8_t (&payload)[kRemoteStopRequestSize], int32_t requestCode,
                            int32_t agentId);

// --- calibration items (steps 7 to 10) ------------------------------------------------------

// Kinds of calibration items.
inline constexpr int32_t kItemWarpMap = 2;
inline constexpr int32_t kItemBlendMap = 4;
inline constexpr int32_t kItem3DMap = 6;
inline constexpr int32_t kItemMask = 8;

// The payload of command 13 (48 bytes), and the head of its answer.
struct SLWCalibItemSelector {
  int32_t mode;             // 0, or 3 for the blend map
  int32_t displayId;        // -1 not used
  int32_t displayCompound;  // -1 not used
  int32_t superCompound;    // -1 not used
  int32_t kind;             // kItem...
  int32_t word5;            // 0
  int32_t flag;             // 1: the blend map of the compound without its own blend flag
  int32_t words[5];         // 0
};
static_assert(sizeof(SLWCalibItemSelector) == 48);

// What the item steps need to know of one export display record.
struct SLWRemoteDisplayView {
  int32_t bRemote = 0;  // the display came from another core
  int32_t displayId = -1;
  int32_t displayCompound = -1;
  int32_t superCompound = -1;
  const char* core = nullptr;  // the display's core name
};

// Steps 7 to 10: from display index i on, the first remote record (remote marker set, display
// id >= 0, core name not empty) gets command 13 with a selector of the kind, sent to its core
// with a result; records that do not qualify are passed (the index moves past them). For the
// blend map (mode 3) the compound numbers go along, and a negative display-compound number ends
// the walk. Sent: error 0, 0 (the index stays on the record until its answer is stored); none
// left: error 1, 1 (the index at the end); not sent: error 75, -1.
int RequestRemoteItem(SLWRemoteExportState* state, const SLWRemoteDisplayView* displays,
                      int32_t count, int32_t kind, int32_t blendFlag, int32_t* error);

// An answer of command 13: the selector, the 128-byte image head, then the item's data.
struct SLWCalibItemAnswer {
  SLWCalibItemSelector selector;
  SLWImageDesc head;
  const uint8_t* data = nullptr;  // into the payload
  uint32_t dataSize = 0;
};
// 1 when the payload holds the selector and the head and the data the head announces (one
// plane of BytPerBm bytes, or nothing when BytPerBm is 0; a head whose sizes disagree with
// each other is refused); else 0.
int ParseCalibItemAnswer(const uint8_t* payload, size_t size, SLWCalibItemAnswer* answer);

// --- file transfer (step 17) --------------------------------------------------------------

// The exported file's path in a transfer record (the record's 260 wide characters after the
// target core's name words).
const char16_t* TransferSourcePath(const SLWExportTransferTask& transfer);
void SetTransferSourcePath(SLWExportTransferTask* transfer, const char16_t* path);

// Gives target the extension of source (from its last '.' after the last '/'): unchanged when
// source has none or target has it already (case-insensitive); a different extension is
// replaced, a missing one appended; false when the result would not fit 260 characters.
bool GiveSourceExtension(std::u16string* target, const std::u16string& source);

// The 296-byte head of a file sent to another core (command 23), the file's bytes behind it.
inline constexpr size_t kFileTransferHeadSize = 296;

// What the transfer needs of the core and the task besides the state.
struct SLWTransferServices {
  std::string exchangeFolder;            // the core's data exchange folder, with a trailing '/'
  std::function<int()> postContinue;     // posts AM_CONTINUE to the task: 1 posted
  std::function<void(const char*)> log;  // the core log's common information; null: no logging
  double boxTimeout = 30.0;              // seconds
};

// Step 17: delivers transfer record i of transfers. Nothing to deliver (no such record, one
// that is not valid, an empty source path, a kind other than 1, 2, 4, 5, 6, 7): error 1, 1.
// Another core: the file behind the head to that core (command 23, with result): error 0, 0,
// wait for the answer; unknown or not connected: 21; unreadable: 109; not sent: 105 (-1). This
// core: copied over the target (relative targets in the exchange folder), with the source's
// extension: failure 108. Kind 6: uploaded to the export box: failure with the upload's error.
// After a copy or an upload the continue message: error 0, 0; not posted: 59, -1.
int TransferFile(SLWRemoteExportState* state, const SLWArray<SLWExportTransferTask>& transfers,
                 const SLWTransferServices& services, int32_t* error);

}  // namespace lw

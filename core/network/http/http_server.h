#pragma once
// The HTTP control server: the one connection handler that serves every request of the HTTP
// acceptor's connection worker (one at a time) and every command datagram of the UDP
// remote-control receiver, so that a command line behaves the same on both transports; only
// TCP gets an answer. The handler keeps no state between requests.
//
// The handler reaches the core through the owner of its context, an SLWHttpCoreAccess that the
// core's start-up installs, so that this folder needs nothing above it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/network/http/http_request.h"
#include "core/network/transport/net_handler.h"
#include "core/network/transport/rc_command_language.h"
#include "core/runtime/base/array.h"

namespace LWRunTimeEnvironement {
struct SLWAgentRegistry;
struct SLWDeviceAgentRegistry;
struct SLWDataSetRegistry;
struct SLWUMA_BehaviourRequest;
class CLWAgent;
}  // namespace LWRunTimeEnvironement

namespace lw {

struct SLWNetworkServices;

// Error numbers of the pages and actions.
inline constexpr int kHttpErrNone = 0;
inline constexpr int kHttpErrMissing = 5;  // a required parameter is missing
inline constexpr int kHttpErrNotInitialised = 12;
inline constexpr int kHttpErrBadParameter = 13;
inline constexpr int kHttpErrNoDataSet = 18;
inline constexpr int kHttpErrNotFound = 21;
inline constexpr int kHttpErrPageFull = 37;
inline constexpr int kHttpErrServicesLock = 70;
inline constexpr int kHttpErrUnreadable = 75;
inline constexpr int kHttpErrNotSaved = 108;
inline constexpr int kHttpErrNotLoaded = 109;

// A request body larger than this is refused with 400 before anything of it is read.
inline constexpr int32_t kHttpBodyLimit = 256 * 1024 * 1024;

// One calibration the core holds, as the calibration information page shows it.
struct SLWHttpCalibRow {
  int32_t kind = 0;           // 0 a single display, 1 a display compound, 2 a super compound
  bool compoundFlag = false;  // flag bit 0: the display belongs to a compound
  int32_t displayNumber = -1;
  std::string displayName;  // UTF-8
  int32_t compoundId = -1;
  int32_t superCompoundId = -1;
  int32_t width = 0, height = 0;  // a single display's size
  int32_t memberCount = 0;        // a compound's member displays
  lwos::SYSTEMTIME created{};
  uint16_t geometryFlags = 0;
  int32_t geometryType = 0;
  int32_t colorMethod = 0;
  bool scattering = false;
  bool hasCamera = false;
  std::string cameraName;  // UTF-8
  int32_t cameraWidth = 0, cameraHeight = 0;
};

// The notices the commands post to the front-end window.
enum class ELWFrontendNotice { kClose, kHttpCommand, kLoadPreset };

// What the pages and actions use of the core.
class SLWHttpCoreAccess {
 public:
  virtual ~SLWHttpCoreAccess() = default;
  // The core's number (uidCore), -1 when it cannot be read.
  virtual int32_t CoreId(uint32_t timeout) = 0;
  virtual SLWNetworkServices* Services() = 0;
  virtual LWRunTimeEnvironement::SLWDataSetRegistry* DataSets() = 0;
  virtual LWRunTimeEnvironement::SLWAgentRegistry* Agents() = 0;
  virtual LWRunTimeEnvironement::SLWDeviceAgentRegistry* DeviceAgents() = 0;
  // The identity the pages read data sets with (the front end's).
  virtual LWRunTimeEnvironement::CLWAgent* Reader() = 0;
  // The calibrations of the calibration-set store: 1, else -2 or the lock result with an error
  // (18 the store cannot be read).
  virtual int ReadCalibrations(std::vector<SLWHttpCalibRow>* rows, int* err, uint32_t timeout) = 0;
  // Appends one line to the core log: 1 written, 0 when the log is not open or the write failed.
  virtual int AppendLog(const char* text, uint32_t timeout) = 0;
  // The data exchange folder (ends with '/'): 1, else 0 with the buffer emptied.
  virtual int DataExchangeFolder(char* buffer, size_t size, uint32_t timeout) = 0;
  // Opens the remote desktop shortcut of the core's module folder: 1, else 0 with an error.
  virtual int OpenRemoteDesktopShortcut(int* err) = 0;
  // Sends a behaviour request through the "APP" data set, waiting for its completion when asked:
  // true when it was taken (and, waited for, served without failure).
  virtual bool PostBehaviourRequest(LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request,
                                    bool wait, uint32_t timeout) = 0;
  // Switches every presenter's presentation on or off (waiting for each answer when asked): the
  // number of presenters, 0 when there is none.
  virtual int SetPresentation(bool on, bool wait, uint32_t timeout) = 0;
  // Posts a notice to the front-end window: true when posted.
  virtual bool PostFrontendNotice(ELWFrontendNotice notice, uint32_t timeout) = 0;
  // The name the front end loads or saves next: true when stored.
  virtual bool SetDefaultCalibFileName(const char* name, uint32_t timeout) = 0;
  // The path of the calibration set loaded or saved last (empty when none): true when read.
  virtual bool LastCalibSetPath(char* buffer, size_t size, uint32_t timeout) = 0;
  // Shuts the machine down or restarts it in 2 seconds, closing applications: true when the
  // system took the request.
  virtual bool ShutdownSystem(bool restart, const char* message) = 0;
};

// One page call: the page array (the context's scratch), the core, the arrival time, the part
// of the query the page reads, the wait for core calls and the context's flags. Pages append a
// complete page and return 1 with *err 0, or -2 (0 for a time-out) with an error number; a
// partial page is then discarded by the caller.
struct SLWHttpPageCall {
  SLWArray<uint8_t>* page = nullptr;
  SLWHttpCoreAccess* core = nullptr;
  lwos::SYSTEMTIME arrival{};
  const char* query = nullptr;  // null: none
  const char* queryEnd = nullptr;
  SLWUrlKey key;  // the first known key of the query (what the command pages act on)
  uint32_t timeout = 0;
  int32_t flag1 = 0;
  int32_t flag2 = 0;
};
using SLWHttpPage = int (*)(const SLWHttpPageCall& call, int* err);

// The connection callback of the server (SLWNetConnCallback): sets *closeFlag to 1; non-zero
// when the reply array holds an answer to send, 0 when the request was dropped unanswered.
int HandleHttpConnection(int* closeFlag, SLWNetConnContext* context);

ELWHttpStatus HandleHttpGet(SLWNetConnContext* context, const SLWHttpRequestHead& head);
ELWHttpStatus HandleHttpPost(SLWNetConnContext* context, const SLWHttpRequestHead& head);

// The first line of the request as "--- (yymmdd hh:mm:ss:mmm) network request:   "..." ---\n"
// into the core log: 1 written.
int LogNetworkRequest(int32_t headerLength, SLWNetConnContext* context);

}  // namespace lw

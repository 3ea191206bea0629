/*
 * Carries out the HTTP server's requests against the runtime object, to which it holds a plain
 * pointer and no state besides. Some methods hand out pointers to members of the runtime, so the
 * runtime must outlive both this object and those pointers. Others copy data out: calibration
 * records, the current set path and the web folder are read under a lock and then used from the
 * copy. The rest pass commands to the front-end object, its window or the agents, and turn the
 * various result codes into a plain success value.
 */
#include "core/api/http_core_access.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/log_writers.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/events.h"
#include "core/runtime/display/display_number.h"
#include "core/runtime/process/core_files.h"
#include "platform/os/messages.h"
#include "platform/os/utf_text.h"

extern char** environ;

namespace lw {
namespace {

// Its address, not its value, is what AppendLog hands to the log file as the caller's tag.
constexpr char kHttpLogTag = 0;
constexpr int kErrShortcut = 37;

}  // namespace

int32_t CoreHttpAccess::CoreId(uint32_t timeout) {
  // Stays -1 when the front end gives no id, so a caller must treat -1 as unknown.
  int32_t id = -1;
  int err = 0;
  return runtime_->frontend.GetCoreUid(&id, &err, timeout) == 1 ? id : -1;
}

SLWNetworkServices* CoreHttpAccess::Services() {
  return &runtime_->networkServices;
}

LWRunTimeEnvironement::SLWDataSetRegistry* CoreHttpAccess::DataSets() {
  return &runtime_->dataSetRegistry;
}

LWRunTimeEnvironement::SLWAgentRegistry* CoreHttpAccess::Agents() {
  return &runtime_->agentRegistry;
}

LWRunTimeEnvironement::SLWDeviceAgentRegistry* CoreHttpAccess::DeviceAgents() {
  return &runtime_->deviceAgentRegistry;
}

LWRunTimeEnvironement::CLWAgent* CoreHttpAccess::Reader() {
  return runtime_->frontend.WriterIdentity();
}

namespace {

// Stops at the first zero or at the capacity, so a fixed field that is filled to its last
// character needs no terminator.
std::string Utf8(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != u'\0') ++n;
  return lwos::Utf16ToUtf8(std::u16string_view(text, n));
}

SLWHttpCalibRow RowOf(const SLWCalibCompound& c) {
  SLWHttpCalibRow row;
  const uint32_t flags = c.MethDesc.fExtCalib;
  // The super-compound bit is tested first and wins: a record with both bits set becomes kind 2,
  // one with just the display bit kind 1, and one with neither kind 0.
  row.kind = (flags & kExtCalibSuperCompound) != 0     ? 2
             : (flags & kExtCalibDisplayCompound) != 0 ? 1
                                                       : 0;
  row.compoundFlag = (flags & 0x1) != 0;
  row.displayNumber = GetDisplayNumber(c.PrjInfo);
  row.displayName = Utf8(c.PrjInfo.descStr, 128);
  row.compoundId = c.compoundID;
  row.superCompoundId = c.superCompoundID;
  row.width = c.PrjInfo.rDimW;
  row.height = c.PrjInfo.rDimH;
  // The member list ends at its first unsuitable entry, so flags of 1, 1, 0, 1 count as two
  // members.
  for (const SLWScatterCalibInfo& member : c.ScatterCalibInfo) {
    if (member.bSuitable == 0) break;
    ++row.memberCount;
  }
  row.created = c.tmCreated;
  // Keeps the low 16 bits: flags of 0x00030005 give 0x0005. The kind above is taken from the full
  // 32 bits.
  row.geometryFlags = static_cast<uint16_t>(flags & 0xFFFF);
  row.geometryType = c.MethDesc.tCorrGeom;
  row.colorMethod = c.MethDesc.tCorrColor;
  row.scattering = (c.MethDesc.fExtCorrColor & 0x1) != 0;
  row.hasCamera = c.CamInfo.IsValid();
  row.cameraName = Utf8(c.CamInfo.descStr, 128);
  row.cameraWidth = c.CamBmp.Width;
  row.cameraHeight = c.CamBmp.Height;
  return row;
}

}  // namespace

// Returns 1 with the rows filled, 0 when the lock call gives 0, and -2 for other lock results or a
// failed read. The rows are cleared first, so a failure leaves them empty, with error 18 whatever
// the registry reported.
int CoreHttpAccess::ReadCalibrations(std::vector<SLWHttpCalibRow>* rows, int* err,
                                     uint32_t timeout) {
  rows->clear();
  auto compounds = std::make_unique<SLWArray<SLWCalibCompound>>();
  LWRunTimeEnvironement::CLWDataSet* abs = nullptr;
  int error = 0;
  const int locked = runtime_->dataSetRegistry.LockByName(
      LWRunTimeEnvironement::kAbsResourceDataSetName, Reader(), false, &abs, timeout, &error);
  if (locked != 1) {
    *err = 18;
    return locked == 0 ? 0 : -2;
  }
  {
    LWRunTimeEnvironement::SLWDataSetHold hold;
    // The hold takes over the lock just obtained and lives to the end of this block. The rows are
    // built afterwards from the local array, without touching the data set.
    hold.Adopt(abs, Reader());
    if (abs->ReadLocked(Reader(), LWRunTimeEnvironement::kChannelCalibCompounds, compounds.get()) !=
        1) {
      *err = 18;
      return -2;
    }
  }
  for (int32_t i = 0; i < static_cast<int32_t>(compounds->Count()); ++i) {
    rows->push_back(RowOf((*compounds)[i]));
  }
  *err = 0;
  return 1;
}

bool CoreHttpAccess::PostBehaviourRequest(LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request,
                                          bool wait, uint32_t timeout) {
  int err = 0;
  const int result = runtime_->frontend.PostBehaviourRequest(request, &err, wait, timeout);
  // A waited request succeeds with any result from 0 up, an unwaited one with exactly 1. A result
  // of 0 is therefore success when waiting and failure otherwise, and a nonzero error fails both.
  return err == 0 && (wait ? result >= 0 : result == 1);
}

// Returns the number of presenter agents listed, or 0 when the listing fails or is empty. The
// outcome of the posting does not change that number.
int CoreHttpAccess::SetPresentation(bool on, bool wait, uint32_t timeout) {
  constexpr int32_t kPresenterType = 12;
  constexpr int32_t kPresentOnWaited = 23, kPresentOffWaited = 24;
  constexpr int32_t kPresentOn = 48, kPresentOff = 50;
  LWRunTimeEnvironement::AgentIdArray ids;
  int err = 0;
  if (ids.Init() != 1 ||
      runtime_->agentRegistry.ListByType(kPresenterType, &ids, timeout, &err) != 1 ||
      ids.count <= 0) {
    return 0;
  }
  if (wait) {
    SLWCompletion completion;
    // If the completion cannot be created, control falls through to the unwaited messages below,
    // so the switch is still posted. Otherwise the message carries the address of this stack
    // object, which is closed before it goes out of scope.
    if (completion.Create(this) == 1) {
      runtime_->agentRegistry.PostToAgents(on ? kPresentOnWaited : kPresentOffWaited, ids,
                                           reinterpret_cast<intptr_t>(&completion), timeout, &err);
      completion.Close();
      return ids.count;
    }
  }
  runtime_->agentRegistry.PostToAgents(on ? kPresentOn : kPresentOff, ids, 0, timeout, &err);
  return ids.count;
}

bool CoreHttpAccess::PostFrontendNotice(ELWFrontendNotice notice, uint32_t timeout) {
  lwos::HWND window = nullptr;
  int err = 0;
  if (runtime_->frontend.GetFrontendWindow(&window, &err, timeout) != 1 || window == nullptr) {
    return false;
  }
  // A notice other than close or HTTP command is sent as load preset, so a new enum value needs
  // its own branch here.
  const uint32_t message = notice == ELWFrontendNotice::kClose         ? WM_LW_CLOSE_FRONTEND
                           : notice == ELWFrontendNotice::kHttpCommand ? WM_LW_HTTP_COMMAND
                                                                       : WM_LW_LOAD_PRESET;
  return lwos::PostMessage(window, message, 0, 0);
}

bool CoreHttpAccess::SetDefaultCalibFileName(const char* name, uint32_t timeout) {
  int err = 0;
  return runtime_->frontend.SetDefaultCalibFileName(name, &err, timeout) == 1;
}

bool CoreHttpAccess::LastCalibSetPath(char* buffer, size_t size, uint32_t timeout) {
  if (buffer == nullptr || size == 0) return false;
  // Emptied before the lock, so the caller has a valid string on failure too.
  buffer[0] = '\0';
  static constexpr char kTag = 0;
  if (SLWLogFile::Lock(timeout, &GlobalCoreFiles, &kTag) != 1) return false;
  if (GlobalCoreFiles.bCurrentSet != 0) {
    const size_t n =
        strnlen(GlobalCoreFiles.strCurrentSetPath, sizeof GlobalCoreFiles.strCurrentSetPath);
    // Strictly less leaves room for the terminator: a path of 10 characters needs a size of 11. A
    // longer path is not cut but leaves the buffer empty, and the method still returns true, as it
    // does without a current set.
    if (n < size) {
      std::memcpy(buffer, GlobalCoreFiles.strCurrentSetPath, n);
      buffer[n] = '\0';
    }
  }
  // Lock and unlock must be given the same tag address.
  SLWLogFile::Unlock(&GlobalCoreFiles, &kTag);
  return true;
}

bool CoreHttpAccess::ShutdownSystem(bool restart, const char* message) {
  SLWShutdownRequest request{};
  request.timeout = 2;
  // The "%s" keeps percent signs in the message from being read as formats. Text too long for the
  // field is cut, and a null message becomes an empty one.
  std::snprintf(request.message, sizeof request.message, "%s", message != nullptr ? message : "");
  request.bForceAppsClosed = 1;
  request.bRebootAfterShutdown = restart ? 1 : 0;
  request.reason = 0x80040001u;
  int err = 0;
  return runtime_->frontend.ShutdownSystem(&request, &err) == 1;
}

int CoreHttpAccess::AppendLog(const char* text, uint32_t timeout) {
  if (GetLogFileLevel() == 0 || text == nullptr) return 0;
  return SLWLogFile::Append(&GlobalCoreFiles, static_cast<uint32_t>(std::strlen(text)),
                            &kHttpLogTag, text, timeout) == 1
             ? 1
             : 0;
}

int CoreHttpAccess::DataExchangeFolder(char* buffer, size_t size, uint32_t timeout) {
  int err = 0;
  if (buffer == nullptr || size == 0) return 0;
  // On failure the buffer is emptied, so no partial path reaches the caller.
  if (runtime_->frontend.GetDataFolder(buffer, static_cast<uint32_t>(size), &err, timeout) != 1) {
    buffer[0] = '\0';
    return 0;
  }
  return 1;
}

int CoreHttpAccess::WebFolder(char (&buffer)[260], uint32_t timeout) {
  buffer[0] = '\0';
  SLWFrontendObject& frontend = runtime_->frontend;
  if (frontend.initialised != 1 || frontend.lock.Lock(false, timeout) != 1) return 0;
  // The whole array is copied under the front end's lock, and the last byte is then forced to zero
  // so that the result is terminated whatever the field held.
  std::memcpy(buffer, frontend.webFolder, sizeof buffer);
  buffer[sizeof buffer - 1] = '\0';
  frontend.lock.Unlock();
  return 1;
}

int CoreHttpAccess::OpenRemoteDesktopShortcut(int* err) {
  char folder[260] = {};
  int readErr = 0;
  if (runtime_->frontend.GetHostFolder(folder, &readErr, 5000) != 1) {
    if (err != nullptr) *err = kErrShortcut;
    return 0;
  }
  // No separator is inserted, so the folder must already end with one: "/a/b/" gives
  // "/a/b/LnkRD.lnk".
  const std::string path = std::string(folder) + "LnkRD.lnk";
  struct stat info {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child alone; the working folder of this process, shared by its
  // threads, stays as it is.
  posix_spawn_file_actions_addchdir_np(&actions, folder);
  char opener[] = "xdg-open";
  std::string argument = path;
  char* arguments[] = {opener, argument.data(), nullptr};
  pid_t child = 0;
  // The order matters: a missing path or one that is not a regular file ends the test before a
  // child is started, so the child id is used only after a successful spawn.
  const bool started = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                       posix_spawnp(&child, opener, &actions, nullptr, arguments, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) {
    if (err != nullptr) *err = kErrShortcut;
    return 0;
  }
  // The opener ends on its own; it is reaped without holding up the request.
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  // Zero means that the opener was started, not that it managed to open the shortcut.
  if (err != nullptr) *err = 0;
  return 1;
}

}  // namespace lw

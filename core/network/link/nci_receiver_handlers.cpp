// The NCI receiver's answers, one handler per message code. Every handler answers with a status
// and never ends the link; data sets are held with the record's wait 1 as time-out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/agent_registry.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/system_services.h"
#include "core/formats/device_param_lists.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/transfer_records.h"
#include "core/network/link/nci_calib_items.h"
#include "core/network/link/nci_compound_changes.h"
#include "core/network/link/nci_correction_items.h"
#include "core/network/link/nci_message.h"
#include "core/network/link/nci_payloads.h"
#include "core/network/link/nci_receiver.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/time_stamp.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/file_names.h"
#include "core/runtime/process/core_files.h"
#include "core/runtime/records/resource_list_io.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::SLWDataSetHold;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

constexpr int32_t kErrShort = kErrBadArgument;  // 5: a request shorter than its code needs
constexpr int32_t kOriginNetworkPeer = 2;
// Code 12 asks the core to save its calibration set (the network calibration's last step), code
// 13 to load a set or an exchange file.
constexpr int32_t kCategorySaveCalibSet = 11;
constexpr int32_t kCategoryLoadSet = 10;
constexpr int32_t kCategoryLoadExchange = 12;
// A waited file request that the root scheduler served without writing or reading anything
// ("nothing to do"): no success.
constexpr int32_t kStatusNothingDone = 1;
constexpr int32_t kFileRequestCode = 15;
constexpr uint32_t kUnwaitedFilePauseMs = 200;
constexpr uint32_t kFindDataSize = 320;
constexpr int32_t kLastPostedMessage = 104;
constexpr int32_t kFirstCompletionMessage = 17;
constexpr int32_t kLastCompletionMessage = 42;
constexpr int32_t kAgentRequestMessage = 37;
constexpr int32_t kErrNoProcessDescriptions = 7;
constexpr int32_t kPresenterAgentType = 12;
// What a controller asks of this core's presenters: store the start parameters into their
// descriptions (synchronous), take the descriptions posted to them, and message 24
// (synchronous).
constexpr int32_t kStoreStartParamsMessage = 33;
constexpr int32_t kStartParamsChangedMessage = 85;
constexpr int32_t kPresenterMessage = 24;
constexpr int32_t kErrNoCompletionEvent = 24;
// Code 22's word for the same.
constexpr int32_t kErrNoCompletion = 48;
constexpr int32_t kContentInfoListMessage = 39;
constexpr int32_t kCustomNamesChangedMessage = 73;
constexpr const char* kGuiServiceDataSetName = "SA_GUIService";
// Seconds from 1601 to 1970: file times count from 1601.
constexpr uint64_t kUnixEpochSeconds = 11644473600u;

// What a handler works with.
struct Serve {
  SLWOSS_NTH_TCP_NCIR* receiver;
  SLWCoreRuntime* runtime;
  const SLWArray<uint8_t>& request;
  SLWArray<uint8_t>* reply;
  SLWNciHeader header;
  uint32_t wait;  // wait 1

  const uint8_t* bytes() const { return request.data; }
  size_t size() const { return static_cast<size_t>(request.count); }
  // The receiver as the identity of its data-set holds (it is no agent).
  CLWAgent* identity() const { return reinterpret_cast<CLWAgent*>(receiver); }
};

// A header-only reply with that status, or a payload appended to it.
void Answer(Serve& s, int32_t status) {
  BuildNciReply(s.reply, s.receiver->param.hostName, s.header.code, s.header.requestId, status, 0);
}
bool Append(Serve& s, const void* bytes, uint32_t size) {
  return AppendNciPayload(s.reply, bytes, size) == 1;
}

// The exchange folder's path of a plain name; empty when the folder is not known.
std::string ExchangePath(Serve& s, const char* name) {
  char folder[1024] = {};
  if (s.runtime->frontend.GetDataFolder(folder, sizeof folder, nullptr, s.wait) != kStatusDone ||
      folder[0] == '\0') {
    return std::string();
  }
  std::string path(folder);
  if (path.back() != '/') path += '/';
  return path + name;
}

template <typename T>
void AnswerList(Serve& s, const SLWArray<T>& list) {
  const uint32_t count = list.count > 0 ? static_cast<uint32_t>(list.count) : 0;
  const uint64_t bytes = uint64_t{count} * sizeof(T);
  if (bytes + 4 > kNciMostMessageSize || !Append(s, &count, sizeof count) ||
      (bytes > 0 && !Append(s, list.data, static_cast<uint32_t>(bytes)))) {
    CutNciToHeader(s.reply, kErrArrayGrowFailed);
  }
}

// Codes 3, 4, 15: a list read from a data set's channel.
template <typename T, typename Channel>
void ListFromDataSet(Serve& s, const char* name, Channel channel) {
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (s.runtime->dataSetRegistry.LockByName(name, s.identity(), false, &dataSet, s.wait, &error) !=
          1 ||
      dataSet == nullptr) {
    Answer(s, error != 0 ? error : kErrDataSetBusy);
    return;
  }
  SLWDataSetHold hold;
  hold.Adopt(dataSet, s.identity());
  SLWArray<T> list;
  if (dataSet->ReadLocked(s.identity(), channel, &list) != 1) {
    Answer(s, kErrDataSetBusy);
    return;
  }
  hold.Unlock(false);
  Answer(s, kErrNone);
  AnswerList(s, list);
}

void ListRecords(Serve& s, int32_t code) {
  SLWArray<SLWMessageRecord> records;
  int err = 0;
  SLWNetworkServices& services = s.runtime->networkServices;
  const int got = code == kNciListProcesses ? services.GetProcessReplay(&records, &err, s.wait)
                                            : services.GetInteractionReplay(&records, &err, s.wait);
  Answer(s, got == kStatusDone ? kErrNone : err);
  if (got == kStatusDone) AnswerList(s, records);
}

void BehaviourRequest(Serve& s) {
  if (s.size() < kNciHeaderSize + LWRunTimeEnvironement::kWireRequestSize) {
    Answer(s, kErrShort);
    return;
  }
  SLWUMA_BehaviourRequest request =
      LWRunTimeEnvironement::BehaviourRequestFromWire(s.bytes() + kNciHeaderSize);
  request.origin = kOriginNetworkPeer;
  std::memcpy(request.originName, s.header.sender, sizeof request.originName);
  request.originName[sizeof request.originName - 1] = '\0';
  int err = 0;
  s.runtime->frontend.PostBehaviourRequest(&request, &err, false, s.wait);
  Answer(s, err);
}

void InteractionRequest(Serve& s) {
  const int32_t code = s.header.code;
  SLWNciInteractionRequest in;
  if (!ReadNciInteractionRequest(code, s.bytes(), s.size(), &in)) {
    Answer(s, kErrBadRequest);
    return;
  }
  SLWFrontendObject& frontend = s.runtime->frontend;
  int err = 0;
  if (code == kNciReadInteractionData) {
    SLWUMA_GUICtrlData block{};
    if (frontend.GetInteractData(&block, in.interaction, in.member, &err, s.wait) != 1 ||
        (in.expectedType != 0 && block.type != in.expectedType)) {
      block.Free();
      Answer(s, kErrCopyOrReadFailed);
      return;
    }
    const uint32_t head[5] = {static_cast<uint32_t>(block.type), block.initSize, 0, block.workSize,
                              0};
    Answer(s, kErrNone);
    if (!Append(s, head, sizeof head) || !Append(s, block.initBuffer, block.initSize) ||
        !Append(s, block.workBuffer, block.workSize)) {
      CutNciToHeader(s.reply, kErrArrayGrowFailed);
    }
    block.Free();
  } else if (code == kNciWriteInteractionData) {
    // The block's pointers are the peer's: they are replaced by the bytes in this message.
    SLWUMA_GUICtrlData block{};
    block.type = in.type;
    block.initSize = in.initSize;
    block.initBuffer = const_cast<uint8_t*>(in.init);
    block.workSize = in.workSize;
    block.workBuffer = const_cast<uint8_t*>(in.work);
    frontend.SetInteractData(in.interaction, in.member, &block, &err, s.wait, kOriginNetworkPeer);
    Answer(s, err);
  } else if (code == kNciReadInteractionNotify) {
    int32_t notify = 0;
    frontend.GetInteractNotify(&notify, in.interaction, &err, s.wait);
    Answer(s, err);
    if (err == kErrNone && !Append(s, &notify, sizeof notify)) {
      CutNciToHeader(s.reply, kErrArrayGrowFailed);
    }
  } else {
    frontend.SetInteractNotify(in.interaction, in.notify, &err, s.wait, kOriginNetworkPeer);
    Answer(s, err);
  }
}

bool EndsWithSetExtension(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".lws") == 0;
}

// The status of a posted file request. A waited one succeeded only when the root scheduler's
// result says so: a save or load that did nothing (result 0) answers "nothing to do", as the
// root scheduler answers a requesting agent, not the post's success; a failed one its cause.
int32_t FileRequestStatus(bool waited, int served, int err) {
  if (err != kErrNone) return err;
  if (served < 0) return kErrDataSetWriteFailed;
  if (!waited || served == kStatusDone) return kErrNone;
  return kStatusNothingDone;
}

// Posts the file request of a controller (category, code 15) for the set file at path with the
// request's target and word, as from the sender, and waits for it when the request says so. The
// status to answer with.
int32_t PostSetFileRequest(Serve& s, int32_t category, const std::string& path,
                           const SLWNciFileRequest& in) {
  SLWUMA_BehaviourRequest request;
  request.category = category;
  request.code = kFileRequestCode;
  // The record's target word says what of the set is saved or loaded (143 the whole set, 144 one
  // display's, whose number is the record's word): the request's load/save word and selection.
  // Without it the root scheduler would save or load nothing.
  request.target = -1;
  request.fFlags = static_cast<uint32_t>(in.target);
  request.extra[0] = in.word;
  request.origin = kOriginNetworkPeer;
  std::memcpy(request.originName, s.header.sender, sizeof request.originName);
  request.originName[sizeof request.originName - 1] = '\0';
  // An unwaited request is answered before the file is written or read: the controller hears
  // how it was served once it was, and a core that ends before then never reports it done.
  request.params[1] = 1;
  if (path.empty() || path.size() >= sizeof request.path) return kErrCopyOrReadFailed;
  std::memcpy(request.path, path.c_str(), path.size() + 1);
  int err = 0;
  const int served = s.runtime->frontend.PostBehaviourRequest(&request, &err, in.wait != 0, s.wait);
  // An unwaited request gives the root scheduler a moment to take it up before the controller
  // goes on; a stop of the receiver ends the pause.
  if (in.wait == 0 && s.receiver->stopEvent != nullptr) {
    lwos::WaitForSingleObject(s.receiver->stopEvent, kUnwaitedFilePauseMs);
  }
  return FileRequestStatus(in.wait != 0, served, err);
}

void LoadFile(Serve& s) {
  SLWNciFileRequest in;
  if (!ReadNciFileRequest(s.bytes(), s.size(), &in)) {
    Answer(s, kErrShort);
    return;
  }
  // Names stay inside the exchange folder.
  if (!IsPlainExchangeName(in.name)) {
    Answer(s, kErrBadRequest);
    return;
  }
  int32_t category = kCategorySaveCalibSet;
  std::string name = in.name;
  if (s.header.code == kNciLoadCalibSet) {
    if (!EndsWithSetExtension(in.name)) name += ".lws";
  } else {
    const char* dot = std::strrchr(in.name, '.');
    if (dot != nullptr && strcasecmp(dot, ".lws") == 0) {
      category = kCategoryLoadSet;
    } else if (dot != nullptr && strcasecmp(dot, ".lwe") == 0) {
      category = kCategoryLoadExchange;
    } else {
      Answer(s, kErrWrongFileType);
      return;
    }
  }
  Answer(s, PostSetFileRequest(s, category, ExchangePath(s, name.c_str()), in));
}

// Code 14: the script of that name in the exchange folder runs on this core's script host.
void RunScript(Serve& s) {
  SLWNciFileRequest in;
  if (!ReadNciFileRequest(s.bytes(), s.size(), &in)) {
    Answer(s, kErrShort);
    return;
  }
  if (!IsPlainExchangeName(in.name)) {
    Answer(s, kErrBadRequest);
    return;
  }
  const std::string path = ExchangePath(s, in.name);
  if (path.empty()) {
    Answer(s, kErrCopyOrReadFailed);
    return;
  }
  int err = 0;
  s.runtime->frontend.StartScript(path.c_str(), &err, s.wait);
  Answer(s, err);
}

// A WIN32_FIND_DATAA record: attributes, three FILETIMEs, size high and low, two reserved
// words, the name (260) and the short name (14), padded to 320 bytes.
bool AppendFindData(SLWArray<uint8_t>* records, const char* name, const struct stat& st) {
  uint8_t record[kFindDataSize] = {};
  const uint32_t attributes = S_ISDIR(st.st_mode) ? 0x10u : 0x80u;
  std::memcpy(record, &attributes, 4);
  const uint64_t written =
      (static_cast<uint64_t>(st.st_mtim.tv_sec) + kUnixEpochSeconds) * 10000000u +
      static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
  for (size_t at : {size_t{4}, size_t{12}, size_t{20}}) std::memcpy(record + at, &written, 8);
  const uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) >> 32);
  const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
  std::memcpy(record + 28, &high, 4);
  std::memcpy(record + 32, &low, 4);
  std::memcpy(record + 44, name, std::min<size_t>(std::strlen(name), 259));
  const int32_t at = records->count;
  if (records->Extend(static_cast<int32_t>(kFindDataSize)) != 1) return false;
  std::memcpy(records->data + at, record, kFindDataSize);
  return true;
}

void ListExchangeFiles(Serve& s) {
  const std::string folder = ExchangePath(s, "");
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (dir == nullptr) {
    Answer(s, kErrDataSetBusy);
    return;
  }
  SLWArray<uint8_t> records;
  uint32_t count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!AppendFindData(&records, entry->d_name, st)) {
      ::closedir(dir);
      Answer(s, kErrArrayGrowFailed);
      return;
    }
    ++count;
  }
  ::closedir(dir);
  Answer(s, kErrNone);
  if (!Append(s, &count, sizeof count) ||
      !Append(s, records.data, static_cast<uint32_t>(records.count))) {
    CutNciToHeader(s.reply, kErrArrayGrowFailed);
  }
}

void DeleteExchangeFile(Serve& s) {
  SLWNciFileRequest in;
  if (!ReadNciDeleteRequest(s.bytes(), s.size(), &in) || !IsPlainExchangeName(in.name)) {
    Answer(s, kErrShort);
    return;
  }
  const std::string path = ExchangePath(s, in.name);
  if (path.empty()) {
    Answer(s, kErrDeleteFailed);
    return;
  }
  if (::unlink(path.c_str()) == 0) {
    Answer(s, kErrNone);
  } else {
    Answer(s, errno == ENOENT                     ? kErrNotFound
              : errno == EACCES || errno == EPERM ? kErrFileOpenFailed
                                                  : kErrDeleteFailed);
  }
}

void ShutDown(Serve& s) {
  SLWNciShutdownRequest in;
  if (!ReadNciShutdownRequest(s.bytes(), s.size(), &in)) {
    Answer(s, kErrShort);
    return;
  }
  SLWShutdownRequest request{};
  request.timeout = static_cast<int32_t>(in.timeout);
  std::memcpy(request.message, in.message, sizeof request.message - 1);
  request.bForceAppsClosed = in.forceClose;
  request.bRebootAfterShutdown = in.restart;
  request.reason = in.reason;
  int err = 0;
  s.runtime->frontend.ShutdownSystem(&request, &err);
  Answer(s, err == kErrShutdownRefused ? kErrShutdownRefused
            : err != kErrNone          ? kErrPrivilegeNotHeld
                                       : kErrNone);
}

void ShowFrontend(Serve& s) {
  int32_t words[7];
  if (!ReadNciShowRequest(s.bytes(), s.size(), words)) {
    Answer(s, kErrShort);
    return;
  }
  SLWMessageRecord record;
  std::memcpy(&record, words, sizeof record);
  lwos::HWND window = nullptr;
  s.runtime->frontend.GetFrontendWindow(&window, nullptr, s.wait);
  int err = 0;
  s.runtime->networkServices.ShowFrontendForController(&record, s.header.sender, window, &err,
                                                       s.wait);
  Answer(s, err);
}

// The bytes as the whole new content of the file: written beside it and renamed over it, so that
// a failed write leaves the old file as it was.
bool WriteWhole(const std::string& path, const uint8_t* data, uint32_t size) {
  AtomicFile file(path.c_str());
  if (file.stream() == nullptr) return false;
  if (size > 0 && std::fwrite(data, 1, size, file.stream()) != size) return false;
  return file.Commit();
}

// Code 24 sub-kind 7: the data into a file the peer names. A plain or relative name lies in the
// exchange folder; a rooted one is taken as it stands. Either must stay inside the exchange
// folder once its links are followed: a peer never writes anywhere else on this machine, and a
// drive name (':') names no place here.
void WriteNamedFile(Serve& s, const SLWNciDeviceFileRequest& in, int32_t* status) {
  if (in.name[0] == '\0') {
    *status = kErrShort;
    return;
  }
  const bool rooted = in.name[0] == '\\' || in.name[0] == '/';
  std::string path = rooted ? std::string(in.name) : ExchangePath(s, in.name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const bool inside = std::strchr(in.name, ':') == nullptr && !path.empty() &&
                      ResolvesInsideFolder(path, ExchangePath(s, ""));
  *status = !inside || !WriteWhole(path, in.data, in.dataSize) ? kErrFileOpenFailed : kErrNone;
}

// Code 24 sub-kinds 2 and 3: a device list in its transfer form replaces the core's list, or
// with the merge flag updates the entries of the same names; with the save flag the device file
// is written.
template <typename List>
int32_t ApplyDeviceList(Serve& s, const SLWNciDeviceFileRequest& in) {
  List list;
  const uint8_t* cursor = in.data;
  if (list.Deserialize(&cursor, in.data + in.dataSize) != 1) return kErrShort;
  SLWFrontendObject& frontend = s.runtime->frontend;
  int err = 0;
  int applied = 0;
  if constexpr (std::is_same_v<List, SLWInputDeviceParamList>) {
    applied = in.merge != 0 ? frontend.MergeIntrinsicList(&list, &err, s.wait)
                            : frontend.ReplaceInputDeviceList(list, &err, s.wait);
  } else {
    applied = in.merge != 0 ? frontend.MergeDeviceList(&list, &err, s.wait)
                            : frontend.ReplaceOutputDeviceList(list, &err, s.wait);
  }
  if (applied != kStatusDone) return err != 0 ? err : kErrArrayGrowFailed;
  if (in.save != 0) frontend.WriteDevicesFile(&err, s.wait);
  return kErrNone;
}

// Sub-kind 4: records of the controller's custom resources update the entries of this core's
// list with the same id (identity bit 0) or the same identity text (bit 1). IDLE hears of a
// change.
int32_t UpdateCustomResources(Serve& s, const SLWNciDeviceFileRequest& in) {
  using LWRunTimeEnvironement::SLWCustomResource;
  constexpr uint32_t kRecordSize = sizeof(SLWCustomResource);
  if (in.recordCount < 0 ||
      uint64_t{static_cast<uint32_t>(in.recordCount)} * kRecordSize > in.dataSize) {
    return kErrBadRequest;
  }
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (s.runtime->dataSetRegistry.LockByName(kGuiServiceDataSetName, s.identity(), true, &dataSet,
                                            s.wait, &error) != 1 ||
      dataSet == nullptr) {
    return kErrDataSetBusy;
  }
  SLWDataSetHold hold;
  hold.Adopt(dataSet, s.identity());
  LWRunTimeEnvironement::SLWCustomResourceList* list = nullptr;
  if (dataSet->ReadLocked(s.identity(), LWRunTimeEnvironement::kChannelCustomResourcesAddress,
                          &list) != 1 ||
      list == nullptr) {
    return kErrDataSetBusy;
  }
  bool changed = false;
  for (int32_t i = 0; i < in.recordCount; ++i) {
    // The record is copied out: the message's bytes need not be aligned.
    auto record = std::make_unique<SLWCustomResource>();
    std::memcpy(static_cast<void*>(record.get()), in.data + uint64_t{kRecordSize} * i, kRecordSize);
    record->strDesc[std::size(record->strDesc) - 1] = u'\0';
    record->uidStr[std::size(record->uidStr) - 1] = u'\0';
    record->info.extParamSetName[sizeof record->info.extParamSetName - 1] = '\0';
    int32_t index = -1;
    if ((record->fIdentify & LWRunTimeEnvironement::kCustomIdentifyId) != 0) {
      list->FindByUid(&index, record->uid, record->tResource);
    } else if ((record->fIdentify & LWRunTimeEnvironement::kCustomIdentifyUidStr) != 0) {
      list->FindByUidStr(&index, record->uidStr, record->tResource);
    }
    if (index >= 0 && list->ApplyUpdate(index, *record, true) == 1) changed = true;
  }
  if (changed) {
    list->bChanged = 1;
    hold.Unlock(true);
    if (CLWAgent* root = s.runtime->agentRegistry.FindByName(
            LWRunTimeEnvironement::kRootSchedulerName, s.wait, &error)) {
      CLWAgent::PostMessage(root, kCustomNamesChangedMessage, 0, &error, s.wait);
    }
  }
  return kErrNone;
}

// Sub-kind 8: the display content information of the display output with the agent id of the
// descriptor, each entry stamped with this core's name.
int32_t ReadDisplayContent(Serve& s, const SLWNciDeviceFileRequest& in) {
  if (in.agent < 0) return kErrBadRequest;
  int error = 0;
  CLWAgent* agent = s.runtime->deviceAgentRegistry.FindById(in.agent, s.wait, &error);
  if (agent == nullptr) agent = s.runtime->agentRegistry.FindById(in.agent, s.wait, &error);
  if (agent == nullptr) return kErrPostFailed;
  SLWCompletion& completion = s.receiver->completion;
  if (completion.EnsureEvent() != 1 || completion.Reset() != 1) return kErrNoCompletionEvent;
  ContentEntryArray& entries = s.receiver->contentEntries;
  entries.count = 0;
  completion.payload = &entries;
  completion.timeout = s.wait;
  if (CLWAgent::PostMessage(agent, kContentInfoListMessage, reinterpret_cast<intptr_t>(&completion),
                            &error, s.wait) != 1) {
    return kErrPostFailed;
  }
  if (completion.result == -1) return kErrCopyOrReadFailed;
  uint8_t descriptor[kNciDeviceDescriptorSize];
  std::memcpy(descriptor, in.descriptor, sizeof descriptor);
  const uint32_t count = entries.count > 0 ? static_cast<uint32_t>(entries.count) : 0;
  const int32_t one = 1;
  const auto size = static_cast<int32_t>(96 + 8 + count * kContentEntrySize);
  std::memcpy(descriptor + 72 * 4, &one, 4);
  std::memcpy(descriptor + 73 * 4, &size, 4);
  uint8_t head[96 + 8] = {};
  std::memcpy(head + 96, &in.agent, 4);
  std::memcpy(head + 100, &count, 4);
  if (!Append(s, descriptor, sizeof descriptor) || !Append(s, head, sizeof head)) {
    return kErrArrayGrowFailed;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SLWDisplayContentEntry entry = entries.data[i];
    auto* bytes = reinterpret_cast<uint8_t*>(&entry);
    // This core's name, wide, at entry offset 260 (72 characters).
    char16_t name[72] = {};
    for (size_t c = 0; c + 1 < std::size(name) && s.receiver->param.hostName[c] != '\0'; ++c) {
      name[c] = static_cast<unsigned char>(s.receiver->param.hostName[c]);
    }
    std::memcpy(bytes + 260, name, sizeof name);
    if (!Append(s, bytes, sizeof entry)) return kErrArrayGrowFailed;
  }
  return kErrNone;
}

void DeviceFiles(Serve& s) {
  SLWNciDeviceFileRequest in;
  if (!ReadNciDeviceFileRequest(s.bytes(), s.size(), &in)) {
    Answer(s, kErrShort);
    return;
  }
  Answer(s, kErrNone);
  int32_t status = kErrNone;
  switch (in.subKind) {
    case 1: {
      const std::string path = ExchangePath(s, "LWDevices.ini");
      status = path.empty()                              ? kErrCopyOrReadFailed
               : !WriteWhole(path, in.data, in.dataSize) ? kErrFileOpenFailed
                                                         : kErrNone;
      if (status == kErrNone && in.reload != 0) {
        int err = 0;
        s.runtime->frontend.ReadDevicesFile(s.wait, false, &err);
      }
      break;
    }
    case 2:
      status = ApplyDeviceList<SLWInputDeviceParamList>(s, in);
      break;
    case 3:
      status = ApplyDeviceList<SLWOutputDeviceParamList>(s, in);
      break;
    case 6: {
      SLWArray<uint8_t> list;
      int err = 0;
      if (s.runtime->frontend.SerializeDeviceList(0, &list, &err, s.wait) != kStatusDone) {
        status = err != 0 ? err : kErrArrayGrowFailed;
        break;
      }
      uint8_t descriptor[kNciDeviceDescriptorSize];
      std::memcpy(descriptor, in.descriptor, sizeof descriptor);
      const int32_t one = 1;
      const int32_t size = list.count;
      std::memcpy(descriptor + 72 * 4, &one, 4);
      std::memcpy(descriptor + 73 * 4, &size, 4);
      if (!Append(s, descriptor, sizeof descriptor) ||
          !Append(s, list.data, static_cast<uint32_t>(list.count))) {
        status = kErrArrayGrowFailed;
      }
      break;
    }
    case 7:
      WriteNamedFile(s, in, &status);
      break;
    case 4:
      status = UpdateCustomResources(s, in);
      break;
    case 8:
      status = ReadDisplayContent(s, in);
      break;
    default:
      break;
  }
  if (status != kErrNone) CutNciToHeader(s.reply, status);
}

// The agent type a request category is served by (code 21 with a negative agent id).
int32_t AgentTypeOfCategory(int32_t category) {
  switch (category) {
    case 5:
      return 22;
    case 6:
      return 23;
    case 7:
      return 25;
    case 8:
      return 26;
    case 9:
      return 27;
    case 10:
      return 24;
    case 12:
      return 19;
    case 13:
      return 20;
    case 14:
      return 12;
    case 22:
      return 13;
    default:
      return 53;
  }
}

// Code 21: agent message 37 with the receiver's completion carrying the request payload; the
// receiver waits for the agent's answer.
void MessageToAgent(Serve& s) {
  SLWNciAgentRequest in;
  if (!ReadNciAgentRequest(kNciAgentMessage, s.bytes(), s.size(), &in)) {
    Answer(s, kErrShort);
    return;
  }
  int err = 0;
  CLWAgent* agent = in.words[1] >= 0 ? s.runtime->agentRegistry.FindById(in.words[1], s.wait, &err)
                                     : s.runtime->agentRegistry.FindByType(
                                           AgentTypeOfCategory(in.words[0]), s.wait, &err);
  if (agent == nullptr) {
    Answer(s, kErrAgentNotFound);
    return;
  }
  SLWCompletion& completion = s.receiver->completion;
  if (completion.EnsureEvent() != 1 || completion.Reset() != 1) {
    Answer(s, kErrCompletionCreateFailed);
    return;
  }
  // The agent reads the payload from the receiver's own copy, which outlives a late answer.
  SLWArray<uint8_t>& copy = s.receiver->completionPayload;
  if (copy.Reserve(in.payloadSize + 1, false) != 1) {
    Answer(s, kErrArrayGrowFailed);
    return;
  }
  std::memcpy(copy.data, in.payload, in.payloadSize);
  copy.count = static_cast<int32_t>(in.payloadSize);
  completion.payload = copy.data;
  completion.payloadSize = static_cast<uint32_t>(in.payloadSize);
  completion.timeout = s.wait;
  const int posted = CLWAgent::PostMessage(agent, kAgentRequestMessage,
                                           reinterpret_cast<intptr_t>(&completion), &err, s.wait);
  if (posted != 1 && err != kErrNone) {
    Answer(s, err);
    return;
  }
  Answer(s, completion.result == 1 ? kErrNone : kErrDataSetWriteFailed);
}

// Code 22's reply: the 12-byte block {sub-kind, data flag, data size}, then the data.
void AnswerDescriptions(Serve& s, int32_t subKind, const uint8_t* data, uint32_t size) {
  const int32_t block[3] = {subKind, data != nullptr ? 1 : 0, static_cast<int32_t>(size)};
  Answer(s, kErrNone);
  if (!Append(s, block, sizeof block) || (size > 0 && !Append(s, data, size))) {
    CutNciToHeader(s.reply, kErrArrayGrowFailed);
  }
}

// A description request's status: a success carries the 12-byte block without data as every
// answer of code 22 does (the controller reads its length), a failure the status alone.
void AnswerDescriptionStatus(Serve& s, int32_t subKind, int32_t status) {
  if (status == kErrNone) {
    AnswerDescriptions(s, subKind, nullptr, 0);
  } else {
    Answer(s, status);
  }
}

// A synchronous message to each of the agents, one after the other, through the receiver's
// completion. 0, or the status of what failed.
int32_t MessageEach(Serve& s, int32_t code, const LWRunTimeEnvironement::AgentIdArray& ids) {
  SLWCompletion& completion = s.receiver->completion;
  if (completion.EnsureEvent() != 1 || completion.Reset() != 1) return kErrNoCompletion;
  completion.payload = nullptr;
  completion.payloadSize = 0;
  completion.timeout = s.wait;
  int err = 0;
  return s.runtime->agentRegistry.PostToAgents(code, ids, reinterpret_cast<intptr_t>(&completion),
                                               s.wait, &err) == 1
             ? kErrNone
             : kErrPostFailed;
}

// Sub-kind 0: the presenters store their start parameters (message 33), and the registered
// descriptions travel in their memory form.
void ReadDescriptions(Serve& s, CLWDataSet* dataSet, const LWRunTimeEnvironement::AgentIdArray& ids) {
  if (ids.count == 0) {
    AnswerDescriptions(s, 0, nullptr, 0);
    return;
  }
  if (const int32_t posted = MessageEach(s, kStoreStartParamsMessage, ids); posted != kErrNone) {
    Answer(s, posted);
    return;
  }
  SLWDataSetHold hold(dataSet, false, s.identity(), s.wait);
  if (!hold.IsHeld()) {
    Answer(s, kErrDataSetBusy);
    return;
  }
  lw::SLWResourceParamList* registered = nullptr;
  SLWPresentStartList copy;
  if (dataSet->ReadLocked(s.identity(), LWRunTimeEnvironement::kChannelRegisteredProcDescsAddress,
                          &registered) != 1 ||
      registered == nullptr || !copy.nodes.Assign(*registered)) {
    Answer(s, kErrCopyOrReadFailed);
    return;
  }
  hold.Unlock(false);
  const uint64_t size = GetResourceListSize(&copy);
  if (size + 12 > kNciMostMessageSize) {
    Answer(s, kErrArrayGrowFailed);
    return;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  uint8_t* cursor = bytes.data();
  if (WriteResourceList(&copy, &cursor, bytes.data() + bytes.size()) != 1) {
    Answer(s, kErrCopyOrReadFailed);
    return;
  }
  AnswerDescriptions(s, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool Listed(const LWRunTimeEnvironement::AgentIdArray& ids, int32_t id) {
  for (int32_t i = 0; i < ids.count; ++i) {
    if (ids.data[i] == id) return true;
  }
  return false;
}

// Sub-kind 1: the controller's descriptions of this core's presenters are posted to them
// (message 85 tells them); descriptions of agents that are no presenter here are dropped.
void WriteDescriptions(Serve& s, CLWDataSet* dataSet, const lw::SLWNciProcDescRequest& in,
                       const LWRunTimeEnvironement::AgentIdArray& ids) {
  SLWPresentStartList list;
  const uint8_t* cursor = in.data;
  if (ReadResourceList(&list, &cursor, in.data + in.dataSize) != 1) {
    Answer(s, kErrCopyOrReadFailed);
    return;
  }
  LWRunTimeEnvironement::AgentIdArray told;
  if (told.Init() != 1) {
    Answer(s, kErrArrayGrowFailed);
    return;
  }
  for (SLWResourceParam* node = list.nodes.head; node != nullptr;) {
    SLWResourceParam* next = node->next;
    const int32_t agent = node->fixed.uidPipe;
    if (agent < 0 || !Listed(ids, agent)) {
      list.nodes.Remove(node);
    } else if (!Listed(told, agent) && told.PushBack(agent) != 1) {
      Answer(s, kErrArrayGrowFailed);
      return;
    }
    node = next;
  }
  if (list.nodes.IsEmpty()) {
    Answer(s, kStatusDone);  // nothing for this core's presenters
    return;
  }
  SLWDataSetHold hold(dataSet, true, s.identity(), s.wait);
  if (!hold.IsHeld()) {
    Answer(s, kErrDataSetBusy);
    return;
  }
  const bool written =
      dataSet->WriteLocked(s.identity(), LWRunTimeEnvironement::kChannelPostProcDescs,
                           &list.nodes) == 1;
  hold.Unlock(written);
  if (!written) {
    Answer(s, kErrCopyOrReadFailed);
    return;
  }
  int err = 0;
  AnswerDescriptionStatus(s, in.subKind,
                          s.runtime->agentRegistry.PostToAgents(kStartParamsChangedMessage, told, 0,
                                                                s.wait, &err) == 1
                              ? kErrNone
                              : kErrPostFailed);
}

// Code 22: the process descriptions of this core's presenters (agents of type 12), read, written
// or the presenters messaged (24).
void ProcessDescriptions(Serve& s) {
  lw::SLWNciProcDescRequest in;
  const int read = ReadNciProcDescRequest(s.bytes(), s.size(), &in);
  if (read == 0) {
    Answer(s, kErrShort);
    return;
  }
  CLWDataSet* dataSet = nullptr;
  int err = 0;
  if (s.runtime->dataSetRegistry.FindByName(LWRunTimeEnvironement::kDataSetNameInternProcDesc,
                                            &dataSet, s.wait, &err) != 1 ||
      dataSet == nullptr) {
    Answer(s, kErrNoProcessDescriptions);
    return;
  }
  if (in.subKind < 0 || in.subKind > 2) {
    AnswerDescriptionStatus(s, in.subKind, kErrNone);
    return;
  }
  if (read != 1) {
    Answer(s, kErrBadRequest);
    return;
  }
  LWRunTimeEnvironement::AgentIdArray ids;
  if (ids.Init() != 1) {
    Answer(s, kErrArrayGrowFailed);
    return;
  }
  if (in.subKind == 2) {
    for (int32_t i = 0; i < in.count; ++i) {
      int32_t id = 0;
      std::memcpy(&id, in.data + 4 * i, 4);
      if (ids.PushBack(id) != 1) {
        Answer(s, kErrArrayGrowFailed);
        return;
      }
    }
    AnswerDescriptionStatus(s, in.subKind, MessageEach(s, kPresenterMessage, ids));
    return;
  }
  s.runtime->agentRegistry.ListByType(kPresenterAgentType, &ids, s.wait, &err);
  if (in.subKind == 0) {
    ReadDescriptions(s, dataSet, ids);
  } else {
    WriteDescriptions(s, dataSet, in, ids);
  }
}

void PostAgentMessage(Serve& s) {
  SLWNciAgentRequest in;
  if (!ReadNciAgentRequest(kNciPostAgentMessage, s.bytes(), s.size(), &in)) {
    Answer(s, kErrShort);
    return;
  }
  const int32_t code = in.words[0];
  const int32_t agentId = in.words[1];
  const int32_t kind = in.words[2];
  if (code < 0 || code > kLastPostedMessage || agentId < 0) {
    Answer(s, kErrBadRequest);
    return;
  }
  // Messages that carry a completion would hand a peer's word to an agent as an address.
  if ((kind != 0 && kind != 1) ||
      (code >= kFirstCompletionMessage && code <= kLastCompletionMessage)) {
    Answer(s, kErrNotSupported);
    return;
  }
  int err = 0;
  CLWAgent* agent = kind == 1 ? s.runtime->agentRegistry.FindById(agentId, s.wait, &err)
                              : s.runtime->deviceAgentRegistry.FindById(agentId, s.wait, &err);
  if (agent == nullptr) {
    Answer(s, err != 0 ? err : kErrAgentNotFound);
    return;
  }
  const int posted = CLWAgent::PostMessage(agent, code, in.words[4], &err, s.wait);
  Answer(s, posted == 1 ? kErrNone : kErrPostFailed);
}

// The compound a selector names: kind 4 a super compound by its number, kind 3 a display
// compound by its number, any other a single display by its resource id.
bool FindSelected(const SLWNciSelector& in, const SLWArray<SLWCalibCompound>& compounds) {
  const int32_t kind = in.words[0];
  int32_t index = -1;
  if (kind == kCalibKindSuperCompound) {
    return FindCalibSet(&index, &compounds, in.words[3], kCalibKindSuperCompound) == 1;
  }
  if (kind == kCalibKindDisplayCompound) {
    return FindCalibSet(&index, &compounds, in.words[2], kCalibKindDisplayCompound) == 1;
  }
  return FindCalibSet(&index, &compounds, in.words[1], kCalibKindSingle) == 1;
}

// An item that could not be put in its form.
constexpr int kErrItemUnreadable = 37;
// The pixel formats of float point maps: three and four floats a point.
constexpr int32_t kFloatPointMap = 6;
constexpr int32_t kFloatPointMapWithAlpha = 7;

// The plane an item of a single display's record reads, and the image it belongs to; null when
// the record holds none (the answer is then a head without data).
const SLWImageBuffer* ItemPlane(const SLWCalibData& record, int32_t kind, const SLWImage** image) {
  const int32_t index = ItemPlaneIndex(record, kind, image);
  const SLWImageBuffer* plane = index >= 0 ? SLWImage::GetPlane(*image, index) : nullptr;
  const SLWImageDesc& desc = (*image)->desc;
  if (plane == nullptr || plane->data == nullptr || SLWImageBuffer::IsFilled(plane) == 0 ||
      desc.BytPerBm <= 0 || plane->size < static_cast<uint32_t>(desc.BytPerBm) ||
      static_cast<int64_t>(desc.BytPerLn) * desc.Height != desc.BytPerBm) {
    return nullptr;
  }
  return plane;
}

// A single display's image item: the plane's head (one plane) and its bytes, or the head alone
// (no bytes) when the record holds none.
void AnswerImageItem(Serve& s, const SLWCalibData& record, int32_t kind) {
  const SLWImage* image = nullptr;
  const SLWImageBuffer* plane = ItemPlane(record, kind, &image);
  SLWImageDesc head;
  if (plane != nullptr) {
    head = image->desc;
    head.tDesired = 1;
  } else {
    head.tDesired = 0;
  }
  const uint32_t bytes = plane != nullptr ? static_cast<uint32_t>(head.BytPerBm) : 0;
  Answer(s, kErrNone);
  if (uint64_t{sizeof head} + bytes > kNciMostMessageSize || !Append(s, &head, sizeof head) ||
      (bytes > 0 && !Append(s, plane->data, bytes))) {
    CutNciToHeader(s.reply, kErrArrayGrowFailed);
  }
}

// Plane i of a display node's image when it holds data of its descriptor's layout and is filled;
// null otherwise.
const SLWImageBuffer* FilledNodePlane(const SLWImage& image, int32_t i) {
  const SLWImageDesc& desc = image.desc;
  const SLWImageBuffer* plane = SLWImage::GetPlane(&image, i);
  const bool usable = plane != nullptr && plane->data != nullptr &&
                      SLWImageBuffer::IsFilled(plane) != 0 && desc.BytPerBm > 0 &&
                      plane->size >= static_cast<uint32_t>(desc.BytPerBm) &&
                      static_cast<int64_t>(desc.BytPerLn) * desc.Height == desc.BytPerBm;
  return usable ? plane : nullptr;
}

// Planes of a node's image behind one head whose plane-count word gives the number sent, then
// the tail bytes; no plane at all is the head alone (no tail either).
void AnswerNodePlanes(Serve& s, const SLWImage& image, const SLWImageBuffer* const* planes,
                      int32_t count, const void* tail, size_t tailBytes) {
  SLWImageDesc head;
  if (count > 0) head = image.desc;
  head.tDesired = count;
  const uint64_t bytes = count > 0 ? uint64_t{static_cast<uint32_t>(image.desc.BytPerBm)} : 0;
  if (count == 0) tailBytes = 0;
  Answer(s, kErrNone);
  bool appended = uint64_t{sizeof head} + bytes * static_cast<uint64_t>(count) + tailBytes <=
                      kNciMostMessageSize &&
                  Append(s, &head, sizeof head);
  for (int32_t i = 0; appended && i < count; ++i) {
    appended = Append(s, planes[i]->data, static_cast<size_t>(bytes));
  }
  if (!appended || (tailBytes > 0 && !Append(s, tail, tailBytes))) {
    CutNciToHeader(s.reply, kErrArrayGrowFailed);
  }
}

// A display compound's or super compound's item of one display node (the display id in the
// selector's second word; no node of that display is 21):
// - 1, the node's image (the blend image it keeps for a blend across cores, when it keeps one):
//   plane 0 and, when it is filled too, plane 1;
// - 3, the node's two map planes, both filled;
// - 4, the node's blend weights followed by its four measured colour factors, which a requester
//   may take as the display's colour factors. A super compound's node that holds a second blend
//   set (four planes or more) gives it when the compound renders with its second blend, as the
//   local export takes it; any other node its first plane.
// A node without the planes the item needs answers the head alone.
void AnswerNodeItem(Serve& s, const SLWCalibData& compound, int32_t displayId, int32_t item) {
  const SLWCalibDisplayNode* node = compound.ScatterCalib.head;
  while (node != nullptr && node->srcPrjInfo.resID != displayId) node = node->next;
  if (displayId < 0 || node == nullptr) {
    Answer(s, kErrNotFound);
    return;
  }
  // The blend image a blend across cores keeps in the node stands for its image while it is
  // kept.
  const bool kept = item == kNciItemNodeImage && FilledNodePlane(node->secondBMP, 0) != nullptr;
  const SLWImage& image = kept ? node->secondBMP : node->calibBMP;
  const SLWImageBuffer* planes[2] = {FilledNodePlane(image, 0), FilledNodePlane(image, 1)};
  int32_t count = 0;
  if (item == kNciItemNodeImage) {
    count = planes[0] == nullptr ? 0 : planes[1] == nullptr ? 1 : 2;
  } else if (item == kNciItemNodeMaps) {
    count = planes[0] != nullptr && planes[1] != nullptr ? 2 : 0;
  } else {
    planes[0] = FilledNodePlane(image, NodeBlendPlane(compound, image));
    count = planes[0] != nullptr ? 1 : 0;
    AnswerNodePlanes(s, image, planes, count, node->measuredPrimColor,
                     sizeof node->measuredPrimColor);
    return;
  }
  AnswerNodePlanes(s, image, planes, count, nullptr, 0);
}

// The box {left, top, right, bottom} of the valid points (third value above 0.5) of a display
// record's float map; {0, 0, 1, 1} when it has no float map or no valid point.
void ValidMapBox(const SLWCalibData* record, float box[4]) {
  box[0] = box[1] = 0.0f;
  box[2] = box[3] = 1.0f;
  if (record == nullptr) return;
  const SLWImageDesc& desc = record->PrjBmp.desc;
  const SLWImageBuffer* plane = SLWImage::GetPlane(&record->PrjBmp, 0);
  if (plane == nullptr || plane->rows == nullptr || SLWImageBuffer::IsFilled(plane) == 0 ||
      (desc.tImage != kFloatPointMap && desc.tImage != kFloatPointMapWithAlpha) ||
      desc.ChnPerPx < 3) {
    return;
  }
  float found[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  for (int32_t y = 0; y < desc.Height; ++y) {
    const auto* p = reinterpret_cast<const float*>(plane->rows[y]);
    for (int32_t x = 0; x < desc.Width; ++x, p += desc.ChnPerPx) {
      if (!(p[2] > 0.5f)) continue;
      found[0] = std::min(found[0], p[0]);
      found[1] = std::min(found[1], p[1]);
      found[2] = std::max(found[2], p[0]);
      found[3] = std::max(found[3], p[1]);
    }
  }
  if (found[0] <= found[2]) std::copy(found, found + 4, box);
}

// The display compound's bounds item: per display node {its display id, the box of its
// display's valid map area} (20 bytes each).
void AnswerBoundsItem(Serve& s, CLWDataSet* dataSet, const SLWCalibData& compound) {
  Answer(s, kErrNone);
  for (const SLWCalibDisplayNode* n = compound.ScatterCalib.head; n != nullptr; n = n->next) {
    struct {
      int32_t id;
      float box[4];
    } entry{n->srcPrjInfo.resID, {}};
    static_assert(sizeof entry == 20);
    ValidMapBox(FindDisplayRecord(dataSet, s.identity(), entry.id), entry.box);
    if (!Append(s, &entry, sizeof entry)) {
      CutNciToHeader(s.reply, kErrArrayGrowFailed);
      return;
    }
  }
}

// The display compound's manual displays item: a count, then each display record of the
// compound whose geometry is adjusted by hand (calibration kind 5) in its transferable form: its
// compound record, colour factors, warp grid, mask and grid image (the second image stays empty),
// as a manual adjustment on the controlling core takes a display.
void AnswerManualDisplays(Serve& s, CLWDataSet* dataSet, const SLWCalibData& compound) {
  std::vector<std::unique_ptr<SLWTransferCalib>> displays;
  uint64_t bytes = sizeof(uint32_t);
  for (int32_t i = 0;; ++i) {
    LWRunTimeEnvironement::SLWCalibEntryAccess access;
    access.index = i;
    if (dataSet->ReadLocked(s.identity(), LWRunTimeEnvironement::kChannelCalibEntryAddress,
                            &access) != 1 ||
        access.pRecord == nullptr) {
      break;
    }
    const SLWCalibData* record = access.pRecord;
    if ((record->MethDesc.fExtCalib & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) != 0 ||
        record->compoundID != compound.compoundID ||
        record->MethDesc.tCorrGeom != kGeometryManual) {
      continue;
    }
    auto display = std::make_unique<SLWTransferCalib>();
    MakeCalibCompound(record, &display->compound);
    display->colorFactors = record->colorAdjustment;
    if (SLWWarpGrid::CopyFrom(&display->grid, &record->VCDef) != 1 ||
        SLWMask::CopyFrom(&display->mask, &record->PrjMask) != 1 ||
        !display->image1.CopyFrom(record->CamBmp)) {
      Answer(s, kErrItemUnreadable);
      return;
    }
    bytes += SLWTransferCalib::GetBinarySize(display.get());
    displays.push_back(std::move(display));
  }
  if (bytes > kNciMostMessageSize) {
    Answer(s, kErrArrayGrowFailed);
    return;
  }
  Answer(s, kErrNone);
  const auto count = static_cast<uint32_t>(displays.size());
  std::vector<uint8_t> form(static_cast<size_t>(bytes));
  std::memcpy(form.data(), &count, sizeof count);
  uint8_t* cursor = form.data() + sizeof count;
  for (const auto& display : displays) {
    if (SLWTransferCalib::WriteToMemory(display.get(), &cursor, form.data() + form.size()) != 1) {
      CutNciToHeader(s.reply, kErrItemUnreadable);
      return;
    }
  }
  if (!Append(s, form.data(), form.size())) CutNciToHeader(s.reply, kErrArrayGrowFailed);
}

// A single display's mapping record (items 9 and 10) in its memory form; nothing behind the
// header when it holds no data.
void AnswerMappingItem(Serve& s, const SLWMask& mask) {
  Answer(s, kErrNone);
  if (HasMappingData(&mask) == 0) return;
  const uint64_t bytes = MappingMemorySize(&mask);
  if (bytes > kNciMostMessageSize) {
    CutNciToHeader(s.reply, kErrArrayGrowFailed);
    return;
  }
  std::vector<uint8_t> form(static_cast<size_t>(bytes));
  uint8_t* cursor = form.data();
  if (MappingToMemory(&cursor, form.data() + form.size(), &mask) != 1) {
    CutNciToHeader(s.reply, kErrItemUnreadable);
    return;
  }
  if (!Append(s, form.data(), static_cast<uint32_t>(form.size()))) {
    CutNciToHeader(s.reply, kErrArrayGrowFailed);
  }
}

// The pose and lens this core keeps for a display (its device parameters), at the size of the
// display or of its map, whichever the core keeps a usable pose for: under the display's name
// alone, as a calibration here stores them, else under this core's name too, as a controller's
// output-device list names the displays of this core; false when it keeps none.
bool KeptDisplayPose(Serve& s, const SLWCalibData& display, SLWPoseRecord* pose,
                     SLWIntrinsicParameter* lens) {
  constexpr int32_t kDeviceDisplay = 0;
  std::string name;
  if (!DisplayParameterName(display.PrjInfo, &name)) return false;
  const int32_t sizes[2][2] = {{display.PrjInfo.rDimW, display.PrjInfo.rDimH},
                               {display.PrjBmp.desc.Width, display.PrjBmp.desc.Height}};
  const char* cores[2] = {nullptr, s.receiver->param.hostName};
  SLWFrontendObject& frontend = s.runtime->frontend;
  for (const char* core : cores) {
    for (const auto& size : sizes) {
      int err = 0;
      if (size[0] < 1 || size[1] < 1 ||
          frontend.GetDevicePose(pose, kDeviceDisplay, size[0], size[1], name.c_str(), core, &err,
                                 s.wait) != 1 ||
          SLWPoseRecord::IsValid(pose) != 1) {
        continue;
      }
      if (frontend.GetDisplayIntrinsics(lens, kDeviceDisplay, name.c_str(), size[0], size[1],
                                        core, &err, s.wait) != 1) {
        *lens = SLWIntrinsicParameter{};
      }
      return true;
    }
  }
  return false;
}

// A single display's pose items (18 and 19): its display pose record, as the display pose files
// of a network calibration keep it; nothing behind the header (an empty answer) when this core
// keeps no usable pose for the display.
void AnswerDisplayPose(Serve& s, const SLWCalibData& display, const lwos::SYSTEMTIME& created) {
  SLWPoseRecord pose{};
  SLWIntrinsicParameter lens{};
  const bool kept = KeptDisplayPose(s, display, &pose, &lens);
  Answer(s, kErrNone);
  if (!kept) return;
  const std::vector<uint8_t> record =
      MakeNciDisplayPose(display, created, s.receiver->param.hostName, pose, lens);
  if (!Append(s, record.data(), static_cast<uint32_t>(record.size()))) {
    CutNciToHeader(s.reply, kErrArrayGrowFailed);
  }
}

// Code 16: an item of a calibration. The compound must exist (21). The image items of a single
// display (its blend data, projector map, 3D positions and mask) travel as one plane behind its
// head, its pose items as its display pose record, and the items of a display or super
// compound's display node (its image, map planes and blend weights) as that node's planes; the
// other items travel in the calibration records' memory forms, which this core does not send
// (79).
void ReadCalibItem(Serve& s) {
  SLWNciSelector in;
  if (!ReadNciSelector(s.bytes(), s.size(), &in)) {
    Answer(s, kErrShort);
    return;
  }
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (s.runtime->dataSetRegistry.LockByName(LWRunTimeEnvironement::kDataSetNameAbstractResources,
                                            s.identity(), false, &dataSet, s.wait, &error) != 1 ||
      dataSet == nullptr) {
    Answer(s, kErrCopyOrReadFailed);
    return;
  }
  SLWDataSetHold hold;
  hold.Adopt(dataSet, s.identity());
  SLWArray<SLWCalibCompound> compounds;
  if (dataSet->ReadLocked(s.identity(), LWRunTimeEnvironement::kChannelCalibCompounds,
                          &compounds) != 1) {
    Answer(s, kErrCopyOrReadFailed);
    return;
  }
  if (!FindSelected(in, compounds)) {
    Answer(s, kErrNotFound);
    return;
  }
  const int32_t item = in.words[4];
  const int32_t kind = in.words[0];
  const bool compoundKind = kind == kCalibKindDisplayCompound || kind == kCalibKindSuperCompound;
  if (compoundKind &&
      (item == kNciItemNodeImage || item == kNciItemNodeMaps || item == kNciItemBlendMap)) {
    const SLWCalibData* compound = FindCompoundRecord(
        dataSet, s.identity(), kind, kind == kCalibKindSuperCompound ? in.words[3] : in.words[2]);
    if (compound == nullptr) {
      Answer(s, kErrNotFound);
      return;
    }
    AnswerNodeItem(s, *compound, in.words[1], item);
    return;
  }
  if (in.words[0] == kCalibKindDisplayCompound &&
      (item == kNciItemDisplayBounds || item == kNciItemManualDisplays)) {
    const SLWCalibData* compound =
        FindCompoundRecord(dataSet, s.identity(), kCalibKindDisplayCompound, in.words[2]);
    if (compound == nullptr) {
      Answer(s, kErrNotFound);
      return;
    }
    if (item == kNciItemDisplayBounds) {
      AnswerBoundsItem(s, dataSet, *compound);
    } else {
      AnswerManualDisplays(s, dataSet, *compound);
    }
    return;
  }
  const bool single =
      in.words[0] != kCalibKindSuperCompound && in.words[0] != kCalibKindDisplayCompound;
  const bool imageItem = item == kNciItemBlendData || item == kNciItemProjectorMap ||
                         item == kNciItem3DPositions || item == kNciItemDisplayMask;
  const bool mappingItem = item == kNciItemMask || item == kNciItemCalibMask;
  const bool poseItem = item == kNciItemDisplayPose || item == kNciItemModelPose;
  const SLWCalibData* record = single && (imageItem || mappingItem || poseItem)
                                   ? FindDisplayRecord(dataSet, s.identity(), in.words[1])
                                   : nullptr;
  if (record == nullptr) {
    Answer(s, kErrNotSupported);
    return;
  }
  if (poseItem) {
    AnswerDisplayPose(s, *record, DisplayCompoundCreated(dataSet, s.identity(), *record));
  } else if (mappingItem) {
    AnswerMappingItem(s, item == kNciItemMask ? record->PrjMask : record->PrjCalibMask);
  } else {
    AnswerImageItem(s, *record, item);
  }
}

// Code 17 sub-kind 17: marks the first display (kind 3) or super (kind 4) compound of that
// number not yet marked, or with a negative number every one of that kind not yet marked. The
// number of records marked; -1 for another kind.
int32_t MarkCompounds(CLWDataSet* dataSet, CLWAgent* identity, const SLWNciSelector& in) {
  const int32_t kind = in.words[0];
  if (kind != kCalibKindDisplayCompound && kind != kCalibKindSuperCompound) return -1;
  const uint32_t flag =
      kind == kCalibKindDisplayCompound ? kExtCalibDisplayCompound : kExtCalibSuperCompound;
  const int32_t number = kind == kCalibKindDisplayCompound ? in.words[2] : in.words[3];
  int32_t marked = 0;
  for (int32_t i = 0;; ++i) {
    LWRunTimeEnvironement::SLWCalibEntryAccess access;
    access.index = i;
    if (dataSet->ReadLocked(identity, LWRunTimeEnvironement::kChannelCalibEntryAddress, &access) !=
            1 ||
        access.pRecord == nullptr) {
      break;
    }
    SLWCalibData& record = *access.pRecord;
    uint32_t& bits = record.MethDesc.fExtCalib;
    const int32_t key =
        kind == kCalibKindDisplayCompound ? record.compoundID : record.superCompoundID;
    if ((bits & flag) == 0 || (bits & kExtCalibNotListed) != 0) continue;
    if (number >= 0 && key != number) continue;
    bits |= kExtCalibNotListed;
    ++marked;
    if (number >= 0) break;
  }
  return marked;
}

// After an item update that the current calibration set no longer holds: the set last loaded
// or saved is written again from the store, with the word that loaded or saved it, as a
// controller's save asks for it (waited when the selector's word at offset 20 is set). 0 when
// there is no such set; else the request's status.
int32_t RewriteCurrentSet(Serve& s, const SLWNciSelector& in) {
  SLWNciFileRequest file;
  static constexpr char kTag = 0;
  if (SLWLogFile::Lock(s.wait, &GlobalCoreFiles, &kTag) != 1) return kErrLockTimeout;
  const bool known = GlobalCoreFiles.bCurrentSet != 0 && GlobalCoreFiles.strCurrentSetPath[0] != 0;
  if (known) {
    std::snprintf(file.name, sizeof file.name, "%.259s", GlobalCoreFiles.strCurrentSetPath);
    file.target = GlobalCoreFiles.tCurrentSetRequest;
  }
  SLWLogFile::Unlock(&GlobalCoreFiles, &kTag);
  if (!known) return kErrNone;
  file.wait = in.words[5] != 0 ? 1 : 0;
  return PostSetFileRequest(s, kCategorySaveCalibSet, file.name, file);
}

// Code 17's update of an item of a stored calibration, with the data set held exclusively; the
// change is offered to the subscribers. A change the current set no longer holds has the set
// written again once the store is let go.
void WriteCalibItem(Serve& s, const SLWNciSelector& in) {
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (s.runtime->dataSetRegistry.LockByName(LWRunTimeEnvironement::kDataSetNameAbstractResources,
                                            s.identity(), true, &dataSet, s.wait, &error) != 1 ||
      dataSet == nullptr) {
    Answer(s, kErrCopyOrReadFailed);
    return;
  }
  const int32_t written =
      IsNciCorrectionResult(in)
          ? WriteNciCorrectionResult(dataSet, s.identity(), s.receiver->param.hostName, in)
          : WriteNciCalibItem(dataSet, s.identity(), in);
  const bool done = written == kNciItemWritten || written == kNciItemWrittenSetStale;
  CLWDataSet::UnlockAndNotify(s.identity(), dataSet, nullptr, done);
  if (!done) {
    Answer(s, written);
    return;
  }
  Answer(s, written == kNciItemWrittenSetStale ? RewriteCurrentSet(s, in) : kErrNone);
}

// Code 17: changes of the calibrations, with the data set held exclusively.
void ChangeCompounds(Serve& s) {
  SLWNciSelector in;
  if (!ReadNciSelector(s.bytes(), s.size(), &in)) {
    Answer(s, kErrShort);
    return;
  }
  constexpr int32_t kFromLayout = 13;
  constexpr int32_t kSuper = 12;
  constexpr int32_t kFromCompound = 14;
  constexpr int32_t kMark = 17;
  if (in.words[4] == kSuper) {
    const SLWNciCompoundContext context{s.runtime, s.identity(), s.receiver->param.hostName,
                                        s.wait};
    int32_t number = -1;
    Answer(s, AddSuperCompound(context, in, &number));
    return;
  }
  if (in.words[4] == kFromLayout || in.words[4] == kFromCompound) {
    const SLWNciCompoundContext context{s.runtime, s.identity(), s.receiver->param.hostName,
                                        s.wait};
    int32_t number = -1;
    const int32_t status = in.words[4] == kFromLayout
                               ? CreateCompoundFromLayout(context, in, &number)
                               : CreateCompoundFromCompound(context, in, &number);
    Answer(s, status);
    if (status != kErrNone) return;
    // The selector back, naming the new display compound.
    int32_t echo[12];
    std::copy(std::begin(in.words), std::end(in.words), echo);
    echo[0] = kCalibKindDisplayCompound;
    echo[2] = number;
    if (!Append(s, echo, sizeof echo)) CutNciToHeader(s.reply, kErrArrayGrowFailed);
    return;
  }
  if (in.words[4] != kMark) {
    WriteCalibItem(s, in);
    return;
  }
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (s.runtime->dataSetRegistry.LockByName(LWRunTimeEnvironement::kDataSetNameAbstractResources,
                                            s.identity(), true, &dataSet, s.wait, &error) != 1 ||
      dataSet == nullptr) {
    Answer(s, kErrCopyOrReadFailed);
    return;
  }
  const int32_t marked = MarkCompounds(dataSet, s.identity(), in);
  // Only a change is offered to the subscribers.
  CLWDataSet::UnlockAndNotify(s.identity(), dataSet, nullptr, marked > 0);
  Answer(s, marked < 0 ? kErrBadRequest : kErrNone);
}

}  // namespace

void ServeNciRequest(SLWOSS_NTH_TCP_NCIR* receiver, const SLWArray<uint8_t>& request,
                     SLWArray<uint8_t>* reply) {
  Serve s{receiver, receiver->Runtime(), request, reply, {}, receiver->param.tmWaitForCore};
  ReadNciHeader(request, &s.header);
  if (s.runtime == nullptr) {
    Answer(s, kErrNotInitialised);
    return;
  }
  switch (s.header.code) {
    case kNciEndOfLink:
      Answer(s, kErrNone);
      break;
    case kNciListOutputDevices:
      ListFromDataSet<SLWDeviceInfo>(s, LWRunTimeEnvironement::kLimitedResourcesName,
                                     LWRunTimeEnvironement::kChannelDisplayResources);
      break;
    case kNciListInputDevices:
      ListFromDataSet<SLWDeviceInfo>(s, LWRunTimeEnvironement::kLimitedResourcesName,
                                     LWRunTimeEnvironement::kChannelCaptureResources.number);
      break;
    case kNciListProcesses:
    case kNciListInteractions:
      ListRecords(s, s.header.code);
      break;
    case kNciBehaviourRequest:
      BehaviourRequest(s);
      break;
    case kNciReadInteractionData:
    case kNciWriteInteractionData:
    case kNciReadInteractionNotify:
    case kNciWriteInteractionNotify:
      InteractionRequest(s);
      break;
    case kNciLoadCalibSet:
    case kNciLoadExchangeFile:
      LoadFile(s);
      break;
    case kNciRunScript:
      RunScript(s);
      break;
    case kNciListCompounds:
      ListFromDataSet<SLWCalibCompound>(s, LWRunTimeEnvironement::kDataSetNameAbstractResources,
                                        LWRunTimeEnvironement::kChannelCalibCompounds.number);
      break;
    case kNciListExchangeFiles:
      ListExchangeFiles(s);
      break;
    case kNciDeleteExchangeFile:
      DeleteExchangeFile(s);
      break;
    case kNciShutDown:
      ShutDown(s);
      break;
    case kNciShowFrontend:
      ShowFrontend(s);
      break;
    case kNciDeviceFiles:
      DeviceFiles(s);
      break;
    case kNciPostAgentMessage:
      PostAgentMessage(s);
      break;
    case kNciAgentMessage:
      MessageToAgent(s);
      break;
    case kNciReadCalibItem:
      ReadCalibItem(s);
      break;
    case kNciChangeCompounds:
      ChangeCompounds(s);
      break;
    case kNciProcessDescriptions:
      ProcessDescriptions(s);
      break;
    default:
      // Codes outside 2..25, and those this core does not serve: the link goes on.
      Answer(s, kErrNotSupported);
      break;
  }
}

}  // namespace lw

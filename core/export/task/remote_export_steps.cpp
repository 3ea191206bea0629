/*
 * Carries out the steps of an export that involves other cores: listing them, connecting, asking
 * for compounds and calibration items, handing over files and finally letting the cores go.
 * Requests leave through state->send, which LinkSender can back with SendNetCtrlRequest, and
 * TakeNetCtrlResult fetches replies from a link. The steps share one SLWRemoteExportState, whose
 * remoteIndex, displayIndex and transferIndex pick the core, display or file to handle. A step
 * returns 0 when it did or sent something, 1 when there is nothing to do and -1 on failure.
 * CollectRemoteCores builds the list that connecting and file sending look in, and
 * ReleaseRemoteCores has to run before that list is rebuilt.
 */
#include "core/export/task/remote_export_steps.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/formats/file_loading.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/network/http/export_box_upload.h"
#include "core/runtime/files/atomic_file.h"
#include "platform/os/utf_text.h"

namespace lw {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::CLWInterOb;

namespace {

constexpr int32_t kLinkRead = 1;
constexpr int32_t kLinkWrite = 2;
constexpr size_t kPathLength = 260;

// Lets a step set its error code and return in one statement; callers that don't care about the
// code may pass a null error.
int Result(int32_t* error, int32_t value, int result) {
  if (error != nullptr) *error = value;
  return result;
}

bool NamesSomething(const char* name) {
  return name != nullptr && name[0] != '\0';
}

// Zeroes the whole field first, so that the name is always terminated and no stale bytes go out
// with it. A null name gives an empty one, and a longer name is cut to kRemoteCoreNameLength - 1
// characters.
void CopyName(char (&target)[kRemoteCoreNameLength], const char* name) {
  std::memset(target, 0, sizeof(target));
  if (name != nullptr) std::memcpy(target, name, strnlen(name, sizeof(target) - 1));
}

// The string of a fixed wide field, up to its terminator or its end.
std::u16string WideField(const char16_t* field, size_t length) {
  size_t n = 0;
  while (n < length && field[n] != 0) ++n;
  return std::u16string(field, n);
}

}  // namespace

// --- the network controller's queue ------------------------------------------------------

int SendNetCtrlRequest(CLWInterOb* link, CLWAgent* sender, uint32_t payloadSize,
                       const void* payload, int32_t command, const char* core, int32_t wantsResult,
                       uint32_t timeout) {
  // An empty payload may come with a null pointer, as the connect and release commands do; a size
  // without data is refused.
  if (link == nullptr || (payloadSize != 0 && payload == nullptr)) return 0;
  SLWNetCtrlRequest* node = nullptr;
  try {
    // The node is built in full, with its own copy of the payload, before the link is locked. The
    // caller may reuse its buffer at once, and the lock is held only for the write.
    node = new SLWNetCtrlRequest();
    if (payloadSize != 0) {
      if (node->payload.Reserve(payloadSize, false) != 1) {
        delete node;
        return 0;
      }
      std::memcpy(node->payload.data, payload, payloadSize);
      node->payload.count = static_cast<int32_t>(payloadSize);
    }
  } catch (const std::bad_alloc&) {
    // Reached with a null node if the allocation itself failed, and with a real one if reserving
    // the payload threw; delete copes with both.
    delete node;
    return 0;
  }
  node->command = command;
  node->bWantsResult = wantsResult;
  node->pRequester = sender;
  CopyName(node->remoteCore, core);
  if (link->Lock(kLinkWrite, timeout) != 1) {
    delete node;
    return 0;
  }
  // The queue takes the node over and clears the pointer.
  const int written = link->Write(LWRunTimeEnvironement::kChannelNetRequest, &node);
  // Has to happen while the link is still locked, so that a failed write is not announced as a
  // change.
  if (written != 1) link->DiscardNotify();
  link->Unlock();
  // After a successful write the pointer is null and this does nothing; after a failed one the
  // node is still ours and is freed here.
  delete node;
  return written == 1 ? 1 : 0;
}

// Binds the link, the requesting task and the timeout into the form that state->send expects. Both
// pointers are captured as they are, so link and task must outlive the returned function.
NetRequestSend LinkSender(CLWInterOb* link, CLWAgent* task, uint32_t timeout) {
  return [link, task, timeout](uint32_t size, const void* payload, int32_t command,
                               const char* core, int32_t wantsResult) {
    return SendNetCtrlRequest(link, task, size, payload, command, core, wantsResult, timeout);
  };
}

// Returns 1 with a reply in *result, 0 when none is waiting and -1 when the link is null or can't
// be locked. *result is null in the last two cases, so callers can test either value.
int TakeNetCtrlResult(CLWInterOb* link, SLWNetCtrlRequest** result, int32_t* error,
                      uint32_t timeout) {
  *result = nullptr;
  if (link == nullptr || link->Lock(kLinkWrite, timeout) != 1) {
    return Result(error, kRemoteErrLock, -1);
  }
  uint32_t status = 0;
  // The reply channel is read only if the status word says that something waits there. If the
  // status can't be read, that counts as no reply, not as an error.
  if (link->Read(LWRunTimeEnvironement::kChannelStatus, &status) == 1 &&
      (status & LWRunTimeEnvironement::kNetRepliesWaiting) != 0) {
    link->Read(LWRunTimeEnvironement::kChannelNetReply, result);
  }
  link->DiscardNotify();
  link->Unlock();
  return Result(error, 0, *result != nullptr ? 1 : 0);
}

// --- the remote cores of an export ---------------------------------------------------------

SLWRemoteCore* SLWRemoteExportState::RemoteCore(int32_t i) const {
  // Walks the list from its head, so an index past the end gives null. With two nodes and i = 2,
  // the loop steps to the second node, then to null, and stops.
  if (i < 0) return nullptr;
  SLWRemoteCore* node = remoteCores.head;
  for (; node != nullptr && i > 0; --i) node = node->next;
  return node;
}

SLWRemoteCore* SLWRemoteExportState::FindRemoteCore(const char* name) const {
  for (SLWRemoteCore* node = remoteCores.head; node != nullptr; node = node->next) {
    if (LWRunTimeEnvironement::SameRemoteCoreName(node->header.szName, name)) return node;
  }
  return nullptr;
}

// Starts the connection to the core at remoteIndex. A core that is already connected gives 1 and
// no second request is sent.
int ConnectRemoteCore(SLWRemoteExportState* state, int32_t* error) {
  SLWRemoteCore* node = state->RemoteCore(state->remoteIndex);
  if (node == nullptr || !state->networked || !state->send) {
    return Result(error, kRemoteErrUnknownCore, -1);
  }
  if (node->header.bConnected != 0) return Result(error, kRemoteErrNothingToDo, 1);
  if (state->send(0, nullptr, kNetCmdConnect, node->header.szName, 1) != 1) {
    return Result(error, kRemoteErrSend, -1);
  }
  // Set once the request has been queued, without waiting for the answer. ListRemoteCompounds and
  // SendFileToCore go by this flag, so for them connected means that the connect request went out.
  // After a failed send it stays 0 and the step can be repeated.
  node->header.bConnected = 1;
  return Result(error, 0, 0);
}

// Needs ConnectRemoteCore to have succeeded for the same remoteIndex. The wish for compounds is
// tested before the connection, so a core that wants none gives 1 even if it was never connected.
int ListRemoteCompounds(SLWRemoteExportState* state, int32_t* error) {
  SLWRemoteCore* node = state->RemoteCore(state->remoteIndex);
  if (node == nullptr) return Result(error, kRemoteErrUnknownCore, -1);
  if (node->header.bWantsCompounds == 0) return Result(error, kRemoteErrNothingToDo, 1);
  if (node->header.bConnected == 0) return Result(error, kRemoteErrNotConnected, -1);
  if (!state->send || state->send(0, nullptr, kNetCmdListCompounds, node->header.szName, 1) != 1) {
    return Result(error, kRemoteErrNotSent, -1);
  }
  return Result(error, 0, 0);
}

// Unlike the steps, this returns 1 for success and 0 for failure. An export that is not networked
// succeeds with an empty list and needs neither a display table nor a time stamp.
int CollectRemoteCores(SLWRemoteExportState* state, const SLWImage* displayTable,
                       const lwos::SYSTEMTIME* timeStamp, int32_t* error) {
  // Any list left from an earlier run is let go (the caller has released a networked one).
  state->remoteCores.Clear();
  if (!state->networked) return Result(error, 0, 1);
  if (displayTable == nullptr || timeStamp == nullptr) return Result(error, kRemoteErrNoMatch, 0);
  lwos::FILETIME converted{};
  const int32_t count = DisplayTableEntryCount(displayTable);
  // The converted time is not used further; the conversion serves as a check that the time stamp
  // is a valid date before it is copied into the nodes.
  if (count < 0 || !lwos::SystemTimeToFileTime(timeStamp, &converted)) {
    return Result(error, kRemoteErrItemNotSent, 0);
  }
  for (int32_t i = 0; i < count; ++i) {
    SLWDisplayTableEntry entry;
    ReadDisplayTableEntry(displayTable, i, &entry);
    // Unused entries and displays of the local core need no remote node.
    if (entry.bUsed == 0 || std::strcmp(entry.szCore, state->localCore) == 0) continue;
    SLWRemoteCore* node = nullptr;
    try {
      node = new SLWRemoteCore();
    } catch (const std::bad_alloc&) {
      // Nodes added before this point stay in the list; the next collect or release clears them.
      return Result(error, kRemoteErrMemory, 0);
    }
    node->header.bValid = 1;
    node->header.bWantsCompounds = 1;
    CopyName(node->header.szName, entry.szCore);
    std::memcpy(node->header.szPath, entry.szCalibSet, sizeof(node->header.szPath));
    node->header.timeStamp = *timeStamp;
    state->remoteCores.PushBack(node);
  }
  return Result(error, 0, 1);
}

// Lays out a fixed size message: 3, the request code and the agent id in bytes 0 to 11, a 1 at
// byte 16 and -1 in the last four bytes. The rest, including bytes 12 to 15, stays zero. The
// values are copied in with memcpy because the byte array has no alignment guarantee.
void BuildRemoteStopRequest(uint8_t (&payload)[kRemoteStopRequestSize], int32_t requestCode,
                            int32_t agentId) {
  std::memset(payload, 0, sizeof(payload));
  const int32_t words[] = {3, requestCode, agentId};
  std::memcpy(payload, words, sizeof(words));
  const int32_t one = 1;
  std::memcpy(payload + 16, &one, sizeof(one));
  const int32_t none = -1;
  std::memcpy(payload + kRemoteStopRequestSize - sizeof(none), &none, sizeof(none));
}

// Ends everything the export holds on the remote cores and empties the list. A failure turns the
// result to -1 but does not stop the loop, so the remaining cores are still told. A second call
// finds an empty list and sends nothing.
int ReleaseRemoteCores(SLWRemoteExportState* state, SLWCoreRuntime* core, CLWAgent* task,
                       uint32_t timeout) {
  int result = 1;
  const auto send = [&](uint32_t size, const void* payload, int32_t command, const char* name) {
    // These requests ask for no result (the last argument is 0), since the nodes they concern are
    // gone when this function returns.
    if (!state->send || state->send(size, payload, command, name, 0) != 1) result = -1;
  };
  for (SLWRemoteCore* node = state->remoteCores.head; node != nullptr; node = node->next) {
    if (node->header.bValid == 0) continue;
    // Without a core runtime the watcher step is left out, and neither that nor a data set that
    // can't be locked counts as a failure. The stop and release requests go out regardless.
    if (node->header.idFeatureDataSet != 0 && core != nullptr) {
      // An empty registration ends the task's: the data set drops the task's watcher.
      CLWDataSet* dataSet = nullptr;
      int err = 0;
      if (core->dataSetRegistry.LockById(node->header.idFeatureDataSet, task, true, &dataSet,
                                         timeout, &err) == 1 &&
          dataSet != nullptr) {
        // The query's buffer holds the watcher pointer itself, so its size is that of a pointer
        // and its content is null. Passing a null pBuffer instead would be a different request.
        LWRunTimeEnvironement::SLWFeatureWatcher* none = nullptr;
        LWRunTimeEnvironement::SLWFeatureQuery query;
        query.operation = LWRunTimeEnvironement::kFeatureQueryWatcher;
        query.bufferSize = sizeof(none);
        query.pBuffer = &none;
        const bool written =
            dataSet->WriteLocked(task, LWRunTimeEnvironement::kChannelFeatureQuery, &query) == 1;
        // The lock taken by LockById must be given back whether or not the write worked; the flag
        // passes on whether it did.
        CLWDataSet::UnlockAndNotify(task, dataSet, nullptr, written);
        if (!written) result = -1;
      }
    }
    // Running tasks are stopped first, then the followed codes, and the release comes last, so the
    // core gets the stops before it is told that the export is done with it.
    for (const SLWTaskEntry& entry : node->tasks) {
      uint8_t stop[kRemoteStopRequestSize];
      BuildRemoteStopRequest(stop, entry.requestKind, entry.agentNumber);
      send(sizeof(stop), stop, kNetCmdForwardRequest, node->header.szName);
    }
    for (int32_t code : node->codes) {
      const int32_t payload[2] = {code, 0};
      send(sizeof(payload), payload, kNetCmdStopFollowing, node->header.szName);
    }
    send(0, nullptr, kNetCmdRelease, node->header.szName);
  }
  state->remoteCores.Clear();
  return result;
}

// --- calibration items ------------------------------------------------------------------

int RequestRemoteItem(SLWRemoteExportState* state, const SLWRemoteDisplayView* displays,
                      int32_t count, int32_t kind, int32_t blendFlag, int32_t* error) {
  // Only a blend map request names compounds and carries the flag. For other kinds both compound
  // fields are -1 and the flag is 0, whatever the view or caller supplied.
  const bool blend = kind == kItemBlendMap;
  // Resumes at displayIndex and passes over displays that are local, have no id or name no core.
  // With display 0 local and display 1 remote, a first call sends for display 1 and returns 0 with
  // displayIndex at 1. The index is not moved past a display that was asked for, so the caller
  // must advance it before the next call.
  for (; state->displayIndex < count; ++state->displayIndex) {
    const SLWRemoteDisplayView& view = displays[state->displayIndex];
    if (view.bRemote == 0 || view.displayId < 0 || !NamesSomething(view.core)) continue;
    // Ends the whole pass, not just this display: control goes on below the loop, where the index
    // is set to count and the result is 1.
    if (blend && view.displayCompound < 0) break;
    SLWCalibItemSelector selector{};
    selector.mode = blend ? 3 : 0;
    selector.displayId = view.displayId;
    selector.displayCompound = blend ? view.displayCompound : -1;
    selector.superCompound = blend ? view.superCompound : -1;
    selector.kind = kind;
    selector.flag = blend ? blendFlag : 0;
    if (!state->send ||
        state->send(sizeof(selector), &selector, kNetCmdCalibItem, view.core, 1) != 1) {
      return Result(error, kRemoteErrItemNotSent, -1);
    }
    return Result(error, 0, 0);
  }
  state->displayIndex = count;
  return Result(error, kRemoteErrNothingToDo, 1);
}

// Splits an answer into selector, image head and data, and returns 1 only if the sizes agree
// exactly. The data is not copied: answer->data points into the payload, which must live as long
// as the answer is used. On a return of 0 the selector and head may already be filled, so they
// must not be relied on.
int ParseCalibItemAnswer(const uint8_t* payload, size_t size, SLWCalibItemAnswer* answer) {
  constexpr size_t kHeads = sizeof(SLWCalibItemSelector) + sizeof(SLWImageDesc);
  static_assert(kHeads == 176);
  if (payload == nullptr || size < kHeads) return 0;
  std::memcpy(&answer->selector, payload, sizeof(answer->selector));
  std::memcpy(static_cast<void*>(&answer->head), payload + sizeof(answer->selector),
              sizeof(answer->head));
  const SLWImageDesc& head = answer->head;
  answer->data = nullptr;
  answer->dataSize = 0;
  // Negative sizes are refused before the conversion to size_t below, where they would turn into
  // huge values.
  if (head.BytPerBm < 0 || head.BytPerLn < 0 || head.Width < 0 || head.Height < 0) return 0;
  // An answer without an image is valid if it consists of the two heads alone; data then stays
  // null and dataSize 0.
  if (head.BytPerBm == 0) return size == kHeads ? 1 : 0;
  // The plane's bytes are its lines; the payload must hold them, and nothing may follow but the
  // four colour factors of a blend map.
  if (static_cast<int64_t>(head.BytPerLn) * head.Height != head.BytPerBm) return 0;
  const size_t rest = size - kHeads;
  const size_t plane = static_cast<size_t>(head.BytPerBm);
  if (rest != plane && rest != plane + 4 * sizeof(float)) return 0;
  answer->data = payload + kHeads;
  // Includes the 16 bytes of colour factors if they are there, so a dataSize above head.BytPerBm
  // tells that they follow the plane.
  answer->dataSize = static_cast<uint32_t>(rest);
  return 1;
}

// --- file transfer ------------------------------------------------------------------------

namespace {

// The source path lives in the task's reserved bytes, as 260 UTF-16 units. The assertion stops the
// build if that field changes size, as the two accessors below read and write it by offset.
constexpr size_t kSourcePathAt = offsetof(SLWExportTransferTask, reserved);
static_assert(sizeof(SLWExportTransferTask::reserved) == kPathLength * sizeof(char16_t));

// Kinds that end in a file copy, here or on another core. A kind that is neither one of these nor
// kBoxKind makes TransferFile return 1 without doing anything.
bool IsCopyKind(int32_t kind) {
  return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 7;
}
constexpr int32_t kBoxKind = 6;

// The extension of a path (from its last '.' after the last '/'), empty for none.
size_t ExtensionAt(const std::u16string& path) {
  // Gives the position of the dot, not the text. In "/a.b/c" the last dot is at 2 and the last
  // slash at 4, so the dot belongs to a folder and the result is npos.
  const size_t slash = path.find_last_of(u'/');
  const size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) {
    return std::u16string::npos;
  }
  return dot;
}

// Folds only A to Z and so does not depend on the locale; other letters compare exactly.
char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Copies the file whole over the target (the old target stays as it was on any failure).
bool CopyFileOver(const std::string& source, const std::string& target) {
  FILE* in = OpenForReading(source.c_str());
  if (in == nullptr) return false;
  AtomicFile out(target.c_str());
  bool ok = out.stream() != nullptr;
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n > 0 && std::fwrite(buffer.data(), 1, n, out.stream()) != n) ok = false;
    // A short read means end of file or an error, and ferror tells them apart. Without that check
    // a file read only in part would be committed as if complete. An empty source gives an empty
    // target.
    if (n < buffer.size()) {
      ok = ok && std::ferror(in) == 0;
      break;
    }
  }
  std::fclose(in);
  return ok && out.Commit();
}

void Log(const SLWTransferServices& services, const std::string& text) {
  if (services.log) services.log(text.c_str());
}

// The file behind the 296-byte head, to another core.
int SendFileToCore(SLWRemoteExportState* state, const SLWExportTransferTask& transfer,
                   const std::u16string& source, const std::u16string& target, int32_t* error) {
  // The destination must be in the collected list and have its connect request sent; otherwise
  // nothing is read from disk.
  const SLWRemoteCore* node = state->FindRemoteCore(transfer.szDestCore);
  if (node == nullptr || node->header.bConnected == 0) {
    return Result(error, kRemoteErrUnknownCore, -1);
  }
  SLWByteArray file;
  // The whole file is held in memory, and an empty one is refused, unlike in the local copy.
  if (ReadFileToArray(source.c_str(), &file, 1) != 1 || file.count <= 0) {
    return Result(error, kRemoteErrRead, -1);
  }
  std::vector<uint8_t> payload;
  try {
    // Filled with zeros, so the parts of the head not written below stay zero and the path is
    // terminated.
    payload.assign(kFileTransferHeadSize + static_cast<size_t>(file.count), 0);
  } catch (const std::bad_alloc&) {
    return Result(error, kRemoteErrRead, -1);
  }
  const std::string targetText = lwos::Utf16ToUtf8(target);
  const int32_t seven = 7, none = -1, one = 1, size = file.count;
  std::memcpy(payload.data(), &seven, 4);
  // The path field spans bytes 4 to 263. At most 259 bytes of UTF-8 are copied, which leaves at
  // least one zero at its end.
  std::memcpy(payload.data() + 4, targetText.data(), std::min(targetText.size(), kPathLength - 1));
  std::memcpy(payload.data() + 264, &none, 4);
  std::memcpy(payload.data() + 288, &one, 4);
  std::memcpy(payload.data() + 292, &size, 4);
  std::memcpy(payload.data() + kFileTransferHeadSize, file.data, static_cast<size_t>(file.count));
  if (!state->send || state->send(static_cast<uint32_t>(payload.size()), payload.data(),
                                  kNetCmdFiles, node->header.szName, 1) != 1) {
    return Result(error, kRemoteErrSend, -1);
  }
  return Result(error, 0, 0);
}

}  // namespace

// Points into the transfer itself and is valid only as long as that is. Read it with a length
// limit of kPathLength, as TransferFile does through WideField.
const char16_t* TransferSourcePath(const SLWExportTransferTask& transfer) {
  return reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(&transfer) +
                                           kSourcePathAt);
}

// Writes the full field, so nothing of an earlier path remains. A null path clears it, which makes
// TransferFile skip the entry, and a long one is cut to 259 units to keep the terminator.
void SetTransferSourcePath(SLWExportTransferTask* transfer, const char16_t* path) {
  char16_t field[kPathLength] = {};
  for (size_t i = 0; path != nullptr && i + 1 < kPathLength && path[i] != 0; ++i)
    field[i] = path[i];
  std::memcpy(reinterpret_cast<uint8_t*>(transfer) + kSourcePathAt, field, sizeof(field));
}

// Makes the target end in the source's extension: "out.bin" with source "map.PFM" becomes
// "out.PFM", while "out.pfm" is kept because the case is ignored. A source without an extension
// leaves the target alone. Returns false, with the target unchanged, if the result would not fit
// into 260 units with its terminator.
bool GiveSourceExtension(std::u16string* target, const std::u16string& source) {
  const size_t at = ExtensionAt(source);
  if (at == std::u16string::npos) return true;
  const std::u16string extension = source.substr(at);
  const size_t own = ExtensionAt(*target);
  std::u16string result = *target;
  if (own != std::u16string::npos) {
    if (SameIgnoringCase(target->substr(own), extension)) return true;
    result.resize(own);
  }
  result += extension;
  if (result.size() >= kPathLength) return false;
  *target = result;
  return true;
}

// Handles the one transfer at transferIndex, which the caller has to advance. The result 1 stands
// both for an index outside the list and for an entry that is invalid, has no source or is of
// another kind, so by itself it does not mean that the list is finished.
int TransferFile(SLWRemoteExportState* state, const SLWArray<SLWExportTransferTask>& transfers,
                 const SLWTransferServices& services, int32_t* error) {
  if (state->transferIndex < 0 || state->transferIndex >= transfers.count) {
    return Result(error, kRemoteErrNothingToDo, 1);
  }
  const SLWExportTransferTask& transfer = transfers[state->transferIndex];
  const std::u16string source = WideField(TransferSourcePath(transfer), kPathLength);
  if (SLWExportTransferTask::IsValid(&transfer) != 1 || source.empty()) {
    return Result(error, kRemoteErrNothingToDo, 1);
  }
  const std::string sourceText = lwos::Utf16ToUtf8(source);
  if (IsCopyKind(transfer.iKind)) {
    std::u16string target = WideField(transfer.szDestFileName, kPathLength);
    if (NamesSomething(transfer.szDestCore) && !LWRunTimeEnvironement::SameRemoteCoreName(transfer.szDestCore, state->localCore)) {
      GiveSourceExtension(&target, source);
      const int sent = SendFileToCore(state, transfer, source, target, error);
      if (sent == 0) {
        Log(services, "extended export file transfer task: file: \"" + sourceText + "\" to \"" +
                          lwos::Utf16ToUtf8(target) + "\" on core: \"" +
                          std::string(transfer.szDestCore, ::strnlen(transfer.szDestCore, 72)) +
                          "\"");
      }
      // Returns without postContinue: the request was sent with a result wanted, whereas the local
      // copy and the box upload below send none and must post the continuation themselves.
      return sent;
    }
    // A relative target goes under the exchange folder. The two are joined without adding a
    // separator, so the folder text has to bring its own.
    if (target[0] != u'/') target = lwos::Utf8ToUtf16(services.exchangeFolder) + target;
    if (!GiveSourceExtension(&target, source)) return Result(error, kRemoteErrCopy, -1);
    const std::string targetText = lwos::Utf16ToUtf8(target);
    if (!CopyFileOver(sourceText, targetText)) return Result(error, kRemoteErrCopy, -1);
    Log(services, "extended export file transfer task: file: \"" + sourceText + "\" to \"" +
                      targetText + "\" on local");
  } else if (transfer.iKind == kBoxKind) {
    // One element longer than the field, so the host is terminated even if the name fills
    // szDestCore completely.
    char host[kRemoteCoreNameLength + 1] = {};
    std::memcpy(host, transfer.szDestCore, kRemoteCoreNameLength);
    int err = 0;
    if (UploadToExportBox(source.c_str(), host, &err, services.boxTimeout) != 1) {
      return Result(error, err, -1);
    }
    Log(services, "extended export file transfer task: file: \"" + sourceText +
                      "\" to MIPS box: \"" + host + "\"");
  } else {
    return Result(error, kRemoteErrNothingToDo, 1);
  }
  // Runs after the copy or upload is complete, so a -1 from here means that the file was delivered
  // but the task was not told to go on.
  if (!services.postContinue || services.postContinue() != 1) {
    return Result(error, kRemoteErrNotPosted, -1);
  }
  return Result(error, 0, 0);
}

}  // namespace lw

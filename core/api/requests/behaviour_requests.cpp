// Behaviour requests into "APP" and the interaction exchange with the interaction data sets, as
// the front-end object and the exports do them.
#include "core/api/requests/behaviour_requests.h"

#include <cstdio>
#include <cstring>
#include <cuchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/request_hand_over.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/request_blocks.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/events.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/records/interaction_desc.h"
#include "platform/os/threads.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::CLWDS_GUIData;
using LWRunTimeEnvironement::SLWDataSetHold;
using LWRunTimeEnvironement::SLWGuiMemberAccess;
using LWRunTimeEnvironement::SLWRequestHandOver;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

constexpr int32_t kFirstCategory = LWRunTimeEnvironement::kFirstBehaviourCategory;
constexpr int32_t kLastCategory = LWRunTimeEnvironement::kLastBehaviourCategory;
constexpr int32_t kLastNotifyValue = 5;
// With the 1 ms sleep after each round, a busy member is given about a second, plus the time spent
// waiting for locks.
constexpr int kMemberReadRounds = 1000;
constexpr int kErrHostAddressTimeout = 104;

// Locks the data set with that id (or name) exclusively for the front-end object under the
// registry's shared lock. 1 with *dataSet, the lock given to *hold; else -1 with 23 (not
// registered) or 18 (not started, not writable by the front-end object, or not locked in time).
template <typename Key>
int LockForWrite(LWRunTimeEnvironement::SLWDataSetRegistry* registry, Key key,
                 LWRunTimeEnvironement::CLWAgent* writer, SLWDataSetHold* hold,
                 CLWDataSet** dataSet, uint32_t timeout, int* err) {
  *dataSet = nullptr;
  if (registry == nullptr) return Fail(err, kErrDataSetNotFound, -1);
  CLWDataSet* found = nullptr;
  int error = 0;
  int located = 0;
  // Key is deduced by value, so a name arrives as const char*; a key of another type is taken for
  // an id.
  if constexpr (std::is_same_v<Key, const char*>) {
    located = registry->FindByName(key, &found, timeout, &error);
  } else {
    located = registry->FindById(key, &found, timeout, &error);
  }
  // The look-up comes before the lock so that an unregistered data set (23) can be told from one
  // that is merely unavailable (18).
  if (located != 1 || found == nullptr) return Fail(err, kErrDataSetNotFound, -1);
  int locked = 0;
  if constexpr (std::is_same_v<Key, const char*>) {
    locked = registry->LockByName(key, writer, true, &found, timeout, &error);
  } else {
    locked = registry->LockById(key, writer, true, &found, timeout, &error);
  }
  if (locked != 1 || found == nullptr) {
    // The data set can still leave the registry between look-up and lock, so "not found" is passed
    // on here too; other lock errors become 18.
    return Fail(err, error == kErrDataSetNotFound ? kErrDataSetNotFound : kErrDataSetBusy, -1);
  }
  hold->Adopt(found, writer);
  *dataSet = found;
  return 1;
}

}  // namespace

LWRunTimeEnvironement::SLWDataSetRegistry* SLWFrontendObject::DataSetRegistry() const {
  return runtime != nullptr ? &runtime->dataSetRegistry : nullptr;
}

int SLWFrontendObject::PostBehaviourRequest(SLWUMA_BehaviourRequest* request, int* err, bool wait,
                                            uint32_t timeout) {
  return PostRequest(request, nullptr, err, wait, timeout);
}

// Copies the request, writes it into "APP" under an exclusive lock and, if asked, waits for the
// answer. Returns 0 when the object or the arguments are refused, -1 on failure, 1 for a request
// written without waiting, and otherwise the server's result.
int SLWFrontendObject::PostRequest(SLWUMA_BehaviourRequest* request,
                                   std::unique_ptr<SLWRequestHandOver> prepared, int* err,
                                   bool wait, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  if (request == nullptr || request->category < kFirstCategory ||
      request->category > kLastCategory) {
    return Fail(err, kErrBadRequest, 0);
  }
  // The pass is taken before the lock and held across the write; it is a shared hold, so several
  // requests can be under way at once while Close waits for them all.
  SLWRequestGate::Pass pass(&requestGate);
  if (!pass) return Fail(err, kErrDataSetNotFound, -1);  // the core is stopping
  SLWUMA_BehaviourRequest sent = *request;
  // A completion pointer set by the caller is dropped; only a waited request gets one, and it
  // points into the hand-over.
  sent.pCompletion = nullptr;
  // Owns the hand-over until the write has succeeded, so that each early return before that
  // deletes it.
  std::unique_ptr<SLWRequestHandOver> handOver = std::move(prepared);
  if (wait) {
    if (handOver == nullptr) handOver.reset(new (std::nothrow) SLWRequestHandOver());
    // The time-out is given to the completion here, as the waits below take none; the lock on
    // "APP" uses the same value separately, so the whole call can last longer than one time-out.
    if (handOver == nullptr || !handOver->Create(timeout)) {
      return Fail(err, kErrCompletionCreateFailed, -1);
    }
    if (!TakeRequestBlocks(&sent, handOver.get())) return Fail(err, kErrCompletionCreateFailed, -1);
    sent.pCompletion = &handOver->completion;
  }
  CLWDataSet* app = nullptr;
  SLWDataSetHold appHold;
  const int locked = LockForWrite(DataSetRegistry(), LWRunTimeEnvironement::kDataSetNameAppFrontend,
                                  WriterIdentity(), &appHold, &app, timeout, err);
  if (locked != 1) return -1;
  const int written =
      app->WriteLocked(WriterIdentity(), LWRunTimeEnvironement::kChannelBehaviourRequest, &sent);
  if (written != 1) {
    appHold.Unlock(false);
    return Fail(err, kErrDataSetWriteFailed, -1);
  }
  appHold.Unlock(true);
  // Must come before the wait. A pass still held would block Close until this request was
  // answered, while the stop that is to answer it could not go on.
  pass.Leave();
  if (!wait) return Fail(err, kErrNone, 1);

  // From here the serving side holds the hand-over too; whoever lets go last deletes it.
  SLWRequestHandOver* shared = handOver.release();
  // Origin 1 selects the pumping wait, which lets a calling thread that owns windows go on
  // handling their messages.
  const int waited =
      request->origin == 1 ? shared->completion.WaitPumping() : shared->completion.Wait();
  if (waited != 1) {
    // The request is still on its way: it works on the core's own blocks, never on the caller's.
    shared->Release();
    return Fail(err, waited == kStatusTimeout ? kErrRequestTimeout : kErrCompletionWaitFailed, -1);
  }
  // The answer is copied into locals first, because Release may delete the hand-over if the
  // serving side has already let go.
  const int32_t result = shared->completion.result;
  const int32_t stopped = shared->error;
  const int32_t cause = shared->cause;
  // Only a request that was served gives its blocks back, and it must do so before Release, as
  // they are held by the hand-over.
  if (stopped == 0) GiveRequestBlocksBack(request, shared);
  shared->Release();
  // A stopped request reports its own error ahead of any result. Otherwise a result of -1 with
  // cause 40 gives error 40, and with cause 0 the general 72; results of 0 and above are returned
  // with no error.
  if (stopped != 0) return Fail(err, stopped, -1);
  // The server's cause where it knows one, else the general failure of a waited request.
  if (result < 0) return Fail(err, cause != 0 ? cause : kErrCompletionWaitFailed, -1);
  return Fail(err, kErrNone, result);
}

int SLWFrontendObject::SetInteractNotify(int32_t id, int32_t value, int* err, uint32_t timeout,
                                         int32_t origin) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  // The cast lets one comparison check both ends: -1 becomes 4294967295 and is refused like 6,
  // while 0 to 5 pass.
  if (id < 0 || static_cast<uint32_t>(value) > kLastNotifyValue)
    return Fail(err, kErrBadRequest, 0);
  CLWDataSet* dataSet = nullptr;
  SLWDataSetHold dataSetHold;
  if (LockForWrite(DataSetRegistry(), id, WriterIdentity(), &dataSetHold, &dataSet, timeout, err) !=
      1)
    return -1;
  const int written =
      dataSet->WriteLocked(WriterIdentity(), LWRunTimeEnvironement::kChannelGuiNotify, &value);
  if (written != 1) {
    dataSetHold.Unlock(false);
    return Fail(err, kErrDataSetWriteFailed, written == 0 ? 0 : -1);
  }
  // Written under the same lock as the value, so that a reader holding the lock never sees the new
  // value with the previous origin.
  dataSet->WriteLocked(WriterIdentity(), LWRunTimeEnvironement::kChannelGuiReply, &origin);
  dataSetHold.Unlock(true);
  return Fail(err, kErrNone, 1);
}

int SLWFrontendObject::GetInteractNotify(int32_t* value, int32_t id, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  if (value == nullptr || id < 0 || DataSetRegistry() == nullptr) {
    return Fail(err, kErrBadRequest, 0);
  }
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  // The false asks for a shared lock, where LockForWrite passes true. The look-up's own error is
  // handed on here, not reduced to 18 or 23.
  if (DataSetRegistry()->LockById(id, WriterIdentity(), false, &dataSet, timeout, &error) != 1 ||
      dataSet == nullptr) {
    return Fail(err, error != 0 ? error : kErrDataSetNotFound, -1);
  }
  SLWDataSetHold dataSetHold;
  dataSetHold.Adopt(dataSet, WriterIdentity());
  // Read into a local, so that the caller's value stays as it was when the read fails.
  int32_t read = 0;
  const int copied =
      dataSet->ReadLocked(WriterIdentity(), LWRunTimeEnvironement::kChannelGuiNotify, &read);
  dataSetHold.Unlock(true);
  if (copied != 1) return Fail(err, kErrCopyOrReadFailed, copied);
  *value = read;
  return Fail(err, kErrNone, 1);
}

int SLWFrontendObject::SetInteractData(int32_t id, int32_t member, const SLWUMA_GUICtrlData* block,
                                       int* err, uint32_t timeout, int32_t origin) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  if (id < 0 || member < 0 || block == nullptr || !IsValidGUICtrlData(*block)) {
    return Fail(err, kErrBadRequest, 0);
  }
  CLWDataSet* dataSet = nullptr;
  SLWDataSetHold dataSetHold;
  if (LockForWrite(DataSetRegistry(), id, WriterIdentity(), &dataSetHold, &dataSet, timeout, err) !=
      1)
    return -1;
  // Member index, data and origin go into one channel write, so no second write is needed for the
  // origin as in SetInteractNotify.
  SLWGuiMemberAccess access;
  access.index = member;
  access.pData = const_cast<SLWUMA_GUICtrlData*>(block);  // read only: the member is copied
  access.word = origin;
  const int written =
      dataSet->WriteLocked(WriterIdentity(), LWRunTimeEnvironement::kChannelGuiMember, &access);
  if (written != 1) {
    dataSetHold.Unlock(false);
    // The write's own result is returned, so a 0 stays distinguishable from a negative failure.
    return Fail(err, kErrDataSetWriteFailed, written);
  }
  dataSetHold.Unlock(true);
  return Fail(err, kErrNone, 1);
}

// Polls until the member's status bit is clear and nobody else holds the data set, then reads the
// member. The time-out applies to each round's lock, not to the call as a whole.
int SLWFrontendObject::GetInteractData(SLWUMA_GUICtrlData* block, int32_t id, int32_t member,
                                       int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  // A block of type 0 counts as empty and is accepted; any other must be valid, because its
  // buffers are freed once the new data has been read.
  if (block == nullptr || id < 0 || member < 0 || DataSetRegistry() == nullptr ||
      (block->type != 0 && !IsValidGUICtrlData(*block))) {
    return Fail(err, kErrBadRequest, 0);
  }
  // The status word has 32 bits, so members 32 apart share one: member 33 gives 33 & 31 = 1, the
  // same bit as member 1. Without the mask, a shift by 32 or more would be undefined.
  const uint32_t bit = 1u << (member & 31);
  for (int round = 0; round < kMemberReadRounds; ++round) {
    CLWDataSet* dataSet = nullptr;
    int error = 0;
    if (DataSetRegistry()->LockById(id, WriterIdentity(), false, &dataSet, timeout, &error) != 1 ||
        dataSet == nullptr) {
      return Fail(err, error != 0 ? error : kErrDataSetNotFound, -1);
    }
    SLWDataSetHold dataSetHold;
    dataSetHold.Adopt(dataSet, WriterIdentity());
    uint32_t status = 0;
    dataSet->ReadLocked(WriterIdentity(), LWRunTimeEnvironement::kChannelStatus, &status);
    int32_t holders = 0;
    // The lock taken above makes this reader one of the holders, so a count of 1 means that there
    // is no other.
    const bool alone = dataSet->GetHolderCount(timeout, &holders) == 1 && holders <= 1;
    if ((status & bit) == 0 && alone) {
      // Read into a copy, so that a refused read leaves the caller's block as it was.
      SLWUMA_GUICtrlData copy{};
      // The copy takes over the type of the caller's block but none of its buffers.
      copy.type = block->type;
      SLWGuiMemberAccess access;
      access.index = member;
      access.pData = &copy;
      access.word = 1;
      const int copied =
          dataSet->ReadLocked(WriterIdentity(), LWRunTimeEnvironement::kChannelGuiMember, &access);
      dataSetHold.Unlock(false);
      if (copied != 1) {
        // A read that failed part way may have left buffers in the copy, and nobody else would
        // free them.
        FreeGUICtrlData(&copy);
        return Fail(err, kErrCopyOrReadFailed, copied);
      }
      // The old buffers go first, as the plain assignment below overwrites their pointers. After
      // it the copy must not be freed, since both structures name the same buffers.
      FreeGUICtrlData(block);
      *block = copy;  // the buffers move into the caller's block
      return Fail(err, kErrNone, 1);
    }
    // Unlocked before sleeping, so that whoever has to finish with the member can get at the data
    // set.
    dataSetHold.Unlock(false);
    lwos::Sleep(1);
  }
  // All rounds found the member busy: the result is 0, not -1, and the caller's block is
  // untouched.
  return Fail(err, kErrCopyOrReadFailed, 0);
}

int SLWFrontendObject::GetInteractionHostAddr(char* buffer, uint32_t size, int32_t id, int* err,
                                              uint32_t timeout) {
  if (buffer == nullptr || size == 0) return Fail(err, kErrBadRequest, 0);
  // Emptied before the remaining checks, so that the caller finds a terminated string whichever of
  // them fails.
  buffer[0] = '\0';
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  if (id < 0 || DataSetRegistry() == nullptr) return Fail(err, kErrBadRequest, 0);
  SLWInteractionDesc description;
  description.Reset();
  int error = 0;
  const int read = DataSetRegistry()->ReadById(id, WriterIdentity(),
                                               LWRunTimeEnvironement::kChannelInteractionDesc,
                                               &description, timeout, &error);
  // A read result of 0 is reported as the time-out error 104; other failures carry the registry's
  // error, or "not found" if it gave none.
  if (read == 0) return Fail(err, kErrHostAddressTimeout, -1);
  if (read != 1) return Fail(err, error != 0 ? error : kErrDataSetNotFound, -1);
  // The bounded length copes with a field that has no terminator, which is then refused. The
  // subtraction cannot wrap because size 0 was turned away above; a text of 15 characters needs a
  // size of at least 16.
  const size_t length = strnlen(description.szHostAddress, sizeof(description.szHostAddress));
  if (length >= sizeof(description.szHostAddress) || length > size - 1) {
    return Fail(err, kErrBadRequest, -1);
  }
  std::memcpy(buffer, description.szHostAddress, length);
  buffer[length] = '\0';
  return Fail(err, kErrNone, 1);
}

}  // namespace lw

namespace {

using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

// Limits the search for the terminator: a path needs its zero within the first 32767 units, so the
// longest accepted one has 32766.
constexpr size_t kMaxWidePath = 32767;

// Null until the core runtime exists; the exports below answer that with 0 and "not initialised".
lw::SLWFrontendObject* Frontend() {
  return lw::GlobalCoreRuntime != nullptr ? &lw::GlobalCoreRuntime->frontend : nullptr;
}

bool Utf16ToUtf8NoThrow(std::u16string_view wide, std::string* native) {
  try {
    return lwos::Utf16ToUtf8Strict(wide, native);
  } catch (const std::bad_alloc&) {
    // Growing the string can throw; running out of memory is reported like text that cannot be
    // converted.
    return false;
  }
}

// The wide path in the current locale's multibyte text, into the 260-byte path field; false
// (field emptied) when a character cannot be expressed or the text does not fit.
bool ToLocalePath(std::u16string_view wide,
                  char (&field)[LWRunTimeEnvironement::kBehaviourRequestPathSize]) {
  // Filling the whole field with zeros also supplies the terminator, which the loop never writes.
  std::memset(field, 0, sizeof(field));
  std::mbstate_t state{};
  size_t used = 0;
  char bytes[MB_LEN_MAX];
  for (char16_t unit : wide) {
    // For the first half of a surrogate pair this returns 0 and keeps the half in state; the bytes
    // come with the second half. The state must therefore live across the whole loop.
    const size_t n = std::c16rtomb(bytes, unit, &state);
    if (n == static_cast<size_t>(-1)) {
      std::memset(field, 0, sizeof(field));
      return false;
    }
    // The comparison is >= so that one byte is left for the terminator: the 260-byte field takes
    // at most 259 bytes of text.
    if (used + n >= sizeof(field)) {
      std::memset(field, 0, sizeof(field));
      return false;
    }
    std::memcpy(field + used, bytes, n);
    used += n;
  }
  return true;
}

}  // namespace

LW_API int LWBehaviourRequest(SLWUMA_BehaviourRequest& request, int* err, int wait,
                              uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend();
    if (frontend == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return 0;
    }
    // Only code 15 with a wide path needs a file opened here; other requests go on as they are.
    if (request.code != 15 || request.pWidePath == nullptr) {
      return frontend->PostBehaviourRequest(&request, err, wait != 0, timeout);
    }
    const char* mode = nullptr;
    // Of the categories with a path, 8, 10 and 12 read a file and 9 and 11 write one. Categories
    // 13 to 17 are passed on with the path itself, and the rest are refused.
    switch (request.category) {
      case 8:
      case 10:
      case 12:
        mode = "rb";
        break;
      case 9:
      case 11:
        mode = "wb";
        break;
      case 13:
      case 14:
      case 15:
      case 16:
      case 17:
        return frontend->PostBehaviourRequest(&request, err, wait != 0, timeout);
      default:
        lw::SetError(err, lw::kErrBadRequest);
        return -1;
    }
    // The file is open only while this call runs: unwaited, it would be closed before use.
    if (wait == 0) {
      lw::SetError(err, lw::kErrBadRequest);
      return -1;
    }
    // The same field brings the path in and carries the stream to the server, so the caller's
    // pointer is kept to be put back after the call.
    void* widePath = request.pWidePath;
    const auto* wide = static_cast<const char16_t*>(widePath);
    size_t length = 0;
    while (length < kMaxWidePath && wide[length] != u'\0') ++length;
    const std::u16string_view text(wide, length);
    std::string native;
    // Created before the file is opened, so that the stream has an owner from the start and is not
    // lost on an early return.
    std::unique_ptr<LWRunTimeEnvironement::SLWRequestHandOver> handOver(
        new (std::nothrow) LWRunTimeEnvironement::SLWRequestHandOver());
    if (handOver == nullptr) {
      lw::SetError(err, lw::kErrCompletionCreateFailed);
      return -1;
    }
    // Why the file was not had: the cause where it is known, else the general 72.
    int refused = lw::kErrCompletionWaitFailed;
    if (length >= kMaxWidePath) refused = lw::kErrNameTooLong;
    // If the conversion fails, refused keeps the general 72 and no file is opened, so the null
    // check below ends the call.
    if (length < kMaxWidePath && Utf16ToUtf8NoThrow(text, &native)) {
      // The core owns the stream until the request is served, even when this call stops waiting
      // first; a save goes into a temporary file that replaces the target only once complete.
      lw::FileRefusal why = lw::FileRefusal::kNone;
      if (mode[0] == 'w') {
        handOver->save.reset(new (std::nothrow) lw::AtomicFile(native.c_str()));
        if (handOver->save != nullptr && handOver->save->stream() == nullptr) {
          // The reason has to be fetched before the reset, which deletes the object that knows it.
          why = handOver->save->refusal();
          handOver->save.reset();
        }
      } else {
        handOver->file = lw::OpenForReading(native.c_str(), UINT64_MAX, &why);
      }
      if (why != lw::FileRefusal::kNone) refused = lw::RefusalError(why);
    }
    // A save's stream lives in the atomic file and a load's in file; at most one of the two has
    // been set.
    FILE* file = handOver->save != nullptr ? handOver->save->stream() : handOver->file;
    if (file == nullptr) {
      lw::SetError(err, refused);
      return -1;
    }
    // The outcome is not needed: a path that the locale cannot express, or that is too long,
    // leaves the field empty, and the request still works through the open stream.
    ToLocalePath(text, request.path);
    request.pWidePath = file;
    const int result = frontend->PostRequest(&request, std::move(handOver), err, true, timeout);
    // The caller gets its path pointer back even after a time-out, when the core may still be
    // using the stream.
    request.pWidePath = widePath;
    return result;
  });
}

LW_API int LWSetInteractNotify(int32_t id, int32_t value, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend();
    if (frontend == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return 0;
    }
    // The last argument is the origin, which SetInteractNotify stores beside the value;
    // notifications through this export carry 1.
    return frontend->SetInteractNotify(id, value, err, timeout, 1);
  });
}

LW_API int LWGetInteractNotify(int32_t& value, int32_t id, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend();
    if (frontend == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return 0;
    }
    return frontend->GetInteractNotify(&value, id, err, timeout);
  });
}

LW_API int LWSetInteractData(int32_t id, int32_t member, const lw::SLWUMA_GUICtrlData& block,
                             int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend();
    if (frontend == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return 0;
    }
    return frontend->SetInteractData(id, member, &block, err, timeout, 1);
  });
}

// The block must be initialised before the call, either with type 0 or as a valid block, because a
// successful read frees what it held and puts new buffers in its place.
LW_API int LWGetInteractData(lw::SLWUMA_GUICtrlData& block, int32_t id, int32_t member, int* err,
                             uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend();
    if (frontend == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return 0;
    }
    return frontend->GetInteractData(&block, id, member, err, timeout);
  });
}

LW_API int LWGetInteractionHostAddr(char* buffer, uint32_t size, int32_t id, int* err,
                                    uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    // Checked here as well as in the method, so that the buffer can be emptied even when there is
    // no front-end object to call.
    if (buffer == nullptr || size == 0) {
      lw::SetError(err, lw::kErrBadRequest);
      return 0;
    }
    buffer[0] = '\0';
    lw::SLWFrontendObject* frontend = Frontend();
    if (frontend == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return 0;
    }
    return frontend->GetInteractionHostAddr(buffer, size, id, err, timeout);
  });
}

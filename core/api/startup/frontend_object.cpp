/*
 * Builds and tears down the front-end object, hands out entity ids, copies parameter records in
 * and out, and keeps the reference-counted table of window classes. The constructor sets the
 * initialised word last, and the public calls here refuse work without it. They then hold the
 * object's lock just for the access to shared members and write the error word after releasing it.
 * Window classes reach the table directly or through the function registry installed at
 * construction, and both ways end in the same register and release methods.
 */
#include "core/api/startup/frontend_object.h"

#include "core/runtime/base/error_numbers.h"

#include <cstring>
#include <limits>
#include <new>

#include <unistd.h>

#include "platform/os/messages.h"

namespace lw {
namespace {

// Entity ids start over here after the counter has run through the positive range.
constexpr int32_t kEntityIdRestart = 1000;

// The window thread of the runtime layer registers and releases classes through these.
const SLWWindowClassRegistry kFrontendWindowClasses{
    [](SLWFrontendObject* owner, int32_t kind, SLWWindowClassEntry* entry, int* err,
       uint32_t timeout) { return owner->RegisterWindowClassKind(kind, entry, err, timeout); },
    [](SLWFrontendObject* owner, const char* className, uint32_t timeout) {
      return owner->ReleaseWindowClass(className, timeout);
    },
    [](const SLWFrontendObject* owner) { return owner->initialised == 1; }};

}  // namespace

// Each early return leaves initialised at 0, which is how later calls learn that construction
// failed. The word is set only once the module handle, the lock and the class table all exist.
SLWFrontendObject::SLWFrontendObject() {
  ResetState();
  // The registry has static storage, so the pointer stays valid after construction. Its functions
  // capture nothing and receive the owner on each call.
  SetWindowClassRegistry(&kFrontendWindowClasses);
  frameClockParam.Reset();
  InitFolders();
  instanceHandle = lwos::GetModuleHandle(nullptr);
  if (instanceHandle == nullptr) return;
  if (lock.Init(nullptr) != kStatusDone) return;
  processId = static_cast<uint32_t>(getpid());
  processHandle = static_cast<int32_t>(processId);
  if (windowClassTable.Init() != 1) {
    lock.Close();
    return;
  }
  initialised = 1;
}

// Takes no lock: the constructor runs it before the lock exists. Any later caller has to keep
// other threads away from the state words itself.
void SLWFrontendObject::ResetState() {
  stateWords.iCurrentIndex = -1;
  std::memset(stateWords.blockA, 0, sizeof(stateWords.blockA));
  std::memset(stateWords.blockB, 0, sizeof(stateWords.blockB));
  stateWords.qLimit = 0x7FFFFF00;
  std::memset(stateWords.leadingWords, 0, sizeof(stateWords.leadingWords));
}

// The lock is closed, not taken, so no other thread may still be inside a method. Close also runs
// when the constructor stopped early.
SLWFrontendObject::~SLWFrontendObject() {
  // A pid is not closed and there is no icon to destroy: both are only forgotten.
  processHandle = 0;
  icon = nullptr;
  windowClassTable.Reserve(0, false);
  lock.Close();
}

int SLWFrontendObject::GetInstanceHandle(lwos::HINSTANCE* handle, int* err, uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrFrontendLockFailed);
    return locked;
  }
  // A null handle is accepted: the copy is skipped and the call still reports success.
  if (handle != nullptr) *handle = instanceHandle;
  lock.Unlock();
  SetError(err, kErrNone);
  return kStatusDone;
}

int SLWFrontendObject::NewEntityId(int32_t* id, uint32_t timeout) {
  if (id != nullptr) *id = -1;
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return locked;
  // The limit is tested before adding, because signed overflow is undefined. The first id is 1, as
  // the counter starts at 0; after 2147483647 comes 1000, so ids can repeat after a restart.
  entityIdCounter = entityIdCounter == std::numeric_limits<int32_t>::max() || entityIdCounter < 0
                        ? kEntityIdRestart
                        : entityIdCounter + 1;
  // Copied while the lock is held, since another thread may advance the counter right after
  // Unlock.
  const int32_t value = entityIdCounter;
  lock.Unlock();
  if (id != nullptr) *id = value;
  return kStatusDone;
}

int SLWFrontendObject::GetFrameClockParam(SLWFrameClockParam* params, int* err, uint32_t timeout) {
  // Null is tested before the initialised word because the failure paths below write defaults
  // through params. A null pointer therefore gives 13 even on an uninitialised object.
  if (params == nullptr) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  if (initialised != 1) {
    params->Reset();
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) {
    params->Reset();
    SetError(err, kErrFrontendLockFailed);
    return locked;
  }
  params->Copy(frameClockParam);
  lock.Unlock();
  SetError(err, kErrNone);
  return kStatusDone;
}

int SLWFrontendObject::GetGeometricCorrectionParam(SLWGeometricCorrectionParam* param, int* err,
                                                   uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  if (param == nullptr) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrFrontendLockFailed);
    return locked;
  }
  *param = geometricCorrectionParam;
  lock.Unlock();
  SetError(err, kErrNone);
  return kStatusDone;
}

int SLWFrontendObject::SetGeometricCorrectionParam(const SLWGeometricCorrectionParam& param,
                                                   int* err, uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  // Clamping a local copy before locking leaves the caller's record untouched, keeps the locked
  // section short and lets no reader see values out of range.
  SLWGeometricCorrectionParam normalised = param;
  normalised.Clamp();
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrFrontendLockFailed);
    return locked;
  }
  geometricCorrectionParam = normalised;
  lock.Unlock();
  SetError(err, kErrNone);
  return kStatusDone;
}

int SLWFrontendObject::RegisterWindowClass(SLWWindowClassEntry* entry, int* err, uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  if (entry == nullptr || !IsWindowClassKind(entry->kind) || entry->name[0] == '\0' ||
      entry->wideName[0] == u'\0') {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  // The exclusive lock spans lookup, registration and insertion. Otherwise two threads could both
  // miss the same name and both try to register it.
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrFrontendLockFailed);
    return locked;
  }
  int result = kStatusFailed;
  // Stays in force when RegisterClass returns 0 or the insertion fails; the other outcomes
  // overwrite it.
  int error = kErrStartFailed;  // 49: the class could not be registered or listed
  int32_t index = -1;
  if (instanceHandle == nullptr) {
    error = kErrNoModuleHandle;
  } else if (FindWindowClassEntry(&windowClassTable, &index, entry->name) == 1) {
    // A known name only gains a reference: a row at 1 goes to 2, and the entry receives 2 with the
    // shared atom. The operating system is not called again.
    SLWWindowClassEntry& row = windowClassTable.data[index];
    ++row.references;
    entry->atom = row.atom;
    entry->references = row.references;
    // This error accompanies a successful result, so callers must judge by the return value and
    // not by a non-zero error word.
    error = kErrAlreadyRegistered;
    result = kStatusDone;
  } else {
    // The name is copied with its terminator guaranteed; the entry may fill all 72 units.
    char className[sizeof entry->name + 1] = {};
    std::memcpy(className, entry->name, sizeof entry->name);
    lwos::WNDCLASS description{};
    DescribeWindowClass(entry->kind, instanceHandle, icon, className, &description);
    const lwos::ATOM atom = lwos::RegisterClass(&description);
    if (atom != 0) {
      // Atom and count are filled in before PushBack because the table row is made from this
      // entry.
      entry->atom = atom;
      entry->references = 1;
      bool listed = false;
      // An exception leaving here would skip both the rollback and the Unlock below, so running
      // out of memory is turned into an ordinary failure.
      try {
        listed = windowClassTable.PushBack(*entry) == 1;
      } catch (const std::bad_alloc&) {
        listed = false;
      }
      if (listed) {
        error = kErrNone;
        result = kStatusDone;
      } else {
        // Undoes the registration, because a class without a row could be neither found nor
        // released through this table.
        lwos::UnregisterClass(className, instanceHandle);
        FillWindowClassEntry(kWindowClassUndefined, entry);
      }
    }
  }
  lock.Unlock();
  SetError(err, error);
  return result;
}

int SLWFrontendObject::RegisterWindowClassKind(int32_t kind, SLWWindowClassEntry* entry, int* err,
                                               uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  if (entry == nullptr || !IsWindowClassKind(kind)) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  // Filled only after the checks, so a refused call leaves the entry as it was. No lock is held
  // here; RegisterWindowClass takes it.
  FillWindowClassEntry(kind, entry);
  return RegisterWindowClass(entry, err, timeout);
}

int SLWFrontendObject::ReleaseWindowClass(const char* className, uint32_t timeout) {
  if (initialised != 1 || className == nullptr || className[0] == '\0') return kStatusFailed;
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return locked;
  int result = kStatusFailed;
  int32_t index = -1;
  if (instanceHandle != nullptr &&
      FindWindowClassEntry(&windowClassTable, &index, className) == 1) {
    SLWWindowClassEntry& row = windowClassTable.data[index];
    // A row can already stand at 0 when an earlier unregistering failed. The test keeps the count
    // from going negative and lets this call try the unregistering again.
    if (row.references > 0) --row.references;
    if (row.references > 0) {
      result = kStatusDone;
    } else if (lwos::UnregisterClass(className, instanceHandle)) {
      // The last row takes the freed place: no allocation, so the row cannot outlive its class.
      row = windowClassTable.data[windowClassTable.count - 1];
      // With three rows, releasing row 0 moves row 2 into its place and leaves a count of 2. Row
      // order therefore changes, and an index is good only while the lock is held.
      --windowClassTable.count;
      result = kStatusDone;
    }
  }
  lock.Unlock();
  return result;
}

}  // namespace lw

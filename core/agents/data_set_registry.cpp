/*
 * Keeps the list of registered data sets behind one reader/writer lock. Add and the Remove calls
 * take that lock exclusively, the look-ups, lock calls and reads take it shared, and a data set's
 * own lock is requested only while the registry's is held. Public calls first clear their
 * out-parameter, then test bInitialised, then the arguments, and only then wait for the lock.
 * Helpers named with Locked expect the registry lock to be held already; RemoveLocked also
 * releases it, while ReadLocked leaves that to its caller.
 */
#include "core/agents/data_set_registry.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/agents/data_set_hold.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {

namespace {

using lw::SetError;

// How long a look-up waits for a data set's lock before it lets the registry's lock go for a
// moment and tries again.
constexpr uint32_t kLockSliceMs = 50;

}  // namespace

SLWDataSetRegistry::SLWDataSetRegistry() {
  // A failed Init is not reported here; it shows as error 10 in each later call.
  bInitialised = lock.Init(nullptr) == 1 ? 1 : 0;
}

SLWDataSetRegistry::~SLWDataSetRegistry() {
  // The list is emptied while the lock still exists. No other thread may be using the registry by
  // now, as the lock is not taken.
  dataSets.Clear();
  lock.Close();
  bInitialised = 0;
}

int SLWDataSetRegistry::CheckInitialised(int* error) const {
  if (bInitialised == 1) return 1;
  SetError(error, lw::kErrAgentNotStarted);
  return 0;
}

int SLWDataSetRegistry::TakeLock(bool exclusive, uint32_t timeout, int* error) {
  const int locked = lock.Lock(exclusive, timeout);
  // A time-out (0) and a release by the close event (-1) share this error number; the return value
  // tells them apart.
  if (locked != 1) SetError(error, lw::kErrLockTimeout);
  return locked;
}

// Linear search that returns the first match. The list links are of the entity base type, hence
// the cast.
CLWDataSet* SLWDataSetRegistry::FindIdLocked(int32_t id) const {
  for (CLWDataSet* d = dataSets.head; d != nullptr; d = static_cast<CLWDataSet*>(d->next)) {
    if (d->entityId == id) return d;
  }
  return nullptr;
}

int SLWDataSetRegistry::Add(CLWDataSet* dataSet, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  // A data set that is already started fails here with error 5, before its name is compared.
  if (dataSet == nullptr || dataSet->LoadLifeState() != kLifeCreated) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  const int locked = TakeLock(true, timeout, error);
  if (locked != 1) return locked;
  // The name is tested under the same hold that appends, so two owners cannot both register it.
  int result = 1;
  SetError(error, lw::kErrNone);
  if (dataSets.FindByName(dataSet->name) != nullptr || dataSets.Contains(dataSet)) {
    SetError(error, lw::kErrAlreadyRegistered);
    result = -2;
  } else {
    int startError = 0;
    // Started before it is linked, so a failed start leaves nothing to take out and no look-up
    // finds a data set that is not running. The detailed startError is dropped; the caller sees
    // 49.
    if (dataSet->Start(&startError) == 1) {
      dataSets.PushBack(dataSet);
    } else {
      SetError(error, lw::kErrStartFailed);
      result = -2;
    }
  }
  if (lock.Unlock() != 1) result = -2;
  return result;
}

// Entered with the exclusive lock held and leaves with it released on both paths. Once unlinked,
// the data set can't be found by new look-ups, so halting it afterwards blocks nobody who needs
// the registry.
int SLWDataSetRegistry::RemoveLocked(CLWDataSet* found, CLWDataSet** dataSet, uint32_t timeout,
                                     int* error) {
  if (found != nullptr) dataSets.Unlink(found);
  lock.Unlock();
  if (found == nullptr) {
    SetError(error, lw::kErrDataSetNotFound);
    return -2;
  }
  // The same time-out is used again for the halt, so a removal can take longer than the caller's
  // value.
  if (found->LoadLifeState() == kLifeStarted) found->Halt(timeout);
  if (dataSet != nullptr) *dataSet = found;
  SetError(error, lw::kErrNone);
  return 1;
}

int SLWDataSetRegistry::RemoveById(int32_t id, CLWDataSet** dataSet, uint32_t timeout, int* error) {
  // Cleared before any check, so the caller never keeps an old pointer after a failure.
  if (dataSet != nullptr) *dataSet = nullptr;
  if (!CheckInitialised(error)) return -2;
  if (id < 0) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  const int locked = TakeLock(true, timeout, error);
  if (locked != 1) return locked;
  // The search runs as an argument, still under the lock taken above.
  return RemoveLocked(FindIdLocked(id), dataSet, timeout, error);
}

int SLWDataSetRegistry::RemoveByName(const char* name, CLWDataSet** dataSet, uint32_t timeout,
                                     int* error) {
  if (dataSet != nullptr) *dataSet = nullptr;
  if (!CheckInitialised(error)) return -2;
  if (name == nullptr || name[0] == 0) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  const int locked = TakeLock(true, timeout, error);
  if (locked != 1) return locked;
  return RemoveLocked(dataSets.FindByName(name), dataSet, timeout, error);
}

// The pointer is handed out after the lock is released, so nothing here keeps the data set
// registered. LockById returns it held instead.
int SLWDataSetRegistry::FindById(int32_t id, CLWDataSet** dataSet, uint32_t timeout, int* error) {
  if (dataSet != nullptr) *dataSet = nullptr;
  if (!CheckInitialised(error)) return -2;
  if (id < 0 || dataSet == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  *dataSet = FindIdLocked(id);
  lock.Unlock();
  SetError(error, *dataSet != nullptr ? lw::kErrNone : lw::kErrDataSetNotFound);
  return *dataSet != nullptr ? 1 : -2;
}

int SLWDataSetRegistry::FindByName(const char* name, CLWDataSet** dataSet, uint32_t timeout,
                                   int* error) {
  if (dataSet != nullptr) *dataSet = nullptr;
  if (!CheckInitialised(error)) return -2;
  if (name == nullptr || name[0] == 0 || dataSet == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  *dataSet = dataSets.FindByName(name);
  lock.Unlock();
  SetError(error, *dataSet != nullptr ? lw::kErrNone : lw::kErrDataSetNotFound);
  return *dataSet != nullptr ? 1 : -2;
}

int SLWDataSetRegistry::Contains(const CLWDataSet* dataSet, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (dataSet == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  const bool found = dataSets.Contains(dataSet);
  lock.Unlock();
  SetError(error, found ? lw::kErrNone : lw::kErrDataSetNotFound);
  return found ? 1 : -2;
}

int SLWDataSetRegistry::GetIdByName(const char* name, int32_t* id, uint32_t timeout, int* error) {
  if (id != nullptr) *id = -1;
  if (!CheckInitialised(error)) return -2;
  if (name == nullptr || name[0] == 0 || id == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  // The id is read under the lock: a data set found may be taken out and deleted right after.
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  // -1 doubles as the mark for not found, so the result below needs no separate flag.
  if (const CLWDataSet* found = dataSets.FindByName(name)) *id = found->entityId;
  lock.Unlock();
  SetError(error, *id != -1 ? lw::kErrNone : lw::kErrDataSetNotFound);
  return *id != -1 ? 1 : -2;
}

int SLWDataSetRegistry::LockById(int32_t id, CLWAgent* agent, bool exclusive, CLWDataSet** dataSet,
                                 uint32_t timeout, int* error) {
  if (dataSet != nullptr) *dataSet = nullptr;
  if (!CheckInitialised(error)) return -2;
  if (id < 0 || dataSet == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  // The search is passed as a function because LockListed repeats it on each pass: between two
  // passes the data set may have been removed.
  return LockListed([&] { return FindIdLocked(id); }, agent, exclusive, dataSet, timeout,
                    lw::kErrDataSetNotFound, error);
}

int SLWDataSetRegistry::LockByName(const char* name, CLWAgent* agent, bool exclusive,
                                   CLWDataSet** dataSet, uint32_t timeout, int* error) {
  if (dataSet != nullptr) *dataSet = nullptr;
  if (!CheckInitialised(error)) return -2;
  if (name == nullptr || name[0] == 0 || dataSet == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  // With 0 for notFound an absent name leaves *error untouched, so the caller must go by the -2.
  return LockListed([&] { return dataSets.FindByName(name); }, agent, exclusive, dataSet,
                    timeout, 0, error);
}

int SLWDataSetRegistry::LockIfRegistered(CLWDataSet* candidate, CLWAgent* agent, bool exclusive,
                                         uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (candidate == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  // On success the result would equal candidate, so it is not passed on.
  CLWDataSet* ignored = nullptr;
  return LockListed([&] { return dataSets.Contains(candidate) ? candidate : nullptr; }, agent,
                    exclusive, &ignored, timeout, 0, error);
}

int SLWDataSetRegistry::LockListed(const std::function<CLWDataSet*()>& find, CLWAgent* agent,
                                   bool exclusive, CLWDataSet** dataSet, uint32_t timeout,
                                   int notFound, int* error) {
  // All passes share one start time, so retries use up the caller's time-out instead of renewing
  // it.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    uint32_t left = timeout;
    if (timeout != lw::kInfiniteTimeout) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
      // With a time-out of 120 and 30 ms spent, 90 are left; once 120 or more have passed it is 0,
      // which avoids an unsigned wrap-around.
      left = spent >= timeout ? 0 : timeout - static_cast<uint32_t>(spent);
    }
    const int locked = TakeLock(false, left, error);
    if (locked != 1) return locked;
    CLWDataSet* found = find();
    if (found == nullptr) {
      lock.Unlock();
      if (notFound != 0) SetError(error, notFound);
      return -2;
    }
    // A time-out of 120 gives waits of about 50, 50 and 20 ms. An infinite one always leaves more
    // than a slice, so it ends only by a result other than a time-out.
    const uint32_t slice = std::min(left, kLockSliceMs);
    // Requested while the registry lock is still held: otherwise the data set could be removed and
    // deleted between the search and this call.
    const int result = found->Lock(exclusive, agent, slice);
    lock.Unlock();
    if (result == 1) {
      *dataSet = found;
      SetError(error, lw::kErrNone);
      return 1;
    }
    // Only a time-out with time left over is tried again. With time-out 0 both left and slice are
    // 0, so there is exactly one attempt.
    if (result != lw::kStatusTimeout || left <= slice) {
      SetError(error, lw::kErrDataSetBusy);
      return result;
    }
    // Offers the processor to a thread that waits to add or remove before the lock is taken again.
    std::this_thread::yield();
  }
}

int SLWDataSetRegistry::ReadLocked(CLWDataSet* found, CLWAgent* agent, LWDataSetChannel channel,
                                   void* destination, uint32_t timeout, int* error) {
  if (found == nullptr) {
    SetError(error, lw::kErrDataSetNotFound);
    return -2;
  }
  SLWDataSetHold hold;
  // The state is tested first, so an empty data set is refused without waiting for its lock.
  if (!found->IsCreatedOrStarted() || hold.Lock(found, false, agent, timeout) != 1) {
    SetError(error, lw::kErrDataSetBusy);
    return -2;
  }
  const int read = found->ReadLocked(agent, channel, destination);
  // Released before the result is looked at, so a failed read gives its hold back as well.
  hold.Unlock(true);
  if (read != 1) {
    SetError(error, lw::kErrCopyOrReadFailed);
    return -2;
  }
  SetError(error, lw::kErrNone);
  return 1;
}

int SLWDataSetRegistry::ReadById(int32_t id, CLWAgent* agent, LWDataSetChannel channel,
                                 void* destination, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (id < 0 || destination == nullptr) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  // The registry lock stays held for the whole read, so Add and Remove wait for it while other
  // shared calls go on. The time-out applies to each of the two locks: 1000 ms can add up to
  // nearly 2000.
  const int result = ReadLocked(FindIdLocked(id), agent, channel, destination, timeout, error);
  lock.Unlock();
  return result;
}

int SLWDataSetRegistry::ReadAbsResource(CLWAgent* agent, void* destination, uint32_t timeout,
                                        int* error) {
  if (!CheckInitialised(error)) return -2;
  if (destination == nullptr) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  // Unlike ReadById, a lock that was not obtained is returned as -2, not as 0 or -1; error 17
  // still tells the reason.
  if (TakeLock(false, timeout, error) != 1) return -2;
  const int result = ReadLocked(dataSets.FindByName(kAbsResourceDataSetName), agent,
                                kAbsResourceChannel, destination, timeout, error);
  lock.Unlock();
  return result;
}

}  // namespace LWRunTimeEnvironement

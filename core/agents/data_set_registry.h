#pragma once
// The process-wide list of live data sets: any agent finds a shared data set by name or id,
// locks it, or reads one channel in a single call. Registering a data set starts it (under the
// registry lock: data sets have no thread); removing it halts it after the lock was released.
//
// Results: 1 done, -2 failure, or the lock result (0 time-out, -1 released by the close event)
// when `lock` was not obtained; error numbers go to the optional out-parameter. Every operation
// takes the caller's lock time-out in milliseconds (0xFFFFFFFF infinite).
//
// Lock order: registry lock, then a data set's lock, then its notify lock.
#include <cstdint>
#include <functional>

#include "core/agents/data_set.h"
#include "core/runtime/base/list.h"
#include "core/runtime/base/rw_lock.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

using DataSetList = lw::SLWList<CLWDataSet>;

// The data set of the resource management and the channel that the read shortcut serves.
inline constexpr const char* kAbsResourceDataSetName = "MANAGE_ABSRESOURCE";
inline constexpr LWDataSetChannel kAbsResourceChannel = 31;

struct SLWDataSetRegistry {
  lw::SLWRWLock lock;
  int32_t bInitialised = 0;  // 1 when `lock` was created; every operation refuses otherwise
  DataSetList dataSets;      // in registration order, linked through the entity list links

  SLWDataSetRegistry();
  SLWDataSetRegistry(const SLWDataSetRegistry&) = delete;
  SLWDataSetRegistry& operator=(const SLWDataSetRegistry&) = delete;
  // Deletes every data set still registered and closes `lock`.
  ~SLWDataSetRegistry();

  // Starts a created data set and appends it. Errors 5 (missing or not created), 77 (a data set
  // of that name is registered), 49 (the start failed: -2), 10, 17.
  int Add(CLWDataSet* dataSet, uint32_t timeout, int* error);
  // Unlinks the data set, halts it after the lock was released and hands it back: the caller
  // deletes it. Errors 5 (negative id or missing name), 23 (not registered), 10, 17.
  int RemoveById(int32_t id, CLWDataSet** dataSet, uint32_t timeout, int* error);
  int RemoveByName(const char* name, CLWDataSet** dataSet, uint32_t timeout, int* error);

  // Shared look-ups (the data set out is null when absent, error 23). Error 5 for a negative
  // id, a missing name or a missing data set.
  int FindById(int32_t id, CLWDataSet** dataSet, uint32_t timeout, int* error);
  int FindByName(const char* name, CLWDataSet** dataSet, uint32_t timeout, int* error);
  // 1 when registered, -2 (error 23) when not.
  int Contains(const CLWDataSet* dataSet, uint32_t timeout, int* error);
  // *id = the entity id, -1 when absent (error 23).
  int GetIdByName(const char* name, int32_t* id, uint32_t timeout, int* error);

  // Under the shared registry lock, takes the data set's lock for agent; on success the data
  // set is handed back locked. Otherwise the data set out is null, error 18 and the data-set
  // lock result are returned. The by-name form answers -2 without error when absent.
  int LockById(int32_t id, CLWAgent* agent, bool exclusive, CLWDataSet** dataSet, uint32_t timeout,
               int* error);
  int LockByName(const char* name, CLWAgent* agent, bool exclusive, CLWDataSet** dataSet,
                 uint32_t timeout, int* error);
  // The same for a data set known only by its address, which may already be gone: it is
  // touched only while the registry holds it, so a pointer kept from an earlier request never
  // reaches freed memory. -2 without error when it is not registered.
  int LockIfRegistered(CLWDataSet* candidate, CLWAgent* agent, bool exclusive, uint32_t timeout,
                       int* error);

  // Reads one channel for agent while the registry lock (shared) keeps the data set registered:
  // the data set's lock shared, the read, and the release offering the change to subscribers.
  // Errors 13 (negative id or missing destination), 18 (empty data set or its lock not
  // obtained), 23, 75 (the read did not return 1).
  int ReadById(int32_t id, CLWAgent* agent, LWDataSetChannel channel, void* destination,
               uint32_t timeout, int* error);
  // The same for the resource-management channel; 1 or -2.
  int ReadAbsResource(CLWAgent* agent, void* destination, uint32_t timeout, int* error);

 private:
  int CheckInitialised(int* error) const;
  // Takes `lock`; 1, or the lock result with error 17.
  int TakeLock(bool exclusive, uint32_t timeout, int* error);
  CLWDataSet* FindIdLocked(int32_t id) const;
  // Locks the data set find gives under the registry's shared lock (null: -2 with notFound
  // when it is not 0). The data set's lock is waited for in slices with the registry's lock let
  // go between them: an agent that holds the data set while it waits to add or remove another
  // one would otherwise wait for this look-up, and the look-up for it, until one timed out.
  int LockListed(const std::function<CLWDataSet*()>& find, CLWAgent* agent, bool exclusive,
                 CLWDataSet** dataSet, uint32_t timeout, int notFound, int* error);
  int RemoveLocked(CLWDataSet* found, CLWDataSet** dataSet, uint32_t timeout, int* error);
  int ReadLocked(CLWDataSet* found, CLWAgent* agent, LWDataSetChannel channel, void* destination,
                 uint32_t timeout, int* error);
};

}  // namespace LWRunTimeEnvironement

#pragma once
// The front-end object: the core's process-wide state behind the exported functions. One
// instance lives in the core runtime object from library load to unload.
//
// Every method checks the initialised word first (error 12, result -2), then its arguments,
// then takes the object's lock with the caller's time-out (shared to read, exclusive to write);
// a lock that is not obtained gives error 70 and the lock's own result (0 time-out, -1 close
// event, -2 failure). Results: 1 done, -2 failed with the reason in the optional error word.
// No method throws, and none calls another while it holds the lock.
#include <cstdint>

#include "core/runtime/error_numbers.h"
#include "core/runtime/frame_clock.h"
#include "core/runtime/rw_lock.h"
#include "core/runtime/window_classes.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}

namespace lw {

struct SLWFrontendObject {
  SLWRWLock lock;           // guards every member below
  int32_t initialised = 0;  // 1 when the lock was created at construction; never changes after
  // The host program's module at construction; the front end's instance after LWInit.
  lwos::HINSTANCE instanceHandle = nullptr;
  int32_t entityIdCounter = 0;  // last entity id handed out
  // The core's registered window classes with their reference counts.
  SLWWindowClassTable windowClassTable;
  void* icon = nullptr;  // front-end icon shown by the visible window kinds; none yet
  // The core-wide frame clock every pacer counts from; 29.97 frames per second until set.
  SLWFrameClockParam frameClockParam{};

  // Takes the host program's module as instance handle and creates the lock; without either,
  // the object stays uninitialised and every method fails with 12.
  SLWFrontendObject();
  ~SLWFrontendObject();
  SLWFrontendObject(const SLWFrontendObject&) = delete;
  SLWFrontendObject& operator=(const SLWFrontendObject&) = delete;

  // --- identity ----------------------------------------------------------------------------
  // *handle = the stored module instance handle (shared lock). 1; -2 with 12; the lock result
  // with 70.
  int GetInstanceHandle(lwos::HINSTANCE* handle, int* err, uint32_t timeout);

  // Next entity id of agents, data sets and links (exclusive lock): *id is -1 until done; the
  // counter restarts at 1000 when incrementing would make it negative. 1; -2 when not
  // initialised; the lock result when the lock is not obtained.
  int NewEntityId(int32_t* id, uint32_t timeout);

  // Copies the core-wide frame clock parameters (shared lock): 1 with error 0. Not initialised
  // (-2, 12) or the lock not obtained (its result, 70): *params receives the defaults, 29.97
  // frames per second and all else zero. A null params gives -2 with 13.
  int GetFrameClockParam(SLWFrameClockParam* params, int* err, uint32_t timeout);

  // --- window classes ----------------------------------------------------------------------
  // Registers the class of an entry whose kind and both names are filled, or adds a reference
  // to the class already registered under that narrow name (result 1, error 77; the entry
  // receives the shared atom and reference count). Errors: 12 not initialised, 13 kind outside
  // 0..7 or a name empty, 70 lock, 6 no instance handle, 49 the registration or the table
  // insertion failed (after a failed insertion the class is unregistered again and the entry
  // cleared to kind 8).
  int RegisterWindowClass(SLWWindowClassEntry* entry, int* err, uint32_t timeout);
  // Fills a fresh entry with the kind and its names and registers it; 13 for a kind outside
  // 0..7, otherwise as RegisterWindowClass.
  int RegisterWindowClassKind(int32_t kind, SLWWindowClassEntry* entry, int* err, uint32_t timeout);
  // Drops one reference of the named class; at none left, unregisters the class and removes its
  // row. 1; -2 when not initialised, the name is empty, there is no instance handle, the class is
  // not in the table or unregistering failed (the row then stays, without references, so that
  // the still registered class can be taken again and a later release tries once more); the lock
  // result when the lock is not obtained.
  int ReleaseWindowClass(const char* className, uint32_t timeout);

  // --- agents --------------------------------------------------------------------------------
  // Tells every other agent that agent is gone: one completion tagged with it, and the
  // synchronous detach message (17) to every started registered agent whose loop runs but
  // caller, then to every device agent with a controller, through the registries of agent's
  // runtime object. Used by the root scheduler (caller) once an ended agent was taken out of its
  // registry. 1; -2 for a missing agent or runtime object, or when the completion cannot be
  // made.
  int DetachAgentEverywhere(LWRunTimeEnvironement::CLWAgent* agent,
                            const LWRunTimeEnvironement::CLWAgent* caller, uint32_t timeout);
};

}  // namespace lw

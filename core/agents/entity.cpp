/*
 * Carries an entity through create, start, halt and release, the base steps that concrete classes
 * build on. Create makes the events and copies the parameter's values, Start resets the halt
 * event, Halt signals it, and Release closes both events and clears the fields so that Create can
 * run again. Create and Start check the life state without advancing it, whereas Halt and Release
 * change it themselves.
 */
#include "core/agents/entity.h"

#include <cstring>

#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

namespace {

// Copies text with its terminator into a 72-character field; false (field cleared) when it does
// not fit.
bool CopyName(char (&field)[kEntityNameSize], const char* text) {
  // The bounded length keeps an unterminated source from being read past 72 characters. Null is
  // given the length 72 and so takes the same refusal; the longest name that fits has 71
  // characters.
  const size_t length = text != nullptr ? strnlen(text, kEntityNameSize) : kEntityNameSize;
  if (length >= static_cast<size_t>(kEntityNameSize)) {
    std::memset(field, 0, sizeof(field));
    return false;
  }
  std::memcpy(field, text, length);
  std::memset(field + length, 0, sizeof(field) - length);
  return true;
}

}  // namespace

// paramType and paramKind keep their values, as they describe the class. The core object must be
// set again before the next create.
int CLWParam::Reset() {
  error = 0;
  std::memset(name, 0, sizeof(name));
  entityId = -1;
  core = nullptr;
  bHaltEvent = 1;
  bEntityLock = 1;
  timeout = lw::kInfiniteTimeout;
  return 1;
}

int CLWParam::IsValid() {
  return 0;
}

bool CLWParam::SetName(const char* text) {
  return CopyName(name, text);
}

int CLWEntity::OnHalt(uint32_t) {
  return 1;
}
int CLWEntity::OnRelease() {
  return 1;
}
int CLWEntity::OnCreate(CLWParam*) {
  return 1;
}
int CLWEntity::OnStart(int*) {
  return 1;
}

CLWEntity::~CLWEntity() = default;

void CLWEntity::StampTime() {
  int64_t counter = 0;
  if (lwos::QueryPerformanceCounter(&counter)) {
    timeStamp = counter;
  } else {
    // Ticks and counter values differ in unit, so stamps from the two sources cannot be compared.
    timeStamp = static_cast<int64_t>(lwos::GetTickCount());
  }
}

int CLWEntity::Create(CLWParam* param) {
  if (param == nullptr) return -1;
  if (lifeState != kLifeEmpty) {
    param->error = lw::kErrWrongLifeState;
    return 0;
  }
  if (param->core == nullptr) {
    param->error = lw::kErrBadArgument;
    return -1;
  }
  // An event that already exists is kept and not made a second time.
  if (param->bHaltEvent != 0 && haltEvent.event == nullptr && haltEvent.Init(true) != 1) {
    param->error = lw::kErrHaltEventCreateFailed;
    return -1;
  }
  if (param->bEntityLock != 0 && entityLock.event == nullptr && entityLock.Init(false) != 1) {
    param->error = lw::kErrEntityLockCreateFailed;
    // The qualified call runs only the base release, not an override, and closes the halt event
    // made above.
    CLWEntity::Release();
    return -1;
  }
  entityId = param->entityId;
  core = param->core;
  timeout = param->timeout;
  if (!CopyName(name, param->name)) {
    param->error = lw::kErrBadRequest;
    CLWEntity::Release();
    return -1;
  }
  StampTime();
  param->error = 0;
  return 1;
}

int CLWEntity::Start(int* error) {
  if (lifeState != kLifeCreated) {
    if (error != nullptr) *error = lw::kErrWrongLifeState;
    return 0;
  }
  haltEvent.Reset();
  StampTime();
  if (error != nullptr) *error = 0;
  return 1;
}

int CLWEntity::Halt(uint32_t) {
  // Only a started entity steps back to created; an empty one stays empty, so halting again does
  // no harm to the state.
  if (LoadLifeState() == kLifeStarted) StoreLifeState(kLifeCreated);
  StoreActivity(kActivityNotRunning);
  // Signalled after the state is stored, so a thread woken by the event no longer finds the entity
  // started.
  haltEvent.Set();
  StampTime();
  return 1;
}

int CLWEntity::Release() {
  StoreLifeState(kLifeEmpty);
  StoreActivity(kActivityNotRunning);
  std::memset(name, 0, sizeof(name));
  entityId = -1;
  core = nullptr;
  timeout = lw::kInfiniteTimeout;
  timeStamp = -1;
  // A failed close is remembered but does not stop the second one from being tried.
  int result = 1;
  if (haltEvent.Close() != 1) result = -1;
  if (entityLock.Close() != 1) result = -1;
  return result;
}

}  // namespace LWRunTimeEnvironement

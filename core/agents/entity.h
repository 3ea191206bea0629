#pragma once
// The base of everything that lives in a thread or a registry of the core: agents, data sets and
// subscription links. An entity has a name, an id, an owner runtime object, a life state and two
// events (halt event and entity lock). It is set up from a parameter object derived from
// CLWParam. Also the entity reference that the agents' peer, client and controller lists hold.
//
// Results: 1 done, 0 refused, -1 failure; the parameter's error number or the error
// out-parameter tells why (core/runtime/base/error_numbers.h).
#include <atomic>
#include <cstdint>

#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/events.h"

namespace lw {
struct SLWCoreRuntime;
}

namespace LWRunTimeEnvironement {

// Entity kinds (CLWParam::paramKind).
inline constexpr int32_t kEntityKindAgent = 0;
inline constexpr int32_t kEntityKindDataSet = 1;
inline constexpr int32_t kEntityKindLink = 2;

// Roles (CLWEntity::role).
inline constexpr int32_t kRoleNone = -1;
inline constexpr int32_t kRoleInterfaceAgent = 0;
inline constexpr int32_t kRoleScheduler = 1;
inline constexpr int32_t kRoleProcessAgent = 2;

// Life states (CLWEntity::lifeState).
inline constexpr int32_t kLifeEmpty = 0;
inline constexpr int32_t kLifeCreated = 1;
inline constexpr int32_t kLifeStarted = 2;

// Activity (CLWEntity::activity).
inline constexpr int32_t kActivityNotRunning = 0;
inline constexpr int32_t kActivityInactive = 1;
inline constexpr int32_t kActivityActive = 2;

inline constexpr int kEntityNameSize = 72;

// Create parameters of an entity. The concrete parameter class sets paramType; the concrete
// entity checks it in its creation step and refuses another type (error 3).
class CLWParam {
 public:
  int32_t paramType = -1;  // type number of the concrete parameter class, -1 in the bases
  int32_t paramKind = -1;  // kEntityKind..., -1 in a bare CLWParam
  int32_t error = 0;       // written by the create operations (0 on success)
  char name[kEntityNameSize] = {};
  int32_t entityId = -1;
  lw::SLWCoreRuntime* core = nullptr;       // required
  int32_t bHaltEvent = 1;                   // 1: create the entity's halt event (manual reset)
  int32_t bEntityLock = 1;                  // 1: create the entity's lock (auto reset)
  uint32_t timeout = lw::kInfiniteTimeout;  // for every lock the entity takes

  CLWParam() = default;
  CLWParam(const CLWParam&) = delete;
  CLWParam& operator=(const CLWParam&) = delete;
  virtual ~CLWParam() = default;
  // Error 0, name cleared, entity id -1, no core object, both flags 1, time-out infinite; 1.
  virtual int Reset();
  // The base answers 0.
  virtual int IsValid();

  // Copies name (zero-terminated) into the name field; false (name cleared) when it is null or
  // does not fit 72 characters with its terminator.
  bool SetName(const char* text);
};

class CLWEntity {
 public:
  int32_t classWord = 0;    // a word of the concrete class
  lw::SLWEvent haltEvent;   // manual reset; reset while started, signalled otherwise
  lw::SLWEvent entityLock;  // auto reset, used as a mutex by data sets and links
  int32_t agentWord = -1;   // -1; agents set 0
  int32_t type = -1;        // the concrete class's number, -1 until its constructor sets it
  int32_t role = kRoleNone;
  int32_t lifeState = kLifeEmpty;
  int32_t activity = kActivityNotRunning;
  int32_t entityId = -1;
  lw::SLWCoreRuntime* core = nullptr;
  uint32_t timeout = lw::kInfiniteTimeout;
  char name[kEntityNameSize] = {};
  // Link fields of the one SLWList the entity is in (MemberNodeLinks).
  CLWEntity* next = nullptr;
  CLWEntity* previous = nullptr;
  // Performance-counter value (tick count without a counter) of the last create, start or halt.
  int64_t timeStamp = -1;

  CLWEntity() = default;
  CLWEntity(const CLWEntity&) = delete;
  CLWEntity& operator=(const CLWEntity&) = delete;

  // Hooks of Halt, Release, Create and Start, overridden by concrete classes; the bases answer 1.
  virtual int OnHalt(uint32_t timeout);
  virtual int OnRelease();
  virtual int OnCreate(CLWParam* param);
  virtual int OnStart(int* error);
  virtual ~CLWEntity();
  // Life state 2 becomes 1, activity 0, halt event signalled, time stamped; 1.
  virtual int Halt(uint32_t timeout);
  // Back to the empty state: life state and activity 0, name cleared, id -1, no core object,
  // time-out infinite, time stamp -1, both events closed. 1, -1 when a handle did not close.
  virtual int Release();
  // -1 without parameter; 0 with error 9 unless empty; -1 with error 5 without core object.
  // Creates the halt event and the entity lock as the parameter's flags ask (errors 27, 24),
  // copies id, core object, time-out and name (error 13 when it does not fit), stamps the time.
  // The life state is left to the concrete class.
  virtual int Create(CLWParam* param);
  // 0 with error 9 unless created; resets the halt event, stamps the time; 1. The life state is
  // left to the concrete class.
  virtual int Start(int* error);

  // Stores the current performance-counter value (tick count without a counter) in timeStamp.
  void StampTime();
  bool IsStarted() const { return LoadLifeState() == kLifeStarted; }
  // Created or started (one read of the life state).
  bool IsCreatedOrStarted() const {
    const int32_t state = LoadLifeState();
    return state == kLifeCreated || state == kLifeStarted;
  }

  // Life state and activity are also read by other threads (posters, owners); code that may run
  // while another thread uses the entity goes through these.
  int32_t LoadLifeState() const { return AtomicWord(lifeState).load(std::memory_order_acquire); }
  void StoreLifeState(int32_t state) {
    AtomicWord(lifeState).store(state, std::memory_order_release);
  }
  int32_t LoadActivity() const { return AtomicWord(activity).load(std::memory_order_acquire); }
  void StoreActivity(int32_t state) {
    AtomicWord(activity).store(state, std::memory_order_release);
  }

 private:
  static std::atomic_ref<int32_t> AtomicWord(const int32_t& word) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(word));
  }
};

// Runs hook inside an exception guard: its result, or -1 with *error = 113 (when error is given)
// when an exception escapes it.
template <typename F>
int RunGuarded(F&& hook, int* error) noexcept {
  try {
    return hook();
  } catch (...) {
    if (error != nullptr) *error = lw::kErrExceptionCaught;
    return -1;
  }
}

// An entry of the agents' peer, client and controller lists. A cleared entry is all zero with
// entity id -1 and index -1.
struct SLWEntityRef {
  int32_t bInUse = 0;
  int32_t bSecond = 0;
  int32_t entityId = -1;
  int32_t role = 0;
  CLWEntity* entity = nullptr;
  char name[kEntityNameSize] = {};
  int32_t callerValue = 0;  // flags given by whoever added the entry
  int32_t word0 = 0;
  int32_t index = -1;
  int32_t word1 = 0;

  void Clear() { *this = SLWEntityRef{}; }
};

// A state word followed by one entity reference.
struct SLWEntityRefSlot {
  int32_t state = 0;
  SLWEntityRef ref;

  void Reset() {
    state = 0;
    ref.Clear();
  }
};

}  // namespace LWRunTimeEnvironement

#pragma once
// The agent factory: creates agents of a named class (or of an agent type number) from their
// create parameters and hands them to where they live: a process agent to its scheduler's
// process list, an interface agent to the device-agent registry as a peer of its creator, a
// scheduler to the agent registry.
//
// The factory is a table of agent classes. It starts with the catalogue of every agent class
// of the core (class name, agent type, base name, naming, parameter type, what follows the
// creation) but without constructors: each subsystem that implements an agent class registers
// its constructor (RegisterAgentConstructor), and new classes (tests among them) register a
// whole entry (RegisterAgentClass). A class without constructor is refused with error 8.
//
// Results: 1 created; 0 refused arguments (nothing created) or, for interface agents, a reused
// resource holder; -1 failure (nothing left behind, except after a failed activation, where the
// agent stays registered and attached). Error numbers: 5 missing creator, 8 class has no
// constructor yet, 12 no placement installed, 13 unknown class, unknown or out-of-range type,
// bad arguments or parameter preparation failed, 3 parameter of another type, 24 completion not
// created, 29 out of memory, 52 activation answered other than 1, 53 first step of the
// OS-information agent answered other than 1; plus the errors of the agent's creation (taken
// from the parameter) and of the list and registry operations.
//
// The creation runs on the creator's thread and holds no lock of its own while the agent is
// created, placed or messaged; the class table has its own lock, held only for look-ups and
// registrations.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/create_params.h"

namespace LWRunTimeEnvironement {

inline constexpr int kErrCompletionNotCreated = 24;  // the activation's completion
inline constexpr int kErrAgentOutOfMemory = 29;
inline constexpr int kErrFirstStepFailed = 53;  // the OS-information agent's first step

// The three agent families and their type numbers: interface agents 1..8 (no 3), schedulers
// 11..27 (no 21), process agents 30..51.
enum class AgentFamily { kNone, kInterface, kScheduler, kProcess };
AgentFamily AgentFamilyOfType(int32_t agentType);
// The role that agents of the family carry (kRoleInterfaceAgent ...), kRoleNone for kNone.
int32_t RoleOfFamily(AgentFamily family);

enum class AgentNaming {
  kKept,      // the agent carries its base name
  kInstance,  // "<base name>_<entity id>"
};

// What follows the placement of a new interface agent.
enum class AgentActivation {
  kNone,              // nothing
  kActivateAndWait,   // AM_ACTIVATE_WAIT, waited for
  kActivateThenStep,  // AM_ACTIVATE, then AM_STEP waited for (error 53 unless answered 1)
};

// Allocates and constructs an agent of the class; null when that fails.
using AgentConstructor = CLWAgent* (*)();
// The class's own argument test before anything is created: 1 accepted; 0 refused with the
// error number in *error (13 when it leaves it 0).
using AgentArgumentCheck = int (*)(const char* baseName, CLWAgentCreateParam* param, int* error);

struct SLWAgentClass {
  const char* className = nullptr;  // "CLWPA_ManageIdleDS"
  int32_t agentType = -1;
  // Fixed base name; null when the caller names the agent (its name is then required).
  const char* baseName = nullptr;
  AgentNaming naming = AgentNaming::kKept;
  // Parameter type the class accepts; -1 leaves the test to the agent's creation.
  int32_t paramType = -1;
  AgentConstructor construct = nullptr;
  AgentArgumentCheck check = nullptr;
  // Interface agents only.
  AgentActivation activation = AgentActivation::kNone;
  // Interface agents only: a device agent of exactly the base name is removed, stopped and
  // deleted before the new one is created.
  bool bReplaceSameName = false;
};

// Adds a new class. 1; 0 with 13 for a missing name or a type outside the families, 0 with 77
// when the name is already in the table. Texts are copied.
int RegisterAgentClass(const SLWAgentClass& entry, int* error);
// Gives a catalogued (or registered) class its constructor and, when check is not null, an
// argument test in place of the one it has (the catalogue holds the refusals that the creators
// of the core make of their parameters' fields). 1; 0 with 13 for an unknown name or a null
// constructor, 0 with 77 when it already has a constructor.
int RegisterAgentConstructor(const char* className, AgentConstructor construct,
                             AgentArgumentCheck check, int* error);
// Removes a registered class, or the constructor (and a replaced argument test) of a catalogued
// one. 1; 0 when unknown.
int UnregisterAgentClass(const char* className);
// Copies the entry of that class into *entry (its texts stay valid until the class is
// unregistered). False when unknown.
bool FindAgentClass(const char* className, SLWAgentClass* entry);
// The class of that agent type: the first one that has a constructor, else the first one
// catalogued (classes sharing a type, such as the two round-cave steps, are created by name).
// False when none.
bool FindAgentClassByType(int32_t agentType, SLWAgentClass* entry);

// Which class to create: by class name when given, else by agent type.
struct SLWAgentSelector {
  const char* className = nullptr;
  int32_t agentType = -1;
};

// Creates an agent of the selected class on the creator's behalf.
// - baseName: the caller's base name; ignored when the class has a fixed one.
// - param: the create parameter of the class, filled with the class's own fields; the factory
//   fills name, core object, entity id, time-out and parent (CLWAgent::InitAgentParam with the
//   creator) and reads the controller flags of an interface agent's parameter as its peer value.
// - creator: a scheduler for process agents (into its process list); any agent for interface
//   agents (they become its peers); the creating scheduler, normally IDLE, for schedulers.
// - timeout: for stopping a replaced agent and for the placement.
// - agent, agentId: the new (or, for a reused interface agent, the holder's) agent and id; null
//   and -1 unless the result is 1 (or 0 with a holder).
int CreateAgent(const SLWAgentSelector& which, const char* baseName, CLWAgentCreateParam* param,
                CLWAgent* creator, uint32_t timeout, CLWAgent** agent, int32_t* agentId,
                int* error);

}  // namespace LWRunTimeEnvironement

namespace lw {

struct SLWCoreRuntime;

// Where the factory places what it created: a scheduler's process list, the agent registry and
// the device-agent registry (interface agents reach it through their creator's peer list). The
// owner of those containers installs the access; without one, process agents and schedulers
// cannot be placed (error 12).
class AgentPlacementAccess {
 public:
  virtual ~AgentPlacementAccess() = default;
  // Stops and deletes the process agent of exactly that name in the scheduler's list, if any.
  // 1 (also when none), -1 when the look-up failed.
  virtual int ReplaceProcessAgent(LWRunTimeEnvironement::CLWAgent* scheduler, const char* name,
                                  uint32_t timeout, int* error) = 0;
  // Adds a created process agent to the scheduler's list and starts it with its thread. 1, or
  // a failure with the agent not in the list.
  virtual int AddAndStartProcessAgent(LWRunTimeEnvironement::CLWAgent* scheduler,
                                      LWRunTimeEnvironement::CLWAgent* agent, uint32_t timeout,
                                      int* error) = 0;
  // Registers a created scheduler (flags 0), which starts it with its thread. 1, or a failure
  // with the scheduler not registered.
  virtual int AddScheduler(LWRunTimeEnvironement::CLWAgent* scheduler, uint32_t timeout,
                           int* error) = 0;
  // Removes, stops and deletes the device agent of exactly that name, if any. 1 (also when
  // none), -1 on failure.
  virtual int ReplaceDeviceAgent(const char* name, uint32_t timeout, int* error) = 0;
};

// Installs (or, with null, removes) the placement access; returns the previous one.
AgentPlacementAccess* SetAgentPlacementAccess(AgentPlacementAccess* access);
AgentPlacementAccess* GetAgentPlacementAccess();

// The placement of one runtime object: process agents go to their creator's process list (the
// creator must be a CLWSchedulerAgent, else error 13), schedulers to the runtime's agent
// registry, and device agents of a replaced name are taken from its device-agent registry. LWInit
// installs one for the process's runtime object, a test for its own; the previous placement
// comes back when the object goes.
class RuntimeAgentPlacement final : public AgentPlacementAccess {
 public:
  explicit RuntimeAgentPlacement(SLWCoreRuntime* runtime);
  ~RuntimeAgentPlacement() override;
  RuntimeAgentPlacement(const RuntimeAgentPlacement&) = delete;
  RuntimeAgentPlacement& operator=(const RuntimeAgentPlacement&) = delete;

  int ReplaceProcessAgent(LWRunTimeEnvironement::CLWAgent* scheduler, const char* name,
                          uint32_t timeout, int* error) override;
  int AddAndStartProcessAgent(LWRunTimeEnvironement::CLWAgent* scheduler,
                              LWRunTimeEnvironement::CLWAgent* agent, uint32_t timeout,
                              int* error) override;
  int AddScheduler(LWRunTimeEnvironement::CLWAgent* scheduler, uint32_t timeout,
                   int* error) override;
  int ReplaceDeviceAgent(const char* name, uint32_t timeout, int* error) override;

 private:
  SLWCoreRuntime* runtime_;
  AgentPlacementAccess* previous_;
};

}  // namespace lw

// The front-end object's script start: an idle script host takes the script, or the root
// scheduler makes one for it.
#include <unistd.h>

#include <cstring>

#include "core/agents/agent_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/script_host_command.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/script_progress.h"

namespace lw {
namespace {

constexpr int32_t kCategoryStartMode = 1;
constexpr int32_t kCodeScriptHost = 3;

}  // namespace

int SLWFrontendObject::StartScript(const char* path, int* err, uint32_t timeout) {
  if (initialised != 1 || runtime == nullptr) return Fail(err, kErrNotInitialised, -2);
  if (path == nullptr || path[0] == '\0' ||
      std::strlen(path) >= sizeof(SLWSWS_ScriptCommand::scriptPath)) {
    return Fail(err, kErrBadRequest, -2);
  }
  // A host given a path it cannot read would wait for a command instead of failing.
  if (::access(path, R_OK) != 0) return Fail(err, kErrNotFound, -2);
  LWRunTimeEnvironement::AgentIdArray ids;
  int error = 0;
  if (ids.Init() == 1 &&
      runtime->agentRegistry.ListByType(LWRunTimeEnvironement::kScriptHostAgentType, &ids, timeout,
                                        &error) == 1) {
    for (int32_t i = 0; i < ids.count; ++i) {
      const int answered =
          LWRunTimeEnvironement::SendScriptStart(runtime->agentRegistry, ids.data[i], path,
                                                 timeout, &error);
      if (answered == 1) return Fail(err, kErrNone, 1);
      if (answered == -1) return Fail(err, kErrNotFound, -2);
    }
  }
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  request.category = kCategoryStartMode;
  request.code = kCodeScriptHost;
  std::memcpy(request.path, path, std::strlen(path) + 1);
  const int served = PostBehaviourRequest(&request, &error, true, timeout);
  if (served == 1) return Fail(err, kErrNone, 1);
  if (served == 0 && error == kErrNone) return Fail(err, kErrWrongLifeState, 0);
  return Fail(err, error != kErrNone ? error : kErrStartFailed, -2);
}

}  // namespace lw

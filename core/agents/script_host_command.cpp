#include "core/agents/script_host_command.h"

#include <cstring>

#include "core/agents/agent_registry.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/events.h"
#include "core/runtime/records/script_progress.h"

namespace LWRunTimeEnvironement {

int SendScriptStart(SLWAgentRegistry& registry, int32_t hostId, const char* path,
                    uint32_t timeout, int* error) {
  lw::SLWSWS_ScriptCommand command{};
  if (path == nullptr || std::strlen(path) >= sizeof command.scriptPath) {
    lw::SetError(error, lw::kErrBadArgument);
    return -2;
  }
  lw::SLWCompletion completion;
  if (completion.Init() != 1) {
    lw::SetError(error, lw::kErrCompletionCreateFailed);
    return -2;
  }
  command.command = 1;
  std::memcpy(command.scriptPath, path, std::strlen(path) + 1);
  completion.payload = &command;
  completion.payloadSize = sizeof command;
  completion.timeout = timeout;
  if (registry.PostById(hostId, kScriptHostCommandMessage, reinterpret_cast<intptr_t>(&completion),
                        timeout, error) != 1) {
    return -2;
  }
  return completion.result;
}

}  // namespace LWRunTimeEnvironement

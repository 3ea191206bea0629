/*
 * Answers two pages of the HTTP control interface, one for script hosts and one for the 3D model
 * treatment. Both check the services, parse the query, find the agent with its data set, write a
 * head in the HTML form, and gather the answer in a string that Finish appends to the page. Status
 * comes from data-set channels, while actions go to the agent. A failed step on the way to the
 * agent or its data gives -2 and an error number, but an action that is refused is reported in the
 * page's text and still returns 1.
 */
#include "core/network/http/http_agent_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/agents/agent.h"
#include "core/agents/agent_registry.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/script_host_command.h"
#include "core/network/http/http_control_commands.h"
#include "core/network/services/network_services.h"
#include "core/runtime/base/error_texts.h"
#include "core/runtime/base/events.h"
#include "core/runtime/records/script_progress.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

using Key = ELWRemoteControlKey;
using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWDataSet;

constexpr int32_t kModelTreatingType = 19;
constexpr int32_t kMessageCompute = 48;
constexpr LWRunTimeEnvironement::LWDataSetChannel kModelRequestChannel = 188;
constexpr LWRunTimeEnvironement::LWDataSetChannel kModelPhaseChannel = 204;
constexpr int kNoAgent = 7;

// The treatment's phase record of channel 204.
struct TreatmentPhase {
  int32_t phase = 6;
  int32_t value = 0;
  int32_t count = 0;
};

// What the query asked for. action tells that the key was there and actionValue whether it had a
// value: the script page needs both, the model page looks at action alone.
struct AgentQuery {
  int32_t id = 0;
  bool status = false;
  bool fmt = false;
  bool action = false;
  std::optional<std::string> actionValue;
};

// Walks the query token by token; action is the one key that differs between the pages. A repeated
// key overwrites the earlier one, and keys not tested here are passed over.
AgentQuery ReadQuery(const SLWHttpPageCall& call, Key action) {
  AgentQuery q;
  for (const char* cursor = call.query; cursor != nullptr && cursor < call.queryEnd;) {
    const char* value = nullptr;
    // Goes in as the end of the whole query and is expected back as the end of this token; the
    // step to the next token depends on it.
    const char* end = call.queryEnd;
    const Key key = NextUrlToken(&value, &end, cursor, call.queryEnd, '&');
    if (key == Key::kId && value != nullptr) {
      // The value is a slice of the query without a terminator, hence the copy for strtol. Text
      // that is no number gives 0, which picks the first agent.
      q.id = static_cast<int32_t>(std::strtol(std::string(value, end).c_str(), nullptr, 10));
    }
    if (key == Key::kStatus) q.status = true;
    if (key == Key::kFmt) q.fmt = true;
    if (key == action) {
      q.action = true;
      q.actionValue =
          value != nullptr ? std::optional<std::string>(std::string(value, end)) : std::nullopt;
    }
    // Skips the separator. After the last token this lands one past queryEnd, which the loop's
    // less-than test allows for.
    cursor = end + 1;
  }
  return q;
}

// The chosen agent of a type and the id of its data set: 1, or -2 with error 7.
int FindAgent(const SLWHttpPageCall& call, int32_t type, int32_t index, int32_t* agentId,
              int32_t* dataSetId, int* err) {
  // Two registries are involved, and the agent's name is the link between them: the type gives the
  // ids, the id gives the name, and the name gives the data set. Nothing stays locked afterwards,
  // so callers must still expect the data set or the agent to be gone.
  LWRunTimeEnvironement::SLWAgentRegistry* agents = call.core->Agents();
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = call.core->DataSets();
  LWRunTimeEnvironement::AgentIdArray ids;
  int error = 0;
  char name[72] = {};
  if (agents == nullptr || dataSets == nullptr || ids.Init() != 1 ||
      agents->ListByType(type, &ids, call.timeout, &error) != 1 || ids.count <= 0) {
    *err = kNoAgent;
    return -2;
  }
  // An index out of range falls back to the first agent instead of failing: with two agents, 5 and
  // -1 both give the one at 0.
  if (index < 0 || index >= ids.count) index = 0;
  *agentId = ids.data[index];
  if (agents->GetAgentName(*agentId, name, call.timeout, &error) != 1 || name[0] == '\0' ||
      dataSets->GetIdByName(name, dataSetId, call.timeout, &error) != 1 || *dataSetId < 0) {
    *err = kNoAgent;
    return -2;
  }
  return 1;
}

std::string Line(bool fmt, const std::string& text) {
  return text + (fmt ? "<BR>" : "\r\n");
}

// By now an action has already been carried out, so -2 for a full page does not mean that nothing
// was started.
int Finish(const SLWHttpPageCall& call, bool fmt, const std::string& text, int* err) {
  bool ok = AppendPageText(call.page, text.c_str()) == 1;
  if (fmt) ok = ok && AppendPageTail(call.page) == 1;
  *err = ok ? kHttpErrNone : kHttpErrPageFull;
  return ok ? 1 : -2;
}

// The plain-text form has no head, which counts as success.
bool Head(const SLWHttpPageCall& call, bool fmt, const char* sentence) {
  if (!fmt) return true;
  return AppendPageHead(call.page, "HTTP control interface") == 1 &&
         AppendPageFormat(call.page, "%s for Lumacore core No: <B>%i</B><BR><HR><BR>", sentence,
                          call.core->CoreId(call.timeout)) == 1;
}

// The order of the checks decides which state is told when several fields are set: finished goes
// before a current step, then a load error, then merely loaded. With none of them the host is
// reported as idle.
std::string ScriptReport(const SLWSWS_ScriptProgress& p, bool fmt) {
  // The length is bounded by the array, so a path that fills it without a terminator is still read
  // correctly.
  std::string path(p.scriptPath, strnlen(p.scriptPath, sizeof p.scriptPath));
  // Either kind of slash ends the folder part: "shows/intro.txt" is shown as "intro.txt", and a
  // path without a slash is shown whole.
  const size_t slash = path.find_last_of("\\/");
  // The HTML form shows the words as text; the text form hands them on as they are.
  const auto shown = [fmt](const std::string& text) { return fmt ? EscapeHtml(text) : text; };
  const std::string name = shown(slash == std::string::npos ? path : path.substr(slash + 1));
  const auto formatted = [](const char* format, auto... args) {
    // snprintf cuts a longer report at 4095 characters instead of overflowing.
    char text[4096];
    const int n = std::snprintf(text, sizeof text, format, args...);
    return n < 0 ? std::string() : std::string(text);
  };
  if (p.bFinished != 0) {
    return formatted(fmt ? "Script: <B>%s</B><BR>Result: <B>successful processed</B><BR>"
                         : "Script: \"%s\"\r\nResult: \"successful processed\"\r\n",
                     name.c_str());
  }
  // The step number is printed as stored, counted from 0, so the first of three steps reads 0/3.
  if (p.iStep >= 0 && p.iStep < p.qSteps) {
    size_t length = 0;
    while (length < 1024 && p.text[length] != u'\0') ++length;
    const std::string description = shown(lwos::Utf16ToUtf8(std::u16string_view(p.text, length)));
    return formatted(fmt ? "Script: <B>%s</B><BR>Step: &nbsp;&nbsp;<B>%u/%u</B>&nbsp;&nbsp;(%s)<BR>"
                           "Result: <B>%s</B><BR>Desc: &nbsp;&nbsp;<B>%s</B><BR>"
                         : "Script: \"%s\"\r\nStep:   \"%u/%u\"  (%s)\r\nResult: \"%s\"\r\nDesc:   "
                           "\"%s\"\r\n",
                     name.c_str(), static_cast<unsigned>(p.iStep), static_cast<unsigned>(p.qSteps),
                     p.bStepPending != 0 ? "in progress" : "finished", ErrorText(p.code),
                     description.c_str());
  }
  if (p.errLoad != 0) {
    return formatted(fmt ? "Script: <B>%s</B><BR>Result: <B>could not load</B>&nbsp;&nbsp;(%s)<BR>"
                         : "Script: \"%s\"\r\nResult: \"could not load\"  (%s)\r\n",
                     name.c_str(), ErrorText(p.errLoad));
  }
  if (p.bActive != 0) {
    return formatted(fmt ? "Script: <B>%s</B><BR>Result: <B>loaded</B>&nbsp;&nbsp;(%s)<BR>"
                         : "Script: \"%s\"\r\nResult: \"loaded\"  (%s)\r\n",
                     name.c_str(), ErrorText(0));
  }
  return "Script Host ready for use.";
}

// Returns the sentence for the page; a failure here is no page error. The agent registry may be
// used without a null check because FindAgent has already refused a missing one.
std::string StartScript(const SLWHttpPageCall& call, int32_t agentId, const std::string& value) {
  char decoded[kCommandArgumentLimit];
  // The decoded path must be shorter than the command's field, which leaves room for the
  // terminator.
  if (!DecodeUrlText(value.data(), value.size(), false, decoded, sizeof decoded) ||
      std::strlen(decoded) >= sizeof SLWSWS_ScriptCommand::scriptPath) {
    return "Could not convert file name.";
  }
  // The path goes to the host as given: this core's paths separate their folders with '/'.
  int error = 0;
  const int answered = LWRunTimeEnvironement::SendScriptStart(*call.core->Agents(), agentId,
                                                              decoded, call.timeout, &error);
  // The values -2, 1 and 0 have their own sentences; every other answer ends in the last one.
  if (answered == -2) return "Could not send activation signal.";
  if (answered == 1) return "Script host was initialized successful.";
  if (answered == 0) {
    return "Script host executes another script currently or is in wrong entity state.";
  }
  return "Script file not found or an unknown error occurs.";
}

// The common entry check of both pages: 1, or -2 with the error set. An empty query is refused
// too, so ReadQuery has at least one character to look at.
int Services(const SLWHttpPageCall& call, int* err) {
  SLWNetworkServices* services = call.core->Services();
  if (services == nullptr || services->initialised != 1) {
    *err = kHttpErrNotInitialised;
    return -2;
  }
  if (call.query == nullptr || call.query >= call.queryEnd) {
    *err = kHttpErrMissing;
    return -2;
  }
  return 1;
}

}  // namespace

int WriteScriptHostPage(const SLWHttpPageCall& call, int* err) {
  if (Services(call, err) != 1) return -2;
  const AgentQuery q = ReadQuery(call, Key::kExecute);
  int32_t agentId = -1;
  int32_t dataSetId = -1;
  if (FindAgent(call, LWRunTimeEnvironement::kScriptHostAgentType, q.id, &agentId, &dataSetId, err) != 1) return -2;
  if (!Head(call, q.fmt, "Script host control interface")) {
    *err = kHttpErrPageFull;
    return -2;
  }
  std::string text;
  // Status is read before the action runs, so a request for both reports the state before the new
  // script was started.
  if (q.status) {
    auto progress = std::make_unique<SLWSWS_ScriptProgress>();
    int error = 0;
    // In the HTML form the head is already on the page when this read fails.
    if (call.core->DataSets()->ReadById(dataSetId, call.core->Reader(),
                                        LWRunTimeEnvironement::kChannelScriptProgress,
                                        progress.get(), call.timeout, &error) != 1) {
      *err = kHttpErrNoDataSet;
      return -2;
    }
    text += ScriptReport(*progress, q.fmt);
  }
  // An action key without a value starts nothing and adds no line.
  if (q.action && q.actionValue) text += Line(q.fmt, StartScript(call, agentId, *q.actionValue));
  return Finish(call, q.fmt, text, err);
}

int WriteModel3DPage(const SLWHttpPageCall& call, int* err) {
  if (Services(call, err) != 1) return -2;
  const AgentQuery q = ReadQuery(call, Key::kProcess);
  int32_t agentId = -1;
  int32_t dataSetId = -1;
  if (FindAgent(call, kModelTreatingType, q.id, &agentId, &dataSetId, err) != 1) return -2;
  if (!Head(call, q.fmt, "3D model treatment control interface")) {
    *err = kHttpErrPageFull;
    return -2;
  }
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = call.core->DataSets();
  std::string text;
  TreatmentPhase phase;
  int error = 0;
  if (q.status) {
    // Unlike on the script page, a failed read is no page error here: the phase becomes 6 and the
    // page says that the state is undefined.
    if (dataSets->ReadById(dataSetId, call.core->Reader(), kModelPhaseChannel, &phase, call.timeout,
                           &error) != 1) {
      phase.phase = 6;
    }
    // A count below 1 would mean dividing by zero, so it gives 0. The factor 100.0 makes the
    // division a floating-point one: 3 of 8 gives 37.5, printed without decimals, and 9 of 8 is
    // held at 100.
    const double progress =
        phase.count < 1 ? 0.0 : std::clamp(phase.value * 100.0 / phase.count, 0.0, 100.0);
    char line[256];
    // Only phases 2 and 4 show the progress, as these are the ones in which work is going on.
    switch (phase.phase) {
      case 0:
        std::snprintf(line, sizeof line,
                      q.fmt ? "Status: <B>Unitialized</B><BR>" : "Status: \"Unitialized\"\r\n");
        break;
      case 1:
        std::snprintf(line, sizeof line,
                      q.fmt ? "Status: <B>Waiting for base method settings.</B><BR>"
                            : "Status: \"Waiting for base method settings.\"\r\n");
        break;
      case 2:
        std::snprintf(line, sizeof line,
                      q.fmt ? "Status: &nbsp;&nbsp;&nbsp;<B>Preparing base method settings.</B><BR>"
                              "Progress: <B>%1.0f</B> %%<BR>"
                            : "Status:   \"Preparing base method settings.\"\r\nProgress: \"%1.0f "
                              "%%\"\r\n",
                      progress);
        break;
      case 3:
        std::snprintf(line, sizeof line,
                      q.fmt ? "Status: <B>Ready for static model computation.</B><BR>"
                            : "Status: \"Ready for static model computation.\"\r\n");
        break;
      case 4:
        std::snprintf(line, sizeof line,
                      q.fmt ? "Status: &nbsp;&nbsp;&nbsp;<B>Performing static model "
                              "computation.</B><BR>Progress: <B>%1.0f</B> %%<BR>"
                            : "Status:   \"Performing static model computation.\"\r\nProgress: "
                              "\"%1.0f %%\"\r\n",
                      progress);
        break;
      default:
        std::snprintf(line, sizeof line,
                      q.fmt ? "Status: <B>Undefined entity state.</B><BR>"
                            : "Status: \"Undefined entity state.\"\r\n");
        break;
    }
    text += line;
  }
  if (q.action) {
    CLWDataSet* dataSet = nullptr;
    if (dataSets->LockById(dataSetId, call.core->Reader(), true, &dataSet, call.timeout, &error) !=
            1 ||
        dataSet == nullptr) {
      *err = kHttpErrNoDataSet;
      return -2;
    }
    LWRunTimeEnvironement::SLWDataSetHold hold;
    // The lock taken above passes to the hold, which releases it in Unlock below.
    hold.Adopt(dataSet, call.core->Reader());
    // With a status request the phase read before the lock is used again, so the sentence about
    // the action agrees with the status shown above it.
    if (!q.status && dataSet->ReadLocked(call.core->Reader(), kModelPhaseChannel, &phase) != 1) {
      phase.phase = 6;
    }
    int32_t request = 0;
    // A request that is already 1 is left as it is: it is not written again, and no notification
    // is asked for.
    bool stands = dataSet->ReadLocked(call.core->Reader(), kModelRequestChannel, &request) == 1 &&
                  request == 1;
    if (!stands) {
      const int32_t one = 1;
      stands = dataSet->WriteLocked(call.core->Reader(), kModelRequestChannel, &one) == 1;
      // Readers are to be notified only if the write succeeded.
      hold.SetNotifyOnRelease(stands);
    }
    // Released before the agent is looked up and the message posted, so neither of those steps
    // runs while this page holds the data set.
    hold.Unlock(stands);
    std::string message;
    // Phase 3 is the one that reports itself ready for static computation; in any other phase no
    // message is sent.
    if (phase.phase != 3) {
      message = "3D model treatment behaviour is not in right state.";
    } else if (!stands) {
      message = "Could not configure 3D model treatment behaviour.";
    } else {
      // Only the id was kept since FindAgent, so the agent is looked up again and may be gone by
      // now.
      CLWAgent* agent = call.core->Agents()->FindById(agentId, call.timeout, &error);
      message = agent != nullptr &&
                        CLWAgent::PostMessage(agent, kMessageCompute, 0, &error, call.timeout) == 1
                    ? "Computation request was set successful."
                    : "Could not send process signal.";
    }
    text += Line(q.fmt, message);
  }
  return Finish(call, q.fmt, text, err);
}

}  // namespace lw

#include "core/network/http/http_control_commands.h"

#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/network/services/network_services.h"
#include "core/runtime/records/runtime_option_values.h"

extern char** environ;

namespace lw {
namespace {

using Key = ELWRemoteControlKey;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

const char* Outcome(bool ok) {
  return ok ? "was successful." : "failed.";
}

int ParseInt(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// The head and core line of the control page.
bool WriteControlHead(const SLWHttpPageCall& call) {
  return AppendPageHead(call.page, "HTTP control interface") == 1 &&
         AppendPageFormat(call.page,
                          "HTTP control interface for Lumacore core No: <B>%i</B><BR><HR><BR>",
                          call.core->CoreId(call.timeout)) == 1;
}

SLWUMA_BehaviourRequest Request(int32_t category, int32_t code) {
  SLWUMA_BehaviourRequest request;
  request.category = category;
  request.code = code;
  return request;
}

bool ClearRunTimeData(const SLWHttpPageCall& call) {
  SLWUMA_BehaviourRequest request = Request(18, 18);
  request.fFlags = 11;
  return call.core->PostBehaviourRequest(&request, call.flag1 != 0, call.timeout);
}

bool CopyPath(char (&path)[260], const std::string& text) {
  if (text.empty() || text.size() >= sizeof path) return false;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return true;
}

std::string ExchangeFolder(const SLWHttpPageCall& call) {
  char folder[kHtdocsPathSize] = {};
  call.core->DataExchangeFolder(folder, sizeof folder, call.timeout);
  return folder;
}

std::string PresetOrSettings(const SLWHttpPageCall& call, Key command, const std::string* arg) {
  if (arg == nullptr) return "unknown control command value<BR>";
  call.core->SetPresentation(false, call.flag1 != 0, call.timeout);
  const int n = ParseInt(*arg);
  if (call.flag2 != 0 && !ClearRunTimeData(call)) {
    return "Could not prepare Lumacore core to load presets.<BR>";
  }
  const std::string folder = ExchangeFolder(call);
  char name[64];
  std::snprintf(name, sizeof name, command == Key::kPreset ? "Preset%i.lws" : "Settings%i.lws", n);
  char line[160];
  if (command == Key::kPreset) {
    SLWUMA_BehaviourRequest request = Request(10, 15);
    request.fFlags = 139;
    const bool ok = CopyPath(request.path, folder + name) &&
                    call.core->PostBehaviourRequest(&request, call.flag1 != 0, call.timeout);
    std::snprintf(line, sizeof line, "Set Preset %i request %s<BR>", n, Outcome(ok));
    return line;
  }
  if (!call.core->SetDefaultCalibFileName((folder + name).c_str(), call.timeout) ||
      !call.core->PostFrontendNotice(ELWFrontendNotice::kLoadPreset, call.timeout)) {
    return "unknown control command value<BR>";
  }
  std::snprintf(line, sizeof line, "Load settings %i request was successful.<BR>", n);
  return line;
}

std::string Calibrate(const SLWHttpPageCall& call, const std::string* arg) {
  if (arg == nullptr || arg->size() < 2) return "unknown control command value<BR>";
  const char which = (*arg)[0];
  int32_t code = 0;
  if (which == 'M' || which == 'm') {
    code = 6;
  } else if (which == 'N' || which == 'n') {
    code = 9;
  } else {
    return "Could not start calibration behaviour! Requested calibration behaviour is "
           "unknown.<BR>";
  }
  static constexpr int32_t kOptionWords[] = {0, 1, 3, 7};
  const char what = (*arg)[1];
  const bool stop = what == 'C' || what == 'c';
  if (!stop && (what < '0' || what > '3')) {
    return "Could not start calibration behaviour! Unknown request.<BR>";
  }
  auto send = [&](int32_t category, int32_t requestCode, int32_t option) {
    SLWUMA_BehaviourRequest request = Request(category, requestCode);
    request.params[0] = 1;
    request.params[1] = 1;
    request.params[3] = option;
    request.origin = 1;
    return call.core->PostBehaviourRequest(&request, call.flag1 != 0, call.timeout);
  };
  bool ok;
  if (stop) {
    if (code == 9) send(3, 6, 0);
    ok = send(3, code, 0);
  } else {
    int32_t option = kOptionWords[what - '0'];
    if (code == 9) option |= 0x10;
    ok = send(2, code, option);
  }
  char line[96];
  std::snprintf(line, sizeof line, "%s calibration behaviour %s<BR>", stop ? "Stop" : "Start",
                Outcome(ok));
  return line;
}

std::string Save(const SLWHttpPageCall& call, const std::string* arg) {
  SLWUMA_BehaviourRequest request = Request(11, 15);
  request.params[1] = 1;
  request.fFlags = 11;
  if (MakeCalibSetFileName(call, arg != nullptr ? arg->data() : nullptr,
                           arg != nullptr ? arg->size() : 0, request.path) != 1) {
    return "Could not determine calibration file name.<BR>Please load a calibration file first "
           "or set file name by URL!<BR>";
  }
  const std::string path = request.path;
  const bool ok = call.core->PostBehaviourRequest(&request, call.flag1 != 0, call.timeout);
  return std::string(call.flag1 != 0 ? "Save data to file<BR>\""
                                     : "Initiate save data behaviour to<BR>\"") +
         EscapeHtml(path) + "\"<BR>" + Outcome(ok) + "<BR>";
}

// Splits a parameter text into words at blanks and tabs; double quotes group a word.
std::vector<std::string> SplitParameters(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

std::string Execute(const SLWHttpPageCall& call, const std::string* arg) {
  if (arg == nullptr) return "No executable specified.<BR>";
  char decoded[kCommandArgumentLimit];
  if (!DecodeUrlText(arg->data(), arg->size(), false, decoded, sizeof decoded)) {
    return "No executable specified.<BR>";
  }
  const char* p = decoded;
  while (*p == ' ' || *p == '\t') ++p;
  std::string name;
  const char* rest = nullptr;
  if (*p == '"') {
    const char* close = std::strchr(p + 1, '"');
    name.assign(p + 1, close != nullptr ? close : p + std::strlen(p));
    rest = close != nullptr ? close + 1 : nullptr;
  } else {
    const char* end = p + std::strcspn(p, " \t");
    name.assign(p, end);
    rest = *end != '\0' ? end + 1 : nullptr;
  }
  const std::string parameters = rest != nullptr ? rest : "";
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty() || name == "." || name == "..") return "No executable specified.<BR>";
  const std::string folder = ExchangeFolder(call);
  if (folder.empty()) {
    return "Data exchange directory not found.<BR>Executables have to be located inside the "
           "exchange directory\\Execute.<BR>";
  }
  const std::string working = folder + "Execute";
  const std::string path = working + "/" + name;
  // The program runs without a shell: its parameters reach it as words, never as commands.
  struct stat info {};
  bool ok = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(path.c_str(), X_OK) == 0;
  if (ok) {
    std::vector<std::string> words = SplitParameters(parameters);
    words.insert(words.begin(), path);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, working.c_str());
    pid_t child = 0;
    ok = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (ok) std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  }
  const bool blank = !parameters.empty() && parameters[0] != ' ';
  char line[260];
  std::snprintf(line, sizeof line,
                ok ? "File: \"%s%s%s\" was executed." : "Failed to execute file: \"%s%s%s\".",
                name.c_str(), blank ? " " : "", parameters.c_str());
  return EscapeHtml(line);
}

std::string Shutdown(const SLWHttpPageCall& call, const std::string* arg) {
  const int kind = arg != nullptr ? ParseInt(*arg) : 0;
  if (kind != 1 && kind != 2)
    return "Wrong parameter! The shutdown request could not initiated.<BR>";
  const bool restart = kind == 2;
  char message[64];
  std::snprintf(message, sizeof message, "%s operation system.", restart ? "Restart" : "Shut down");
  const bool ok = call.core->ShutdownSystem(restart, message);
  if (ok) call.core->PostFrontendNotice(ELWFrontendNotice::kClose, call.timeout);
  char line[96];
  std::snprintf(line, sizeof line, "Initiate system %s %s<BR>", restart ? "restart" : "shutdown",
                Outcome(ok));
  return line;
}

std::string Sent(const char* format, bool ok) {
  char line[96];
  std::snprintf(line, sizeof line, format, ok ? "was successful send" : "could not be send");
  return line;
}

// The option pages' blocks.
constexpr const char* kRemoteDesktopBlock =
    "<B>remote desktop options:</B><BR><FORM METHOD=\"POST\" "
    "ACTION=\"startproc?page=syscontrol.htm\"><TABLE BORDER=\"0\" CELLSPACING=\"0\" "
    "CELLPADDING=\"0\"><TR VALIGN=\"MIDDLE\"><TR><TD HEIGHT=\"15\"></TR><TR "
    "VALIGN=\"MIDDLE\"><TD></TD><TD WIDTH=\"20\"><TD ALIGN=\"LEFT\"><INPUT TYPE=\"submit\" "
    "STYLE=\"HEIGHT: 2em; WIDTH: 8em\" NAME=\"startproc\" VALUE=\"start\"></TD></TR><TR><TD "
    "HEIGHT=\"15\"></TR></TABLE></FORM><HR>";
constexpr const char* kOperationSystemBlock =
    "<B>operation system options:</B><BR><TABLE BORDER=\"0\" CELLSPACING=\"0\" "
    "CELLPADDING=\"0\"><TR VALIGN=\"MIDDLE\"><TD HEIGHT=\"15\"></TR><TR "
    "VALIGN=\"MIDDLE\"><TD></TD><TD WIDTH=\"20\"><TD ALIGN=\"MIDDLE\"><FORM METHOD=\"POST\" "
    "ACTION=\"syscontrol.?page=syscontrol.htm&shutdown=2\"><INPUT TYPE=\"submit\" "
    "STYLE=\"HEIGHT: 2em; WIDTH: 8em\" NAME=\"shutdown\" VALUE=\"restart\"></FORM></TD><TD "
    "WIDTH=\"20\"><TD ALIGN=\"MIDDLE\"><FORM METHOD=\"POST\" "
    "ACTION=\"syscontrol.?page=syscontrol.htm&shutdown=1\"><INPUT TYPE=\"submit\" "
    "STYLE=\"HEIGHT: 2em; WIDTH: 8em\" NAME=\"shutdown\" "
    "VALUE=\"shutdown\"></FORM></TD></TR></TABLE><BR><HR>";
constexpr const char* kApplicationBlock =
    "<B>application options:</B><BR><FORM METHOD=\"POST\" "
    "ACTION=\"syscontrol.?page=syscontrol.htm&exit\"><TABLE BORDER=\"0\" CELLSPACING=\"0\" "
    "CELLPADDING=\"0\"><TR VALIGN=\"MIDDLE\"><TR><TD HEIGHT=\"15\"></TR><TR "
    "VALIGN=\"MIDDLE\"><TD></TD><TD WIDTH=\"20\"><TD ALIGN=\"LEFT\"><INPUT TYPE=\"submit\" "
    "STYLE=\"HEIGHT: 2em; WIDTH: 8em\" NAME=\"exit\" VALUE=\"close\"></TD></TR><TR><TD "
    "HEIGHT=\"15\"></TR></TABLE></FORM><HR>";
constexpr const char* kHookingBlock =
    "<B>hooking options:</B><BR><FORM METHOD=\"POST\" "
    "ACTION=\"extoutcontrol.?page=extoutcontrol.htm&togglehook\"><TABLE BORDER=\"0\" "
    "CELLSPACING=\"0\" CELLPADDING=\"0\"><TR VALIGN=\"MIDDLE\"><TR><TD HEIGHT=\"15\"></TR><TR "
    "VALIGN=\"MIDDLE\"><TD></TD><TD WIDTH=\"20\"><TD ALIGN=\"LEFT\"><INPUT TYPE=\"submit\" "
    "STYLE=\"HEIGHT: 2em; WIDTH: 8em\" NAME=\"hook\" VALUE=\"toggle\"></TD></TR><TR><TD "
    "HEIGHT=\"15\"></TR></TABLE></FORM><HR>";

int OptionPage(const SLWHttpPageCall& call, int* err, const char* title, ELWNavPage own,
               const std::vector<const char*>& blocks) {
  SLWNetworkServices* services = call.core->Services();
  if (services == nullptr || services->initialised != 1) {
    *err = kHttpErrNotInitialised;
    return -2;
  }
  bool ok = AppendPageHead(call.page, title) == 1 &&
            AppendPageFormat(call.page, "%s for Lumacore core No: <B>%i</B><BR><BR>", title,
                             call.core->CoreId(call.timeout)) == 1 &&
            AppendNavigationBar(call.page, own) == 1;
  for (const char* block : blocks) ok = ok && AppendPageText(call.page, block) == 1;
  ok = ok && AppendPageTail(call.page) == 1;
  *err = ok ? kHttpErrNone : kHttpErrPageFull;
  return ok ? 1 : -2;
}

}  // namespace

bool DecodeUrlText(const char* text, size_t length, bool plusAsBlank, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < length && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      const char hex[3] = {text[i + 1], text[i + 2], '\0'};
      c = static_cast<char>(std::strtol(hex, nullptr, 16));
      i += 2;
    } else if (c == '+' && plusAsBlank) {
      c = ' ';
    }
    if (c == '\0' || n + 1 >= size) {
      out[0] = '\0';
      return false;
    }
    out[n++] = c;
  }
  out[n] = '\0';
  return true;
}

int MakeCalibSetFileName(const SLWHttpPageCall& call, const char* name, size_t length,
                         char (&path)[260]) {
  path[0] = '\0';
  std::string text;
  if (name != nullptr && length >= 1 && length < kCommandArgumentLimit) {
    text.assign(name, length);
    if (text.find_first_of("/\\:") != std::string::npos || text.find("..") != std::string::npos ||
        text.find('\0') != std::string::npos) {
      return 0;
    }
  } else {
    char last[260] = {};
    if (call.core->LastCalibSetPath(last, sizeof last, call.timeout) && last[0] != '\0') {
      text = last;
    } else {
      const lwos::SYSTEMTIME& t = call.arrival;
      char made[64];
      std::snprintf(made, sizeof made, "LWSet_Xml_%.2i%.2i%.2i_%.2i%.2i%.2i.lws", t.wYear % 100,
                    t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
      text = made;
    }
  }
  if (text.empty()) return 0;
  if (text.size() < 4 || strcasecmp(text.c_str() + text.size() - 4, ".lws") != 0) text += ".lws";
  // A bare name goes into the exchange folder; the last set's own path stays as it is.
  if (text.find('/') == std::string::npos && text.find('\\') == std::string::npos) {
    text = ExchangeFolder(call) + text;
  }
  if (text.size() >= sizeof path) text.resize(sizeof path - 1);
  std::memcpy(path, text.c_str(), text.size() + 1);
  return 1;
}

int ExecuteControlCommand(const SLWHttpPageCall& call, ELWRemoteControlKey command,
                          const char* argument, size_t argumentLength, int* err) {
  SLWNetworkServices* services = call.core->Services();
  if (services == nullptr || services->initialised != 1) {
    *err = kHttpErrNotInitialised;
    return -2;
  }
  const std::string argText = argument != nullptr ? std::string(argument, argumentLength) : "";
  const std::string* arg =
      argument != nullptr && argumentLength > 0 && argumentLength < kCommandArgumentLimit ? &argText
                                                                                          : nullptr;
  if (!WriteControlHead(call)) {
    *err = kHttpErrPageFull;
    return -2;
  }
  std::string message;
  switch (command) {
    case Key::kPresent:
      if (GlobalRuntimeOptions.bAllowCtrlReq_Present == 0) {
        message =
            "Control command was disabled and is not suitable.<BR>To use this control command, "
            "you have to activate the ability via config file.<BR>";
      } else if (arg == nullptr) {
        message = "unknown control command value<BR>";
      } else {
        const bool on = ParseInt(*arg) != 0;
        if (call.core->SetPresentation(on, call.flag1 != 0, call.timeout) <= 0) {
          message = "NO presentation behaviour available.<BR>";
        } else {
          message =
              std::string("The presentation behaviour is set to ") + (on ? "ON" : "OFF") + ".<BR>";
        }
      }
      break;
    case Key::kPreset:
    case Key::kSettings:
      message = PresetOrSettings(call, command, arg);
      break;
    case Key::kCalibrate:
      message = Calibrate(call, arg);
      break;
    case Key::kSave:
      message = Save(call, arg);
      break;
    case Key::kExit:
      message = Sent("Close application message %s.<BR>",
                     call.core->PostFrontendNotice(ELWFrontendNotice::kClose, call.timeout));
      break;
    case Key::kExecute:
      message = Execute(call, arg);
      break;
    case Key::kShutdown:
      message = Shutdown(call, arg);
      break;
    case Key::kToggleHook:
      message = Sent("Toogle hooking message %s.<BR>",
                     call.core->PostFrontendNotice(ELWFrontendNotice::kHttpCommand, call.timeout));
      break;
    default:
      message = "unknown control command<BR>";
      break;
  }
  // The message may quote the request's own words: it is shown, never interpreted.
  const bool ok = AppendPageText(call.page, message.c_str()) == 1 && AppendPageTail(call.page) == 1;
  *err = ok ? kHttpErrNone : kHttpErrPageFull;
  return ok ? 1 : -2;
}

int WriteControlCommandPage(const SLWHttpPageCall& call, int* err) {
  const char* value = call.key.value;
  const size_t length = value != nullptr ? static_cast<size_t>(call.key.end - value) : 0;
  return ExecuteControlCommand(call, call.key.code, value, length, err);
}

int WriteSysControlPage(const SLWHttpPageCall& call, int* err) {
  return OptionPage(call, err, "system control options", ELWNavPage::kSysControl,
                    {kRemoteDesktopBlock, kOperationSystemBlock, kApplicationBlock});
}

int WriteExtOutControlPage(const SLWHttpPageCall& call, int* err) {
  return OptionPage(call, err, "extended output options", ELWNavPage::kExtOutControl,
                    {kHookingBlock});
}

}  // namespace lw

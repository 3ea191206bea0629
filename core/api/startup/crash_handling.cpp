/*
 * Turns a fatal signal into a log line, an error report, a message on standard error and a restart
 * script. The work is split in two: PrepareCrashHandling builds paths and texts in normal code and
 * stores them in g_prepared, and OnUnhandledException later reads them inside the signal handler,
 * where allocation and locks are ruled out. InstallCrashHandlers prepares first, then routes the
 * fatal signals to CrashSignalHandler, which runs the steps and lets the process die of the same
 * signal. RestoreCrashHandlers puts back the saved signal actions and terminate handler. Text is
 * the fixed-buffer string builder both halves share.
 */
#include "core/api/startup/crash_handling.h"

#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>

#include "core/api/startup/log_writers.h"
#include "core/runtime/base/shell_text.h"
#include "core/runtime/process/core_files.h"
#include "platform/os/dynlib.h"
#include "platform/os/message_box.h"
#include "platform/os/win_values.h"

extern char** environ;

namespace lw {

// PrepareCrashHandling copies these options, so a change made after installation counts only from
// the next preparation.
SLWErrorHandlingOptions GlobalErrorHandlingOptions{};

namespace {

// The position in this list is also the index into SavedActions, so installing and restoring must
// walk it in the same order.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr size_t kPathCapacity = 4096 + 64;
constexpr size_t kScriptCapacity = 3 * kPathCapacity;
constexpr size_t kAltStackSize = 64 * 1024;
constexpr char kNoRestartVariable[] = "LUMACORE_TEST_NO_RESTART";

// Everything the signal handler reads, built before any crash.
struct PreparedCrash {
  char dumpPrefix[kPathCapacity];  // host folder + "Lumacore__" (the bare name without folder)
  size_t dumpPrefixLength;
  char scriptPath[kPathCapacity];    // host folder + "ErrorRestart.sh"; empty: no restart
  char scriptHead[kScriptCapacity];  // "#!/bin/sh", the sleep and "exec '<program>'"
  size_t scriptHeadLength;
  char closingText[160];  // with its line end
  size_t closingLength;
  long utcOffsetSeconds;  // local time minus UTC at preparation
  uint32_t dumpKind;
  int32_t saveErrorDump;
  int32_t showErrorMessage;
  int32_t autoRestart;
  int32_t loadLastCalib;
  bool startRestart;  // false when the environment of a test says so
};

// While still all zero, before any preparation, the report, message and restart steps of
// OnUnhandledException are all skipped, because their flags and paths are empty.
PreparedCrash g_prepared{};
std::mutex g_prepareMutex;
std::atomic<bool> g_startRestart{true};
std::atomic<int> g_handlerEntered{0};

// The signal actions replaced by InstallCrashHandlers.
struct SavedActions {
  struct sigaction actions[kSignalCount];
};
SavedActions g_savedActions{};
// A plain flag without a lock: InstallCrashHandlers and RestoreCrashHandlers must not run at the
// same time.
bool g_installed = false;
// Mapped once and never unmapped, so a thread keeps a valid alternate stack even after the
// library is gone.
void* g_altStack = nullptr;

// --- async-signal-safe text building -------------------------------------------------------

struct Text {
  char* data;
  size_t capacity;
  size_t length;
  // Once false it stays false, so a chain of Add calls needs one check at its end.
  bool ok;

  void Add(const char* text, size_t n) {
    // The extra 1 keeps room for the terminator: with capacity 4, "abc" fits and "abcd" does not.
    // A piece that does not fit is dropped whole, and the text before it stays terminated.
    if (!ok || length + n + 1 > capacity) {
      ok = false;
      return;
    }
    std::memcpy(data + length, text, n);
    length += n;
    data[length] = '\0';
  }
  void Add(const char* text) { Add(text, std::strlen(text)); }
  // Digits come out lowest first and are reversed at the end. With minDigits 2, the value 7 gives
  // '7', then the padding '0', and so "07". The do-while makes zero print as "0".
  void AddNumber(unsigned long value, int minDigits, int base = 10) {
    char digits[24];
    int n = 0;
    do {
      const unsigned d = static_cast<unsigned>(value % static_cast<unsigned>(base));
      digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
      value /= static_cast<unsigned>(base);
    } while (value != 0 && n < 24);
    while (n < minDigits && n < 24) digits[n++] = '0';
    char ordered[24];
    for (int i = 0; i < n; ++i) ordered[i] = digits[n - 1 - i];
    Add(ordered, static_cast<size_t>(n));
  }
  void AddSigned(long value) {
    if (value < 0) {
      Add("-", 1);
      AddNumber(static_cast<unsigned long>(-value), 1);
    } else {
      AddNumber(static_cast<unsigned long>(value), 1);
    }
  }
};

Text MakeText(char* buffer, size_t capacity) {
  buffer[0] = '\0';
  return Text{buffer, capacity, 0, true};
}

struct CivilTime {
  int year, month, day, hour, minute, second, millisecond;
};

// Local time from the real-time clock and the offset taken at preparation (localtime_r may take
// a lock and is no signal-safe call).
CivilTime NowLocal() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const long long seconds = static_cast<long long>(ts.tv_sec) + g_prepared.utcOffsetSeconds;
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // Division truncates toward zero, so a time before 1970 leaves a negative rest. One second
  // before the epoch gives days 0 and rest -1, which becomes day -1 at 86399, or 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
  const long long z = days + 719468;
  // The shift makes day 0 the first of March of year 0, so a leap day falls at the end of a
  // counted year. An era is 400 years, or 146097 days; the subtraction for negative z makes the
  // division round down. For 1970-01-01, z is 719468, era 4, doe 135080, yoe 369 and doy 306.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so doy 306 gives mp 10, which is January, and day 1.
  const long long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year: 369 + 4 * 400 + 1 = 1970.
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return CivilTime{year,
                   month,
                   day,
                   static_cast<int>(rest / 3600),
                   static_cast<int>(rest / 60 % 60),
                   static_cast<int>(rest % 60),
                   static_cast<int>(ts.tv_nsec / 1000000)};
}

// 5 March 2024, 14:07:09.042 becomes "240305 14:07:09:042" in the log and "240305_140709" in a
// file name, which has no colons and no milliseconds.
void AddTime(Text& text, const CivilTime& t, bool forFileName) {
  text.AddNumber(static_cast<unsigned long>(t.year % 100), 2);
  text.AddNumber(static_cast<unsigned long>(t.month), 2);
  text.AddNumber(static_cast<unsigned long>(t.day), 2);
  text.Add(forFileName ? "_" : " ");
  text.AddNumber(static_cast<unsigned long>(t.hour), 2);
  if (!forFileName) text.Add(":");
  text.AddNumber(static_cast<unsigned long>(t.minute), 2);
  if (!forFileName) text.Add(":");
  text.AddNumber(static_cast<unsigned long>(t.second), 2);
  if (forFileName) return;
  text.Add(":");
  text.AddNumber(static_cast<unsigned long>(t.millisecond), 3);
}

// A write may take only part of the data or be interrupted by a signal, so this goes on from where
// it stopped until all is written or a real error comes.
bool WriteAll(int fd, const char* data, size_t length) {
  while (length != 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteText(int fd, const char* text) {
  return WriteAll(fd, text, std::strlen(text));
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    default:
      return "signal";
  }
}

// The error report: what failed, where, the call stack and the memory map to read it against.
void WriteReport(int fd, int signal, const siginfo_t* info) {
  char line[512];
  Text text = MakeText(line, sizeof line);
  text.Add("Lumacore error report\nsignal: ");
  text.AddNumber(static_cast<unsigned long>(signal), 1);
  text.Add(" (");
  text.Add(SignalName(signal));
  text.Add(")\ncode: ");
  text.AddSigned(info ? info->si_code : 0);
  text.Add("\naddress: 0x");
  text.AddNumber(info ? reinterpret_cast<unsigned long>(info->si_addr) : 0, 1, 16);
  text.Add("\nprocess: ");
  text.AddNumber(static_cast<unsigned long>(::getpid()), 1);
  text.Add("\nthread: ");
  text.AddNumber(static_cast<unsigned long>(::syscall(SYS_gettid)), 1);
  text.Add("\ndump kind: 0x");
  text.AddNumber(g_prepared.dumpKind, 1, 16);
  text.Add("\n\ncall stack:\n");
  WriteAll(fd, line, text.length);
  // The frames stay on the stack, and backtrace_symbols_fd writes straight to the descriptor,
  // unlike backtrace_symbols, which allocates. Deeper stacks are cut at 64 frames.
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
  WriteText(fd, "\nmemory map:\n");
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char chunk[4096];
  for (ssize_t n; (n = ::read(maps, chunk, sizeof chunk)) > 0;) {
    if (!WriteAll(fd, chunk, static_cast<size_t>(n))) break;
  }
  ::close(maps);
}

// The result is only printed in the report; it does not change what the report contains. Zero and
// negative settings also map to 0x3C, but then OnUnhandledException writes no report.
uint32_t DumpKind(int32_t saveErrorDump) {
  if (saveErrorDump <= 1) return 0x3C;
  if (saveErrorDump == 2) return 0x3D;
  if (saveErrorDump == 3) return 0x33D;
  return 0x37D;
}

void CrashSignalHandler(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // The exchange returns the old value, so just one thread sees 0 and goes on. Without this, two
  // crashing threads would write the same files and share the static script buffer.
  if (g_handlerEntered.exchange(1) != 0) {
    // Another thread is writing the report; the process ends when it is done.
    for (;;) ::pause();
  }
  OnUnhandledException(signal, info, context);
  // The process dies of the signal itself: default action, raised again (delivered when the
  // handler returns; a fault repeats at its instruction anyway).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

}  // namespace

// The buffer must hold at least 32 bytes. Before the first PrepareCrashHandling the stored offset
// is 0, so the time is UTC.
size_t FormatCrashTime(char* buffer, bool forFileName) {
  Text text = MakeText(buffer, 32);
  AddTime(text, NowLocal(), forFileName);
  return text.length;
}

void OnTerminate() {
  // Not a signal handler: the platform's message box (standard error without a desktop).
  lwos::MessageBox(nullptr, "terminate function", "Error", lwos::MB_ICONWARNING | lwos::MB_OK);
}

// Must run in normal code, since it allocates, locks and reads the environment. Everything is
// built in a local copy first, and the mutex keeps two callers from mixing their results.
void PrepareCrashHandling() {
  std::lock_guard<std::mutex> guard(g_prepareMutex);
  const SLWErrorHandlingOptions options = GlobalErrorHandlingOptions;
  PreparedCrash prepared{};
  prepared.saveErrorDump = options.SaveErrorDump;
  prepared.showErrorMessage = options.ShowErrorMessage;
  prepared.autoRestart = options.AutoRestartOnError;
  prepared.loadLastCalib = options.LoadLastCalibOnAutoRestart;
  prepared.dumpKind = DumpKind(options.SaveErrorDump);
  const char* noRestart = std::getenv(kNoRestartVariable);
  // An empty variable counts as not set. A non-empty one stops only the start of the script; the
  // script itself is still written.
  prepared.startRestart = !noRestart || noRestart[0] == '\0';
  int32_t delay = options.AutoRestartDelay;
  // The delay is in milliseconds and is held to 0 through 60000. 2500 gives "sleep 2.500" in the
  // script, while the closing text, in whole seconds, says 2.
  if (delay < 0) delay = 0;
  if (delay > 60000) delay = 60000;

  Text closing = MakeText(prepared.closingText, sizeof prepared.closingText);
  if (options.AutoRestartOnError) {
    closing.Add("After closing this dialog, the application will be restarted in ");
    closing.AddNumber(static_cast<unsigned long>(delay / 1000), 1);
    closing.Add(" seconds.\n");
  } else {
    closing.Add("After closing this dialog, the application will be finished.\n");
  }
  prepared.closingLength = closing.length;

  const std::string program = lwos::GetModuleFileName(nullptr);
  const size_t slash = program.rfind('/');
  // The slash is kept, so "/opt/app/host" gives "/opt/app/". Without a slash the folder is empty
  // and the names are relative to the working directory.
  const std::string folder = slash == std::string::npos ? "" : program.substr(0, slash + 1);
  Text dump = MakeText(prepared.dumpPrefix, sizeof prepared.dumpPrefix);
  dump.Add(folder.c_str());
  dump.Add("Lumacore__");
  prepared.dumpPrefixLength = dump.ok ? dump.length : 0;
  // If the folder is too long for the buffer, the report falls back to a bare name in the working
  // directory rather than being lost.
  if (!dump.ok) {
    dump = MakeText(prepared.dumpPrefix, sizeof prepared.dumpPrefix);
    dump.Add("Lumacore__");
    prepared.dumpPrefixLength = dump.length;
  }

  // Without the program's path there is nothing to restart.
  if (!program.empty()) {
    Text script = MakeText(prepared.scriptPath, sizeof prepared.scriptPath);
    script.Add(folder.c_str());
    script.Add("ErrorRestart.sh");
    Text head = MakeText(prepared.scriptHead, sizeof prepared.scriptHead);
    head.Add("#!/bin/sh\n# Restarts the program after a fatal error.\nsleep ");
    head.AddNumber(static_cast<unsigned long>(delay / 1000), 1);
    head.Add(".");
    head.AddNumber(static_cast<unsigned long>(delay % 1000), 3);
    head.Add("\nexec ");
    // The quoting writes into the buffer behind the Text's back and advances this separate count,
    // so the final length is taken from here and not from head.length.
    size_t length = head.length;
    const bool quoted =
        head.ok && AppendShellQuoted(prepared.scriptHead, sizeof prepared.scriptHead, &length,
                                     program.c_str());
    prepared.scriptHeadLength = length;
    // A cut path or program name must never reach the shell, so either failure empties scriptPath,
    // which turns the restart step off.
    if (!script.ok || !quoted) prepared.scriptPath[0] = '\0';
  }

  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // Seconds east of UTC, for example 7200 at UTC+2. NowLocal adds it to the clock, so it stays
  // fixed until the next preparation.
  prepared.utcOffsetSeconds = local.tm_gmtoff;
  // The first call of backtrace loads its unwinder; at a crash it must not have to.
  void* frame[1];
  ::backtrace(frame, 1);
  g_prepared = prepared;
}

// The order matters: the message needs to know whether a report was saved, and the restart comes
// last so that the new program starts after the records are written. A file that cannot be opened
// skips only its own step.
int OnUnhandledException(int signal, siginfo_t* info, void* /*context*/) {
  const PreparedCrash& prepared = g_prepared;
  const CivilTime now = NowLocal();

  // 1.-2. The fatal-error line: the closing text without its line end, then "\" !!!".
  if (GetLogFileLevel() != 0) {
    // Works on a copy with a forced terminator, so the path stays bounded even if the record is
    // being changed at that moment.
    char path[sizeof GlobalCoreFiles.strLogPath];
    std::memcpy(path, GlobalCoreFiles.strLogPath, sizeof path);
    path[sizeof path - 1] = '\0';
    char line[1040 + 8];
    Text text = MakeText(line, sizeof line);
    text.Add("!!! (");
    AddTime(text, now, false);
    text.Add(") Fatal Error        \"");
    // The zero check keeps the unsigned subtraction from wrapping to a huge length when nothing
    // was prepared.
    text.Add(prepared.closingText, prepared.closingLength > 0 ? prepared.closingLength - 1 : 0);
    text.Add("\" !!!\n");
    if (path[0] != '\0' && text.ok) {
      // Opens the log by its path with its own descriptor, so no state or lock of the normal log
      // writers is needed; O_APPEND puts the line after what is already there.
      const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
      if (fd >= 0) {
        WriteAll(fd, line, text.length);
        ::close(fd);
      }
    }
  }

  // 3. The error report, named after the time.
  char dumpPath[kPathCapacity + 32];
  // dumpPath holds a usable name only when this is true, so the message tests it before printing
  // the path.
  bool dumpWritten = false;
  if (prepared.saveErrorDump > 0 && prepared.dumpPrefixLength > 0) {
    Text name = MakeText(dumpPath, sizeof dumpPath);
    // The time takes 13 characters and ".dmp" 4, which with the terminator fits in the 32 bytes
    // dumpPath has beyond the prefix's capacity.
    name.Add(prepared.dumpPrefix, prepared.dumpPrefixLength);
    AddTime(name, now, true);
    name.Add(".dmp");
    if (name.ok) {
      // The report shows addresses and the memory map, so only the owner may read it. The name is
      // exact to the second; a second report in the same second replaces the first.
      const int fd = ::open(dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) {
        WriteReport(fd, signal, info);
        dumpWritten = ::close(fd) == 0;
      }
    }
  }

  // 4. The message, without a dialog (a signal handler may not run one).
  if (prepared.showErrorMessage) {
    WriteText(STDERR_FILENO,
              "Fatal Error: An unrecoverable error was detected.\nPlease contact customer "
              "support if this error recurs.\n\n");
    if (dumpWritten) {
      WriteText(STDERR_FILENO, "An error dump was saved to file:\n\n\"");
      WriteText(STDERR_FILENO, dumpPath);
      WriteText(STDERR_FILENO, "\"\t\n\n");
      WriteAll(STDERR_FILENO, prepared.closingText, prepared.closingLength);
      WriteText(STDERR_FILENO, "\n\nSend this dump along with your inquiry.\n");
    } else {
      WriteAll(STDERR_FILENO, prepared.closingText, prepared.closingLength);
    }
  }

  // 5. The restart script: the program's path and the calibration-set argument single-quoted,
  // so no text in them can change what the shell runs.
  if (prepared.autoRestart && prepared.scriptPath[0] != '\0') {
    // Static, because its 16640 bytes would take a quarter of the 64 KiB alternate stack.
    static char script[kScriptCapacity + kPathCapacity];
    Text text = MakeText(script, sizeof script);
    text.Add(prepared.scriptHead, prepared.scriptHeadLength);
    if (prepared.loadLastCalib && GlobalCoreFiles.bCurrentSet) {
      // Read without the record's lock, which no signal handler may wait for; a path changed
      // at this very moment still ends up quoted as one argument.
      char set[4 + sizeof GlobalCoreFiles.strCurrentSetPath];
      std::memcpy(set, "/L:", 3);
      std::memcpy(set + 3, GlobalCoreFiles.strCurrentSetPath,
                  sizeof GlobalCoreFiles.strCurrentSetPath);
      set[sizeof set - 1] = '\0';
      // With an empty path the program restarts without the argument.
      if (set[3] != '\0') {
        text.Add(" ");
        size_t length = text.length;
        text.ok = text.ok && AppendShellQuoted(script, sizeof script, &length, set);
        // Copies the advanced count back, so that the line end added next lands after the quoted
        // argument.
        text.length = length;
      }
    }
    text.Add("\n");
    bool written = false;
    if (text.ok) {
      const int fd = ::open(prepared.scriptPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
      if (fd >= 0) {
        // The mode given to open counts only for a new file and is reduced by the umask; fchmod
        // makes an older script executable too.
        written = ::fchmod(fd, 0700) == 0 && WriteAll(fd, script, text.length);
        // close stands first in the condition so that it runs even after a failed write.
        written = ::close(fd) == 0 && written;
      }
    }
    if (written && prepared.startRestart && g_startRestart.load()) {
      posix_spawnattr_t attributes;
      posix_spawnattr_init(&attributes);
      sigset_t none;
      // The child would otherwise inherit the handler's mask, in which the crashing signal is
      // blocked, and pass it on to the restarted program. The new session detaches it from the
      // dying process's session and process group.
      sigemptyset(&none);
      posix_spawnattr_setsigmask(&attributes, &none);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
      char shell[] = "/bin/sh";
      char* arguments[] = {shell, const_cast<char*>(prepared.scriptPath), nullptr};
      pid_t child = 0;
      posix_spawn(&child, shell, nullptr, &attributes, arguments, environ);
      posix_spawnattr_destroy(&attributes);
    }
  }
  return 1;
}

// Calling it again is allowed: the prepared texts are refreshed from the current options, but the
// handlers and the caller's two pointers are left untouched.
int InstallCrashHandlers(void (**savedTerminate)(), void** savedFilter) {
  PrepareCrashHandling();
  // A second pass would save our own handler as the previous one, and a restore would then put it
  // back.
  if (g_installed) return 1;
  if (!g_altStack) {
    void* stack =
        ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    g_altStack = stack == MAP_FAILED ? nullptr : stack;
  }
  stack_t current{};
  // An alternate stack lets the handler run after a stack overflow. It belongs to the calling
  // thread alone, and one that the thread already has is kept. Without the mapping the handlers
  // are still installed and run on the normal stack.
  if (g_altStack && ::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = kAltStackSize;
    ::sigaltstack(&stack, nullptr);
  }
  struct sigaction action {};
  action.sa_sigaction = CrashSignalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kFatalSignals[i], &action, &g_savedActions.actions[i]);
  }
  void (*previous)() = std::set_terminate(OnTerminate);
  if (savedTerminate) *savedTerminate = previous;
  // Points to static storage here: the caller only hands it back to RestoreCrashHandlers and must
  // not free it.
  if (savedFilter) *savedFilter = &g_savedActions;
  g_handlerEntered.store(0);
  g_installed = true;
  return 1;
}

// Expects the two variables filled by InstallCrashHandlers. It clears them, so a repeated call
// does nothing. A signal handler set by other code in between is overwritten.
void RestoreCrashHandlers(void (**savedTerminate)(), void** savedFilter) {
  if (!savedFilter || !*savedFilter || !g_installed) return;
  auto* saved = static_cast<SavedActions*>(*savedFilter);
  for (size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kFatalSignals[i], &saved->actions[i], nullptr);
  }
  std::set_terminate(savedTerminate ? *savedTerminate : nullptr);
  if (savedTerminate) *savedTerminate = nullptr;
  *savedFilter = nullptr;
  g_installed = false;
}

// Read at the moment of the crash, so it takes effect at once, without a new preparation. The
// script file is still written when the start is off.
void SetCrashRestartStart(bool start) {
  g_startRestart.store(start);
}

}  // namespace lw

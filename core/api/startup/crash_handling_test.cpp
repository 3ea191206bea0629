/*
 * Crashes a copy of a helper program in a temporary folder and checks the files, messages and exit
 * signal it leaves behind, then exercises the filter, the installation and the time formatter
 * inside the test process. The CrashChild fixture builds the folder, RunAndWait starts the program
 * there and blocks until it is dead, and only then do the tests read the report, log and script.
 * The tests in this process change global options, signal actions and the terminate handler, which
 * are process-wide, so they save them first and put them back at their end.
 */
#include "core/api/startup/crash_handling.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/api/startup/log_writers.h"
#include "core/runtime/process/core_files_test_support.h"

// POSIX leaves the declaration of environ to the program; RunAndWait copies the list from here for
// its child.
extern char** environ;

namespace lw {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string rather than an exception, so
// the comparison in the test fails and shows what was expected.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// getline drops the line ends, and a final one adds no empty entry: "a\nb\n" gives two lines. The
// tests rely on this when they count log lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text single-quoted the way /bin/sh reads it back.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a program with the arguments, its standard error into a file, and waits for it. With
// quiet, the environment tells the crash handlers not to start the restart script.
int RunAndWait(const std::vector<std::string>& arguments, const fs::path& errorFile,
               bool quiet = false) {
  // The entries point into the strings of arguments, which outlive the call; execve takes
  // non-const pointers but does not write through them, and needs the closing null.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    // An inherited setting is dropped so that quiet alone decides. The 25 characters include the
    // '=', so a variable whose name merely begins the same way is kept.
    if (std::strncmp(*variable, "LUMACORE_TEST_NO_RESTART=", 25) != 0) {
      environment.push_back(*variable);
    }
  }
  if (quiet) environment.push_back("LUMACORE_TEST_NO_RESTART=1");
  // The pointers are taken only once environment is complete, because a later push_back could move
  // the strings and leave them dangling.
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // Everything that allocates is done before the fork, so the child only opens the error file,
  // redirects and executes. If execve fails, _exit(127) ends it without running the test program's
  // exit handlers, and callers see a normal exit instead of a signal.
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::dup2(fd, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  // The raw wait status is returned, so callers must take it apart with WIFSIGNALED, WTERMSIG or
  // WIFEXITED.
  return status;
}

// A folder of its own (with a blank and a quote in its name) holding a copy of the crash child
// and the platform library it loads from its own folder.
class CrashChild : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time apart; a folder left
    // by an earlier process with the same id is removed first.
    base_ = fs::temp_directory_path() /
            ("lw_crash_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    // The captured error output goes to base_, one level up, so folder_ holds nothing but the
    // program, its library and what the crash produces.
    folder_ = base_ / "it's here";
    fs::create_directories(folder_);
    const fs::path built = LW_CRASH_CHILD_PATH;
    program_ = folder_ / built.filename();
    fs::copy_file(built, program_);
    fs::copy_file(built.parent_path() / "liblwplatform.so", folder_ / "liblwplatform.so");
  }
  void TearDown() override { fs::remove_all(base_); }

  std::vector<fs::path> Files(const std::regex& pattern) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      // The pattern must match the whole file name. The directory order is unspecified, so callers
      // check the number of hits before they use the first.
      if (std::regex_match(entry.path().filename().string(), pattern)) found.push_back(entry);
    }
    return found;
  }

  fs::path base_;
  fs::path folder_;
  fs::path program_;
};

TEST_F(CrashChild, SegmentationFaultLeavesReportLogLineAndRestartScript) {
  // Blank, quote, dollar sign, backticks, backslash and double quotes each mean something to a
  // shell, so the path survives only if the script quotes it exactly.
  const std::string set = "/sets/it's $HOME `touch pwned` \\ \"x\".lws";
  struct Case {
    bool withSet;
    const char* mode;  // "segv" is kept from restarting by the environment
    std::string lastLine;
  };
  const Case cases[] = {
      {true, "segv", "exec " + Quoted(program_.string()) + " " + Quoted("/L:" + set)},
      // Without a current calibration set the program is run without arguments.
      {false, "segv-quiet", "exec " + Quoted(program_.string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withSet ? "with set" : "without set");
    // Each case needs an empty start: the log is appended to, so a second crash would leave four
    // lines instead of two, and the first case's dump would be counted as well.
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path() != program_ && entry.path().filename() != "liblwplatform.so") {
        fs::remove(entry.path());
      }
    }
    std::vector<std::string> arguments = {program_.string(), c.mode};
    if (c.withSet) arguments.push_back(set);
    const int status = RunAndWait(arguments, base_ / "stderr.txt", c.mode == std::string("segv"));
    ASSERT_TRUE(WIFSIGNALED(status))
        << "status " << status << ": " << ReadFile(base_ / "stderr.txt");
    // The handler must let the process die of the original signal; a plain exit would already have
    // failed the check before.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const std::vector<fs::path> dumps = Files(std::regex(R"(Lumacore__\d{6}_\d{6}\.dmp)"));
    ASSERT_EQ(dumps.size(), 1u);
    const std::string report = ReadFile(dumps[0]);
    // rfind with position 0 tests only the beginning of the text. The value after "code: " is left
    // open.
    EXPECT_EQ(report.rfind("Lumacore error report\nsignal: 11 (SIGSEGV)\ncode: ", 0), 0u) << report;
    EXPECT_NE(report.find("\nmemory map:\n"), std::string::npos);
    EXPECT_NE(report.find(program_.string()), std::string::npos);

    const std::vector<std::string> log = Lines(ReadFile(folder_ / "Lumacore.log"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("Common Information \"crash child ready\""), std::string::npos);
    // The 2 seconds in the message and the 2.000 in the script both correspond to the default
    // AutoRestartDelay of 2000 milliseconds.
    EXPECT_TRUE(std::regex_match(
        log[1], std::regex(R"(!!! \(\d{6} \d\d:\d\d:\d\d:\d{3}\) Fatal Error        )"
                           R"("After closing this dialog, the application will be restarted )"
                           R"(in 2 seconds\." !!!)")))
        << log[1];
    // The dump's name carries the time of the log line.
    const std::string stamp = log[1].substr(5, 6) + "_" + log[1].substr(12, 2) +
                              log[1].substr(15, 2) + log[1].substr(18, 2);
    // After the five characters "!!! (" the day starts at 5 and hours, minutes and seconds at 12,
    // 15 and 18, so 14:05:09 must end the name as 140509. Name and log line therefore have to come
    // from the same second.
    EXPECT_EQ(dumps[0].filename().string(), "Lumacore__" + stamp + ".dmp");

    const fs::path script = folder_ / "ErrorRestart.sh";
    EXPECT_EQ(ReadFile(script),
              "#!/bin/sh\n# Restarts the program after a fatal error.\n"
              "sleep 2.000\n" +
                  c.lastLine + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    // The mask removes the file-type bits from st_mode; what remains must give the owner full
    // access and everybody else none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }

  // The script reruns the program with the set: a stand-in in the program's place records the
  // arguments it gets.
  {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::vector<std::string> arguments = {program_.string(), "segv", set};
    fs::copy_file(fs::path(LW_CRASH_CHILD_PATH), program_);
    fs::copy_file(fs::path(LW_CRASH_CHILD_PATH).parent_path() / "liblwplatform.so",
                  folder_ / "liblwplatform.so");
    // Run quietly, so that the script is written but not started while the real program is still
    // in place.
    ASSERT_TRUE(WIFSIGNALED(RunAndWait(arguments, base_ / "stderr.txt", true)));
    fs::remove(program_);
    std::ofstream(program_)
        << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/args.txt\"\n";
    // A newly created file has no execute permission, and the script's exec would fail without it.
    fs::permissions(program_, fs::perms::owner_all);
    const int status = RunAndWait({"/bin/sh", (folder_ / "ErrorRestart.sh").string()},
                                  base_ / "script_stderr.txt");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << ReadFile(base_ / "script_stderr.txt");
    // The count 1 shows that the set arrived as a single argument despite its blanks, and the text
    // that nothing in it was expanded.
    EXPECT_EQ(ReadFile(folder_ / "args.txt"), "1\n/L:" + set + "\n");
    EXPECT_FALSE(fs::exists(folder_ / "pwned"));
  }
}

TEST_F(CrashChild, ACoreStartedByLWInitLeavesItsReportInTheDataFolder) {
  const int status =
      RunAndWait({program_.string(), "segv-core"}, base_ / "stderr.txt", /*quiet=*/true);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": " << ReadFile(base_ / "stderr.txt");
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(Files(std::regex(R"(Lumacore__\d{6}_\d{6}\.dmp)")).size(), 1u);
  std::vector<std::string> log = Lines(ReadFile(folder_ / "Lumacore.log"));
  // The displays an X server shows are logged as the core sets them up.
  std::erase_if(log, [](const std::string& line) {
    return line.find("Common Information \"Display: ") != std::string::npos;
  });
  // With the display lines gone the count no longer depends on the machine: the start message and
  // the fatal error remain.
  ASSERT_EQ(log.size(), 2u) << ReadFile(folder_ / "Lumacore.log");
  EXPECT_NE(log[0].find("Lumacore core was started"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("Fatal Error"), std::string::npos) << log[1];
  EXPECT_TRUE(fs::exists(folder_ / "ErrorRestart.sh"));
  EXPECT_TRUE(fs::is_directory(folder_ / "Temp"));
}

TEST_F(CrashChild, TerminateTellsTheUserAndWritesNothing) {
  const int status = RunAndWait({program_.string(), "terminate"}, base_ / "stderr.txt", true);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // OnTerminate returns and the runtime then aborts. SIGABRT is not among the handled signals, so
  // the filter does not run and neither dump nor script appears.
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(ReadFile(base_ / "stderr.txt").find("Error: terminate function\n"), std::string::npos);
  EXPECT_TRUE(Files(std::regex(R"(.*\.dmp)")).empty());
  EXPECT_FALSE(fs::exists(folder_ / "ErrorRestart.sh"));
}

using CrashFilter = lw::testing::CoreFilesTest;

// The filter run in this process, with dump and restart off so that it writes nothing next to
// the test program.
TEST_F(CrashFilter, LevelAndOptionsDecideLogLineAndMessage) {
  const SLWErrorHandlingOptions saved = GlobalErrorHandlingOptions;
  GlobalErrorHandlingOptions.SaveErrorDump = 0;
  GlobalErrorHandlingOptions.ShowErrorMessage = 1;
  GlobalErrorHandlingOptions.AutoRestartOnError = 0;
  // The filter works from prepared data, so a changed option counts only after this call; the same
  // holds for each change below.
  PrepareCrashHandling();
  std::strcpy(GlobalCoreFiles.strLogPath, logPath_.c_str());

  SetLogFileLevel(0);
  ::testing::internal::CaptureStderr();
  // Called as a plain function without signal details or context, the filter still has to finish
  // and return 1. At level 0 it writes no log line, but the message goes out.
  EXPECT_EQ(OnUnhandledException(SIGSEGV, nullptr, nullptr), 1);
  const std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(logPath_));
  EXPECT_EQ(message,
            "Fatal Error: An unrecoverable error was detected.\nPlease contact customer support "
            "if this error recurs.\n\nAfter closing this dialog, the application will be "
            "finished.\n");

  SetLogFileLevel(3);
  GlobalErrorHandlingOptions.ShowErrorMessage = 0;
  PrepareCrashHandling();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OnUnhandledException(SIGSEGV, nullptr, nullptr), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  // The first 24 characters are "!!! (" with 5 and the time stamp with 19; they vary, so the
  // comparison starts at the closing bracket.
  EXPECT_EQ(lines[0].substr(24),
            ") Fatal Error        \"After closing this dialog, the application will be "
            "finished.\" !!!");

  GlobalErrorHandlingOptions = saved;
  PrepareCrashHandling();
}

TEST(CrashHandlers, InstallingSavesAndRestoringPutsBackThePreviousHandlers) {
  // Known handlers are put in place first, so that the test can tell exactly what has to come
  // back, whatever the test program had installed before.
  struct sigaction own {};
  own.sa_handler = [](int) {};
  sigemptyset(&own.sa_mask);
  const int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
  struct sigaction before[4];
  for (int i = 0; i < 4; ++i) ASSERT_EQ(::sigaction(signals[i], &own, &before[i]), 0);
  const std::terminate_handler ownTerminate = [] { std::abort(); };
  const std::terminate_handler terminateBefore = std::set_terminate(ownTerminate);

  void (*savedTerminate)() = nullptr;
  void* savedFilter = nullptr;
  ASSERT_EQ(InstallCrashHandlers(&savedTerminate, &savedFilter), 1);
  EXPECT_EQ(savedTerminate, ownTerminate);
  EXPECT_NE(savedFilter, nullptr);
  EXPECT_EQ(std::get_terminate(), &OnTerminate);
  for (const int signal : signals) {
    struct sigaction now {};
    ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
    // SA_SIGINFO selects the handler form with three arguments. SA_ONSTACK moves it to the
    // alternate stack, without which a stack overflow would leave it no room to run.
    EXPECT_TRUE(now.sa_flags & SA_SIGINFO) << signal;
    EXPECT_TRUE(now.sa_flags & SA_ONSTACK) << signal;
  }
  stack_t stack{};
  // With a null first argument sigaltstack only reports the setting. It belongs to the calling
  // thread, which here is the one that installed the handlers.
  ASSERT_EQ(::sigaltstack(nullptr, &stack), 0);
  EXPECT_FALSE(stack.ss_flags & SS_DISABLE);

  RestoreCrashHandlers(&savedTerminate, &savedFilter);
  // The cleared words are what makes a second restore harmless, since it does nothing once
  // savedFilter is null.
  EXPECT_EQ(savedTerminate, nullptr);
  EXPECT_EQ(savedFilter, nullptr);
  EXPECT_EQ(std::get_terminate(), ownTerminate);
  for (const int signal : signals) {
    struct sigaction now {};
    ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, own.sa_handler) << signal;
    EXPECT_FALSE(now.sa_flags & SA_SIGINFO) << signal;
  }
  // Restoring twice changes nothing.
  RestoreCrashHandlers(&savedTerminate, &savedFilter);
  EXPECT_EQ(std::get_terminate(), ownTerminate);

  for (int i = 0; i < 4; ++i) ::sigaction(signals[i], &before[i], nullptr);
  std::set_terminate(terminateBefore);
}

TEST(CrashHandlers, CrashTimeIsTheLocalTime) {
  // The time-zone offset is worked out here; FormatCrashTime only applies it.
  PrepareCrashHandling();
  // Compared with the C library's local time of the same clock (time() reads a coarser one,
  // which near a second's turn still shows the second before); a second may turn over between
  // the reads, which the reads before and after tell.
  for (int attempt = 0; attempt < 10; ++attempt) {
    char stamp[32];
    char file[32];
    timespec before{};
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &before);
    const size_t stampLength = FormatCrashTime(stamp, false);
    FormatCrashTime(file, true);
    clock_gettime(CLOCK_REALTIME, &after);
    if (after.tv_sec != before.tv_sec) continue;
    const time_t seconds = before.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%y%m%d_%H%M%S", &local);
    EXPECT_EQ(std::string(file), expected);
    // Six digits of date, a blank, eight characters of time, a colon and three digits of
    // milliseconds make 19. The milliseconds cannot be predicted, so only the first 16 characters
    // are compared below.
    EXPECT_EQ(stampLength, 19u);
    std::strftime(expected, sizeof expected, "%y%m%d %H:%M:%S:", &local);
    EXPECT_EQ(std::string(stamp).substr(0, 16), expected);
    return;
  }
  FAIL() << "a second turned over during every attempt";
}

}  // namespace
}  // namespace lw

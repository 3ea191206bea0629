// lumacore_script as its own process: the core loaded as a host loads it runs a script that
// copies a file and saves the calibration set into the data folder, and the program prints the
// script's log lines.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs command lines in a child shell and judges them by exit status, printed text and the files
// they leave behind. The tests reach the program directly through RunProgram or by way of the run
// script, and both ways end in RunCommand. The fixture gives each test its own temporary folder
// for scripts and data, and OwnChildren reads /proc to find what outlived a run.
struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun RunCommand(const std::string& command) {
  ProgramRun run;
  // With stderr merged in, the program's error messages can be searched and shown along with its
  // normal lines.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  // An end by signal carries no exit code and becomes -1, as does a failed popen; no test expects
  // that value.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ProgramRun RunProgram(const std::string& arguments) {
  return RunCommand(std::string(LW_SCRIPT_RUN_PATH) + " " + arguments);
}

// The processes whose parent is this one, by "pid command".
std::vector<std::string> OwnChildren() {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    // Names that are not numbers, such as "self" or "..", give 0 and are skipped.
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // last ')' ends it: "42 (a) b) S 7" gives the name "a) b", state S and parent 7.
    const size_t close = line.rfind(')');
    const size_t open = line.find('(');
    // A process that ended since its entry was read leaves the line empty and is passed over.
    if (close == std::string::npos || open == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    // A zombie has already ended and only waits to be reaped, so it does not count as running.
    if (parent == getpid() && state != 'Z') {
      found.push_back(std::to_string(pid) + " " + line.substr(open + 1, close - open - 1));
    }
  }
  closedir(proc);
  return found;
}

class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lw-script-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(base); }
  std::string Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // a command reads the file.
    std::ofstream(base + "/" + name) << text;
    return base + "/" + name;
  }
  std::string base;
};

TEST_F(ScriptRun, TheProgramRunsAScriptAndPrintsItsLogLines) {
  const std::string source = Write("source.txt", "copied");
  const std::string script = Write(
      "run.xml", "<Orvane>\n<task type=\"file\" action=\"transfer\"><from file=\"" + source +
                     "\"/><to file=\"copy.txt\"/></task>\n"
                     "<task type=\"file\" subtype=\"lws\" action=\"save\"><param file=\"set.lws\"/>"
                     "</task>\n</Orvane>\n");
  const ProgramRun run = RunProgram(script + " " + base + "/data");
  EXPECT_EQ(run.status, 0) << run.output;
  // The program prints the script's absolute path; base lies under /tmp, so the path given here
  // already has that form.
  EXPECT_NE(run.output.find("Script: \"" + script + "\" loaded (OK.)"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Script: \"" + script + "\" successful processed"), std::string::npos)
      << run.output;
  EXPECT_TRUE(std::filesystem::exists(base + "/data/copy.txt"));
  EXPECT_TRUE(std::filesystem::exists(base + "/data/set.lws"));
}

// Each road of scripts/run (with the programs already built) ends with everything it started:
// its private Xvfb too. This process takes in the orphans of the run, so whatever outlived it
// is seen here.
TEST_F(ScriptRun, EveryRoadOfTheRunScriptLeavesNothingRunning) {
  // Must come before the first run: orphans would otherwise go to another parent, and OwnChildren
  // would miss them.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string source = Write("source.txt", "copied");
  const std::string script =
      Write("run.xml", "<Orvane>\n<task type=\"file\" action=\"transfer\"><from file=\"" + source +
                           "\"/><to file=\"copy.txt\"/></task>\n</Orvane>\n");
  const std::string run =
      std::string("env -u DISPLAY ") + LW_RUN_SCRIPT_PATH + " --bin " + LW_PROGRAM_FOLDER + " ";
  // Both script files are written while this table is built, before the first road runs.
  const struct {
    const char* what;
    std::string arguments;
    int status;
  } roads[] = {
      {"a script", "--script " + script + " " + base + "/data", 0},
      {"a script that does not load",
       "--script " + Write("broken.xml", "<Orvane><task") + " " + base + "/data", 1},
      {"the smoke program", "--smoke", 0},
      {"a rig option without its rig", "--rig", 2},
  };
  for (const auto& road : roads) {
    const ProgramRun ran = RunCommand(run + road.arguments);
    EXPECT_EQ(ran.status, road.status) << road.what << "\n" << ran.output;
    const std::vector<std::string> left = OwnChildren();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(left.empty()) << road.what << " left running: " << left.front();
    // Survivors are killed and reaped here so that they are not counted against the next road;
    // atoi stops at the space after the pid.
    for (const std::string& child : left) {
      const pid_t pid = std::atoi(child.c_str());
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  EXPECT_TRUE(std::filesystem::exists(base + "/data/copy.txt")) << "the script ran";
  // The setting belongs to the whole process, so it is reset for the tests that follow.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(ScriptRun, AScriptThatDoesNotLoadEndsTheProgramWithStatusOne) {
  const std::string script = Write("broken.xml", "<Orvane><task");
  const ProgramRun run = RunProgram(script + " " + base + "/data");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("could not load"), std::string::npos) << run.output;
}

}  // namespace

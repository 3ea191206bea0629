// lumacore_script as its own process: the core loaded as a host loads it runs a script that
// copies a file and saves the calibration set into the data folder, and the program prints the
// script's log lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun RunProgram(const std::string& arguments) {
  ProgramRun run;
  FILE* pipe = popen((std::string(LW_SCRIPT_RUN_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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
  EXPECT_NE(run.output.find("Script: \"" + script + "\" loaded (OK.)"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Script: \"" + script + "\" successful processed"), std::string::npos)
      << run.output;
  EXPECT_TRUE(std::filesystem::exists(base + "/data/copy.txt"));
  EXPECT_TRUE(std::filesystem::exists(base + "/data/set.lws"));
}

TEST_F(ScriptRun, AScriptThatDoesNotLoadEndsTheProgramWithStatusOne) {
  const std::string script = Write("broken.xml", "<Orvane><task");
  const ProgramRun run = RunProgram(script + " " + base + "/data");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("could not load"), std::string::npos) << run.output;
}

}  // namespace

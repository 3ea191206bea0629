// The rig calibration program as scripts/run starts it, as its own process: the rig it
// calibrates is the one LW_RIG names, and it says which; a rig file it refuses ends it at once
// with the file and the reason named. The calibration itself is not waited for: the process is
// ended once it has said which rig it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Ample for the program to read its rig and say which it runs, even on a loaded machine.
constexpr auto kStartLimit = std::chrono::seconds(120);

// A rig of two small projectors side by side on a wall, under names of its own.
const char kRigFile[] =
    "<rig lengthUnit=\"mm\" imageUnit=\"px\">\n"
    "  <screen kind=\"plane\" centre=\"0 0 0\" right=\"1 0 0\" up=\"0 1 0\" width=\"3600\"\n"
    "          height=\"1000\"/>\n"
    "  <projector name=\"Wall left\" width=\"960\" height=\"540\" fx=\"1440\" fy=\"1440\">\n"
    "    <pose position=\"-850 0 3000\" target=\"-850 0 0\" up=\"0 1 0\"/>\n"
    "  </projector>\n"
    "  <projector name=\"Wall right\" width=\"960\" height=\"540\" fx=\"1440\" fy=\"1440\">\n"
    "    <pose position=\"850 0 3000\" target=\"850 0 0\" up=\"0 1 0\"/>\n"
    "  </projector>\n"
    "  <camera width=\"960\" height=\"540\" fx=\"850\" fy=\"850\">\n"
    "    <pose position=\"100 200 4200\" target=\"0 0 0\" up=\"0 1 0\"/>\n"
    "  </camera>\n"
    "</rig>\n";

// The program with LW_RIG set to rig, its output and error lines read through one pipe.
class RigProgram {
 public:
  RigProgram(const std::string& rig, const std::string& folder) {
    int out[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("LW_RIG=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("LW_RIG=" + rig);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = LW_RIG_CALIBRATION_PATH;
    std::string argument = folder;
    char* argv[] = {path.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~RigProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  RigProgram(const RigProgram&) = delete;
  RigProgram& operator=(const RigProgram&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads until a line contains text (true) or the output ends or the limit passes (false).
  bool WaitForLine(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    for (;;) {
      for (size_t end = text_.find('\n'); end != std::string::npos; end = text_.find('\n')) {
        const std::string line = text_.substr(0, end);
        text_.erase(0, end + 1);
        lines_.push_back(line);
        if (line.find(text) != std::string::npos) return true;
      }
      if (!ReadMore(deadline)) return false;
    }
  }
  // Reads to the end of the output and waits for the program's end: its exit status, -1 when
  // it did not end by itself within the limit.
  int WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (ReadMore(deadline)) {
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all + text_;
  }

 private:
  // More output before the deadline: false at its end or at the deadline.
  bool ReadMore(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    text_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
  std::vector<std::string> lines_;
};

class RigCalibrationProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lw_rig_programXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  std::string folder_;
};

TEST_F(RigCalibrationProgramTest, ItCalibratesTheRigLwRigNamesAndSaysWhich) {
  const std::string rig = WriteFile("wall.xml", kRigFile);
  RigProgram program(rig, folder_ + "/out");
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.WaitForLine("calibrating")) << program.Output();
  const std::string said = program.Output();
  EXPECT_NE(said.find("the rig file " + rig), std::string::npos) << said;
  EXPECT_NE(said.find("Wall left, 960 x 540"), std::string::npos) << said;
}

TEST_F(RigCalibrationProgramTest, ARefusedRigFileEndsItNamingTheFileAndTheReason) {
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {
      {WriteFile("inches.xml", "<rig lengthUnit=\"in\" imageUnit=\"px\"/>\n"), "lengthUnit"},
      {folder_ + "/missing.xml", "missing.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    RigProgram program(c.file, folder_ + "/out");
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.WaitForExit(), 1) << program.Output();
    const std::string said = program.Output();
    EXPECT_NE(said.find("the rig file " + c.file), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_EQ(said.find("calibrating"), std::string::npos) << said;
  }
}

}  // namespace

// The guard every test process runs through, on shell commands that leave things behind, and
// the test's own X server, on a process killed before its destructors run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/x_server_test_support.h"

namespace {

constexpr int kWaitMs = 20'000;  // only reached when something is broken

// Starts the guard on /bin/sh -c script, with the script's standard output on a pipe.
struct Guarded {
  pid_t pid = -1;
  int out = -1;
};

Guarded StartGuard(bool xServer, const std::string& script) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    if (xServer) {
      execl(LW_TEST_GUARD_PATH, LW_TEST_GUARD_PATH, "--x-server", "/bin/sh", "-c", script.c_str(),
            static_cast<char*>(nullptr));
    } else {
      execl(LW_TEST_GUARD_PATH, LW_TEST_GUARD_PATH, "/bin/sh", "-c", script.c_str(),
            static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// The next line the script wrote, waited for up to kWaitMs.
std::string ReadLine(int fd) {
  std::string line;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, kWaitMs) > 0) {
    char c;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

// Whether the process ends within kWaitMs (a process of any parent).
bool Ends(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool ended = poll(&p, 1, kWaitMs) == 1;
  close(fd);
  return ended;
}

std::vector<pid_t> Children(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> pids;
  for (pid_t child; in >> child;) pids.push_back(child);
  return pids;
}

int WaitStatus(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

TEST(TestGuard, EndsWhatTheTestLeftRunningAndRemovesItsFolder) {
  // A background process, one in a session of its own, and a file in the test's folder.
  const Guarded g = StartGuard(
      false,
      "echo \"$TMPDIR\"; touch \"$TMPDIR/kept\"; sleep 1000 & echo $!; setsid sleep 1000 & "
      "echo $!; exit 3");
  ASSERT_GT(g.pid, 0);
  const std::string folder = ReadLine(g.out);
  const pid_t background = std::stoi("0" + ReadLine(g.out));
  const pid_t detached = std::stoi("0" + ReadLine(g.out));
  const int status = WaitStatus(g.pid);
  close(g.out);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the test's own exit status";
  EXPECT_FALSE(folder.empty());
  EXPECT_NE(folder, "/tmp");
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  ASSERT_GT(background, 0);
  ASSERT_GT(detached, 0);
  EXPECT_TRUE(Ends(background));
  EXPECT_TRUE(Ends(detached));
}

TEST(TestGuard, TheTestAndItsXServerEndWithAKilledGuard) {
  const Guarded g = StartGuard(true, "echo \"$DISPLAY\"; echo \"$TMPDIR\"; exec sleep 1000");
  ASSERT_GT(g.pid, 0);
  const std::string display = ReadLine(g.out);
  const std::string folder = ReadLine(g.out);
  close(g.out);
  ASSERT_EQ(display.rfind(':', 0), 0u) << "DISPLAY names the test's own server: " << display;
  struct stat st {};
  EXPECT_EQ(stat(("/tmp/.X11-unix/X" + display.substr(1)).c_str(), &st), 0);
  const std::vector<pid_t> children = Children(g.pid);
  EXPECT_EQ(children.size(), 2u) << "the X server and the test";
  // As CTest's time-out ends a test: the guard gets SIGKILL and cannot clean up.
  kill(g.pid, SIGKILL);
  WaitStatus(g.pid);
  for (pid_t child : children) EXPECT_TRUE(Ends(child)) << child;
  // A killed guard cannot remove the test's folder.
  if (folder.rfind("/tmp/lw-test-", 0) == 0) std::filesystem::remove_all(folder);
}

TEST(TestGuard, ATestThatCrashesEndsTheGuardTheSameWay) {
  const Guarded g = StartGuard(false, "kill -SEGV $$");
  ASSERT_GT(g.pid, 0);
  const int status = WaitStatus(g.pid);
  close(g.out);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST(OwnXServer, EndsWithAProcessKilledBeforeItsDestructor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t test = fork();
  if (test == 0) {
    close(fds[0]);
    lwos::display::test::OwnXServer server("320x200x24");
    const std::string line = server.name() + "\n";
    if (write(fds[1], line.data(), line.size()) < 0) _exit(1);
    pause();
    _exit(0);
  }
  close(fds[1]);
  const std::string name = ReadLine(fds[0]);
  close(fds[0]);
  ASSERT_FALSE(name.empty()) << "Xvfb did not start";
  const std::vector<pid_t> servers = Children(test);
  ASSERT_EQ(servers.size(), 1u);
  kill(test, SIGKILL);
  WaitStatus(test);
  EXPECT_TRUE(Ends(servers[0])) << "the server of " << name << " outlived its test";
}

}  // namespace

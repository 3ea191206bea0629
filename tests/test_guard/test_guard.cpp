// lw_test_guard [--x-server] program [arguments...]
// Every test process of the suite runs through this guard (cmake/LwTesting.cmake), so that what
// a test starts ends with it, also when the test fails, crashes or is killed by CTest's time-out:
//  - the test gets a temporary folder of its own (TMPDIR), removed when it ends;
//  - with --x-server, an Xvfb of its own (DISPLAY): display tests run side by side without
//    sharing a screen saver, focus, pointer or keyboard, and the server does not reset between
//    clients (-noreset);
//  - the test runs in a process group of its own, and the guard adopts what it leaves behind
//    (a child subreaper): whatever is still running when the test ends is named and killed;
//  - the test and the server die with the guard (a parent-death signal), so that a time-out
//    that kills the guard ends them too.
// Listing the tests (--gtest_list_tests) runs the program as it is.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

pid_t g_test = -1;

// A signal sent to the guard (CTest's interrupt, a terminal's) goes on to the test's group.
void Forward(int sig) {
  if (g_test > 0) kill(-g_test, sig);
}

// In a child just forked: die with the guard, which may already be gone.
void DieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
}

// Waits up to ms for pid to end; true once reaped.
bool WaitFor(pid_t pid, int ms) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, ms);
    close(fd);
  }
  return waitpid(pid, nullptr, WNOHANG) == pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  if (WaitFor(pid, 10000)) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Starts Xvfb on a free display number, which the server writes when it is ready; its pid, or
// -1 with *display empty.
pid_t StartXServer(std::string* display) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    DieWithParent(parent);
    // Its own group: the sweep of the test's group leaves it to its orderly stop.
    setpgid(0, 0);
    // The server writes its display number to descriptor 3, kept open across exec.
    if (fds[1] == 3) {
      fcntl(3, F_SETFD, 0);
    } else {
      dup2(fds[1], 3);
    }
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (pid > 0 && poll(&p, 1, 30000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (!number.empty()) *display = ":" + number;
  return pid;
}

std::string CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string line;
  std::getline(in, line);
  while (!line.empty() && line.back() == '\0') line.pop_back();
  for (char& c : line) {
    if (c == '\0') c = ' ';
  }
  return line;
}

// The guard's children other than the X server: what the test left running and the guard
// adopted.
std::vector<pid_t> Leftovers(pid_t xServer) {
  std::vector<pid_t> pids;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return pids;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
    pid_t pid;
    while (in >> pid) {
      if (pid != xServer) pids.push_back(pid);
    }
  }
  closedir(tasks);
  return pids;
}

// Reaps the children that have ended; *server becomes -1 if the X server is among them.
void ReapEnded(pid_t* server) {
  pid_t pid;
  while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {
    if (pid == *server) *server = -1;
  }
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool xServer = false;
  if (first < argc && std::strcmp(argv[first], "--x-server") == 0) {
    xServer = true;
    ++first;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: lw_test_guard [--x-server] program [arguments...]\n");
    return 2;
  }
  for (int i = first + 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
      execv(argv[first], argv + first);
      std::perror(argv[first]);
      return 127;
    }
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  const char* base = std::getenv("TMPDIR");
  std::string folder =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/lw-test-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("lw_test_guard: temporary folder");
    return 1;
  }
  setenv("TMPDIR", folder.c_str(), 1);

  pid_t server = -1;
  if (xServer) {
    std::string display;
    server = StartXServer(&display);
    if (display.empty()) {
      std::fprintf(stderr, "lw_test_guard: Xvfb did not start\n");
      if (server > 0) Stop(server);
      nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
      return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
  }

  struct sigaction forward {};
  forward.sa_handler = Forward;
  sigemptyset(&forward.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &forward, nullptr);

  const pid_t parent = getpid();
  g_test = fork();
  if (g_test == 0) {
    DieWithParent(parent);
    setpgid(0, 0);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &standard, nullptr);
    execv(argv[first], argv + first);
    std::perror(argv[first]);
    _exit(127);
  }
  if (g_test > 0) setpgid(g_test, g_test);
  int status = 0;
  while (g_test > 0 && waitpid(g_test, &status, 0) < 0 && errno == EINTR) {
  }

  // What the test left: children that already ended are reaped, the rest of its group is
  // killed, and so is every process the guard adopted.
  ReapEnded(&server);
  const std::vector<pid_t> left = Leftovers(server);
  for (pid_t pid : left) {
    std::fprintf(stderr, "lw_test_guard: the test left running: %d %s\n", pid,
                 CommandLine(pid).c_str());
  }
  if (g_test > 0) kill(-g_test, SIGKILL);
  for (pid_t pid : left) kill(pid, SIGKILL);
  for (pid_t pid : left) waitpid(pid, nullptr, 0);
  if (server > 0) Stop(server);
  ReapEnded(&server);
  nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);

  if (g_test < 0) {
    std::perror("lw_test_guard: fork");
    return 1;
  }
  if (WIFSIGNALED(status)) {
    // Ends the same way, so that CTest reports the crash as it would without the guard.
    const int sig = WTERMSIG(status);
    signal(sig, SIG_DFL);
    prctl(PR_SET_DUMPABLE, 0);
    raise(sig);
    return 128 + sig;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

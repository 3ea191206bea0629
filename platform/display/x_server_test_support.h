#pragma once
// An Xvfb of the test's own: one screen of the given size on a free display number, which the
// server reports when it is ready; stopped with the object, and with the test's process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace lwos::display::test {

class OwnXServer {
 public:
  explicit OwnXServer(const char* screen = "5760x1200x24") {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    std::string size = screen;
    char* argv[] = {const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"),
                    const_cast<char*>("3"),         const_cast<char*>("-screen"),
                    const_cast<char*>("0"),         size.data(),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                    const_cast<char*>("-noreset"),  nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The server dies with the test, also when a crash or a time-out ends it before the
      // destructor runs.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      // The server writes its display number to descriptor 3, kept open across exec.
      if (pipeFds[1] == 3) {
        fcntl(3, F_SETFD, 0);
      } else {
        dup2(pipeFds[1], 3);
      }
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execvp("Xvfb", argv);
      _exit(127);
    }
    close(pipeFds[1]);
    std::string number;
    pollfd fd{pipeFds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&fd, 1, 30000) > 0) {
      char c;
      if (read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    close(pipeFds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~OwnXServer() { Stop(); }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  const std::string& name() const { return name_; }
  // Asks the server to end, and ends it if it has not within 10 s.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (exited >= 0) {
      pollfd fd{exited, POLLIN, 0};
      poll(&fd, 1, 10000);
      close(exited);
    }
    if (waitpid(pid_, nullptr, WNOHANG) != pid_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace lwos::display::test

// A second process for the tests of registered messages and broadcasts between processes. It
// reads one command per line on standard input and answers on standard output:
//   register <name>        -> "id <id> <last error>"
//   window                 -> creates a top-level hidden window: "window <subscribed 0|1>"
//   post <id> <w> <l>      -> PostMessage(HWND_BROADCAST, ...): "posted"
//   send <id> <w> <l>      -> SendMessage(HWND_BROADCAST, ...): "sent"
//   quit                   -> "bye", then a normal exit
// Every registered message its window receives is reported as "got <id> <w> <l>".
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/internal/process_broadcasts.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(3);
    done += static_cast<size_t>(n);
  }
}

lwos::LRESULT PeerProc(lwos::HWND hwnd, uint32_t message, lwos::WPARAM wParam,
                       lwos::LPARAM lParam) {
  if (message >= lwos::kFirstRegisteredMessage) {
    char line[96];
    std::snprintf(line, sizeof line, "got %" PRIu32 " %" PRIu64 " %" PRId64, message,
                  static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam));
    Say(line);
    return 0;
  }
  return lwos::DefWindowProc(hwnd, message, wParam, lParam);
}

bool ParseBroadcast(const std::string& args, uint32_t* id, lwos::WPARAM* w, lwos::LPARAM* l) {
  unsigned long long message = 0, wParam = 0;
  long long lParam = 0;
  if (std::sscanf(args.c_str(), "%llu %llu %lld", &message, &wParam, &lParam) != 3) return false;
  *id = static_cast<uint32_t>(message);
  *w = static_cast<lwos::WPARAM>(wParam);
  *l = static_cast<lwos::LPARAM>(lParam);
  return true;
}

// False for "quit".
bool Run(const std::string& line) {
  const size_t space = line.find(' ');
  const std::string command = line.substr(0, space);
  const std::string args = space == std::string::npos ? "" : line.substr(space + 1);
  uint32_t id = 0;
  lwos::WPARAM w = 0;
  lwos::LPARAM l = 0;
  if (command == "register") {
    lwos::SetLastError(0);
    const uint32_t registered = lwos::RegisterWindowMessage(args.c_str());
    Say("id " + std::to_string(registered) + " " + std::to_string(lwos::GetLastError()));
  } else if (command == "window") {
    lwos::WNDCLASS wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = "LwBroadcastPeer";
    lwos::RegisterClass(&wc);
    const lwos::HWND window = lwos::CreateWindowEx(0, "LwBroadcastPeer", "", 0, 0, 0, 0, 0, nullptr,
                                                   nullptr, nullptr, nullptr);
    const bool subscribed = window && lwos::detail::IsSubscribedToProcessBroadcasts();
    Say(std::string("window ") + (subscribed ? "1" : "0"));
  } else if (command == "post" && ParseBroadcast(args, &id, &w, &l)) {
    lwos::PostMessage(lwos::HWND_BROADCAST, id, w, l);
    Say("posted");
  } else if (command == "send" && ParseBroadcast(args, &id, &w, &l)) {
    lwos::SendMessage(lwos::HWND_BROADCAST, id, w, l);
    Say("sent");
  } else if (command == "quit") {
    Say("bye");
    return false;
  } else {
    Say("unknown " + line);
  }
  return true;
}

}  // namespace

int main() {
  std::string pending;
  for (;;) {
    const int in = STDIN_FILENO;
    const uint32_t woken = lwos::WaitForObjectsAndFds(0, nullptr, 1, &in, lwos::INFINITE, true);
    if (woken == lwos::WAIT_OBJECT_0) {
      if (!lwos::PumpPendingMessages()) return 0;
      continue;
    }
    if (woken != lwos::WAIT_OBJECT_0 + 1) return 2;
    char buffer[4096];
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return 0;  // the test has gone
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!Run(line)) return 0;
    }
  }
}

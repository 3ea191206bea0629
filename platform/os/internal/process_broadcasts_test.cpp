/*
 * Exercises broadcasts of registered messages between this process, peer processes driven by text
 * commands, and bare sockets planted in a private runtime folder. A broadcast that reaches this
 * process goes through RecordingProc into g_received, which WaitFor pumps for and searches; one
 * that reaches a peer comes back as a text line compared with Got. Planted sockets show what was
 * sent to a path, or leave a socket file behind with nothing bound to it. A process has to create
 * a top-level window before it can receive, so windows come before the broadcasts they are to
 * catch. The tests that change a file's owner are skipped unless run as root.
 */
#include "platform/os/internal/process_broadcasts.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/broadcast_peer_test_support.h"
#include "platform/os/diagnostics.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

using testing::BroadcastPeer;
using testing::PrivateRuntimeFolder;

// An upper bound for waits that normally end much sooner: the full 20 seconds pass only when a
// message is lost or a broadcast blocks.
constexpr uint32_t kLongMs = 20'000;

struct Received {
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Received> g_received;  // what the test window got; the test thread only

// Registered messages are recorded and answered with 0; lower ids go to DefWindowProc and leave no
// trace in g_received.
LRESULT RecordingProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message >= kFirstRegisteredMessage) {
    g_received.push_back({message, wParam, lParam});
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A top-level hidden window of the test thread that records the registered messages it gets.
class RecordingWindow {
 public:
  // The window class is registered once per process, by the static initialiser, while the record
  // is emptied for each new window. Since g_received is shared, a second RecordingWindow alive at
  // the same time would wipe what the first one got.
  RecordingWindow() {
    static const bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = RecordingProc;
      wc.lpszClassName = "LwRecordingBroadcasts";
      return RegisterClass(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    g_received.clear();
    window_ = CreateWindowEx(0, "LwRecordingBroadcasts", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                             nullptr, nullptr);
  }
  ~RecordingWindow() { DestroyWindow(window_); }
  HWND handle() const { return window_; }

  // Pumps the thread's messages until the window got the message (true) or the time-out passed.
  bool WaitFor(uint32_t message, WPARAM wParam, LPARAM lParam) {
    // A fixed end time, so that unrelated messages waking the loop do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongMs);
    for (;;) {
      PumpPendingMessages();
      for (const Received& r : g_received) {
        // Matches stay in the record, so waiting twice for the same three values returns at once
        // the second time. Tests therefore give each broadcast its own parameters.
        if (r.message == message && r.wParam == wParam && r.lParam == lParam) return true;
      }
      // The cast truncates: with less than a millisecond left the count is 0 and the wait ends.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      MsgWaitForMultipleObjects(0, nullptr, false, static_cast<uint32_t>(left.count()),
                                QS_ALLINPUT);
    }
  }

 private:
  HWND window_ = nullptr;
};

// Must match the peer's report line exactly, since the strings are compared whole: message 49152
// with parameters 11 and -12 gives "got 49152 11 -12".
std::string Got(uint32_t message, WPARAM wParam, LPARAM lParam) {
  return "got " + std::to_string(message) + " " + std::to_string(wParam) + " " +
         std::to_string(lParam);
}

// Uses lstat, so a symbolic link counts as itself, not as its target. Any failure of the call
// reads as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A datagram socket bound at a path of the runtime folder, as a planted or stand-in peer.
struct BoundSocket {
  // Binding creates the socket file and fails when the path already exists, so callers check bound
  // before relying on the socket. The address starts zeroed and strncpy leaves the last byte
  // alone, which keeps the path terminated.
  explicit BoundSocket(const std::string& socketPath) : path(socketPath) {
    fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // Closes the descriptor but leaves the file: tests use this to get a socket file that nothing is
  // bound to.
  ~BoundSocket() {
    if (fd >= 0) close(fd);
  }
  // Whether a datagram is waiting (taken when there is one).
  bool TakeOne() {
    // A datagram shorter than the 32-byte struct is consumed, yet gives false just like an empty
    // queue.
    detail::BroadcastDatagram d{};
    return recv(fd, &d, sizeof d, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof d);
  }
  std::string path;
  int fd = -1;
  bool bound = false;
};

TEST(ProcessBroadcasts, RegisteredIdsAgreeBetweenProcesses) {
  PrivateRuntimeFolder runtime;
  const uint32_t alpha = RegisterWindowMessage("LwAlphaMessage");
  BroadcastPeer peer;
  ASSERT_TRUE(peer.started());
  // The different case is deliberate: both spellings must give the same id.
  EXPECT_EQ(peer.Register("lwalphamessage"), alpha);
  // First registered by the peer, then here.
  const uint32_t bravo = peer.Register("LwBravoMessage");
  EXPECT_GE(bravo, kFirstRegisteredMessage);
  EXPECT_NE(bravo, alpha);
  EXPECT_EQ(RegisterWindowMessage("LWBRAVOMESSAGE"), bravo);
  const uint32_t charlie = RegisterWindowMessage("LwCharlieMessage");
  // A process that starts later reads them all.
  BroadcastPeer late;
  ASSERT_TRUE(late.started());
  EXPECT_EQ(late.Register("LwCharlieMessage"), charlie);
  EXPECT_EQ(late.Register("LwBravoMessage"), bravo);
  EXPECT_EQ(late.Register("LwAlphaMessage"), alpha);
  // Bad names fail in every process alike.
  EXPECT_EQ(late.Ask("register " + std::string(256, 'x'), "id "),
            "id 0 " + std::to_string(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(late.Ask("register ", "id "), "id 0 " + std::to_string(ERROR_INVALID_PARAMETER));
}

TEST(ProcessBroadcasts, RegisteredBroadcastsReachTheHiddenWindowsOfTheOtherProcess) {
  PrivateRuntimeFolder runtime;
  const uint32_t ping = RegisterWindowMessage("LwPingBroadcast");
  RecordingWindow mine;
  ASSERT_NE(mine.handle(), nullptr);
  EXPECT_TRUE(detail::IsSubscribedToProcessBroadcasts());
  BroadcastPeer peer;
  ASSERT_TRUE(peer.started());
  ASSERT_EQ(peer.Register("LwPingBroadcast"), ping);
  ASSERT_EQ(peer.Ask("window", "window "), "window 1");

  // An unregistered id stays in this process: the peer's first report is the registered one.
  const LPARAM wide = -(static_cast<LPARAM>(1) << 40);
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_USER + 5, 1, 2));
  // The value is -1099511627776, whose low 32 bits are all zero, so an lParam cut to 32 bits on
  // the way would arrive as 0 and fail the comparison.
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, ping, 7, wide));
  EXPECT_EQ(peer.Expect("got "), Got(ping, 7, wide));
  EXPECT_TRUE(mine.WaitFor(ping, 7, wide)) << "the own process gets its broadcast too";

  SendMessage(HWND_BROADCAST, ping, 8, 9);
  EXPECT_EQ(peer.Expect("got "), Got(ping, 8, 9)) << "SendMessage broadcasts cross too";

  // And back.
  EXPECT_EQ(peer.Ask("post " + std::to_string(ping) + " 11 -12", "posted"), "posted");
  EXPECT_TRUE(mine.WaitFor(ping, 11, -12)) << "the peer's broadcast did not arrive";
  // The peer's own window gets the peer's broadcast as well.
  EXPECT_EQ(peer.Expect("got "), Got(ping, 11, -12));
  EXPECT_EQ(peer.Ask("send " + std::to_string(ping) + " 13 14", "sent"), "sent");
  EXPECT_TRUE(mine.WaitFor(ping, 13, 14)) << "the peer's SendMessage broadcast did not arrive";

  // A normal exit takes the peer's socket away.
  const std::string peerSocket = detail::BroadcastSocketPath(peer.pid());
  // Without this check, the one after the exit would also pass for a file that was never there.
  EXPECT_TRUE(Exists(peerSocket));
  EXPECT_EQ(peer.Ask("quit", "bye"), "bye");
  EXPECT_EQ(peer.WaitForExit(), 0);
  EXPECT_FALSE(Exists(peerSocket));
}

// A socket file whose process is gone is removed by the next broadcast: the process was killed
// (its pid is gone), or its pid lives but nothing is bound to the socket (ECONNREFUSED).
TEST(ProcessBroadcasts, ASocketLeftByADeadProcessIsRemovedByTheNextBroadcast) {
  PrivateRuntimeFolder runtime;
  const uint32_t ping = RegisterWindowMessage("LwStaleBroadcast");
  BroadcastPeer killed;
  ASSERT_TRUE(killed.started());
  ASSERT_EQ(killed.Ask("window", "window "), "window 1");
  const std::string killedSocket = detail::BroadcastSocketPath(killed.pid());
  killed.Kill();
  ASSERT_TRUE(Exists(killedSocket)) << "SIGKILL leaves the socket file";

  // pid 1 always lives; its socket file here is one that nothing is bound to any more.
  const std::string unboundSocket = detail::BroadcastSocketPath(1);
  {
    // The inner scope closes the socket before the broadcast, leaving just its file.
    BoundSocket gone(unboundSocket);
    ASSERT_TRUE(gone.bound);
  }
  ASSERT_TRUE(Exists(unboundSocket));

  BroadcastPeer alive;
  ASSERT_TRUE(alive.started());
  ASSERT_EQ(alive.Ask("window", "window "), "window 1");
  // This test creates no window of its own: sending, and removing stale files, is expected to work
  // from a process without one.
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, ping, 1, 1));
  EXPECT_EQ(alive.Expect("got "), Got(ping, 1, 1)) << "a stale socket must not stop the broadcast";
  EXPECT_FALSE(Exists(killedSocket));
  EXPECT_FALSE(Exists(unboundSocket));
  // The cleanup must spare the socket of a running peer.
  EXPECT_TRUE(Exists(detail::BroadcastSocketPath(alive.pid())));
}

TEST(ProcessBroadcasts, AFullQueueDropsTheBroadcastWithoutBlocking) {
  PrivateRuntimeFolder runtime;
  const uint32_t ping = RegisterWindowMessage("LwFloodBroadcast");
  // Nobody takes from it; it stands for a live process (pid 1 always lives).
  BoundSocket unread(detail::BroadcastSocketPath(1));
  ASSERT_TRUE(unread.bound);
  // Has to exceed what the kernel queues for one unread socket; otherwise nothing is dropped and
  // the upper bound checked below fails.
  constexpr int kBroadcasts = 2000;
  // Shared with the thread, because after a time-out the test returns while the detached thread
  // may still run and set the promise.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread flood([ping, done] {
    for (int i = 0; i < kBroadcasts; ++i) PostMessage(HWND_BROADCAST, ping, i, 0);
    done->set_value();
  });
  // Waiting on the future instead of joining turns a blocked broadcast into a failure rather than
  // a hang. The detach is needed because destroying a joinable std::thread ends the program.
  if (finished.wait_for(std::chrono::milliseconds(kLongMs)) != std::future_status::ready) {
    flood.detach();
    FAIL() << "a broadcast blocked on a full queue";
  }
  flood.join();
  int queued = 0;
  while (unread.TakeOne()) ++queued;
  EXPECT_GT(queued, 0);
  EXPECT_LT(queued, kBroadcasts) << "the queue is bounded: what did not fit was dropped";
  EXPECT_TRUE(Exists(unread.path)) << "a full socket of a live pid stays";
  // The loop above emptied the queue, so there is room and the next datagram taken is this one.
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, ping, 1, 2));
  EXPECT_TRUE(unread.TakeOne()) << "once taken from, it gets broadcasts again";
}

TEST(ProcessBroadcasts, ASocketOfAnotherUserIsNeitherUsedNorRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  PrivateRuntimeFolder runtime;
  const uint32_t ping = RegisterWindowMessage("LwForeignBroadcast");
  RecordingWindow mine;  // makes the runtime folder and subscribes
  // Stands for a live process (pid 1 always lives).
  BoundSocket planted(detail::BroadcastSocketPath(1));
  ASSERT_TRUE(planted.bound);
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, ping, 1, 0));
  // Also empties the queue, so a datagram found after the owner change could only come from the
  // second broadcast.
  EXPECT_TRUE(planted.TakeOne()) << "a socket of this user gets the broadcast";

  // Changes the owner of the file alone; the open descriptor stays bound and readable, so a
  // datagram sent in spite of the new owner would still be seen.
  ASSERT_EQ(chown(planted.path.c_str(), 4242, 4242), 0);
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, ping, 2, 0));
  EXPECT_FALSE(planted.TakeOne()) << "a socket of another user must not be sent to";
  EXPECT_TRUE(Exists(planted.path)) << "nor removed";
  const auto notes = GetDiagnosticNotes();
  EXPECT_NE(
      std::find(notes.begin(), notes.end(),
                "the broadcast socket " + planted.path + " belongs to another user: not used"),
      notes.end());
}

TEST(ProcessBroadcasts, AnotherUsersFileAtTheOwnSocketPathKeepsTheProcessOut) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  PrivateRuntimeFolder runtime;
  const std::string own = detail::BroadcastSocketPath(getpid());
  ASSERT_FALSE(own.empty());
  {
    // Closed again before the window is created, so the process is kept out by the file's owner
    // and not by a live socket at the path.
    BoundSocket planted(own);
    ASSERT_TRUE(planted.bound);
  }
  ASSERT_EQ(chown(own.c_str(), 4242, 4242), 0);
  {
    RecordingWindow mine;
    ASSERT_NE(mine.handle(), nullptr) << "the window works without broadcasts between processes";
    EXPECT_FALSE(detail::IsSubscribedToProcessBroadcasts());
    EXPECT_TRUE(Exists(own)) << "another user's file is not removed";
    const auto notes = GetDiagnosticNotes();
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "no broadcasts between processes: " + own + " belongs to another user"),
              notes.end());
  }
  // A socket file of this user left at the own path is taken over.
  ASSERT_EQ(chown(own.c_str(), geteuid(), getegid()), 0);
  // A failed subscription is not tried again by itself, so this has to come before the second
  // window.
  PrivateRuntimeFolder::Forget();
  RecordingWindow mine;
  EXPECT_TRUE(detail::IsSubscribedToProcessBroadcasts());
}

TEST(ProcessBroadcasts, OnlyWellFormedDatagramsOfTheSameUserArePosted) {
  PrivateRuntimeFolder runtime;
  const uint32_t ping = RegisterWindowMessage("LwCheckedBroadcast");
  BroadcastPeer peer;
  ASSERT_TRUE(peer.started());
  ASSERT_EQ(peer.Ask("window", "window "), "window 1");
  const std::string target = detail::BroadcastSocketPath(peer.pid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, target.c_str(), sizeof address.sun_path - 1);
  const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sender, 0);
  // True means that the whole datagram was handed to the kernel, not that the peer accepted it;
  // malformed ones are expected to give true as well. The socket is a blocking one and no flag
  // changes that, so a full queue delays a send instead of losing it.
  auto sendAs = [&](const void* data, size_t size, uid_t uid) {
    const ucred credentials{getpid(), uid, getgid()};
    return detail::SendWithCredentials(sender, address, data, size, credentials, MSG_NOSIGNAL) ==
           static_cast<ssize_t>(size);
  };
  const detail::BroadcastDatagram good{detail::kBroadcastMagic,         ping, 5, 6,
                                       static_cast<uint32_t>(getpid()), 0};
  detail::BroadcastDatagram badMagic = good;
  // Flips the lowest bit, so 0x4C774263 becomes 0x4C774262 and every other field stays valid.
  badMagic.magic ^= 1;
  detail::BroadcastDatagram localId = good;
  localId.message = WM_USER + 1;
  detail::BroadcastDatagram outOfRange = good;
  // One past 0xFFFF, the last registered id; the local id above tests the lower end of the range.
  outOfRange.message = 0x10000;
  EXPECT_TRUE(sendAs(&badMagic, sizeof badMagic, getuid()));
  EXPECT_TRUE(sendAs(&localId, sizeof localId, getuid()));
  EXPECT_TRUE(sendAs(&outOfRange, sizeof outOfRange, getuid()));
  // One byte short, 31 instead of 32, with otherwise valid content.
  EXPECT_TRUE(sendAs(&good, sizeof good - 1, getuid()));
  const std::string longer(sizeof good + 8, 'x');
  EXPECT_TRUE(sendAs(longer.data(), longer.size(), getuid()));
  // Only root may claim another uid in its credentials.
  if (geteuid() == 0) {
    EXPECT_TRUE(sendAs(&good, sizeof good, 4242));
  }
  EXPECT_TRUE(sendAs(&good, sizeof good, getuid()));
  close(sender);
  // This line alone does not prove the rejections: the copies with the bad magic, the missing byte
  // or the foreign uid carry the same message and parameters, so posting one would give the same
  // text. A surplus post would show up as a second such line where the 7 and 8 are expected.
  EXPECT_EQ(peer.Expect("got "), Got(ping, 5, 6));
  // Nothing else was posted: the next report is the one for a broadcast sent now.
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, ping, 7, 8));
  EXPECT_EQ(peer.Expect("got "), Got(ping, 7, 8));
}

}  // namespace
}  // namespace lwos

// The udev monitor: which udev events become which notifications, for which windows; the monitor
// thread following the registrations (started, refiltered, stopped, also while it waits for a
// window of the thread that stops it); and the real udev monitor opening and closing.
#include "platform/os/device_monitor.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"

namespace lwos {
namespace {

bool SameGuid(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// One WM_DEVICECHANGE as a window received it. The name is a copy, so an entry stays readable
// after the message has been handled; class and name stay empty when the message carries no
// device-interface record.
struct Heard {
  HWND window;
  uint32_t event;
  GUID classId;
  std::string name;
};

// What the windows of the test class heard, on whichever thread they run.
class HeardLog {
 public:
  void Add(const Heard& h) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      all_.push_back(h);
    }
    changed_.notify_all();
  }
  // Empties the log as it reads it, so each later check counts only what was heard since.
  std::vector<Heard> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Heard> out;
    out.swap(all_);
    return out;
  }
  // A snapshot: another thread may add an entry as soon as the lock is released.
  size_t Size() {
    std::lock_guard<std::mutex> hold(lock_);
    return all_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Heard> all_;
};

// Global because a window procedure is a plain function with no place for a test's own pointer. It
// outlives each test, so SetUp empties it.
HeardLog gLog;

// Runs on the thread that owns the window, which is why it writes to a locked log. wParam carries
// the event and lParam points to the record.
LRESULT Listening(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE) {
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(lParam);
    Heard h{window, static_cast<uint32_t>(wParam), {}, {}};
    // The type is tested before the class and name are read, since those fields belong to this
    // kind of record. The size checked below is 28 bytes ahead of the name plus two per UTF-16
    // unit, terminator included: "/dev/video2" has 11 units, so 28 + 2 * 12 = 52.
    if (record && record->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
      h.classId = record->dbcc_classguid;
      h.name = Utf16ToUtf8(record->dbcc_name);
      // The record is as long as its name says.
      EXPECT_EQ(record->dbcc_size,
                28u + 2u * (std::char_traits<char16_t>::length(record->dbcc_name) + 1));
    }
    gLog.Add(h);
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// A class that no entry of the subsystem table stands for. Registering for it alone starts no
// monitor.
constexpr GUID kOtherClass = {
    0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

// Keeps the windows and registrations a test makes through Window and Register, so that TearDown
// can release them. The monitor is shared by the whole process, so a registration left behind
// would disturb the status and start counts seen by the next test.
class DeviceMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS c{};
    c.lpfnWndProc = &Listening;
    c.lpszClassName = kClassName;
    ASSERT_NE(RegisterClass(&c), 0);
    gLog.Take();
    ASSERT_FALSE(GetDeviceMonitorStatus().running) << "a registration of another test is left";
  }
  void TearDown() override {
    // Registrations go before their windows, and cancelling the last one stops the monitor. This
    // calls the API directly because Unregister would erase from the vector being walked.
    for (HDEVNOTIFY r : registrations_) UnregisterDeviceNotification(r);
    for (HWND w : windows_) DestroyWindow(w);
    UnregisterClass(kClassName, nullptr);
  }

  // The window belongs to the calling thread. A message sent to it from the monitor thread is
  // therefore handled only when this thread serves its messages.
  HWND Window() {
    HWND w = CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    windows_.push_back(w);
    return w;
  }
  // The filter names one class. With DEVICE_NOTIFY_ALL_INTERFACE_CLASSES in flags the window hears
  // the other classes too, whatever classId says.
  HDEVNOTIFY Register(HWND window, const GUID& classId, uint32_t flags = 0) {
    DEV_BROADCAST_DEVICEINTERFACE f{};
    f.dbcc_size = sizeof f;
    f.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    f.dbcc_classguid = classId;
    HDEVNOTIFY r = RegisterDeviceNotification(window, &f, DEVICE_NOTIFY_WINDOW_HANDLE | flags);
    EXPECT_NE(r, nullptr);
    registrations_.push_back(r);
    return r;
  }
  // Forgets the handle as well, so that TearDown does not cancel it a second time.
  void Unregister(HDEVNOTIFY r) {
    EXPECT_TRUE(UnregisterDeviceNotification(r));
    std::erase(registrations_, r);
  }
  // Serves the messages sent to this thread's windows until the log holds count entries.
  static bool PumpUntilHeard(size_t count) {
    // The deadline turns a lost delivery into a failed test instead of a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reaching the count ends the wait, but the log may hold more, so callers that need an exact
    // number check the size themselves.
    while (gLog.Size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      // Waits for messages alone, as no handles are passed, and for at most 100 ms at a time, so
      // that the log and the deadline are looked at again even when no message wakes this thread.
      MsgWaitForMultipleObjects(0, nullptr, false, 100, QS_ALLINPUT);
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    return true;
  }

  static constexpr const char* kClassName = "device monitor test";
  std::vector<HWND> windows_;
  std::vector<HDEVNOTIFY> registrations_;
};

TEST(UdevRecords, MapToInterfaceChanges) {
  struct Case {
    UdevDeviceRecord record;
    bool change;
    const GUID* classId;
    uint32_t event;
  };
  // Carried along for completeness of the record; the mapping decides by action, subsystem and
  // device node.
  const std::string sys = "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/video4linux/video0";
  // The refused rows each break one condition and keep the others plausible: the action, the
  // subsystem or the node. "ADD" and "Video4Linux" show that the comparison is exact in case.
  const Case cases[] = {
      {{"add", "video4linux", "/dev/video0", sys},
       true,
       &kCaptureDeviceInterfaceClass,
       DBT_DEVICEARRIVAL},
      {{"remove", "video4linux", "/dev/video0", sys},
       true,
       &kCaptureDeviceInterfaceClass,
       DBT_DEVICEREMOVECOMPLETE},
      {{"add", "sound", "/dev/snd/pcmC0D0c", "/sys/devices/x/sound/card0/pcmC0D0c"},
       true,
       &kAudioDeviceInterfaceClass,
       DBT_DEVICEARRIVAL},
      // Not an arrival or a removal of an interface.
      {{"change", "video4linux", "/dev/video0", sys}, false, nullptr, 0},
      {{"bind", "video4linux", "/dev/video0", sys}, false, nullptr, 0},
      {{"", "video4linux", "/dev/video0", sys}, false, nullptr, 0},
      {{"ADD", "video4linux", "/dev/video0", sys}, false, nullptr, 0},
      // A subsystem that stands for no class, and a device without a node (a sound card itself).
      {{"add", "usb", "/dev/bus/usb/001/002", "/sys/devices/x/usb1/1-1"}, false, nullptr, 0},
      {{"add", "Video4Linux", "/dev/video0", sys}, false, nullptr, 0},
      {{"add", "sound", "", "/sys/devices/x/sound/card0"}, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.action + " " + c.record.subsystem + " " + c.record.devnode);
    DeviceInterfaceChange change;
    ASSERT_EQ(UdevRecordToDeviceChange(c.record, &change), c.change);
    // A refused record leaves change unwritten, so there is nothing further to compare.
    if (!c.change) continue;
    EXPECT_TRUE(SameGuid(change.classId, *c.classId));
    EXPECT_EQ(change.event, c.event);
    EXPECT_EQ(change.name, Utf8ToUtf16(c.record.devnode)) << "the device node names the device";
  }
  EXPECT_EQ(UdevSubsystemsOfClass(kCaptureDeviceInterfaceClass, false),
            std::vector<std::string>{"video4linux"});
  EXPECT_EQ(UdevSubsystemsOfClass(kOtherClass, false), std::vector<std::string>{});
  // Table order, with video4linux first. The monitor's status lists the same two names sorted,
  // with sound first.
  EXPECT_EQ(UdevSubsystemsOfClass(kOtherClass, true),
            (std::vector<std::string>{"video4linux", "sound"}));
}

// Two windows should stay silent: none has no registration, and other names a class that no record
// here maps to. The window called every names that same class but sets the flag for all classes.
TEST_F(DeviceMonitorTest, RecordsReachTheWindowsRegisteredForTheirClass) {
  HWND camera = Window();
  HWND audio = Window();
  HWND every = Window();
  HWND none = Window();
  HWND other = Window();
  Register(camera, kCaptureDeviceInterfaceClass);
  Register(audio, kAudioDeviceInterfaceClass);
  Register(every, kOtherClass, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
  Register(other, kOtherClass);
  (void)none;

  // Delivers on the calling thread, without the monitor thread's queue. The windows belong to this
  // thread too, so the log is complete when the calls return and no pumping is needed. Each count
  // of 2 is the window of the class plus the one that hears every class.
  EXPECT_EQ(DeliverUdevDeviceRecord({"add", "video4linux", "/dev/video2", "/sys/x/video2"}), 2u);
  EXPECT_EQ(DeliverUdevDeviceRecord({"remove", "sound", "/dev/snd/controlC1", "/sys/y"}), 2u);
  EXPECT_EQ(DeliverUdevDeviceRecord({"change", "video4linux", "/dev/video2", "/sys/x/video2"}), 0u);
  // Even the window registered for all classes hears nothing, because the usb subsystem maps to no
  // class and the record is dropped before any window is looked for.
  EXPECT_EQ(DeliverUdevDeviceRecord({"add", "usb", "/dev/bus/usb/001/003", "/sys/z"}), 0u);

  const std::vector<Heard> heard = gLog.Take();
  ASSERT_EQ(heard.size(), 4u);
  // In the order of registration: the camera window, then the one that hears every class.
  EXPECT_EQ(heard[0].window, camera);
  EXPECT_EQ(heard[1].window, every);
  for (int i : {0, 1}) {
    EXPECT_EQ(heard[i].event, DBT_DEVICEARRIVAL);
    EXPECT_TRUE(SameGuid(heard[i].classId, kCaptureDeviceInterfaceClass));
    EXPECT_EQ(heard[i].name, "/dev/video2");
  }
  EXPECT_EQ(heard[2].window, audio);
  EXPECT_EQ(heard[3].window, every);
  for (int i : {2, 3}) {
    EXPECT_EQ(heard[i].event, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_TRUE(SameGuid(heard[i].classId, kAudioDeviceInterfaceClass));
    EXPECT_EQ(heard[i].name, "/dev/snd/controlC1");
  }
}

TEST_F(DeviceMonitorTest, MonitorRunsWhileARegistrationNamesAWatchedClass) {
  HWND window = Window();
  HDEVNOTIFY unwatched = Register(window, kOtherClass);
  EXPECT_FALSE(GetDeviceMonitorStatus().running) << "no subsystem stands for the class";
  // The count covers the whole process, including monitors started by earlier tests, so the rounds
  // compare against this value.
  const uint32_t startsBefore = GetDeviceMonitorStatus().starts;

  for (uint32_t round = 1; round <= 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    HDEVNOTIFY camera = Register(window, kCaptureDeviceInterfaceClass);
    DeviceMonitorStatus s = GetDeviceMonitorStatus();
    ASSERT_TRUE(s.running);
    EXPECT_EQ(s.starts, startsBefore + round) << "started once per first registration";
    EXPECT_EQ(s.subsystems, std::vector<std::string>{"video4linux"});

    // Widens the filter of the running monitor to both subsystems. The second camera registration
    // then adds nothing new, and a list equal to the current one changes nothing.
    HDEVNOTIFY all = Register(window, kOtherClass, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    HDEVNOTIFY secondCamera = Register(window, kCaptureDeviceInterfaceClass);
    s = GetDeviceMonitorStatus();
    EXPECT_EQ(s.starts, startsBefore + round) << "refiltered, not restarted";
    EXPECT_EQ(s.subsystems, (std::vector<std::string>{"sound", "video4linux"}));
    // Without the registration for all classes the list shrinks to video4linux. Cancelling the
    // first camera registration leaves it the same, since the second still names that class.
    Unregister(all);
    Unregister(camera);
    s = GetDeviceMonitorStatus();
    EXPECT_TRUE(s.running) << "the second camera registration still listens";
    EXPECT_EQ(s.subsystems, std::vector<std::string>{"video4linux"});
    Unregister(secondCamera);
    // False at once: the monitor is taken out of the controller before its thread is told to stop.
    // The registration for the unwatched class still exists and does not keep it running.
    EXPECT_FALSE(GetDeviceMonitorStatus().running);
  }
  Unregister(unwatched);

  // A window that is gone without cancelling its registration stops the monitor at the next
  // delivery that finds it gone.
  HWND gone = Window();
  Register(gone, kCaptureDeviceInterfaceClass);
  ASSERT_TRUE(DestroyWindow(gone));
  // Already destroyed, so TearDown must not destroy it again.
  std::erase(windows_, gone);
  EXPECT_EQ(DeliverUdevDeviceRecord({"add", "video4linux", "/dev/video0", "/sys/v"}), 0u);
  EXPECT_FALSE(GetDeviceMonitorStatus().running);
  // The delivery above dropped the registration of the lost window, and the others were cancelled
  // in the loop or after it, so TearDown has none left to cancel.
  registrations_.clear();
}

TEST_F(DeviceMonitorTest, MonitorThreadDeliversToWindowsOfOtherThreads) {
  HWND window = Window();
  HDEVNOTIFY r = Register(window, kCaptureDeviceInterfaceClass);
  ASSERT_TRUE(GetDeviceMonitorStatus().running);
  // Queued records do not pass through udev's subsystem filter. The sound record therefore does
  // reach the delivery step, and is dropped there because no window is registered for its class.
  ASSERT_TRUE(QueueUdevDeviceRecord({"add", "video4linux", "/dev/video7", "/sys/a"}));
  ASSERT_TRUE(QueueUdevDeviceRecord({"add", "sound", "/dev/snd/pcmC0D0p", "/sys/b"}));
  ASSERT_TRUE(QueueUdevDeviceRecord({"remove", "video4linux", "/dev/video7", "/sys/a"}));
  // The monitor thread sends to a window of this thread, so nothing is heard until this thread
  // pumps. Records are delivered in queue order: once the removal is heard, the sound record
  // before it has been dealt with, which makes the exact count below meaningful.
  ASSERT_TRUE(PumpUntilHeard(2)) << "the monitor thread did not send both camera changes";
  const std::vector<Heard> heard = gLog.Take();
  ASSERT_EQ(heard.size(), 2u) << "the sound record is for nobody here";
  EXPECT_EQ(heard[0].event, DBT_DEVICEARRIVAL);
  EXPECT_EQ(heard[1].event, DBT_DEVICEREMOVECOMPLETE);
  EXPECT_EQ(heard[1].name, "/dev/video7");
  Unregister(r);
  EXPECT_FALSE(QueueUdevDeviceRecord({"add", "video4linux", "/dev/video7", "/sys/a"}))
      << "no monitor runs";
}

HANDLE gHelperHeard = nullptr;

// Signals before the default handling, while the monitor is still inside the delivery of this
// record.
LRESULT Signalling(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE) SetEvent(gHelperHeard);
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(DeviceMonitorTest, LastRegistrationCancelledWhileTheMonitorWaitsForItsWindow) {
  // A window on a thread that takes its messages, registered first, tells when the delivery is
  // under way; the monitor then goes on to this thread's window and waits for this thread.
  gHelperHeard = CreateEvent(true, false);
  ASSERT_NE(gHelperHeard, nullptr);
  WNDCLASS c{};
  c.lpfnWndProc = &Signalling;
  c.lpszClassName = "device monitor helper";
  ASSERT_NE(RegisterClass(&c), 0);
  HWND helper = nullptr;
  // Manual-reset and initially unset, so the signal is kept even if it comes before the wait below
  // begins.
  HANDLE helperReady = CreateEvent(true, false);
  // The window is created on the helper thread because its messages are handled by the thread that
  // made it.
  std::thread helperThread([&] {
    helper =
        CreateWindowEx(0, c.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Set after helper is assigned: the main thread reads the handle only once it has seen this
    // event.
    SetEvent(helperReady);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    // A window is destroyed by the thread that owns it, so this happens here and not after the
    // join.
    DestroyWindow(helper);
  });
  ASSERT_EQ(WaitForSingleObject(helperReady, 10'000), WAIT_OBJECT_0);
  ASSERT_NE(helper, nullptr);
  const uint32_t helperThreadId = GetWindowThreadProcessId(helper, nullptr);

  // Must come before the registration of this thread's window, since windows are notified in order
  // of registration. The other way round, the monitor would wait for this thread while this thread
  // waits for the helper's signal.
  HDEVNOTIFY first = Register(helper, kCaptureDeviceInterfaceClass);
  HWND window = Window();
  HDEVNOTIFY second = Register(window, kCaptureDeviceInterfaceClass);
  ASSERT_TRUE(QueueUdevDeviceRecord({"add", "video4linux", "/dev/video3", "/sys/c"}));
  // From here the monitor is certainly in the middle of a delivery, and it cannot finish before
  // this thread serves its messages.
  ASSERT_EQ(WaitForSingleObject(gHelperHeard, 10'000), WAIT_OBJECT_0)
      << "the monitor thread did not start the delivery";
  // The second registration names the same class, so the monitor goes on unchanged.
  Unregister(first);
  Unregister(second);  // the last: must not wait for the monitor, which waits for this thread
  // Says that no monitor is current, not that the old thread has ended: that thread was detached
  // and still waits for this window.
  EXPECT_FALSE(GetDeviceMonitorStatus().running);
  // The message arrives although the registration has been cancelled, because its delivery had
  // already begun. Pumping also lets the detached thread finish.
  ASSERT_TRUE(PumpUntilHeard(1)) << "the delivery under way was lost";
  EXPECT_EQ(gLog.Take()[0].name, "/dev/video3");

  // Makes GetMessage return 0, which ends the helper's loop.
  PostThreadMessage(helperThreadId, WM_QUIT, 0, 0);
  helperThread.join();
  // Only after the join, when the helper window is gone. The event that Signalling sets is
  // likewise closed only once no window can call it.
  UnregisterClass(c.lpszClassName, nullptr);
  CloseHandle(helperReady);
  CloseHandle(gHelperHeard);

  // A new registration starts a new monitor while the old one may still be ending.
  const uint32_t starts = GetDeviceMonitorStatus().starts;
  Register(window, kCaptureDeviceInterfaceClass);
  EXPECT_TRUE(GetDeviceMonitorStatus().running);
  EXPECT_EQ(GetDeviceMonitorStatus().starts, starts + 1);
}

// Threads start, refilter and stop the one shared monitor against each other. Odd threads ask for
// audio and even ones for capture, so the wanted list keeps changing. The windows stay local to
// their threads, as the fixture's vectors have no lock.
TEST_F(DeviceMonitorTest, RegistrationsFromManyThreadsLeaveNoMonitorBehind) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      HWND w = CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(w, nullptr);
      DEV_BROADCAST_DEVICEINTERFACE f{};
      f.dbcc_size = sizeof f;
      f.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
      f.dbcc_classguid = t % 2 ? kAudioDeviceInterfaceClass : kCaptureDeviceInterfaceClass;
      for (int i = 0; i < 50; ++i) {
        HDEVNOTIFY r = RegisterDeviceNotification(w, &f, DEVICE_NOTIFY_WINDOW_HANDLE);
        ASSERT_NE(r, nullptr);
        // Holds whatever the other threads do, because this thread's own registration still names
        // a watched class.
        ASSERT_TRUE(GetDeviceMonitorStatus().running);
        ASSERT_TRUE(UnregisterDeviceNotification(r));
      }
      DestroyWindow(w);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(GetDeviceMonitorStatus().running);
}

// Each open descriptor with what it refers to ("socket:[1234]", "anon_inode:[eventfd]").
std::map<int, std::string> OpenDescriptors() {
  std::map<int, std::string> out;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      // Skips "." and "..", the entries that are no descriptors.
      if (e->d_name[0] == '.') continue;
      char target[256] = {};
      const std::string path = std::string("/proc/self/fd/") + e->d_name;
      // readlink writes no terminator. The zeroed buffer and the byte held back supply it, and a
      // longer target is cut at 255 bytes.
      if (readlink(path.c_str(), target, sizeof target - 1) > 0) out[std::atoi(e->d_name)] = target;
    }
    closedir(d);
  }
  return out;
}

TEST_F(DeviceMonitorTest, RealUdevMonitorOpensAndCloses) {
  HWND window = Window();
  const std::map<int, std::string> before = OpenDescriptors();
  HDEVNOTIFY r = Register(window, kCaptureDeviceInterfaceClass);
  const DeviceMonitorStatus s = GetDeviceMonitorStatus();
  ASSERT_TRUE(s.running);
  // A monitor without udev still runs and delivers queued records, so running alone does not show
  // that a socket was opened.
  if (!s.udevOpen) {
    Unregister(r);
    GTEST_SKIP() << "udev cannot be monitored in this sandbox (" << s.error
                 << "); device changes are tested through injected records";
  }
  // What the monitor opened (a monitor of an earlier test may close its own meanwhile).
  std::map<int, std::string> opened;
  for (const auto& [fd, target] : OpenDescriptors()) {
    // The number alone is not enough, because a closed descriptor's number is given out again; a
    // known number with a new target counts as opened.
    auto it = before.find(fd);
    if (it == before.end() || it->second != target) opened[fd] = target;
  }
  bool socket = false;
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  for (const auto& [fd, target] : opened) socket = socket || target.rfind("socket:", 0) == 0;
  EXPECT_TRUE(socket) << "no netlink socket opened";
  // With no delivery under way this joins the monitor thread, which releases its udev objects
  // before it ends, so the descriptors can be checked straight away.
  Unregister(r);
  EXPECT_FALSE(GetDeviceMonitorStatus().running);
  const std::map<int, std::string> after = OpenDescriptors();
  for (const auto& [fd, target] : opened) {
    auto it = after.find(fd);
    // A number that now refers to something else has been closed and reused, which is no leak.
    EXPECT_TRUE(it == after.end() || it->second != target) << "still open: " << fd << " " << target;
  }
}

}  // namespace
}  // namespace lwos

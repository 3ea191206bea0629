#include "core/runtime/process/library_startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/api/core_runtime.h"
#include "core/runtime/base/global_close_event.h"
#include "core/runtime/process/core_files.h"
#include "platform/os/broadcast_peer_test_support.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"

namespace lw {
namespace {

TEST(LibraryStartup, LoadingTheCoreSetUpTheProcessState) {
  EXPECT_NE(GlobalCoreFiles.hLockEvent, nullptr);
  EXPECT_EQ(GlobalCoreFiles.szData, 528u);
  EXPECT_NE(GlobalCloseEvent, nullptr);
  // The load registers the close message without waiting: when another process held the names
  // file just then, the id is still 0 and a later CloseMessageId (at most once a second) gets it.
  const uint32_t closeId = lwos::RegisterWindowMessage("GlobalWM_Lumacore_Close");
  ASSERT_NE(closeId, 0u);
  uint32_t loaded = GlobalWM_Lumacore_Close.load();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (loaded == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    loaded = CloseMessageId();
  }
  EXPECT_EQ(loaded, closeId);
  EXPECT_EQ(GlobalOsVersionInfo.dwOSVersionInfoSize, 284u);
  ASSERT_NE(GlobalCoreRuntime, nullptr);
  EXPECT_EQ(GlobalCoreRuntime->frontend.initialised, 1);
  EXPECT_EQ(GlobalCoreRuntime->windowThread.timeout, 0xFFFFFFFFu);
  const std::string savePath = GlobalDefaultSavePath;
  ASSERT_FALSE(savePath.empty());
  EXPECT_EQ(savePath.front(), '/');
  EXPECT_EQ(savePath.back(), '/');
  EXPECT_EQ(GlobalDefaultSavePathW[savePath.size() - 1], u'/');
}

TEST(LibraryStartup, CaptureDriversFromVersion609AreSupported) {
  const struct {
    uint32_t version[3];
    int supported;
  } cases[] = {
      {{6, 0, 8}, 0}, {{5, 9, 99}, 0}, {{6, 0, 9}, 1},
      {{6, 1, 0}, 1}, {{7, 0, 0}, 1},  {{6, 0, 10}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCaptureDriverSupported(c.version), c.supported)
        << c.version[0] << "." << c.version[1] << "." << c.version[2];
  }
  EXPECT_EQ(IsCaptureDriverSupported(nullptr), 0);
}

TEST(LibraryStartup, DefaultSavePathGetsItsTrailingSlash) {
  const std::string saved = GlobalDefaultSavePath;
  EXPECT_TRUE(SetDefaultSavePath("/srv/cache"));
  EXPECT_STREQ(GlobalDefaultSavePath, "/srv/cache/");
  EXPECT_EQ(std::u16string(GlobalDefaultSavePathW), u"/srv/cache/");
  EXPECT_TRUE(SetDefaultSavePath("/srv/other/"));
  EXPECT_STREQ(GlobalDefaultSavePath, "/srv/other/");
  // Refused folders leave the path as it was.
  EXPECT_FALSE(SetDefaultSavePath(""));
  EXPECT_FALSE(SetDefaultSavePath(nullptr));
  EXPECT_FALSE(SetDefaultSavePath(("/" + std::string(258, 'x')).c_str()));
  EXPECT_STREQ(GlobalDefaultSavePath, "/srv/other/");
  EXPECT_TRUE(SetDefaultSavePath(("/" + std::string(257, 'x')).c_str()));
  EXPECT_EQ(std::string(GlobalDefaultSavePath).size(), 259u);
  EXPECT_TRUE(SetDefaultSavePath(saved.c_str()));
}

int g_closeMessages = 0;

lwos::LRESULT CountCloseMessages(lwos::HWND hwnd, uint32_t message, lwos::WPARAM wParam,
                                 lwos::LPARAM lParam) {
  if (message == GlobalWM_Lumacore_Close && wParam == 3 && lParam == 4) ++g_closeMessages;
  return lwos::DefWindowProc(hwnd, message, wParam, lParam);
}

// Any process of the user may broadcast the close message; the core's hidden windows get it.
TEST(LibraryStartup, TheCloseMessageOfAnotherProcessReachesTheCoresHiddenWindows) {
  // The state is set up again inside a private runtime folder, and once more at the end.
  struct StartOver {
    StartOver() { ReleaseLibraryState(); }
    ~StartOver() {
      ReleaseLibraryState();
      InitLibraryState();
    }
  } startOver;
  lwos::testing::PrivateRuntimeFolder runtime;
  InitLibraryState();
  ASSERT_GE(GlobalWM_Lumacore_Close.load(), lwos::kFirstRegisteredMessage);

  lwos::WNDCLASS wc{};
  wc.lpfnWndProc = CountCloseMessages;
  wc.lpszClassName = "LwCloseMessageCounter";
  ASSERT_NE(lwos::RegisterClass(&wc), 0);
  const lwos::HWND window = lwos::CreateWindowEx(0, "LwCloseMessageCounter", "", 0, 0, 0, 0, 0,
                                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  lwos::testing::BroadcastPeer peer;
  ASSERT_TRUE(peer.started());
  ASSERT_EQ(peer.Register("GlobalWM_Lumacore_Close"), GlobalWM_Lumacore_Close.load());
  g_closeMessages = 0;
  EXPECT_EQ(peer.Ask("post " + std::to_string(GlobalWM_Lumacore_Close.load()) + " 3 4", "posted"),
            "posted");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_closeMessages == 0 && std::chrono::steady_clock::now() < deadline) {
    lwos::MsgWaitForMultipleObjects(0, nullptr, false, 1000, lwos::QS_ALLINPUT);
    lwos::PumpPendingMessages();
  }
  EXPECT_EQ(g_closeMessages, 1) << "the other process's close broadcast did not arrive";
  lwos::DestroyWindow(window);
  lwos::UnregisterClass("LwCloseMessageCounter", nullptr);
}

}  // namespace
}  // namespace lw

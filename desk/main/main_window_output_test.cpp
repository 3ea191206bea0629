// The output windows' context menu against a running core: a window of the test stands in for
// the output window, taking the menu the main window hands it and reporting a choice the way the
// output window does; and the core's interaction updates the window answers.
#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "core/api/frontend_messages.h"
#include "core/api/output_menu.h"
#include "desk/main/main_window.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/lumacore_client_app.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::WaitUntil;

// Upper limit in milliseconds for each wait below. WaitUntil returns as soon as its condition
// holds, so a passing run does not spend it.
constexpr int kWaitMs = 30000;

// What the stand-in output window saw, and the item it reports.
struct OutputSeen {
  // Counts up over the whole process and is not reset between profiles, so a waiter compares it
  // with the value it read beforehand.
  int menus = 0;
  std::vector<uint32_t> items;
  std::vector<uint32_t> states;
  lw::SLWOutputMenu* menu = nullptr;
  uint32_t choice = 0;
};
// Global because the window procedure is a plain function pointer with no test object to reach.
OutputSeen gSeen;

lwos::LRESULT OutputProcedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                              lwos::LPARAM lParam) {
  if (message != lw::WM_LW_OUTPUT_MENU) return lwos::DefWindowProc(window, message, wParam, lParam);
  auto* menu = reinterpret_cast<lw::SLWOutputMenu*>(wParam);
  ++gSeen.menus;
  gSeen.menu = menu;
  // Emptied for each menu, so the lists describe the latest one alone and can be compared whole.
  gSeen.items.clear();
  gSeen.states.clear();
  for (const lw::SLWOutputMenuItem& item : menu->subMenus.at(0).items) {
    gSeen.items.push_back(item.id);
    gSeen.states.push_back(item.state);
  }
  // The same pointer goes back as the menu's handle, since OnOutputCommand finds its menu by
  // address. Handling that command frees the menu, so the ids and states are copied out before
  // this post.
  lwos::PostMessage(reinterpret_cast<lwos::HWND>(lParam), lw::WM_LW_OUTPUT_COMMAND, wParam,
                    static_cast<lwos::LPARAM>(gSeen.choice));
  return 1;
}

class OutputWindow {
 public:
  OutputWindow() {
    lwos::WNDCLASS cls{};
    cls.lpfnWndProc = &OutputProcedure;
    cls.lpszClassName = "LWDESKTESTOUTPUT";
    cls.hInstance = lwos::GetModuleHandle(nullptr);
    lwos::RegisterClass(&cls);
    window_ = lwos::CreateWindowEx(0, "LWDESKTESTOUTPUT", "output", 0, 0, 0, 10, 10, nullptr,
                                   nullptr, cls.hInstance, nullptr);
  }
  ~OutputWindow() {
    // The window goes before its class, as a class still in use cannot be unregistered. The name
    // is then free for the next profile's OutputWindow.
    lwos::DestroyWindow(window_);
    lwos::UnregisterClass("LWDESKTESTOUTPUT", lwos::GetModuleHandle(nullptr));
  }
  lwos::HWND Handle() const { return window_; }

 private:
  lwos::HWND window_ = nullptr;
};

// A failed ASSERT here returns from this helper only; callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop the test as well.
void StartAndWait(CLumacoreClientDlg& window) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(WaitUntil([&] { return window.CoreStarted(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
}

void Close(CLumacoreClientDlg& window) {
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

// Asks for the menu as an output window does and waits until its choice has been carried out.
void ChooseFromMenu(CLumacoreClientDlg& window, const OutputWindow& output, uint32_t choice) {
  // Set before the request is posted, because OutputProcedure reads it as soon as the menu
  // arrives.
  gSeen.choice = choice;
  const int before = gSeen.menus;
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_OUTPUT_CONTEXTMENU,
                    reinterpret_cast<lwos::WPARAM>(output.Handle()), 0);
  // This wait has to come first: no menu is pending before the request is handled either, so the
  // check for zero alone could pass too early.
  ASSERT_TRUE(WaitUntil([&] { return gSeen.menus == before + 1; }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.PendingOutputMenus() == 0; }, kWaitMs))
      << "the menu is freed whatever was chosen";
}

// The playlist's items need a playlist presenter window, which the core process has none of
// here; the playlist interface is the file player's. The presenter items are the presentation's
// commands.
TEST(MainWindowOutput, TheOutputMenuCarriesOutThePresenterItemsAndFreesEveryMenu) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  struct Case {
    int profile;
    std::vector<uint32_t> items;
  };
  // UpdateOutputMenu takes out 53430 to 53437 along with the separators above 53430 and 53434. The
  // one separator left, id 0, stands before 53425, and 53439 stays for profile 2 only.
  const Case profiles[] = {
      {0, {53421, 53429, 53426, 53438, 0, 53425}},
      {2, {53421, 53429, 53426, 53438, 0, 53425, 53439}},
  };
  for (const Case& p : profiles) {
    SCOPED_TRACE(p.profile);
    MainWindowRun run;
    run.WithProfile(p.profile);
    CLumacoreClientDlg window(run.app);
    ASSERT_NO_FATAL_FAILURE(StartAndWait(window));
    OutputWindow output;
    ASSERT_NE(output.Handle(), nullptr);
    struct Choice {
      uint32_t item;
      int presenterCommand;  // 0: none
    };
    // Some choices, such as 53430, are not in the menu shown: OnOutputCommand maps the id without
    // looking it up there. 53434 finds no presenter window and 777 matches nothing, yet both menus
    // are freed, since that happens before the id is examined.
    const Choice choices[] = {{53425, 33306}, {53430, 33302}, {53431, 33305}, {53432, 33303},
                              {53433, 33304}, {53439, 33307}, {53421, 0},     {53426, 0},
                              {53429, 0},     {53438, 0},     {53434, 0},     {777, 0}};
    for (const Choice& c : choices) {
      SCOPED_TRACE(c.item);
      // Both lists are compared with their size before the choice, because the window lives
      // through all the choices and earlier commands remain in them.
      const size_t unserved = window.UnservedCommands().size();
      const size_t taken = window.PresenterCommands().size();
      ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(window, output, c.item));
      EXPECT_EQ(gSeen.items, p.items);
      // For profile 2, 53439 would be greyed without a presenter context or with a presenter
      // window already open.
      EXPECT_EQ(gSeen.states, std::vector<uint32_t>(p.items.size(), 0u))
          << "a core process runs: nothing greyed";
      EXPECT_EQ(window.UnservedCommands().size(), unserved);
      if (c.presenterCommand != 0) {
        ASSERT_EQ(window.PresenterCommands().size(), taken + 1);
        EXPECT_EQ(window.PresenterCommands().back(), c.presenterCommand);
      } else {
        EXPECT_EQ(window.PresenterCommands().size(), taken) << "the output window's own item";
      }
    }
    Close(window);
  }
}

TEST(MainWindowOutput, OnlyTheWindowsOwnMenusAreFreedAndAMissingWindowGetsNone) {
  MainWindowRun run;
  run.WithProfile(2);
  CLumacoreClientDlg window(run.app);
  EXPECT_EQ(window.OnOutputContextMenu(nullptr), 0);
  EXPECT_EQ(window.PendingOutputMenus(), 0u);
  // Lives on the stack, so freeing it would be an error. 53425 would otherwise map to command
  // 33306, so the result 0 shows that the ownership check comes first.
  lw::SLWOutputMenu foreign;
  EXPECT_EQ(window.OnOutputCommand(&foreign, 53425), 0) << "not a menu of this window";
  EXPECT_EQ(window.UnservedCommands(), std::vector<int>{});
  lw::SLWOutputMenu popup;
  // With 53439 alone, the removal of the playlist items finds nothing and leaves the list as it
  // is. The window was not shown, so there is no presenter context and the item turns grey.
  popup.items = {{53439, 0}};
  window.UpdateOutputMenu(popup);
  ASSERT_EQ(popup.items.size(), 1u);
  EXPECT_EQ(popup.items[0].state, lw::kMfsGrayed) << "no core process yet";
}

TEST(MainWindowOutput, InteractionUpdatesAreAnsweredByType) {
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  struct Case {
    int32_t type;
    int result;
  };
  // The values sit on the edges of the ranges: 8 and 27 go to the held calibration step and give 0
  // as none is open, 28 to 34 give 1, and 35 upwards gives 0. Below 8, types 4, 6 and 7 fall to
  // the default.
  const Case cases[] = {{0, 1}, {1, 1}, {2, 1},  {3, 1},  {4, 0},  {5, 1},  {6, 0},
                        {7, 0}, {8, 0}, {27, 0}, {28, 1}, {34, 1}, {35, 0}, {43, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(window.OnInteractionUpdate(c.type, 0, 1), c.result) << c.type;
  }
}

}  // namespace
}  // namespace lumadesk

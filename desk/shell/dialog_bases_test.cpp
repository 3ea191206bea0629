// The dialog bases in real windows, bound to a running core: the screen-split dialog typed
// into and confirmed, its split sent as the display configuration's member, and the core's
// display list coming back with it.
#include "desk/shell/dialog_bases.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <cstddef>
#include <cstring>
#include <vector>

#include "desk/shell/agent_control.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/frontend_window.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 20000;

// One message as the front end's window received it, copied by value so that a test can look at it
// after the window's callback has returned.
struct Posted {
  uint32_t message;
  lwos::WPARAM wParam;
  lwos::LPARAM lParam;
};

// A core started through LWInit with the front end's window of lumadesk, and the display
// configuration it opens for the front end.
class RunningCore : public ::testing::Test {
 protected:
  // Brings the core up in a fixed order: load the library, create the window, hand its handle to
  // Init, then wait for the display configuration. An ASSERT that fails here returns early and
  // leaves started_ false unless Init had already answered 0.
  void SetUp() override {
    ASSERT_TRUE(testing_support::LoadTestCore());
    window_ = std::make_unique<FrontendWindow>([this](uint32_t m, lwos::WPARAM w, lwos::LPARAM l) {
      posted_.push_back({m, w, l});
    });
    ASSERT_NE(window_->Handle(), nullptr);
    LWRunTimeEnvironement::SLWAppFrontendData start;
    // Clearing the whole record first leaves each field not set below at zero.
    std::memset(&start, 0, sizeof start);
    start.bUseWebCtrl = start.bUseUdpCtrl = start.bUseNci = start.qNciRecvBuffer = -1;
    // The window has to exist before Init, because the messages the tests wait for are delivered
    // through this handle.
    start.hFrontendWnd = window_->Handle();
    start.hInstance = lwos::GetModuleHandle(nullptr);
    const std::string data = testing_support::NewFolder("core") + "/";
    std::snprintf(start.strDataPath, sizeof start.strDataPath, "%s", data.c_str());
    ASSERT_EQ(Core().Init(&start), 0);
    // Set only once Init has succeeded, so that TearDown terminates a core that really started,
    // even when the wait below fails.
    started_ = true;
    // The result points into posted_. It holds only until the next message is appended or the list
    // is cleared, so it is used at once.
    const Posted* begin = WaitFor(
        [](const Posted& p) { return p.message == lw::WM_LW_INTERACTION_BEGIN && p.wParam == 2; });
    ASSERT_NE(begin, nullptr) << "no display configuration";
    // The interaction's id is the low 16 bits of lParam; the tests bind to it.
    interaction_ = static_cast<int32_t>(begin->lParam & 0xFFFF);
  }
  // Runs before the fixture's members are destroyed, so the core is terminated while the window it
  // reports to still exists.
  void TearDown() override {
    if (started_) {
      EXPECT_EQ(Core().Terminate(kInfinite), 0);
    }
  }

  // The first message since the last wait that matches; null after the time-out.
  const Posted* WaitFor(const std::function<bool(const Posted&)>& wanted) {
    // Searching starts at taken_ and not at the end of the list, so a message that arrived before
    // this call but was not yet looked at still counts.
    size_t seen = taken_;
    const Posted* found = nullptr;
    WaitUntil(
        [&] {
          // The step to the next index also runs after a match: a match at index 4 leaves seen at
          // 5, and the next wait starts behind it.
          for (; seen < posted_.size() && found == nullptr; ++seen) {
            if (wanted(posted_[seen])) found = &posted_[seen];
          }
          return found != nullptr;
        },
        kWaitMs);
    taken_ = seen;
    return found;
  }

  std::unique_ptr<FrontendWindow> window_;
  std::vector<Posted> posted_;
  size_t taken_ = 0;
  bool started_ = false;
  int32_t interaction_ = -1;
};

// The first display of a type 13 block, or null when the block has another type or is too small
// for one item. The pointer leads into the block's own work buffer, so a change made through it is
// what SendMember later sends.
lw::SLWUMA_GUIDisplayModeItem* FirstItem(SLWUMA_GUICtrlData& block) {
  if (!block.IsOfType(13, true) || block.workSize < sizeof(lw::SLWUMA_GUIDisplayModeItem)) {
    return nullptr;
  }
  return reinterpret_cast<lw::SLWUMA_GUIDisplayModeItem*>(block.workBuffer);
}

// The dialog edits the item in place inside control's member 0. That member is then sent, and a
// second binding reads the result back from the core.
TEST_F(RunningCore, TheSplitDialogsNumbersReachTheCoresDisplayList) {
  LWCommonServiceControl control;
  ASSERT_EQ(control.Bind(interaction_), 1);
  EXPECT_EQ(control.hostAddress[0], 0) << "a local interaction has no host";
  ASSERT_EQ(control.FetchAll(), 1);
  lw::SLWUMA_GUIDisplayModeItem* item = FirstItem(control.Member(0));
  ASSERT_NE(item, nullptr) << "the core lists no display";
  // The item stores the parts minus one, so 0 here is the "1" the dialog is expected to show.
  ASSERT_EQ(item->qSplitHorizontal, 0);

  {
    CSplitDlg dialog(item, nullptr);
    dialog.show();
    dialog.activateWindow();
    // Focus changes reach the edits only in an active window, and the check of the emptied entry
    // depends on the loss of focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("Set Screen split - ")));
    auto* across = FindControl<QLineEdit>(&dialog, 1080);
    auto* down = FindControl<QLineEdit>(&dialog, 1081);
    ASSERT_TRUE(across && down);
    EXPECT_EQ(across->text(), QStringLiteral("1"));
    // An empty entry becomes 1 when the edit loses the focus; Up steps it.
    across->setFocus();
    across->selectAll();
    QTest::keyClick(across, Qt::Key_Delete);
    down->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(across->text(), QStringLiteral("1"));
    across->setFocus();
    QTest::keyClick(across, Qt::Key_Up);
    QTest::keyClick(across, Qt::Key_Up);
    EXPECT_EQ(across->text(), QStringLiteral("3"));
    // The selection makes the typed 2 replace the old text; without it the digit would be added to
    // the "1".
    down->selectAll();
    QTest::keyClicks(down, QStringLiteral("2"));
    SaveScreenshot(&dialog, "split_dialog");
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  // Three parts across are stored as 2, and two parts down as 1.
  EXPECT_EQ(item->qSplitHorizontal, 2);
  EXPECT_EQ(item->qSplitVertical, 1);

  // The display's split goes back to the core as the configuration's member 0.
  item->iCommand = 64;
  // The list and its read index are reset together, since an old index would skip the first new
  // messages. This comes before SendMember so that no answer to it is thrown away.
  posted_.clear();
  taken_ = 0;
  ASSERT_EQ(control.SendMember(0), 1);
  // Each republished list is fetched until one carries the split (the core first applies the
  // split, then lists the displays again).
  LWCommonServiceControl fresh;
  // A separate binding to the same interaction: its member 0 is filled by the core, so the check
  // cannot be met by the copy edited above.
  ASSERT_EQ(fresh.Bind(interaction_), 1);
  const lw::SLWUMA_GUIDisplayModeItem* again = nullptr;
  const Posted* changed = WaitFor([&](const Posted& p) {
    // The low 16 bits of wParam are the member's index and lParam the interaction. The fetch
    // stands last, so it runs only for messages about member 0 of this interaction.
    if (p.message != lw::WM_LW_INTERACTION_DATA || p.lParam != interaction_ ||
        (p.wParam & 0xFFFF) != 0 || fresh.FetchMember(0) != 1) {
      return false;
    }
    // Looked up again after each fetch, because the pointer leads into the block that the fetch
    // fills.
    again = FirstItem(fresh.Member(0));
    return again != nullptr && again->qSplitHorizontal != 0;
  });
  ASSERT_NE(changed, nullptr) << "the core's display list never showed the split";
  EXPECT_EQ(again->qSplitHorizontal, 2);
  EXPECT_EQ(again->qSplitVertical, 1);

  // Members outside the binding and a binding without its interaction answer without the core.
  EXPECT_EQ(control.SendMember(5), 0);
  EXPECT_EQ(control.FetchMember(3), 0);
  // After Reset the same call answers -1, where an index outside the binding answered 0.
  control.Reset();
  EXPECT_EQ(control.SendMember(0), -1);
}

// The blocks are built by hand here; the running core is needed for the tag in the splash's
// version line.
TEST_F(RunningCore, TheOptionDialogsShowTheirBlocksAndTheSplashTheCoresTag) {
  SLWUMA_GUICtrlDataT camera(11);
  const int32_t size[2] = {1280, 720};
  // Width and height lie at bytes 144 and 148 of the init record, and the rate as a double at byte
  // 152. "%.1f" turns 59.94 into 59.9.
  std::memcpy(camera.initBuffer + 144, size, 8);
  const double rate = 59.94;
  std::memcpy(camera.initBuffer + 152, &rate, 8);
  // Room for two mode records of 864 bytes. The depth written below lies at byte 12 of the second
  // one, so only mode 1 gets a named format; mode 0 and the indices -1 and 2 give "unknown".
  ASSERT_EQ(camera.ResizeWork(2 * 864, true), 1);
  const int32_t bits = 16;
  std::memcpy(camera.workBuffer + 864 + 12, &bits, 4);
  SLWUMA_GUICtrlDataT cameraControl(12);
  EXPECT_EQ(CVRGBSettings::ModeText(&camera, 1), QStringLiteral("1280x720 59.9Hz rgb 565"));
  EXPECT_EQ(CVRGBSettings::ModeText(&camera, 0), QStringLiteral("1280x720 59.9Hz unknown"));
  EXPECT_EQ(CVRGBSettings::ModeText(&camera, -1), QStringLiteral("1280x720 59.9Hz unknown"));
  EXPECT_EQ(CVRGBSettings::ModeText(&camera, 2), QStringLiteral("1280x720 59.9Hz unknown"));
  {
    CVRGBSettings dialog(&camera, &cameraControl, 1, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(FindControl<QLabel>(&dialog, 1063)->text(),
              QStringLiteral("1280x720 59.9Hz rgb 565"));
    EXPECT_EQ(FindControl<QComboBox>(&dialog, 1067)->count(), 4);
    SaveScreenshot(&dialog, "capture_settings");
  }

  SLWUMA_GUICtrlDataT device(23);
  const int32_t formats[3] = {1, 0, 2};  // words 6 (formats offered), 7, 8 (the one shown)
  // Word 6 starts at byte 24, and the three words fill bytes 24 to 35.
  std::memcpy(device.initBuffer + 24, formats, 12);
  {
    CStartOptions dialog(&device, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* format = FindControl<QComboBox>(&dialog, 1066);
    EXPECT_TRUE(format->isEnabled());
    EXPECT_EQ(format->currentText(), QStringLiteral("565"));
    EXPECT_FALSE(FindControl<QComboBox>(&dialog, 1067)->isEnabled());
    EXPECT_FALSE(FindControl<QLineEdit>(&dialog, 1064)->isVisible());
    SaveScreenshot(&dialog, "device_options");
    // The choice reaches the dialog's pixelFormat field through OK, which the click on control 1
    // triggers.
    format->setCurrentIndex(3);
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.pixelFormat, 3);
  }

  CLWStartSplashDlg splash(nullptr);
  splash.SetSecondText(QStringLiteral("Starting the core"));
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  EXPECT_EQ(splash.windowTitle(), QStringLiteral("Starting OrvaneLumadesk "));
  EXPECT_TRUE(splash.VersionText().startsWith(QStringLiteral("version: 1.6.0 6227 ")))
      << splash.VersionText().toStdString();
  // The prefix checked above is exactly 20 characters long, so a longer text proves that something
  // follows it.
  EXPECT_GT(splash.VersionText().size(), 20) << "the core's platform tag";
  SaveScreenshot(&splash, "start_splash");
}

// A new split record is empty but for its three defaults; one made from a display's item is
// that item.
TEST(DialogBases, ANewScreenSplitRecordHoldsOnlyItsThreeDefaults) {
  ScreenSplitRecord fresh;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&fresh);
  const std::vector<std::pair<size_t, int32_t>> words = {
      {offsetof(lw::SLWUMA_GUIDisplayModeItem, iDisplay), -1},
      {offsetof(lw::SLWUMA_GUIDisplayModeItem, deviceWords) + 12, 2},
      {offsetof(lw::SLWUMA_GUIDisplayModeItem, iReserved), 10}};
  // Walks the whole record word by word, so a stray value in a field the table does not list fails
  // too, with its byte offset.
  for (size_t at = 0; at < sizeof(lw::SLWUMA_GUIDisplayModeItem); at += 4) {
    int32_t expected = 0;
    for (const auto& [offset, value] : words) {
      if (offset == at) expected = value;
    }
    int32_t word = 0;
    std::memcpy(&word, bytes + at, 4);
    EXPECT_EQ(word, expected) << "at byte " << at;
  }
  lw::SLWUMA_GUIDisplayModeItem item{};
  item.qSplitHorizontal = 3;
  item.szLabel[0] = u'W';
  const ScreenSplitRecord copy(item);
  // Compares the bytes of the entire item, so a field the copy missed would show up.
  EXPECT_EQ(std::memcmp(&copy, &item, sizeof item), 0);
}

TEST(DialogBases, TipsComeFromTheStringTableUnderTheControlsId) {
  CToolTipDialog dialog(102, nullptr);
  auto* layout = new QVBoxLayout(&dialog);
  auto* withTip = new QPushButton(QStringLiteral("Preview"));
  // The object name is the link between a control and its string: the tip is looked up under the
  // id it carries.
  withTip->setObjectName(ControlName(1000));
  auto* without = new QPushButton(QStringLiteral("Other"));
  without->setObjectName(ControlName(1001));
  auto* face = new CLWButton(QStringLiteral("A button without bitmaps"));
  face->setObjectName(ControlName(1002));
  face->faceColour = QColor(30, 120, 200);
  layout->addWidget(withTip);
  layout->addWidget(without);
  layout->addWidget(face);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Sends the tool-tip event directly instead of hovering and waiting, and gives an empty text
  // when no tip is visible afterwards.
  const auto askTip = [](QWidget* w) {
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &help);
    QApplication::processEvents();
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_TRUE(askTip(withTip).startsWith(QStringLiteral("Starts or stops the preview windows.")));
  EXPECT_EQ(dialog.TipText(1001), QString()) << "a control without a string has no tip";
  SaveScreenshot(&dialog, "tool_tip_dialog");
  // The button draws its face colour and centred text.
  const QImage picture = face->grab().toImage();
  // The sample lies an eighth of the width from the left at half height, clear of the frame and of
  // the centred text.
  EXPECT_EQ(picture.pixelColor(picture.width() / 8, picture.height() / 2), QColor(30, 120, 200));
  SaveScreenshot(face, "button");

  QDialog* modeless = new QDialog;
  modeless->show();
  EXPECT_EQ(CloseModelessDialog(&modeless), 1);
  EXPECT_EQ(modeless, nullptr);
  // The first call has set the pointer to null; a second one finds no dialog and still answers 1.
  EXPECT_EQ(CloseModelessDialog(&modeless), 1);
}

}  // namespace
}  // namespace lumadesk

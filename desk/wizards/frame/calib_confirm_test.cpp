// The confirmation pages in real windows. On the virtual rig the message page of a single
// calibration's device selection: Back goes back to the selection, Cancel with Yes aborts the
// session. With blocks of the test's own: the message tables by kind and code (also codes
// outside a table and kinds without one), the buttons each message allows, the request to hide
// and show the wizard while the session asks for it, a page whose message block is missing, a
// refused answer that asks before aborting, the image page without a picture and with one, and
// the finished page's overview of the content information.
#include "desk/wizards/frame/calib_confirm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <vector>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/frame/wizard_test_support.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::AnswerNextBox;
using testing_support::CoreFrontEnd;
using testing_support::WaitUntil;

constexpr int kWaitMs = 120000;

void SetWords(SLWUMA_GUICtrlData& block, std::initializer_list<std::pair<int, int32_t>> words) {
  for (const auto& [word, value] : words) {
    ASSERT_LE(static_cast<uint32_t>(word + 1) * 4, block.initSize);
    std::memcpy(block.initBuffer + word * 4, &value, 4);
  }
}

QPushButton* Button(QWidget* page, int id) {
  return page->findChild<QPushButton*>(ControlName(id));
}

QString Text(QWidget* page) {
  return page->findChild<QLabel*>(ControlName(kIdMessageText))->text();
}

// The show-state requests a page sends, as the main window would get them.
struct RecordingHost : CWizardHost {
  std::vector<std::pair<uint32_t, int32_t>> posted;
  RecordingHost() { SetWizardHost(this); }
  ~RecordingHost() override { SetWizardHost(nullptr); }
  void PostShowState(uint32_t wParam, int32_t lParam) override {
    posted.emplace_back(wParam, lParam);
  }
  int PlaceWizardDialog(QWidget*, int32_t, int32_t) override { return 1; }
};

// The main window's part in the show-state requests: the open page shown (5) or hidden (0), from
// the event loop as the posted request arrives.
struct ShowingHost : CWizardHost {
  QPointer<QWidget> page;
  ShowingHost() { SetWizardHost(this); }
  ~ShowingHost() override { SetWizardHost(nullptr); }
  void PostShowState(uint32_t /*wParam*/, int32_t lParam) override {
    QTimer::singleShot(0, [this, lParam] {
      if (page != nullptr) page->QWidget::setVisible(lParam == 5);
    });
  }
  int PlaceWizardDialog(QWidget*, int32_t, int32_t) override { return 1; }
};

// A session and a confirm page bound to interaction numbers the core does not have: the page's
// blocks are the test's, and every answer is refused.
struct Page {
  LWProgressControl session;
  std::unique_ptr<CCalibConfirm> page;
  explicit Page(bool hideWhileBusy = false, bool partOfNet = false) {
    session.interactionId = 4001;
    session.words[LWProgressControl::kPartOfNetCalib] = partOfNet ? 1 : 0;
    if (hideWhileBusy) SetWords(session.Member(2), {{4, 0x2}, {6, 1}});
    page = std::make_unique<CCalibConfirm>(&session, SLWInteractMsg{4000, 0, 9}, nullptr);
    EXPECT_EQ(page->InitResult(), 3) << "the core has no such interaction";
    page->confirmCtrl.interactionId = 4000;
  }
  ~Page() {
    page->confirmCtrl.interactionId = -1;
    session.interactionId = -1;
  }
  void Own(int32_t code, int32_t kind) {
    SetWords(page->confirmCtrl.Member(0), {{0, code}, {1, kind}});
    page->UpdateMessage();
  }
  void Session(int32_t code, int32_t kind) {
    SetWords(session.Member(1), {{0, code}, {1, kind}});
    page->UpdateMessage();
  }
  bool Enabled(int id) { return Button(page.get(), id)->isEnabled(); }
};

TEST(ConfirmPages, EachMessageShowsItsTextAndTheButtonsItAllows) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  struct Case {
    const char* name;
    bool partOfNet;
    int32_t code, kind;
    const char* text;  // null: the text stays as the first message left it
    bool next, back, cancel;
    const char* nextCaption;
  } cases[] = {
      {"success", false, 7, 1, "Congratulation. Calibration was successful.", true, true, false,
       "Save && Finish"},
      {"success inside a network calibration", true, 7, 1,
       "Congratulation. Calibration was successful.", true, false, false, "&Next"},
      {"a request", false, 3, 1, "Please select the parameters according to the projection area.",
       true, true, true, "&Next"},
      {"a measurement running", false, 5, 3,
       "Automatic calibration is running… scanning surface color…  Please be sure not to disturb "
       "the recording.( e.g. by moving the camera or projector)",
       false, true, true, "&Next"},
      {"a result that goes on", false, 6, 3,
       "Congratulation. Now automatic calibration is completed. In the next step you can  warp the "
       "projection as well as adjust the contrast.",
       true, true, true, "&Next"},
      {"a fatal error", false, 25, 5,
       "WARNING: A required display is not available.\nThe calibration is canceled.", false, false,
       true, "&Next"},
      {"a code beyond its table", false, 99, 1, "Undefined request.", true, true, true, "&Next"},
      {"a negative code", false, -3, 3, "WARNING: An unkown error appeared.", false, true, true,
       "&Next"},
      {"no message", false, -1, 7, nullptr, true, true, true, "&Next"},
      {"a kind without texts", false, 4, 9, nullptr, true, true, true, "&Next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(false, c.partOfNet);
    page.page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.page.get()));
    // A first message the case's may leave standing.
    page.Own(1, 1);
    const QString before = Text(page.page.get());
    page.Own(c.code, c.kind);
    EXPECT_EQ(Text(page.page.get()), c.text != nullptr ? QString::fromUtf8(c.text) : before);
    EXPECT_EQ(page.Enabled(kIdNext), c.next);
    EXPECT_EQ(page.Enabled(kIdBack), c.back);
    EXPECT_EQ(page.Enabled(kIdCancel), c.cancel);
    EXPECT_EQ(Button(page.page.get(), kIdNext)->text(), QString::fromUtf8(c.nextCaption));
    if (c.code == 7 && !c.partOfNet)
      testing_support::SaveScreenshot(page.page.get(), "wizard_confirm");
  }
}

TEST(ConfirmPages, WithoutItsOwnMessageAPageShowsTheSessionsAndWithoutThatOffersOnlyCancel) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page;
  page.page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.page.get()));
  // The page's own block lost its buffers: the session's message stands in.
  Core().Destroy(page.page->confirmCtrl.Member(0));
  page.Session(0, 2);
  EXPECT_EQ(Text(page.page.get()), QStringLiteral("Please wait...")) << "progress 0 is the wait";
  EXPECT_FALSE(page.Enabled(kIdNext));
  EXPECT_FALSE(page.Enabled(kIdBack));
  page.Session(10, 3);
  EXPECT_EQ(Text(page.page.get()),
            QStringLiteral("Congratulation. Remote calibration was successful."));
  EXPECT_EQ(Button(page.page.get(), kIdNext)->text(), QStringLiteral("Finish"));
  EXPECT_TRUE(page.Enabled(kIdNext));
  EXPECT_FALSE(page.Enabled(kIdBack));
  EXPECT_FALSE(page.Enabled(kIdCancel));
  page.Session(11, 3);
  EXPECT_FALSE(page.Enabled(kIdNext));
  EXPECT_TRUE(page.Enabled(kIdBack));
  // Neither block: only Cancel is left, the text stays.
  Core().Destroy(page.session.Member(1));
  page.page->UpdateMessage();
  EXPECT_FALSE(page.Enabled(kIdNext));
  EXPECT_FALSE(page.Enabled(kIdBack));
  EXPECT_EQ(Text(page.page.get()), QStringLiteral("Connection lost to remote client."));
}

TEST(ConfirmPages, WhileTheSessionAsksAMeasurementHidesTheWizardAndTheNextMessageShowsIt) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  RecordingHost host;
  Page page(true);
  page.page->show();
  // The page opens hidden, set up all the same: it asks the main window to hide the wizard (its
  // block holds no message yet, which asks nothing).
  EXPECT_FALSE(page.page->isVisible());
  EXPECT_EQ(host.posted, (std::vector<std::pair<uint32_t, int32_t>>{{1u << 16, 0}}));
  page.page->QWidget::setVisible(true);
  host.posted.clear();
  page.Own(5, 3);
  ASSERT_EQ(host.posted.size(), 1u);
  EXPECT_EQ(host.posted.back(), (std::pair<uint32_t, int32_t>{1u << 16, 0}));
  page.Own(7, 1);
  ASSERT_EQ(host.posted.size(), 2u);
  EXPECT_EQ(host.posted.back(), (std::pair<uint32_t, int32_t>{1u << 16, 5}));
  page.Own(7, 1);
  EXPECT_EQ(host.posted.size(), 2u) << "the same message again asks nothing";
  // A hidden page asks nothing for a measurement, but shows itself for the next message.
  page.page->QWidget::setVisible(false);
  page.Own(4, 3);
  EXPECT_EQ(host.posted.size(), 2u);
  page.Own(6, 3);
  EXPECT_EQ(host.posted.size(), 3u);
  // Without the session's request nothing is asked.
  Page plain;
  plain.page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(plain.page.get()));
  host.posted.clear();
  plain.Own(5, 3);
  plain.Own(7, 1);
  EXPECT_TRUE(host.posted.empty());
}

TEST(ConfirmPages, ARefusedAnswerAsksBeforeAbortingAndNoKeepsThePage) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page;
  page.page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.page.get()));
  page.Own(3, 1);
  for (int id : {kIdNext, kIdBack}) {
    QString question;
    AnswerNextBox(lwos::IDNO, &question);
    QTest::mouseClick(Button(page.page.get(), id), Qt::LeftButton);
    EXPECT_EQ(question, QStringLiteral("Do you want to abort current calibration progress?")) << id;
    EXPECT_TRUE(page.page->isVisible()) << id;
  }
}

TEST(ConfirmPages, TheImagePagePaintsItsAreaBlackWithoutAPictureAndThePictureFitted) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  LWProgressControl session;
  session.interactionId = 4001;
  CCalibImgConfirm page(&session, SLWInteractMsg{4000, 0, 10}, nullptr);
  EXPECT_EQ(page.InitResult(), 3);
  page.imgCtrl.interactionId = 4000;
  page.resize(640, 560);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  SetWords(page.imgCtrl.Member(0), {{0, 4}, {1, 3}});
  page.UpdateMessage();
  const QImage shot = page.grab().toImage();
  const QRect area = page.ImageRect();
  ASSERT_GT(area.height(), 100);
  EXPECT_EQ(area.bottom(), page.height() - 2 - 150);
  EXPECT_EQ(shot.pixelColor(area.center()), QColor(Qt::black));
  EXPECT_TRUE(Text(&page).startsWith(QStringLiteral("Automatic calibration is running")));
  testing_support::SaveScreenshot(&page, "wizard_image_confirm_without_picture");

  // The camera's picture arrives (a 4 x 3 bitmap of 24 bits, bottom row first): it fills the
  // area's middle, its aspect kept, black beside it.
  constexpr int32_t kWidth = 4, kHeight = 3, kStride = 12;
  std::vector<uint8_t> dib(40 + kStride * kHeight, 0);
  const int32_t header[] = {40, kWidth, kHeight};
  std::memcpy(dib.data(), header, sizeof header);
  const uint16_t planes = 1, bits = 24;
  std::memcpy(dib.data() + 12, &planes, 2);
  std::memcpy(dib.data() + 14, &bits, 2);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    uint8_t* px = dib.data() + 40 + (i / kWidth) * kStride + (i % kWidth) * 3;
    px[0] = 0x20;  // blue
    px[1] = 0xC0;  // green
    px[2] = 0x40;  // red
  }
  SLWUMA_GUICtrlData& picture = page.imgCtrl.Member(1);
  ASSERT_EQ(picture.ResizeWork(static_cast<uint32_t>(dib.size()), true), 1);
  std::memcpy(picture.workBuffer, dib.data(), dib.size());
  page.update();
  const QImage painted = page.grab().toImage();
  EXPECT_EQ(painted.pixelColor(area.center()), QColor(0x40, 0xC0, 0x20));
  // The picture is wider than tall by 4:3, the area by less: bands above and below, or beside.
  const bool bandsAbove = area.width() * 3 < area.height() * 4;
  const QPoint band = bandsAbove ? QPoint(area.center().x(), area.top() + 1)
                                 : QPoint(area.left() + 1, area.center().y());
  EXPECT_EQ(painted.pixelColor(band), QColor(Qt::black));
  testing_support::SaveScreenshot(&page, "wizard_image_confirm");
  page.imgCtrl.interactionId = -1;
  session.interactionId = -1;
}

// The rows of the overview for a block of content information.
std::vector<std::pair<QString, QString>> Rows(QTreeWidget* list) {
  std::vector<std::pair<QString, QString>> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    rows.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1));
  }
  return rows;
}

TEST(ConfirmPages, TheFinishedPagesOverviewShowsWhatTheInformationHolds) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  using Rows_ = std::vector<std::pair<QString, QString>>;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int32_t>> words;
    Rows_ rows;
    bool button;
  } cases[] = {
      {"no information", {{0, 0}, {23, 1}}, {}, false},
      {"one display", {{0, 1}, {23, 1}}, {{"Display topology", "Single display config"}}, true},
      {"three of a 2 x 2 split screen",
       {{0, 1}, {20, 1}, {21, 2}, {22, 2}, {23, 3}},
       {{"Display topology", "[ 2 x 2 ] split-screen, (3/4 used) "}},
       true},
      {"two displays overlapping",
       {{0, 1}, {8, 1000}, {9, 500}, {17, 2000000}, {18, 1500000}, {19, 600000}, {23, 2}},
       {{"Display topology", "Multi-display config (2 displays)"},
        {"Total display compound pixel quantum", "2000000 px (2.000 MP)"},
        {"Used display pixel", "75.0%"},
        {"Overlap size", "100000 px (0.100 MP)"},
        {"relative overlap size", "16.7%"}},
       true},
      {"no overlap, no pixel total",
       {{0, 1}, {8, 1000}, {9, 500}, {18, 5}, {19, 500000}},
       {},
       true},
      {"no content size: the whole sum overlaps",
       {{0, 1}, {8, 0}, {9, 500}, {19, 1000}},
       {{"Overlap size", "1000 px (0.001 MP)"}, {"relative overlap size", "100.0%"}},
       true},
  };
  LWProgressControl session;
  session.interactionId = 4001;
  CCalibConfirmCalibFinished page(&session, SLWInteractMsg{4000, 0, 11}, nullptr);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SLWUMA_GUICtrlDataT info(64);
    ASSERT_TRUE(info.IsOfType(64, false));
    for (const auto& w : c.words) SetWords(info, {w});
    page.overview.Fill(info);
    Rows_ expected = c.rows;
    EXPECT_EQ(Rows(page.overview.list), expected);
    EXPECT_EQ(page.overview.infoButton->isEnabled(), c.button);
    if (c.rows.size() > 2)
      testing_support::SaveScreenshot(&page, "wizard_calibration_finished_overview");
  }
  session.interactionId = -1;
}

// Runs in a fresh process on the virtual rig. The device selection's message page of a single
// calibration (the step found a display it cannot use): it shows the core's message, offers Back
// alone, and Back sends the session back to the device selection; on the page's next showing
// Cancel with Yes answers the session with abort.
TEST(ConfirmPages, OnTheRigBackReturnsToTheDeviceSelectionAndCancelAbortsTheSession) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("ConfirmPages.OnTheRig*", {"LW_RIG=default"});
    return;
  }
  CoreFrontEnd front;
  ASSERT_TRUE(front.Started());
  ASSERT_TRUE(front.RequestCalibration());
  SLWInteractMsg sessionMsg;
  ASSERT_TRUE(front.WaitForBegin(8, &sessionMsg, kWaitMs));
  const int32_t sessionId = sessionMsg.id;
  ShowingHost host;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "back" : "cancel");
    SLWInteractMsg devices;
    ASSERT_TRUE(front.WaitForBegin(12, &devices, kWaitMs)) << "the device selection";
    ASSERT_EQ(Core().SetInteractNotify(devices.id, kNotifyNext, nullptr, kInfinite), 1);
    SLWInteractMsg msg;
    ASSERT_TRUE(front.WaitForBegin(9, &msg, kWaitMs)) << "the selection's message";
    CCalibConfirm page(&front.session, msg, nullptr);
    host.page = &page;
    ASSERT_EQ(page.InitResult(), 1);
    QString shown;
    bool nextEnabled = true;
    QTimer::singleShot(0, &page, [&] {
      ASSERT_TRUE(WaitUntil([&] { return page.isVisible(); }, kWaitMs)) << "never shown";
      shown = Text(&page);
      nextEnabled = Button(&page, kIdNext)->isEnabled();
      if (round == 0) {
        testing_support::SaveScreenshot(&page, "wizard_confirm_on_the_rig");
        QTest::mouseClick(Button(&page, kIdBack), Qt::LeftButton);
      } else {
        AnswerNextBox(lwos::IDYES, nullptr);
        QTest::keyClick(&page, Qt::Key_Escape);
      }
    });
    const int result = page.exec();
    host.page = nullptr;
    // The core's message is one of its result texts, which leaves the user only Back.
    QString expected;
    int32_t code = -1, kind = -1;
    ASSERT_TRUE(ReadMessagePair(page.confirmCtrl.Member(0), &code, &kind));
    EXPECT_EQ(kind, kMessageResult);
    ASSERT_TRUE(ConfirmMessageText(kind, code, &expected));
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(nextEnabled);
    EXPECT_EQ(result, round == 0 ? kConfirmResultBack : kResultCancel);
  }
  int32_t notify = 0;
  EXPECT_TRUE(Core().GetInteractNotify(notify, sessionId, nullptr, kInfinite) != 1 ||
              notify == kNotifyAbort)
      << "the session was not answered with abort";
}

}  // namespace
}  // namespace lumadesk

// The network wizard's frame and its progress window in real windows, on a network session
// whose blocks are the test's: the step tree from the session's step list (the texts of each
// table, the client's name in its step, the running step selected and bold, the reached ones
// bold, an entry whose parent is none of its ancestors at the top level, a list that becomes
// invalid), a selection the user cannot move, the tree rebuilt only by its list, Escape that
// asks before aborting, and the placement kinds the frame reports. The network confirmation
// pages: the session's message and what their answer sends.
#include "desk/wizards/network/net_calib_log.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <vector>

#include "core/runtime/records/step_tree.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/frame/wizard_test_support.h"
#include "desk/wizards/network/net_calib_confirm.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::AnswerNextBox;

struct Entry {
  int32_t textKind, reached, finished, table, step;
  const char16_t* name;
  int32_t parent;
};

// The session's step list (member 3) made of entries.
void SetStepList(LWNetInteractControl& session, const std::vector<Entry>& entries) {
  SLWUMA_GUICtrlDataT& list = session.Member(3);
  ASSERT_TRUE(list.IsOfType(36, false));
  const int32_t count = static_cast<int32_t>(entries.size());
  std::memcpy(list.initBuffer + 12, &count, 4);
  ASSERT_EQ(list.ResizeWork(static_cast<uint32_t>(entries.size() * 188), true), 1);
  for (size_t i = 0; i < entries.size(); ++i) {
    lw::SLWUMA_StepNodeItem item{};
    item.kind = entries[i].textKind;
    item.onPath = entries[i].reached;
    item.expanded = entries[i].finished;
    item.tableKind = entries[i].table;
    item.tableIndex = entries[i].step;
    std::u16string name(entries[i].name);
    name.copy(item.name, 71);
    item.parentId = entries[i].parent;
    std::memcpy(list.workBuffer + i * 188, &item, sizeof item);
  }
}

struct RecordingHost : CWizardHost {
  std::vector<std::pair<int32_t, int32_t>> placed;  // kind, operation
  std::vector<std::pair<uint32_t, int32_t>> posted;
  RecordingHost() { SetWizardHost(this); }
  ~RecordingHost() override { SetWizardHost(nullptr); }
  void PostShowState(uint32_t wParam, int32_t lParam) override {
    posted.emplace_back(wParam, lParam);
  }
  int PlaceWizardDialog(QWidget*, int32_t kind, int32_t operation) override {
    placed.emplace_back(kind, operation);
    return 1;
  }
};

// A network session bound to an interaction number the core does not have.
struct Session {
  LWNetInteractControl control;
  Session() { control.interactionId = 4001; }
  ~Session() { control.interactionId = -1; }
};

QString Describe(QTreeWidgetItem* item, int depth = 0) {
  QString out = QString(depth * 2, QLatin1Char(' ')) + item->text(0);
  if (item->font(0).bold()) out += QStringLiteral(" [bold]");
  if (item->isSelected()) out += QStringLiteral(" [selected]");
  if (item->isExpanded()) out += QStringLiteral(" [open]");
  out += QLatin1Char('\n');
  for (int i = 0; i < item->childCount(); ++i) out += Describe(item->child(i), depth + 1);
  return out;
}

QString Describe(QTreeWidget* tree) {
  QString out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) out += Describe(tree->topLevelItem(i));
  return out;
}

TEST(NetworkProgressWindow, ShowsTheSessionsStepsAsItsListHoldsThem) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  RecordingHost host;
  Session session;
  SetStepList(session.control,
              {{0, 1, 1, 0, 1, u"", -1},          // the wizard's workflow, reached
               {0, 1, 1, 3, 1, u"", 0},           // "Connect PCs", reached and done
               {2, 1, 0, 2, 3, u"beamer-pc", 1},  // a client's calibration, running
               {0, 0, 0, 2, 12, u"", 2},          // an unknown client step
               {0, 0, 0, 3, 12, u"", 0},          // an unknown session step, back under 0
               {0, 0, 0, 7, 2, u"", 9},           // a parent that is none of its ancestors
               {0, 0, 0, 1, 0, u"", -1}});
  CNetCalibLog log(&session.control, nullptr);
  ASSERT_EQ(log.InitResult(), 1);
  log.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
  EXPECT_EQ(log.windowTitle(), QStringLiteral("Calibration progress"));
  QTreeWidget* tree = log.StepTree();
  EXPECT_EQ(Describe(tree).toStdString(),
            "Calibration workflow [bold] [open]\n"
            "  Connect PCs [bold] [open]\n"
            "    Calibrate client [beamer-pc] [bold] [selected] [open]\n"
            "      Unknown step\n"
            "  Unknown step\n"
            "Unknown step\n"
            "Select parameters\n");
  testing_support::SaveScreenshot(&log, "wizard_network_progress");

  // A click elsewhere does not move the selection; neither do the keys.
  QTreeWidgetItem* other = tree->topLevelItem(2);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(other).center());
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Down);
  ASSERT_EQ(tree->selectedItems().size(), 1);
  EXPECT_EQ(tree->selectedItems().front()->text(0), QStringLiteral("Calibrate client [beamer-pc]"));

  // The tree is rebuilt only from its list: other members leave it (they are not the window's);
  // a list that became invalid empties it.
  EXPECT_EQ(log.OnInteractDataChanged(SLWInteractMsg{4001, 1, 28}), 0) << "not readable here";
  EXPECT_EQ(tree->topLevelItemCount(), 3);
  Core().DestroyWorkBuffer(session.control.Member(3));
  log.FillStepTree();
  EXPECT_EQ(tree->topLevelItemCount(), 0);

  // Escape asks; No keeps the window; the placement is the progress window's kind.
  QString question;
  AnswerNextBox(lwos::IDNO, &question);
  QTest::keyClick(&log, Qt::Key_Escape);
  EXPECT_EQ(question, QStringLiteral("Do you want to abort current calibration progress?"));
  EXPECT_TRUE(log.isVisible());
  ASSERT_FALSE(host.placed.empty());
  EXPECT_EQ(host.placed.front(), (std::pair<int32_t, int32_t>{3, 1}));
  ASSERT_FALSE(host.posted.empty());
  EXPECT_EQ(host.posted.front(), (std::pair<uint32_t, int32_t>{0x20000u, 5}));
  // Yes aborts (the session is the test's: the abort is refused, the window still closes).
  AnswerNextBox(lwos::IDYES, nullptr);
  QTest::keyClick(&log, Qt::Key_Escape);
  EXPECT_FALSE(log.isVisible());
  EXPECT_EQ(log.result(), kResultCancel);
  EXPECT_EQ(host.placed.back(), (std::pair<int32_t, int32_t>{3, 0}));
  EXPECT_EQ(log.InitResult(), 2);
}

TEST(NetworkProgressWindow, WithoutAStepListOrASessionItIsNeverShown) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  LWNetInteractControl unbound;
  EXPECT_EQ(CNetCalibLog(&unbound, nullptr).InitResult(), 3);
  Session session;
  Core().Destroy(session.control.Member(3));
  EXPECT_EQ(CNetCalibLog(&session.control, nullptr).InitResult(), 3);
}

// A network confirmation page on a session bound to an interaction the core does not have.
TEST(NetworkConfirmPages, ShowTheSessionsMessageAndAskWhenTheAnswerIsRefused) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  RecordingHost host;
  Session session;
  const auto setMessage = [&](int32_t code, int32_t kind) {
    SLWUMA_GUICtrlData& block = session.control.Member(1);
    std::memcpy(block.initBuffer, &code, 4);
    std::memcpy(block.initBuffer + 4, &kind, 4);
  };
  setMessage(9, 3);
  CNetCalibConfirm page(&session.control, SLWInteractMsg{4001, 1, 28}, nullptr);
  ASSERT_EQ(page.InitResult(), 1);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  auto* text = page.findChild<QLabel*>(ControlName(kIdMessageText));
  auto* next = page.findChild<QPushButton*>(ControlName(kIdNext));
  auto* back = page.findChild<QPushButton*>(ControlName(kIdBack));
  EXPECT_EQ(text->text(),
            QStringLiteral("Could not connect to remote client.\nAdd a valid remote client-IP."));
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(back->isEnabled());
  EXPECT_EQ(page.windowTitle(), QStringLiteral("Information")) << "no host in the caption";
  // A fatal error: only Cancel.
  setMessage(1, 5);
  page.UpdateMessage();
  EXPECT_FALSE(next->isEnabled());
  EXPECT_FALSE(back->isEnabled());
  // The success: "Finish" alone.
  setMessage(10, 3);
  page.UpdateMessage();
  EXPECT_EQ(next->text(), QStringLiteral("Finish"));
  EXPECT_TRUE(next->isEnabled());
  testing_support::SaveScreenshot(&page, "wizard_network_confirm");
  // An end report of a kind the page does not know: the text stays, only Cancel is left.
  setMessage(3, 8);
  page.UpdateMessage();
  EXPECT_EQ(text->text(), QStringLiteral("Congratulation. Remote calibration was successful."));
  EXPECT_FALSE(next->isEnabled());
  // The core refuses the answer: the question, and No keeps the page.
  setMessage(10, 3);
  page.UpdateMessage();
  QString question;
  AnswerNextBox(lwos::IDNO, &question);
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(question, QStringLiteral("Do you want to abort current calibration progress?"));
  EXPECT_TRUE(page.isVisible());
  // The answer block was made as the core reads it: next, the message's code and kind.
  SLWUMA_GUICtrlData& answer = session.control.Member(4);
  ASSERT_TRUE(answer.IsOfType(22, false));
  int32_t words[3];
  std::memcpy(words, answer.initBuffer, sizeof words);
  EXPECT_EQ(words[0], kNotifyNext);
  EXPECT_EQ(words[1], 10);
  EXPECT_EQ(words[2], 3);
  // The placement of a network page is the steps' kind.
  EXPECT_EQ(host.placed.front(), (std::pair<int32_t, int32_t>{2, 1}));

  // The finished page of the network wizard: the same message, the overview, no snapping hint.
  CNetCalibConfirmCalibFinished finished(&session.control, SLWInteractMsg{4001, 1, 28}, nullptr);
  ASSERT_EQ(finished.InitResult(), 1);
  finished.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&finished));
  auto* finishedText = finished.findChild<QLabel*>(ControlName(kIdMessageText));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return !finishedText->text().isEmpty(); }, 30000));
  EXPECT_EQ(finishedText->text(),
            QStringLiteral("Congratulation. Remote calibration was successful."));
  EXPECT_FALSE(finished.overview.snapHint->isVisible());
  EXPECT_FALSE(finished.overview.infoButton->isEnabled());
  testing_support::SaveScreenshot(&finished, "wizard_network_calibration_finished");
}

}  // namespace
}  // namespace lumadesk

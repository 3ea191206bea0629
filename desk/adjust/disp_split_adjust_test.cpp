// The display split window in a real window, on a display list filled by hand and bound to an
// interaction the core does not have, so that every send is refused: the lines of the displays
// in use, the part counts edited by the mouse, the keys and the up-downs (at least one part, no
// upper bound), the "Changed" marks and "&Apply", a refused send that keeps the window open and
// the list as the core has it, new data that keeps the selected line and the pending edits, and
// the window's end without a display list. The sends that the core takes are tested on the rig
// from the first step of the wizard (desk/main).
#include "desk/adjust/disp_split_adjust.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cstring>
#include <memory>

#include "core/runtime/display/display_mode_items.h"
#include "desk/adjust/h_list_box.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"

namespace lumadesk {
namespace {

using lw::SLWUMA_GUIDisplayModeItem;
using testing_support::WaitUntil;

constexpr int kWaitMs = 10000;
constexpr int32_t kInteraction = 4000;  // no interaction of the core: sends are refused

struct Display {
  int32_t inUse;
  const char16_t* name;
  int32_t index;
  int32_t width, height;
  int32_t horizontal, vertical;  // part counts minus one
};

// The main window's common service binding with a display list of its own.
struct ServiceList {
  std::unique_ptr<LWCommonServiceControl> control;
  explicit ServiceList(std::initializer_list<Display> displays, int32_t desktopKind = 1) {
    control = std::make_unique<LWCommonServiceControl>();
    control->interactionId = kInteraction;
    Fill(displays, desktopKind);
  }
  ~ServiceList() { control->interactionId = -1; }
  void Fill(std::initializer_list<Display> displays, int32_t desktopKind = 1) {
    SLWUMA_GUICtrlDataT& list = control->Member(0);
    ASSERT_EQ(list.ResizeWorkItems(static_cast<uint32_t>(displays.size()), lw::kDisplayModeItemSize,
                                   true),
              1);
    lw::SLWDisplayModeItemsInit init{};
    init.iUsageMode = desktopKind;
    init.qItems = static_cast<int32_t>(displays.size());
    ASSERT_GE(list.initSize, sizeof init);
    std::memcpy(list.initBuffer, &init, sizeof init);
    uint32_t i = 0;
    for (const Display& d : displays) {
      SLWUMA_GUIDisplayModeItem& e = *Item(i++);
      e.bAttached = d.inUse;
      std::u16string name(d.name);
      std::copy(name.begin(), name.end(), e.szLabel);
      e.iDisplay = d.index;
      e.cx = d.width;
      e.cy = d.height;
      e.qSplitHorizontal = d.horizontal;
      e.qSplitVertical = d.vertical;
    }
  }
  SLWUMA_GUIDisplayModeItem* Item(uint32_t i) {
    return CLumacoreClientDispSplitAdjust::Entry(control->Member(0), i);
  }
};

struct Window {
  CLumacoreClientDispSplitAdjust dialog;
  // active: shown and given the focus (a window that ends at once is only shown).
  explicit Window(LWCommonServiceControl* control, bool active = true) : dialog(control, nullptr) {
    dialog.show();
    if (!active) return;
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
  CHListBox* List() { return dialog.findChild<CHListBox*>(ControlName(57148)); }
  QLineEdit* Edit(int id) { return dialog.findChild<QLineEdit*>(ControlName(id)); }
  QSpinBox* Spin(int id) { return dialog.findChild<QSpinBox*>(ControlName(id)); }
  QPushButton* Button(int id) { return dialog.findChild<QPushButton*>(ControlName(id)); }
  QStringList Lines() {
    QStringList lines;
    for (int i = 0; i < List()->count(); ++i) lines << List()->item(i)->text();
    return lines;
  }
  bool Filled() {
    return WaitUntil([&] { return List()->count() > 0 || !dialog.isVisible(); }, kWaitMs);
  }
  void ClickLine(int line) {
    CHListBox* list = List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(line)).center());
  }
  void Type(int id, const QString& text) { testing_support::TypeOver(Edit(id), text); }
  void ClickSpinUp(int id) { testing_support::ClickSpinUp(Spin(id)); }
};

const Display kLeft{1, u"Left", 0, 1920, 1080, 0, 0};
const Display kUnused{0, u"Unused", 1, 800, 600, 0, 0};
const Display kUnnamed{1, u"", 2, 1280, 800, 2, 1};

TEST(DispSplitWindow, ListsTheDisplaysInUseWithTheirPartsAndTheDesktopKind) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const struct {
    int32_t kind;
    const char* text;
  } kinds[] = {{0, "single or clone view desktop"},
               {1, "multi view desktop"},
               {2, "horizontal spanned view desktop"},
               {3, "vertical spanned view desktop"},
               {7, "unknown configurated desktop"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.text);
    ServiceList service({kLeft, kUnused, kUnnamed}, k.kind);
    Window window(service.control.get());
    ASSERT_TRUE(window.Filled());
    ASSERT_TRUE(window.dialog.isVisible());
    EXPECT_EQ(window.dialog.windowTitle(), QStringLiteral("display split options"));
    // Not in use: no line. 3 across and 2 down: down first. Without a name: its number.
    EXPECT_EQ(window.Lines(), (QStringList{QStringLiteral("Left  1920x1080"),
                                           QStringLiteral("Display 3  1280x800  2x3 parts")}));
    EXPECT_EQ(window.List()->item(1)->data(Qt::UserRole).toInt(), 2) << "its entry";
    EXPECT_EQ(window.Edit(57179)->text().toStdString(), k.text);
    EXPECT_TRUE(window.Edit(57179)->isReadOnly());
    EXPECT_FALSE(window.List()->HasOwnFont()) << "the window's font";
    EXPECT_FALSE(window.Button(4)->isEnabled()) << "nothing to apply";
    if (k.kind == 1) testing_support::SaveScreenshot(&window.dialog, "display_split_options");
  }
}

TEST(DispSplitWindow, PartsAreEditedByMouseKeysAndUpDownsAndMarkedUntilTheyAreTheCoresAgain) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  ServiceList service({kLeft, kUnused, kUnnamed});
  Window window(service.control.get());
  ASSERT_TRUE(window.Filled());
  QLineEdit* across = window.Edit(57160);
  QLineEdit* down = window.Edit(57161);
  window.ClickLine(1);
  EXPECT_EQ(across->text(), QStringLiteral("3"));
  EXPECT_EQ(down->text(), QStringLiteral("2"));
  for (QWidget* w :
       std::initializer_list<QWidget*>{across, down, window.Spin(57272), window.Spin(57273)}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
  // The selected display's working entry, as the window keeps it.
  const auto working = [&] {
    const SLWUMA_GUICtrlData& copy = window.dialog.workingCopy;
    for (uint32_t i = 0; i < CLumacoreClientDispSplitAdjust::EntryCount(copy); ++i) {
      const SLWUMA_GUIDisplayModeItem* e = CLumacoreClientDispSplitAdjust::Entry(copy, i);
      if (e->iDisplay == 2) return std::pair<int, int>{e->qSplitHorizontal, e->qSplitVertical};
    }
    return std::pair<int, int>{-1, -1};
  };
  const QString changed = QStringLiteral("Display 3  1280x800  2x3 parts  Changed");

  const struct {
    const char* what;
    std::function<void()> act;
    const char* acrossText;
    std::pair<int, int> stored;
  } steps[] = {
      {"typed 5 and Enter", [&] { window.Type(57160, QStringLiteral("5")); }, "5", {4, 1}},
      {"Up in the edit", [&] { QTest::keyClick(across, Qt::Key_Up); }, "6", {5, 1}},
      {"the wheel",
       [&] {
         QWheelEvent wheel(QPointF(2, 2), across->mapToGlobal(QPointF(2, 2)), QPoint(),
                           QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(across, &wheel);
       },
       "7",
       {6, 1}},
      {"the up-down", [&] { window.ClickSpinUp(57272); }, "8", {7, 1}},
      {"0 typed", [&] { window.Type(57160, QStringLiteral("0")); }, "1", {0, 1}},
      {"an empty edit left",
       [&] {
         across->setFocus();
         across->selectAll();
         QTest::keyClick(across, Qt::Key_Delete);
         down->setFocus();
       },
       "1",
       {0, 1}},
      {"a text without digits",
       [&] {
         across->setText(QStringLiteral("abc"));
         QTest::keyClick(across, Qt::Key_Return);
       },
       "1",
       {0, 1}},
      {"beyond the up-down's range",
       [&] { window.Type(57160, QStringLiteral("5000")); },
       "5000",
       {4999, 1}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(across->text().toStdString(), step.acrossText);
    EXPECT_EQ(across->cursorPosition(), across->text().size());
    EXPECT_EQ(working(), step.stored);
    EXPECT_EQ(window.Lines().value(1), changed);
    EXPECT_TRUE(window.Button(4)->isEnabled());
    EXPECT_TRUE(window.dialog.isVisible()) << "Enter does not press Ok";
    EXPECT_EQ(window.List()->GetCurSel(), 1);
    // Nothing reached the list the core gave.
    EXPECT_EQ(service.Item(2)->qSplitHorizontal, 2);
  }
  // Back to the core's split: no mark, nothing to apply.
  window.Type(57160, QStringLiteral("3"));
  EXPECT_EQ(window.Lines().value(1), QStringLiteral("Display 3  1280x800  2x3 parts"));
  EXPECT_FALSE(window.Button(4)->isEnabled());
  // Down on the down-count and the first display's up-down.
  QTest::keyClick(down, Qt::Key_Down);
  EXPECT_EQ(down->text(), QStringLiteral("1"));
  EXPECT_EQ(working(), (std::pair<int, int>{2, 0}));
  window.ClickLine(0);
  EXPECT_EQ(across->text(), QStringLiteral("1"));
  window.ClickSpinUp(57273);
  EXPECT_EQ(down->text(), QStringLiteral("2"));
  EXPECT_EQ(window.Lines(),
            (QStringList{QStringLiteral("Left  1920x1080  Changed"),
                         QStringLiteral("Display 3  1280x800  2x3 parts  Changed")}));
  testing_support::SaveScreenshot(&window.dialog, "display_split_options_changed");
}

TEST(DispSplitWindow, ARefusedSendKeepsTheWindowOpenAndTheListAsTheCoreHasIt) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  ServiceList service({kLeft, kUnused, kUnnamed});
  Window window(service.control.get());
  ASSERT_TRUE(window.Filled());
  window.ClickLine(0);
  window.Type(57160, QStringLiteral("2"));
  for (const int button : {4, 1}) {
    SCOPED_TRACE(button == 4 ? "Apply" : "Ok");
    QTest::mouseClick(window.Button(button), Qt::LeftButton);
    EXPECT_TRUE(window.dialog.isVisible());
    EXPECT_EQ(service.Item(0)->qSplitHorizontal, 0) << "the core's value is back";
    EXPECT_EQ(service.Item(0)->iCommand & lw::kDisplayItemSetSplit, 0);
    EXPECT_EQ(window.Lines().value(0), QStringLiteral("Left  1920x1080  Changed"));
    EXPECT_TRUE(window.Button(4)->isEnabled()) << "still pending";
    EXPECT_EQ(window.Edit(57160)->text(), QStringLiteral("2"));
  }
  EXPECT_EQ(window.dialog.ApplySplit(), 0);
}

TEST(DispSplitWindow, NewDataOfTheCoreKeepsTheSelectedLineAndThePendingEdits) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  ServiceList service({kLeft, kUnused, kUnnamed});
  Window window(service.control.get());
  ASSERT_TRUE(window.Filled());
  window.ClickLine(1);
  window.Type(57161, QStringLiteral("4"));
  // The core's new list: the unused display is in use now, the first one has a split.
  service.Fill({{1, u"Left", 0, 1920, 1080, 1, 0}, {1, u"Unused", 1, 800, 600, 0, 0}, kUnnamed});
  EXPECT_EQ(window.dialog.OnDisplayConfigChanged(SLWInteractMsg{kInteraction, 0, 2}), 1);
  // The working copy is what the window would send: a display whose split the core changed
  // meanwhile differs from it too.
  EXPECT_EQ(window.Lines(),
            (QStringList{QStringLiteral("Left  1920x1080  1x2 parts  Changed"),
                         QStringLiteral("Unused  800x600"),
                         QStringLiteral("Display 3  1280x800  2x3 parts  Changed")}));
  EXPECT_EQ(window.List()->GetCurSel(), 1) << "the same line";
  EXPECT_EQ(window.Edit(57161)->text(), QStringLiteral("1")) << "the line's display now";
  // The pending edit of the third display stays with it.
  window.ClickLine(2);
  EXPECT_EQ(window.Edit(57161)->text(), QStringLiteral("4"));
  // Messages of another interaction or type are not the window's.
  for (const SLWInteractMsg& other :
       {SLWInteractMsg{kInteraction + 1, 0, 2}, SLWInteractMsg{kInteraction, 0, 12},
        SLWInteractMsg{-1, 0, 2}}) {
    EXPECT_EQ(window.dialog.OnDisplayConfigChanged(other), 0);
  }
}

TEST(DispSplitWindow, OkWithoutPendingEditsClosesWithoutSendingAndCancelSendsNothing) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  for (const int button : {1, 2}) {
    SCOPED_TRACE(button);
    ServiceList service({kLeft, kUnnamed});
    Window window(service.control.get());
    ASSERT_TRUE(window.Filled());
    if (button == 2) {
      window.ClickLine(0);
      window.Type(57160, QStringLiteral("2"));
    }
    // A send would be refused and keep the window open.
    QTest::mouseClick(window.Button(button), Qt::LeftButton);
    EXPECT_FALSE(window.dialog.isVisible());
    EXPECT_EQ(window.dialog.result(), button);
    EXPECT_EQ(service.Item(0)->qSplitHorizontal, 0);
  }
}

TEST(DispSplitWindow, WithoutADisplayListTheWindowEndsWithCancel) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const struct {
    const char* what;
    std::function<void(ServiceList&)> spoil;
  } cases[] = {{"unbound", [](ServiceList& s) { s.control->interactionId = -1; }},
               {"no list", [](ServiceList& s) { Core().Destroy(s.control->Member(0)); }},
               {"no control", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServiceList service({kLeft});
    if (c.spoil) c.spoil(service);
    Window window(c.spoil ? service.control.get() : nullptr, false);
    ASSERT_TRUE(WaitUntil([&] { return !window.dialog.isVisible(); }, kWaitMs));
    EXPECT_EQ(window.dialog.result(), 2);
    EXPECT_EQ(window.List()->count(), 0);
    EXPECT_FALSE(window.List()->isEnabled());
  }
}

}  // namespace
}  // namespace lumadesk

// The multi-line list box in a real window: the sideways extent follows the longest line ever
// added, entries are as tall as their lines, the wheel moves three entries a notch, a selected
// entry is drawn over the whole extent, and a resize selects the first entry of a list without a
// selection.
#include "desk/adjust/h_list_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

int LineWidth(const CHListBox& list, const QString& line) {
  return QFontMetrics(list.DrawingFont()).horizontalAdvance(line) + 3;
}

// A wheel turn over the list; whether the list took it.
bool Wheel(CHListBox& list, int delta) {
  const QPointF at(10, 10);
  QWheelEvent event(at, list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  event.ignore();
  QApplication::sendEvent(list.viewport(), &event);
  return event.isAccepted();
}

TEST(HListBox, TheExtentFollowsTheLongestLineEverAddedUntilTheListIsReset) {
  CHListBox list;
  EXPECT_TRUE(list.HasOwnFont());
  list.UseParentFont();
  EXPECT_FALSE(list.HasOwnFont());
  EXPECT_EQ(list.DrawingFont(), list.font());
  EXPECT_EQ(list.Extent(), 0);

  EXPECT_EQ(list.AddString(QStringLiteral("ab")), 0);
  const int shortWidth = LineWidth(list, QStringLiteral("ab"));
  EXPECT_EQ(list.Extent(), shortWidth);
  const QString longer = QStringLiteral("a much longer line than the first");
  EXPECT_EQ(list.AddString(longer), 1);
  EXPECT_EQ(list.Extent(), LineWidth(list, longer));
  // A shorter line and the removal of entries never narrow it.
  list.AddString(QStringLiteral("x"));
  delete list.takeItem(1);
  EXPECT_EQ(list.Extent(), LineWidth(list, longer));
  // Entries added past AddString do not widen it.
  list.addItem(longer + longer);
  EXPECT_EQ(list.Extent(), LineWidth(list, longer));

  list.ResetContent();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.Extent(), 0);
  // Three lines of 1, 2 and 3 characters: the third is measured.
  const QString three = QStringLiteral("W\nWW\nWWW");
  EXPECT_EQ(CHListBox::CountLines(three), 3);
  list.AddString(three);
  EXPECT_EQ(list.Extent(), LineWidth(list, QStringLiteral("WWW")));
  // Of two lines as long the first is measured, however wide the other is drawn.
  list.ResetContent();
  list.AddString(QStringLiteral("iii\nWWW"));
  EXPECT_EQ(list.Extent(), LineWidth(list, QStringLiteral("iii")));
}

TEST(HListBox, EntriesAreAsTallAsTheirLinesAndTheListScrollsSidewaysOverTheExtent) {
  QWidget window;
  window.resize(200, 300);
  auto* list = new CHListBox(&window);
  list->setGeometry(0, 0, 200, 300);
  const int height = QFontMetrics(list->font()).height();
  const struct {
    QString text;
    int lines;
  } cases[] = {{QString(), 1},
               {QStringLiteral("one"), 1},
               {QStringLiteral("one\ntwo"), 2},
               {QStringLiteral("\n\n\n"), 4},
               // Only the first 2047 characters are looked at: the breaks behind them do not count.
               {QString(2046, QLatin1Char('a')) + QStringLiteral("\n\n\n"), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.left(20).toStdString());
    EXPECT_EQ(list->MeasureItem(c.text), (height - 3) * c.lines + 8);
  }
  list->UseParentFont();
  const QString wide = QString(120, QLatin1Char('m'));
  list->AddString(wide);
  list->AddString(QStringLiteral("two\nlines"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(list->visualItemRect(list->item(1)).height(), (height - 3) * 2 + 8);
  ASSERT_GT(list->Extent(), list->viewport()->width());
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), list->Extent() - list->viewport()->width());
}

TEST(HListBox, TheWheelMovesThreeEntriesANotchAndAOneEntryListTakesItWithoutMoving) {
  CHListBox list;
  list.resize(200, 120);
  for (int i = 0; i < 30; ++i) list.AddString(QStringLiteral("entry %1").arg(i));
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QScrollBar* bar = list.verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  const struct {
    int delta;
    int top;
  } turns[] = {{-120, 3}, {-360, 6}, {-15, 9}, {120, 6}, {480, 3}, {120, 0}, {120, 0}};
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.delta);
    EXPECT_TRUE(Wheel(list, turn.delta));
    EXPECT_EQ(bar->value(), turn.top);
  }
  // Towards the end the top stops where the last entries fill the list.
  for (int i = 0; i < 20; ++i) Wheel(list, -120);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(list.viewport()->rect().intersects(list.visualItemRect(list.item(29))));

  list.ResetContent();
  list.AddString(QStringLiteral("alone"));
  EXPECT_TRUE(Wheel(list, -120)) << "the wheel is taken";
  EXPECT_EQ(bar->value(), 0);
}

TEST(HListBox, ASelectedEntryIsFilledAndFramedOverTheWholeExtentWhenScrolled) {
  CHListBox list;
  list.resize(160, 140);
  list.UseParentFont();
  list.AddString(QStringLiteral("a line wider than the list itself, much wider"));
  list.AddString(QStringLiteral("short"));
  list.AddString(QStringLiteral("two\nlines"));
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  list.SetCurSel(1);
  QApplication::processEvents();
  // The text of an entry that is not selected in the text colour (before the text scrolls away).
  {
    const QImage image = list.viewport()->grab().toImage();
    bool textSeen = false;
    const QRect lines = list.visualItemRect(list.item(2));
    for (int y = lines.top(); y <= lines.bottom() && !textSeen; ++y) {
      for (int x = 0; x < image.width() && !textSeen; ++x) {
        textSeen = image.pixelColor(x, y) == list.crText;
      }
    }
    EXPECT_TRUE(textSeen);
  }
  list.horizontalScrollBar()->setValue(list.horizontalScrollBar()->maximum());
  ASSERT_GT(list.horizontalScrollBar()->maximum(), 0);
  QApplication::processEvents();
  testing_support::SaveScreenshot(&list, "h_list_box_scrolled");
  const QImage image = list.viewport()->grab().toImage();
  const int right = list.viewport()->width() - 1;
  const QRect selected = list.visualItemRect(list.item(1));
  const QRect other = list.visualItemRect(list.item(0));
  // The frame in the highlight text colour at the right edge, the highlight inside it.
  EXPECT_EQ(image.pixelColor(right, selected.center().y()), list.crSelectText);
  EXPECT_EQ(image.pixelColor(right - 1, selected.top() + 1), list.crSelectBack);
  EXPECT_EQ(image.pixelColor(right, other.top() + 1), list.crBackground);
}

TEST(HListBox, AResizeSelectsTheFirstEntryOfAListWithoutASelectionAndOnlyTheUserIsReported) {
  CHListBox list;
  list.resize(200, 150);
  int reported = 0;
  QObject::connect(&list, &CHListBox::SelChange, [&] { ++reported; });
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  for (int i = 0; i < 5; ++i) list.AddString(QStringLiteral("entry %1").arg(i));
  EXPECT_EQ(list.GetCurSel(), -1);
  list.resize(210, 150);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return list.GetCurSel() == 0; }, 5000));
  list.SetCurSel(3);
  list.resize(220, 150);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return list.width() == 220; }, 5000));
  EXPECT_EQ(list.GetCurSel(), 3) << "a selection stays";
  EXPECT_EQ(reported, 0);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    list.visualItemRect(list.item(2)).center());
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_EQ(reported, 1);
}

}  // namespace
}  // namespace lumadesk

// The calibration information dialogs in real windows: the texts of problems, types, sizes and
// rows; the history list with its statuses and change counts; the right click that opens the
// detailed information of a file or, on the empty area, nothing; the load log read from a copy
// the core sorts.
#include "desk/dialogs/calib_info_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "core/imaging/records/calib_set_list.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/loaded_set_record.h"

namespace lumadesk {
namespace {

using testing_support::NewFolder;
using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 10000;

TEST(CalibInfoTexts, ProblemsTypesSizesAndRows) {
  CalibRowFields current;
  current.width = 1920;
  current.height = 1080;
  // Each bit's text begins with a space, so several run together: 0x28 is 0x08 plus 0x20 and gives
  // both texts, the lower bit first. The resolution in brackets needs the entry, so the case
  // without one ends before it. Bits with no text of their own share one closing text: 0x6001 sets
  // 0x2000 and 0x4000, yet the undocumented error is named once.
  struct Problem {
    uint32_t flags;
    bool withEntry;
    const char* text;
  } problems[] = {
      {0, true, "No problems"},
      {0x28, true, " Display not found The display has another resolution ( 1920, 1080)"},
      {0x20, false, " The display has another resolution"},
      {0x2000, true, " An undocumented error occurs"},
      {0x6001, true, " Corrupt new data An undocumented error occurs"},
      {0x1800, true, " Display was load as dummy only Failed to apply renderpipe state"},
  };
  for (const Problem& p : problems) {
    EXPECT_EQ(ProblemText(p.flags, p.withEntry ? &current : nullptr), QString::fromLatin1(p.text))
        << std::hex << p.flags;
  }
  // For type 2 the flags choose the text: none gives the LoD surface, 0x8000 the extended simple
  // one, and 0x8004, with bit 4 as well, the simple one. Types 8 and -1 have no text of their own
  // and must both fall back to the undocumented one.
  struct Type {
    int32_t type, flags;
    const char* text;
  } types[] = {{0, 0, "manual single display"},
               {1, 0, "any surface (obsolet)"},
               {2, 0, "any surface with LoD"},
               {2, 0x8004, "simple surface"},
               {2, 0x8000, "extended simple surface"},
               {3, 0, "extern data"},
               {7, 0, "extern 3D model"},
               {8, 0, "undocumented"},
               {-1, 0, "undocumented"}};
  for (const Type& t : types) {
    EXPECT_EQ(CalibTypeText(t.type, t.flags), QString::fromLatin1(t.text)) << t.type;
  }
  // The pairs sit on both sides of each unit change. KB are cut, not rounded: 1048575 bytes are
  // 1023.999 KB and show as 1023. MB are rounded to three decimals, so 1073741823 bytes, one short
  // of a GB, show as 1024.000 MB.
  struct Size {
    uint64_t bytes;
    const char* text;
  } sizes[] = {{1048575, "1023 KB"},
               {1048576, "1.000 MB"},
               {1073741823, "1024.000 MB"},
               {1073741824, "1.000 GB"},
               {0, "0 KB"}};
  for (const Size& s : sizes) EXPECT_EQ(FileSizeText(s.bytes), QString::fromLatin1(s.text));
  // The flags set both the indent and the dimension: 0x1 indents the name by four spaces, 0x401 by
  // two, and 0x2 leaves it at the margin with "multi" in place of the size, or "super multi" when
  // 0x800 is set too. A compound of -1 shows as a dash, while 0 is a real number and is printed.
  struct Row {
    int32_t flags, compound;
    const char* name;
    const char* dimension;
    const char* number;
  } rows[] = {{0x401, 2, "  Beamer", "1920x1080", "2"},
              {0x1, -1, "    Beamer", "1920x1080", "-"},
              {0x2, 0, "Beamer", "multi", "0"},
              {0x802, 3, "Beamer", "super multi", "3"}};
  for (const Row& r : rows) {
    CalibRowFields f = current;
    f.name = QStringLiteral("Beamer");
    f.flags = r.flags;
    f.compound = r.compound;
    // The values run year, month, weekday, day, hour, minute, second, millisecond, so the 5 is a
    // weekday and must not turn up in the expected text.
    f.created = {2027, 1, 5, 1, 14, 3, 9, 0};
    const QStringList texts = CalibRowTexts(f);
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts[0], QString::fromLatin1(r.name));
    EXPECT_EQ(texts[1], QString::fromLatin1(r.dimension));
    EXPECT_EQ(texts[2], QString::fromLatin1(r.number));
    EXPECT_EQ(texts[4], QStringLiteral("27.01.01 14:03:09"));
  }
  EXPECT_EQ(PathFileName(QStringLiteral("/data/sets/a.lws")), QStringLiteral("a.lws"));
  EXPECT_EQ(PathFolder(QStringLiteral("/data/sets/a.lws")), QStringLiteral("/data/sets/"));
  EXPECT_EQ(PathFileName(QStringLiteral("a.lws")), QStringLiteral("a.lws"));
  EXPECT_EQ(PathFolder(QStringLiteral("a.lws")), QString());
}

// A history of load records whose change blocks point at buffers of the test's own.
struct History {
  CLW_MDLG_CommonCalibChangeInfo::History records;
  // Per record, value 0 is the number of calibrations loaded and value 2 the number in the file:
  // the first record's 4 and 5 come out as "  4 /  5" in the list and as the two counts of the
  // detailed dialog.
  uint32_t summaries[3][4] = {{4, 0, 5, 0}, {2, 0, 2, 0}, {0, 0, 0, 0}};
  std::vector<lw::SLWCalibSetChangeInfo> entries;

  History() {
    const std::string folder = NewFolder("history");
    const QString file = QString::fromStdString(folder + "/first.lws");
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray(2048, 'x'));
    out.close();
    // Two calibrations as found in the file, out of their compound order.
    entries.resize(2);
    // The zeroes also end the names, as the lambda below copies the characters without a
    // terminator. Fields left unset stay 0, which is why the left beamer's state reads as "No
    // problems".
    std::memset(static_cast<void*>(entries.data()), 0, entries.size() * sizeof entries[0]);
    const auto name = [](lw::SLWCalibSetChangeInfo& e, const char16_t* text) {
      std::u16string s(text);
      std::copy(s.begin(), s.end(), e.name);
    };
    name(entries[0], u"Right beamer");
    entries[0].state = 0x28;
    entries[0].width = 1920;
    entries[0].height = 1080;
    entries[0].tCorrGeom = 2;
    entries[0].fExtCalib = 0x8004;
    entries[0].compoundID = 5;
    entries[0].superCompoundID = -1;
    name(entries[1], u"Left beamer");
    entries[1].width = 1280;
    entries[1].height = 800;
    entries[1].compoundID = 1;
    entries[1].superCompoundID = -1;
    const int results[3] = {1, 1, 0};
    // The empty path in the middle is what makes list rows and history positions drift apart: row
    // 1 stands for record 2.
    const QString paths[3] = {file, QString(), QStringLiteral("missing.lws")};
    for (int i = 0; i < 3; ++i) {
      auto record = std::make_unique<LoadedSetRecord>();
      record->Fill(paths[i]);
      record->result = results[i];
      record->block.type = 21;
      record->block.initBuffer = reinterpret_cast<uint8_t*>(summaries[i]);
      record->block.initSize = 16;
      record->block.bOwned = 0;
      if (i == 0) {
        // The block keeps a bare pointer into the vector, so entries must not grow after this.
        record->block.workBuffer = reinterpret_cast<uint8_t*>(entries.data());
        record->block.workSize = static_cast<uint32_t>(entries.size() * sizeof entries[0]);
      }
      records.push_back(std::move(record));
    }
    // A record whose load failed before the core had a say, with no summary.
    auto failed = std::make_unique<LoadedSetRecord>();
    failed->Fill(QStringLiteral("/nowhere/broken.lws"));
    failed->result = -1;
    records.push_back(std::move(failed));
  }
  // The blocks point at memory that is not theirs, so they are emptied before any member goes.
  // Members are destroyed in reverse order, entries and summaries before records; without this,
  // the records would be destroyed while still holding pointers to buffers that are gone.
  ~History() {
    for (auto& r : records) {
      r->block.initBuffer = r->block.workBuffer = nullptr;
      r->block.initSize = r->block.workSize = 0;
    }
  }
};

QString Cell(QTableWidget* list, int row, int column) {
  QTableWidgetItem* item = list->item(row, column);
  return item != nullptr ? item->text() : QString();
}

// Clicks the right button on the list's viewport at point.
void RightClick(QTableWidget* list, QPoint point) {
  QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, point);
}

TEST(CalibInfoDialogs, HistoryRowsAndTheDetailsOfAFile) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  History history;
  CLW_MDLG_CommonCalibChangeInfo info(history.records, nullptr);
  bool detailsSeen = false, emptyAreaOpenedNothing = false;
  // The callback has to be registered before exec(), which blocks until the dialog closes;
  // everything up to info.accept() runs inside that modal loop.
  OnNextModal([&](QWidget*) {
    auto* files = FindControl<QTableWidget>(&info, 1348);
    ASSERT_NE(files, nullptr);
    // The record without a path is skipped; the rows keep their history positions.
    ASSERT_EQ(files->rowCount(), 3);
    EXPECT_EQ(Cell(files, 0, 1), QStringLiteral("Not all"));
    EXPECT_EQ(Cell(files, 0, 2), QStringLiteral("  4 /  5"));
    EXPECT_EQ(Cell(files, 0, 3), QStringLiteral("first.lws"));
    EXPECT_TRUE(Cell(files, 0, 4).endsWith(u'/'));
    EXPECT_EQ(Cell(files, 1, 1), QStringLiteral("Nothing"));
    EXPECT_EQ(files->item(1, 0)->data(Qt::UserRole).toInt(), 2);
    EXPECT_EQ(Cell(files, 2, 1), QStringLiteral("Error"));
    EXPECT_EQ(Cell(files, 2, 2), QString()) << "no summary, no change count";
    SaveScreenshot(&info, "calib_info_common");
    // The empty area under the rows: no menu.
    RightClick(files, QPoint(10, files->viewport()->height() - 5));
    QApplication::processEvents();
    emptyAreaOpenedNothing = QApplication::activePopupWidget() == nullptr;
    // The first row: the menu, its one item, the detailed information of that file.
    QTimer detailsWatch;
    QObject::connect(&detailsWatch, &QTimer::timeout, [&] {
      QWidget* details = QApplication::activeModalWidget();
      if (details == nullptr || details == &info || !details->isVisible()) return;
      detailsWatch.stop();
      auto* log = FindControl<QTableWidget>(details, 1350);
      auto* load = FindControl<QPlainTextEdit>(details, 1351);
      auto* file = FindControl<QPlainTextEdit>(details, 1352);
      ASSERT_NE(log, nullptr);
      // Sorted by compound number: the left beamer (1) before the right one (5).
      ASSERT_EQ(log->rowCount(), 2);
      EXPECT_EQ(Cell(log, 0, 1), QStringLiteral("Left beamer"));
      EXPECT_EQ(Cell(log, 0, 0), QStringLiteral("No problems"));
      EXPECT_EQ(Cell(log, 1, 0),
                QStringLiteral(" Display not found The display has another resolution ( 1920, "
                               "1080)"));
      EXPECT_EQ(Cell(log, 1, 6), QStringLiteral("simple surface"));
      EXPECT_TRUE(load->toPlainText().contains(QStringLiteral("Calibration(s) in file: \t\t5")));
      EXPECT_TRUE(
          load->toPlainText().contains(QStringLiteral("Successfully load calibration(s): \t4")));
      EXPECT_TRUE(file->toPlainText().contains(QStringLiteral("File name: \tfirst.lws")));
      EXPECT_TRUE(file->toPlainText().contains(QStringLiteral("File size: \t\t2 KB")));
      EXPECT_FALSE(file->toPlainText().contains(QStringLiteral("Last modified: \t-")));
      SaveScreenshot(details, "calib_info_detailed");
      detailsSeen = true;
      FindControl<QPushButton>(details, 1)->click();
    });
    detailsWatch.start(20);
    QTimer menuWatch;
    QObject::connect(&menuWatch, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      menuWatch.stop();
      QAction* show = menu->findChild<QAction*>(ControlName(33650));
      ASSERT_NE(show, nullptr);
      // Return on the active item goes through the menu's own key handling, which closes the menu
      // and triggers the action; QAction::trigger() alone would leave the menu open.
      menu->setActiveAction(show);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    menuWatch.start(20);
    // Both timers are started before this click, since it may not return until the menu and the
    // dialog behind it are closed; the timers then fire in those nested event loops.
    RightClick(files, files->visualItemRect(files->item(0, 0)).center());
    WaitUntil([&] { return detailsSeen; }, kWaitMs);
    info.accept();
  });
  info.exec();
  // Both flags start false, so the pair also catches a callback that did not run or left early at
  // one of its ASSERTs.
  EXPECT_TRUE(emptyAreaOpenedNothing);
  EXPECT_TRUE(detailsSeen);
}

}  // namespace
}  // namespace lumadesk

/*
 * Shows what was loaded into the program: one dialog lists the settings files of a load history
 * beside the calibrations the core holds now, and a second gives the details of a single history
 * record. A row is built in steps: raw core entries are copied out of a work buffer, reduced to
 * CalibRowFields, turned into texts by CalibRowTexts, given a status text in front and added by
 * AddRow. Both dialogs fill their lists on first show, so the core's state counts at that moment
 * and not at construction. A right click on a history row leads through a queued call and a menu
 * to the detail dialog.
 */
#include "desk/dialogs/calib_info_dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstring>

#include "core/api/exports/calibration_info.h"
#include "core/imaging/records/calib_set_list.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/loaded_set_record.h"
#include "desk/shell/string_table.h"

namespace lumadesk {
namespace {

constexpr int kCommandShowDetails = 33650;

// One list column. AddRow matches texts to columns by position alone, so the order of a column
// vector has to agree with the order of the texts passed with it.
struct Column {
  int stringId;
  int width;  // dialog units
  bool centred;
};

// The calibration columns of both calibration lists; the status column's width differs.
std::vector<Column> CalibColumns(int statusWidth) {
  // The status comes first and the other six follow the order of CalibRowTexts, to whose result
  // the callers prepend the status. A column added here needs its text at the same place there.
  return {{1041, statusWidth, true}, {1042, 220, false}, {1043, 100, true}, {1044, 80, true},
          {1045, 80, true},          {1046, 120, true},  {1047, 200, true}};
}

// Load time, status, #Changes, file name, file path.
std::vector<Column> HistoryColumns() {
  return {
      {1032, 120, true}, {1035, 50, true}, {1036, 70, true}, {1033, 170, true}, {1034, 180, true}};
}

// Creates an empty, read-only list that selects single whole rows. It has no parent yet; adding it
// to the dialog's layout gives it one. The dialog is passed only to convert the widths from dialog
// units to pixels.
QTableWidget* MakeList(int id, const std::vector<Column>& columns, QWidget* dialog) {
  auto* list = new QTableWidget(0, static_cast<int>(columns.size()));
  list->setObjectName(ControlName(id));
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setShowGrid(true);
  list->verticalHeader()->hide();
  list->horizontalHeader()->setStretchLastSection(false);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    auto* header = new QTableWidgetItem(LoadString(columns[static_cast<size_t>(i)].stringId));
    list->setHorizontalHeaderItem(i, header);
    list->setColumnWidth(
        i, DialogUnitsToPixels(dialog, columns[static_cast<size_t>(i)].width, 0).width());
  }
  return list;
}

// Appends one row. The columns must be the set the list was made with, since the alignment is
// looked up by the same index as the text. Surplus texts are dropped, and missing ones leave their
// cells without an item.
void AddRow(QTableWidget* list, const QStringList& texts, int itemData,
            const std::vector<Column>& columns) {
  const int row = list->rowCount();
  list->insertRow(row);
  for (int i = 0; i < texts.size() && i < list->columnCount(); ++i) {
    auto* item = new QTableWidgetItem(texts[i]);
    const bool centred = columns[static_cast<size_t>(i)].centred;
    item->setTextAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    // The number rides on the first cell only, so whoever needs it back must read column 0, as
    // OnContextMenu does.
    if (i == 0) item->setData(Qt::UserRole, itemData);
    list->setItem(row, i, item);
  }
}

// Prints year.month.day and the time with at least two digits each, so 5 March 2024 gives
// "24.03.05", or "2024.03.05" with the full year. A zeroed time is not treated as missing and
// prints as zeros.
QString TimeText(const lwos::SYSTEMTIME& t, bool fullYear) {
  return QString::asprintf("%.2i.%.2i.%.2i %.2i:%.2i:%.2i",
                           fullYear ? static_cast<int>(t.wYear) : t.wYear % 100, t.wMonth, t.wDay,
                           t.wHour, t.wMinute, t.wSecond);
}

// A file time as calendar time, without a time-zone conversion; "-" for none.
QString FileTimeText(const QDateTime& time) {
  if (!time.isValid()) return QStringLiteral("-");
  // The fields are taken in UTC, unlike those of LocalTime, which keeps the time as the QDateTime
  // expresses it.
  const QDateTime utc = time.toUTC();
  const QDate d = utc.date();
  const QTime c = utc.time();
  lwos::SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(d.year());
  t.wMonth = static_cast<uint16_t>(d.month());
  t.wDay = static_cast<uint16_t>(d.day());
  t.wHour = static_cast<uint16_t>(c.hour());
  t.wMinute = static_cast<uint16_t>(c.minute());
  t.wSecond = static_cast<uint16_t>(c.second());
  return TimeText(t, true);
}

// Splits the time into the fields TimeText prints. An invalid time yields all zeros rather than
// the "-" that FileTimeText returns.
lwos::SYSTEMTIME LocalTime(const QDateTime& time) {
  lwos::SYSTEMTIME t{};
  if (!time.isValid()) return t;
  t.wYear = static_cast<uint16_t>(time.date().year());
  t.wMonth = static_cast<uint16_t>(time.date().month());
  t.wDay = static_cast<uint16_t>(time.date().day());
  t.wHour = static_cast<uint16_t>(time.time().hour());
  t.wMinute = static_cast<uint16_t>(time.time().minute());
  t.wSecond = static_cast<uint16_t>(time.time().second());
  return t;
}

// Reads a fixed-size name field up to its terminator or, when the field is completely filled and
// has none, up to the capacity, so it never reads beyond the array.
QString Name(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return QString::fromUtf16(text, static_cast<qsizetype>(n));
}

// The calibrations the core holds, as the information list reads them.
CalibRowFields InfoFields(const lw::SLWCalibSetInfoEntry& e) {
  CalibRowFields f;
  f.name = Name(e.name, 128);
  f.width = e.width;
  f.height = e.height;
  f.calibType = e.methodWords[0];
  f.flags = e.flags;
  f.compound = e.compoundID;
  f.superCompound = e.superCompoundID;
  // The entry carries the creation time's first eight bytes (year, month, weekday, day).
  std::memcpy(&f.created, &e.timeValues[1], sizeof e.timeValues[1]);
  return f;
}

// A calibration as the load found it in the file.
CalibRowFields ChangeFields(const lw::SLWCalibSetChangeInfo& e) {
  CalibRowFields f;
  f.name = Name(e.name, 128);
  f.width = e.width;
  f.height = e.height;
  f.calibType = e.tCorrGeom;
  f.flags = static_cast<int32_t>(e.fExtCalib);
  f.compound = e.compoundID;
  f.superCompound = e.superCompoundID;
  f.created = e.tmCreated;
  return f;
}

QPlainTextEdit* MakeReadOnlyEdit(int id) {
  auto* edit = new QPlainTextEdit;
  edit->setObjectName(ControlName(id));
  edit->setReadOnly(true);
  // Room for the five lines it holds; the load log below takes the rest.
  edit->setFixedHeight(edit->fontMetrics().height() * 6 + 12);
  return edit;
}

QPushButton* AddOk(QVBoxLayout* layout, QDialog* dialog) {
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(ControlName(1));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
  return ok;
}

}  // namespace

// Joins the texts of all set bits in rising bit order without adding a separator. Bits 0 to 12 map
// to strings 1052 to 1064, so 0x3 gives string 1052 followed by 1053. Pass a null entry when the
// bits sum up several calibrations and no single size applies.
QString ProblemText(uint32_t problems, const CalibRowFields* entry) {
  if (problems == 0) return LoadString(1051);
  QString text;
  for (int bit = 0; bit <= 12; ++bit) {
    const uint32_t mask = 1u << bit;
    if ((problems & mask) == 0) continue;
    // With an entry at hand this bit names the actual size: string 1066 serves as a printf format
    // for width and height, so a changed or translated text must keep matching those two integers.
    // Without an entry the plain string 1057 is used, which is 1052 + 5.
    if (mask == 0x20) {
      text += entry != nullptr ? QString::asprintf(LoadString(1066).toUtf8().constData(),
                                                   entry->width, entry->height)
                               : LoadString(1057);
    } else {
      text += LoadString(1052 + bit);
    }
  }
  // Bits above 12 have no text of their own; however many are set, they add string 1065 once.
  if ((problems & ~0x1FFFu) != 0) text += LoadString(1065);
  return text;
}

// Returns an index into the kTexts table of CalibTypeText, always 0 to 10, so the two must change
// together. Only type 2 looks at the flags, and 0x4 wins over 0x8000: flags 0x8004 give 3, 0x8000
// gives 4, neither gives 2.
int CalibTypeIndex(int32_t calibType, int32_t flags) {
  switch (calibType) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      if ((flags & 0x4) != 0) return 3;
      return (flags & 0x8000) != 0 ? 4 : 2;
    default:
      // Types 3 to 7 move up by two to make room for the two variants of type 2, so 3 becomes 5
      // and 7 becomes 9. Negative and larger values end at 10, the last text.
      return calibType >= 3 && calibType <= 7 ? calibType + 2 : 10;
  }
}

QString CalibTypeText(int32_t calibType, int32_t flags) {
  static const char* const kTexts[] = {"manual single display",
                                       "any surface (obsolet)",
                                       "any surface with LoD",
                                       "simple surface",
                                       "extended simple surface",
                                       "extern data",
                                       "round cave model",
                                       "manual multi projector setup",
                                       "preceeding correction",
                                       "extern 3D model",
                                       "undocumented"};
  return QString::fromLatin1(kTexts[CalibTypeIndex(calibType, flags)]);
}

// The limits are one byte below 1 MB and 1 GB. Kilobytes are cut to whole numbers, so 1023 bytes
// show as "0 KB" and 1048575 bytes as "1023 KB", while 1572864 bytes show as "1.500 MB".
QString FileSizeText(uint64_t size) {
  if (size <= 0xFFFFF) return QString::asprintf("%u KB", static_cast<unsigned>(size / 1024));
  if (size <= 0x3FFFFFFF)
    return QString::asprintf("%.3f MB", static_cast<double>(size) / 1048576.0);
  return QString::asprintf("%.3f GB", static_cast<double>(size) / 1073741824.0);
}

// Returns six texts, for the columns after the status; the caller prepends that one.
QStringList CalibRowTexts(const CalibRowFields& f) {
  QString name = f.name;
  // The leading spaces indent the name like a tree level. Flag 0x400 is tested first, so an entry
  // with both flags gets two spaces, not four.
  if ((f.flags & 0x400) != 0) {
    name.prepend(QStringLiteral("  "));
  } else if ((f.flags & 0x1) != 0) {
    name.prepend(QStringLiteral("    "));
  }
  QString dimension;
  // Entries with one of these flags show a word in place of a pixel size; 0x800 takes precedence
  // over 0x2.
  if ((f.flags & 0x800) != 0) {
    dimension = QStringLiteral("super multi");
  } else if ((f.flags & 0x2) != 0) {
    dimension = QStringLiteral("multi");
  } else {
    dimension = QString::asprintf("%ix%i", f.width, f.height);
  }
  // Negative compound numbers mean none and show as "-"; 0 is a valid number and is printed.
  const auto number = [](int32_t n) {
    return n < 0 ? QStringLiteral("-") : QString::asprintf("%i", n);
  };
  return {name,
          dimension,
          number(f.compound),
          number(f.superCompound),
          TimeText(f.created, false),
          CalibTypeText(f.calibType, f.flags)};
}

// Accepts both kinds of separator and cuts after the last of either. A path without one is
// returned whole.
QString PathFileName(const QString& path) {
  const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return at < 0 ? path : path.mid(at + 1);
}

// The counterpart of PathFileName: it keeps the trailing separator, so folder and file name joined
// give the path again. Without a separator the folder is empty.
QString PathFolder(const QString& path) {
  const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return at < 0 ? QString() : path.left(at + 1);
}

// --- CLW_MDLG_DetailedFileLoadInfo ---------------------------------------------------------------

CLW_MDLG_DetailedFileLoadInfo::CLW_MDLG_DetailedFileLoadInfo(const LoadedSetRecord& record,
                                                             QWidget* parent)
    : QDialog(parent), record_(record) {
  setObjectName(ControlName(193));
  setWindowTitle(QStringLiteral("Detailed setting file load information"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("common file information:")));
  file_ = MakeReadOnlyEdit(1352);
  layout->addWidget(file_);
  layout->addWidget(new QLabel(QStringLiteral("common load information:")));
  load_ = MakeReadOnlyEdit(1351);
  layout->addWidget(load_);
  layout->addWidget(new QLabel(QStringLiteral("calibration load log:")));
  log_ = MakeList(1350, CalibColumns(200), this);
  layout->addWidget(log_, 1);
  AddOk(layout, this);
  resize(DialogUnitsToPixels(this, 402, 295));
}

void CLW_MDLG_DetailedFileLoadInfo::showEvent(QShowEvent* event) {
  // Showing a hidden dialog again sends another show event; the flag keeps the rows from being
  // added a second time.
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void CLW_MDLG_DetailedFileLoadInfo::OnInitDialog() {
  // The load log from a sorted copy of the core's change list; the copy is freed again.
  SLWChangeSummary summary;
  // The summary decides more than its own text box: without it the load log stays empty too, as
  // its count limits the rows read below.
  const bool haveSummary = record_.Summary(&summary);
  if (haveSummary && IsCoreLoaded()) {
    // Sorting works on this copy, so the order of the record's own block is left alone.
    SLWUMA_GUICtrlDataT copy(21, true);
    if (copy.CopyFrom(record_.block) == 1 && Core().SortAsCalibSetChangeInfo(copy) == 1) {
      const uint32_t fits = copy.workSize / sizeof(lw::SLWCalibSetChangeInfo);
      // Reads no more entries than the summary counts and no more than fit into the buffer. With a
      // count of 5 but room for 3 whole entries, 3 rows appear.
      const uint32_t n = std::min(summary.count, fits);
      const auto columns = CalibColumns(200);
      for (uint32_t i = 0; i < n; ++i) {
        lw::SLWCalibSetChangeInfo entry;
        // The buffer is plain bytes, so each entry is copied into a typed local instead of being
        // accessed through a cast pointer.
        std::memcpy(&entry, copy.workBuffer + i * sizeof entry, sizeof entry);
        const CalibRowFields fields = ChangeFields(entry);
        QStringList texts = CalibRowTexts(fields);
        texts.prepend(ProblemText(static_cast<uint32_t>(entry.state), &fields));
        AddRow(log_, texts, static_cast<int>(i), columns);
      }
    }
  }
  if (haveSummary) {
    // The count leaves out calibrations whose log entry could not be created, so they are added
    // for the total: a count of 5 with 1 failed shows 6 in the file.
    load_->setPlainText(
        QString::asprintf("Calibration(s) in file: \t\t%u\n", summary.count + summary.failed) +
        QString::asprintf("Successfully load calibration(s): \t%u\n", summary.loaded) +
        QString::asprintf("Failed to create calibration log: \t%u\n", summary.failed) +
        QStringLiteral("Common problems: \t\t\t%1\n").arg(ProblemText(summary.problems, nullptr)));
  } else {
    load_->clear();
  }
  if (!record_.path.isEmpty()) {
    // A file that was not found still gets its name and path, with "0 KB" as size and "-" for both
    // times.
    const QString size = record_.exists ? FileSizeText(static_cast<uint64_t>(record_.found.size()))
                                        : FileSizeText(0);
    const QDateTime none;
    file_->setPlainText(
        QStringLiteral("File name: \t%1\n").arg(PathFileName(record_.path)) +
        QStringLiteral("File path: \t%1\n").arg(PathFolder(record_.path)) +
        QStringLiteral("File size: \t\t%1\n").arg(size) +
        QStringLiteral("Time created: \t%1\n")
            .arg(FileTimeText(record_.exists ? record_.found.birthTime() : none)) +
        QStringLiteral("Last modified: \t%1\n")
            .arg(FileTimeText(record_.exists ? record_.found.lastModified() : none)));
  } else {
    file_->clear();
  }
}

// --- CLW_MDLG_CommonCalibChangeInfo --------------------------------------------------------------

CLW_MDLG_CommonCalibChangeInfo::CLW_MDLG_CommonCalibChangeInfo(const History& history,
                                                               QWidget* parent)
    : QDialog(parent), history_(history) {
  setObjectName(ControlName(191));
  setWindowTitle(QStringLiteral("Common calibration information"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("settings file history:")));
  files_ = MakeList(1348, HistoryColumns(), this);
  // Mouse presses in a table arrive at its viewport, not at the table itself, so the filter has to
  // sit there.
  files_->viewport()->installEventFilter(this);
  layout->addWidget(files_, 1);
  layout->addWidget(new QLabel(QStringLiteral("(right click on item for more information)")));
  layout->addWidget(new QLabel(QStringLiteral("current available calibrations:")));
  calibrations_ = MakeList(1349, CalibColumns(60), this);
  layout->addWidget(calibrations_, 1);
  AddOk(layout, this);
  resize(DialogUnitsToPixels(this, 402, 295));
}

void CLW_MDLG_CommonCalibChangeInfo::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void CLW_MDLG_CommonCalibChangeInfo::OnInitDialog() {
  const std::vector<Column> columns = HistoryColumns();
  for (size_t i = 0; i < history_.size(); ++i) {
    const LoadedSetRecord& record = *history_[i];
    // Records without a path are skipped but keep their place in the history.
    if (IsTextNonEmpty(record.path) == 0) continue;
    SLWChangeSummary summary;
    const bool haveSummary = record.Summary(&summary);
    QString status;
    if (record.result == 1) {
      // A successful load without a summary counts as one without problems. Only a summary that is
      // not clean turns 1037 into 1038.
      status = LoadString(!haveSummary || IsChangeSummaryClean(summary) == 1 ? 1037 : 1038);
    } else {
      status = LoadString(record.result == 0 ? 1039 : 1040);
    }
    const QString changes = haveSummary ? QString::asprintf(" %2.u / %2.u", summary.loaded,
                                                            summary.count + summary.failed)
                                        : QString();
    // The row carries the history index because skipped records shift the rows: if record 0 has no
    // path, record 1 lands in row 0 and still carries 1.
    AddRow(files_,
           {TimeText(LocalTime(record.loadTime), false), status, changes, PathFileName(record.path),
            PathFolder(record.path)},
           static_cast<int>(i), columns);
  }
  FillCalibrations();
}

void CLW_MDLG_CommonCalibChangeInfo::FillCalibrations() {
  if (!IsCoreLoaded()) return;
  SLWUMA_GUICtrlDataT list(21, true);
  Core().GetCalibrationInfo(list, nullptr, kInfinite);
  // The buffer is read only after the sort has reported 1; otherwise the list stays empty.
  if (Core().SortAsCalibSetInfo(list) != 1) return;
  const auto columns = CalibColumns(60);
  const uint32_t n = list.workSize / sizeof(lw::SLWCalibSetInfoEntry);
  for (uint32_t i = 0; i < n; ++i) {
    lw::SLWCalibSetInfoEntry entry;
    std::memcpy(&entry, list.workBuffer + i * sizeof entry, sizeof entry);
    QStringList texts = CalibRowTexts(InfoFields(entry));
    texts.prepend(LoadString(entry.bPlaceholder != 0 ? 1050 : 1049));
    AddRow(calibrations_, texts, static_cast<int>(i), columns);
  }
}

// Handles right presses on the history list and passes everything else on. The press is swallowed
// even beside the rows, so the table never sees it and the selection stays as it was.
bool CLW_MDLG_CommonCalibChangeInfo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == files_->viewport() && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    const QModelIndex at = files_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (at.isValid()) {
      // The menu is opened after the press is done with, as a message the dialog posts itself.
      const int row = at.row();
      // The row is captured by value because the event is gone when the queued call runs. With the
      // dialog as context, the call is dropped if the dialog is destroyed first.
      QMetaObject::invokeMethod(
          this, [this, row] { OnContextMenu(row); }, Qt::QueuedConnection);
    }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CLW_MDLG_CommonCalibChangeInfo::OnContextMenu(int row) {
  if (row < 0) return;
  QMenu menu(QStringLiteral("File history property"), this);
  menu.setObjectName(ControlName(192));
  QAction* show = menu.addAction(QStringLiteral("&Show detailed information"));
  show->setObjectName(ControlName(kCommandShowDetails));
  // Dismissing the menu returns null, which also ends here.
  if (menu.exec(QCursor::pos()) != show) return;
  // The menu ran its own event loop, so the row is checked against the list only now, and the
  // index it carries against the history.
  if (row >= files_->rowCount() || files_->item(row, 0) == nullptr) return;
  bool ok = false;
  const int position = files_->item(row, 0)->data(Qt::UserRole).toInt(&ok);
  if (!ok || position < 0 || position >= static_cast<int>(history_.size())) return;
  CLW_MDLG_DetailedFileLoadInfo details(*history_[static_cast<size_t>(position)], this);
  details.exec();
}

}  // namespace lumadesk

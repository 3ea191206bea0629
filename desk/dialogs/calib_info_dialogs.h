#pragma once
// The two report dialogs on loaded settings files: "Common calibration information"
// (CLW_MDLG_CommonCalibChangeInfo: the files loaded in this run and the calibrations the core
// holds now) and "Detailed setting file load information" (CLW_MDLG_DetailedFileLoadInfo: one
// file, its load summary and the per-calibration load log). Both only read.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/clock.h"

class QPlainTextEdit;
class QTableWidget;

namespace lumadesk {

struct LoadedSetRecord;

// The fields of one calibration a list row shows.
struct CalibRowFields {
  QString name;
  int32_t width = 0, height = 0;
  int32_t calibType = 0;
  int32_t flags = 0;
  int32_t compound = -1, superCompound = -1;
  lwos::SYSTEMTIME created{};
};

// The problem bits of a load as text, each bit's text in bit order; 0x20 names the current
// resolution when the entry's fields are given.
QString ProblemText(uint32_t problems, const CalibRowFields* entry);
// The index into the calibration type texts (0..10) and the text.
int CalibTypeIndex(int32_t calibType, int32_t flags);
QString CalibTypeText(int32_t calibType, int32_t flags);
// "%u KB" up to 0xFFFFF bytes, "%.3f MB" up to 0x3FFFFFFF, "%.3f GB" above.
QString FileSizeText(uint64_t size);
// A row's texts after the status: display, dimension, compound, super compound, created, type.
QStringList CalibRowTexts(const CalibRowFields& fields);
// "a/b/c" splits into "c" and "a/b/" (a path without a separator is all name).
QString PathFileName(const QString& path);
QString PathFolder(const QString& path);

class CLW_MDLG_DetailedFileLoadInfo : public QDialog {
  Q_OBJECT
 public:
  CLW_MDLG_DetailedFileLoadInfo(const LoadedSetRecord& record, QWidget* parent);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();
  const LoadedSetRecord& record_;
  QTableWidget* log_ = nullptr;
  QPlainTextEdit* load_ = nullptr;
  QPlainTextEdit* file_ = nullptr;
  bool initialised_ = false;
};

class CLW_MDLG_CommonCalibChangeInfo : public QDialog {
  Q_OBJECT
 public:
  using History = std::vector<std::unique_ptr<LoadedSetRecord>>;
  CLW_MDLG_CommonCalibChangeInfo(const History& history, QWidget* parent);

  // The history list's context menu for a row (a negative row: none).
  void OnContextMenu(int row);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog();
  void FillCalibrations();
  const History& history_;
  QTableWidget* files_ = nullptr;
  QTableWidget* calibrations_ = nullptr;
  bool initialised_ = false;
};

}  // namespace lumadesk

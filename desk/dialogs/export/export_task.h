#pragma once
// What the export and conversion dialogs share: the export task block (control type 35, the
// core's operation definition read as the dialogs name its fields), the format and task texts,
// and the base of the dialogs that answer the core's export and convert interactions: the
// progress bar over the progress block (member 0), the calibration list over the calibration-set
// change list (member 2), the file-name cleaning and the "&Cancel" that answers abort first.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "core/imaging/records/calib_set_list.h"
#include "core/runtime/records/export_records.h"
#include "desk/shell/dialog_bases.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace lumadesk {

struct LWAgentControl;

// The init buffer of control type 35: tRequest is iCategory, tRequestTaken iKind, fOptions
// fCommonParam, strPath szFolder, strFileName szFileName, bExtraData iWord.
using SLWExportTask = lw::SLWExportOpDef;

// Request words of an export task.
inline constexpr int32_t kExportRequestIdle = 0, kExportRequestExport = 1,
                         kExportRequestConvert = 3;
// Option bits the dialogs show.
inline constexpr uint32_t kOptNoVC = 0x2, kOptNoGeomCorr = 0x4, kOptNoMask = 0x10,
                          kOptSeparatedSplitDisp = 0x20, kOptUse3D = 0x800,
                          kOptAllToMaster = 0x1000, kOptVirtualContentRect = 0x2000,
                          kOptBlankUnusedSplitDispParts = 0x4000, kOptExtendedFileDef = 0x8000;
// Entry flags of the calibration-set change list and the mark of a selected entry.
inline constexpr uint32_t kEntryDisplayCompound = 0x2, kEntrySuperCompound = 0x800;
inline constexpr int32_t kEntrySelected = 0x4;

// The text of a tFormat value 0..23 ("" outside).
QString ExportFormatText(int32_t format);

// The file name as the dialogs take it: a four-character extension ("wall.lbx") and everything
// up to the last folder separator removed.
QString CleanExportFileName(QString text);
// A chosen path split after its last separator into the folder (with the separator, empty when
// there is none) and the name (extension removed).
void SplitExportPath(const QString& chosen, QString* folder, QString* name);

// A text field of the task block as text, and text into one (the core's multibyte); false when
// it does not fit with its terminator.
QString ExportText(const char* field, size_t size);
bool PutExportText(char* field, size_t size, const QString& text);

// The base of the interaction dialogs: the binding, its task block and list, the progress.
class CLWCommerceDialog : public CToolTipDialog {
  Q_OBJECT
 public:
  CLWCommerceDialog(int templateId, LWAgentControl* binding, QWidget* parent);

  // The core changed member m of interaction id: 1 done or not ours, 0 the re-read failed.
  virtual int OnInteractDataChanged(int32_t id, int32_t member);
  bool BoundTo(int32_t id) const;
  // The interaction the dialog answers; -1 once released.
  int32_t InteractionId() const;
  // Disables and empties the dialog, releases the binding and ends with Cancel.
  int CloseInteraction();

  // The result of a dialog that could not show its control data.
  static constexpr int kResultUnusable = 3;

 protected:
  bool OnInitDialog() override;
  // The first fill, once the dialog is on screen.
  virtual void DeferredStart() = 0;
  // The calibration list refilled (FillList unless a dialog shows it otherwise).
  virtual void RefreshList();
  virtual void RefreshControls() = 0;
  // The controls CloseInteraction disables and empties, besides the list and the progress bar.
  virtual void DisableAll() = 0;

  // Member usable: bound, its block valid with an init buffer (of at least the task's size for
  // member 1).
  bool Usable(int member) const;
  bool Idle() const;
  SLWExportTask* Task() const;
  // Sends member m: true when the core took it.
  bool Send(int member);
  // Releases the binding and ends the dialog with kResultUnusable.
  void EndUnusable();

  // The progress bar: with range from the block's maximum and step; position from work word 0.
  void RefreshProgress(bool withRange);
  // The entries of member 2 the list shows (all of them unless a dialog lists fewer).
  virtual bool Listed(const lw::SLWCalibSetChangeInfo& entry) const;
  // Empties the list and adds the listed entries (item data: entry index), the marked ones
  // selected; enabled only while idle.
  void FillList();
  // The entries of member 2 (none when it has no work buffer).
  lw::SLWCalibSetChangeInfo* Entries(uint32_t* count) const;
  // The list's selection into the entries' marks, sent once when one changed.
  void OnListSelection();
  int ListedSelections() const;
  // The file-name field applied; the "Select" chooser.
  void ApplyFileName(QLineEdit* field);
  void SelectFile(QLineEdit* pathField, QLineEdit* nameField);
  // "&Cancel": abort answered first, then closed.
  void OnCancel();
  // The layout's first rows: "Available calibrations:" and the list (several entries selectable,
  // disabled), whose selection goes to the core.
  void AddCalibrationList(QVBoxLayout* layout);
  // The layout's last rows: the progress bar, then the button that starts the work (run, id
  // runId, starting request) and "&Cancel", all disabled but "&Cancel"; the run button.
  QPushButton* AddProgressAndButtons(QVBoxLayout* layout, const QString& run, int runId,
                                     int32_t request);
  // The first fill's end: the list, the controls and the progress with its range, the bar on.
  void ShowAll();
  // The format or task list's choice at row at (none: the first) stored in tFormat and sent; a
  // refusal puts the old value back in the block and the list.
  void ChooseFormat(QComboBox* list, int at);
  // Sets the request word while idle and sends the task; a refusal sets it back to idle.
  void StartRequest(int32_t request);
  // Enter applies the file-name field when it has the focus, and elsewhere ends the dialog as
  // its default command does; Escape ends it.
  void keyPressEvent(QKeyEvent* event) override;

  LWAgentControl* binding_;
  QListWidget* list_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLineEdit* name_ = nullptr;
  bool filling_ = false;
};

}  // namespace lumadesk

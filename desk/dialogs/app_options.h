#pragma once
// The application options dialog (CLW_MDLG_AppOptions): a tree of eight option pages over a
// private copy of lumadesk's start configuration; Apply and OK merge the copy's changed values
// into the program's record, which the main window then hands to the core and writes to the ini
// file. CLW_ODLG_App_Super is the base of the pages: the copy they edit, the change notice
// (WM_LW_OPTION_CHANGED) they send the dialog once per field and Apply, and the controls they
// share (check boxes on flag bits, numeric edits with their step, lists with item data).
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "desk/shell/command_line.h"
#include "desk/shell/startup_settings.h"
#include "platform/os/win_values.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumadesk {

// The in-memory form of OrvaneLumadesk.ini.
using SLWStartConfig = LWStartupSettings;
using SLWCommandLineArgs = LWCommandLine;

// A page's first change of a field: wParam restart marker << 16 (1: takes effect at the next
// start), lParam the page.
inline constexpr uint32_t WM_LW_OPTION_CHANGED = lwos::WM_USER + 50;

class CLW_ODLG_App_Super : public QWidget {
  Q_OBJECT
 public:
  CLW_ODLG_App_Super(int templateId, SLWStartConfig* settings, const SLWCommandLineArgs* args,
                     int profile, QWidget* parent);

  // Delivers WM_LW_OPTION_CHANGED to the options dialog (its handler's result).
  std::function<int(uint32_t wParam, QWidget* page)> sendOptionChanged;

  // Keeps one bit of a flag word of the copy equal to a check box; 0 when the field is absent.
  int SyncCheckFlag(int32_t* value, uint32_t* changed, uint32_t presence, QCheckBox* box,
                    uint32_t valueBit, uint32_t fieldBit, int restart);
  // Whether the fill after the first show has run.
  bool IsSetUp() const { return setUpDone_; }
  // The fill the page does once it is shown (the deferred start).
  virtual void SetUp() {
    if (setUp_) setUp_();
  }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Sets the field's changed bit and tells the dialog, unless the bit is set already.
  void MarkChanged(uint32_t* changed, uint32_t bit, int restart);
  // Stores an int field when it differs and marks it; true when it changed.
  bool StoreInt(int32_t* field, int32_t value, uint32_t* changed, uint32_t bit, int restart);
  QCheckBox* Check(int id, const QString& text);
  QComboBox* Combo(int id);
  // A numeric edit applied by its handler on leaving it, on Enter, Up/Down and the wheel (one
  // step); with spin id, an up-down pair beside it that steps it too.
  QLineEdit* NumberEdit(int id, int step, std::function<void()> apply);
  QWidget* WithUpDown(QLineEdit* edit, int spinId);
  QLineEdit* TextEdit(int id, bool readOnly);
  // A text edit's handler runs on leaving it and on Enter (which it swallows).
  void EditHandlers(QLineEdit* edit, std::function<void()> apply);
  QPushButton* Button(int id, const QString& text);
  // A group box with a grid inside, added to the page.
  QGridLayout* Group(const QString& title);

  SLWStartConfig* settings_;
  const SLWCommandLineArgs* args_;
  int profile_;
  std::function<void()> setUp_;

 private:
  struct Numeric {
    int step;
    std::function<void()> apply;
  };
  std::map<QObject*, Numeric> numeric_;
  bool started_ = false;
  bool setUpDone_ = false;
};

class CLW_MDLG_AppOptions : public QDialog {
  Q_OBJECT
 public:
  CLW_MDLG_AppOptions(SLWStartConfig* program, const SLWCommandLineArgs* args, int profile,
                      QWidget* parent);
  ~CLW_MDLG_AppOptions() override;

  int GetApplyCount() const { return applyCount_; }
  int OnOptionChanged(uint32_t wParam, QWidget* page);
  void OnApply();
  int PageIndex() const { return pageIndex_; }
  CLW_ODLG_App_Super* Page() const { return page_.get(); }
  const SLWStartConfig& SettingsCopy() const { return copy_; }
  bool RestartNeeded() const { return restartNeeded_; }

  // The page class of an index (2..5, 7..10); null for the others.
  std::unique_ptr<CLW_ODLG_App_Super> MakePage(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void SetUp();
  int FillTree();
  void OnTreeSelChanged();
  void DestroyPage();

  SLWStartConfig* program_;
  const SLWCommandLineArgs* args_;
  int profile_;
  int applyCount_ = 0;
  SLWStartConfig copy_{};
  bool restartNeeded_ = false;
  int pageIndex_ = 0;
  std::unique_ptr<CLW_ODLG_App_Super> page_;
  QTreeWidget* tree_ = nullptr;
  QPushButton* apply_ = nullptr;
  QWidget* pageArea_ = nullptr;
  bool started_ = false;
};

// The pages, one per tree node.
#define LW_DESK_OPTION_PAGE(Name)                                                                 \
  class Name : public CLW_ODLG_App_Super {                                                        \
   public:                                                                                        \
    Name(SLWStartConfig* settings, const SLWCommandLineArgs* args, int profile, QWidget* parent); \
                                                                                                  \
   private:                                                                                       \
    struct Controls;                                                                              \
    std::shared_ptr<Controls> c_;                                                                 \
  };
LW_DESK_OPTION_PAGE(CLW_ODLG_App_Common_Common)
LW_DESK_OPTION_PAGE(CLW_ODLG_App_Common_Output)
LW_DESK_OPTION_PAGE(CLW_ODLG_App_Common_File)
LW_DESK_OPTION_PAGE(CLW_ODLG_App_Common_RC)
LW_DESK_OPTION_PAGE(CLW_ODLG_App_Calib_Common)
LW_DESK_OPTION_PAGE(CLW_ODLG_App_Calib_CamBased)
LW_DESK_OPTION_PAGE(CLW_ODLG_App_Calib_Manual)
LW_DESK_OPTION_PAGE(CLW_ODLG_App_Calib_MC)
#undef LW_DESK_OPTION_PAGE

}  // namespace lumadesk

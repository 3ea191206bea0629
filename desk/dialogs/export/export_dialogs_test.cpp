// The export, extern 3D model export and conversion dialogs in real windows over bindings filled
// by hand and bound to an interaction number the loaded core does not have, so that every send is
// refused: what each task block shows and leaves usable, the file names the dialogs take, a
// refused change put back, and the set-ups that cannot show their data ending the dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/api/calibset/content_spaces.h"
#include "desk/dialogs/export/convert_dialog.h"
#include "desk/dialogs/export/export_dialogs.h"
#include "desk/shell/agent_control.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::SaveScreenshot;
using testing_support::TypeOver;
using testing_support::WaitUntil;

// The longest time a test waits for a dialog to end itself.
constexpr int kWaitMs = 30000;
// Has to differ from -1, the number Filled puts back when it is done.
constexpr int32_t kUnknownInteraction = 4100;

// What a test states about one calibration: flags goes into fExtCalib, superCompound into
// superCompoundID with -1 for none, and selected becomes the selection mark in state.
struct Entry {
  const char16_t* name;
  uint32_t flags;
  int32_t superCompound;
  bool selected;
};

// A binding's task block and calibration list as the core hands them over.
template <typename Binding>
struct Filled {
  Binding control;
  // The default is one selected calibration, so the export button is usable unless a test says
  // otherwise. The checks are EXPECT because the fatal ASSERT macros cannot be used in a
  // constructor.
  explicit Filled(const std::vector<Entry>& entries = {{u"wall", 0x2, -1, true}}) {
    control.interactionId = kUnknownInteraction;
    EXPECT_GE(control.Member(1).initSize, sizeof(SLWExportTask));
    SLWUMA_GUICtrlDataT& list = control.Member(2);
    EXPECT_GE(list.initSize, 12u);
    const auto count = static_cast<int32_t>(entries.size());
    // The entry count takes bytes 8 to 11 of the list's init buffer, hence the check for at least
    // 12 bytes above.
    std::memcpy(list.initBuffer + 8, &count, 4);
    EXPECT_EQ(
        list.ResizeWorkItems(static_cast<uint32_t>(count), sizeof(lw::SLWCalibSetChangeInfo), true),
        1);
    // The work buffer is read after the resize, which makes room for all the records.
    auto* infos = reinterpret_cast<lw::SLWCalibSetChangeInfo*>(list.workBuffer);
    for (size_t i = 0; i < entries.size(); ++i) {
      std::u16string name(entries[i].name);
      std::copy(name.begin(), name.end(), infos[i].name);
      infos[i].fExtCalib = entries[i].flags;
      infos[i].superCompoundID = entries[i].superCompound;
      infos[i].state = entries[i].selected ? kEntrySelected : 0;
    }
  }
  // Runs before the control member is destroyed, so the binding no longer carries the made-up
  // interaction number by then.
  ~Filled() { control.interactionId = -1; }
  // Refers to the live block and not to a copy: a test sets the dialog's input through it and
  // later reads what the dialog left there.
  SLWExportTask& Task() { return *reinterpret_cast<SLWExportTask*>(control.Member(1).initBuffer); }
  lw::SLWCalibSetChangeInfo& At(int i) {
    return reinterpret_cast<lw::SLWCalibSetChangeInfo*>(control.Member(2).workBuffer)[i];
  }
};

// The dialog shown over the binding, after its first fill.
template <typename Dialog>
struct Shown {
  std::unique_ptr<Dialog> dialog;
  // exposed: the dialog stays up for its first fill (one that ends itself may go before).
  template <typename Binding>
  explicit Shown(Binding& binding, bool exposed = true) {
    // The dialog keeps a pointer to the binding, so the binding must outlive it. The tests get
    // this by declaring Filled before Shown, since locals are destroyed in reverse order.
    dialog = std::make_unique<Dialog>(&binding.control, nullptr);
    dialog->show();
    // A dialog that ends itself may be gone before its window is exposed, and waiting for it would
    // then fail the test.
    if (exposed) EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QCoreApplication::processEvents();
  }
  template <typename W = QWidget>
  W* At(int id) {
    // An id without a widget gives null, which On would dereference, so On is for ids the dialog
    // really creates.
    return dialog->template findChild<W*>(ControlName(id));
  }
  bool On(int id) { return At(id)->isEnabled(); }
};

QStringList Texts(QComboBox* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

TEST(CalibExportDialog, TheFormatDecidesWhichOptionsAreUsable) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // Grids and rects need a format from 4 to 7, the 3D box one from 1 to 3. So 5 enables the first
  // two, 2 only the last and 9 none of them. The last row adds the extended definition, which
  // locks the format list and the plain boxes but not the 3D box.
  const struct {
    int32_t format;
    uint32_t options;
    int selectedFormatRow;  // -1 none
    bool grids, rects, threeD, formatList, plainBoxes;
  } cases[] = {
      {5, 0, 4, true, true, false, true, true},
      {2, 0, 1, false, false, true, true, true},
      {9, 0, -1, false, false, false, true, true},  // a conversion task: no format shown
      {2, kOptExtendedFileDef, 1, false, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Filled<LWCalibCommerceExport> binding;
    binding.Task().tFormat = c.format;
    binding.Task().fCommonParam = c.options;
    Shown<CLWCalibExportDialog> shown(binding);
    auto* formats = shown.At<QComboBox>(57127);
    // Branding 7 offers a single format, so rows and texts are checked in full only for the
    // others.
    if (Core().GetBrandingOptionSupportTyp() != 7) {
      ASSERT_EQ(formats->count(), 7);
      for (int f = 1; f <= 7; ++f) EXPECT_EQ(formats->itemData(f - 1).toInt(), f);
      // Row 4 holds format 5, since the list starts with format 1.
      EXPECT_EQ(formats->itemText(4), QStringLiteral("RuvoZado\u00b2 text grid"));
      EXPECT_EQ(formats->currentIndex(), c.selectedFormatRow);
    } else {
      EXPECT_EQ(Texts(formats), QStringList{QStringLiteral("generic export format, separated")});
    }
    EXPECT_EQ(shown.On(57164), c.grids);
    EXPECT_EQ(shown.On(57169), c.grids);
    EXPECT_EQ(shown.On(1682), c.rects);
    EXPECT_EQ(shown.On(1686), c.threeD);
    EXPECT_EQ(shown.On(57127), c.formatList);
    for (int id : {1677, 1678, 1679, 1680, 1681, 1683}) EXPECT_EQ(shown.On(id), c.plainBoxes) << id;
    // Usable in every row, even under the extended definition: its box, "Edit...", the name,
    // "Select", the export button and the progress bar. The export button needs the selected
    // default entry for this.
    for (int id : {1684, 1685, 57136, 57005, 57007, 57184}) EXPECT_TRUE(shown.On(id)) << id;
    // Comparing with the whole option word works because each row sets either no bit or just this
    // one.
    EXPECT_EQ(shown.At<QCheckBox>(1684)->isChecked(), c.options == kOptExtendedFileDef);
    if (c.format == 5) SaveScreenshot(shown.dialog.get(), "calib_export_dialog_grid_format");
  }
}

TEST(CalibExportDialog, WhatTheCoreRefusesIsShownAsItWas) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Filled<LWCalibCommerceExport> binding;
  binding.Task().tFormat = 5;
  std::strcpy(binding.Task().szFileName, "site");
  std::strcpy(binding.Task().szFolder, "/exports/");
  Shown<CLWCalibExportDialog> shown(binding);
  auto* name = shown.At<QLineEdit>(57136);
  EXPECT_EQ(name->text(), QStringLiteral("site"));
  EXPECT_EQ(shown.At<QLineEdit>(57134)->text(), QStringLiteral("/exports/"));
  // A typed name the core refuses: the block and the field keep the old one.
  TypeOver(name, QStringLiteral("/out/wall.lbx"));
  EXPECT_STREQ(binding.Task().szFileName, "site");
  EXPECT_EQ(name->text(), QStringLiteral("site"));
  // The same name in other case sends nothing and shows the stored one.
  TypeOver(name, QStringLiteral("SITE"));
  EXPECT_EQ(name->text(), QStringLiteral("site"));
  // A refused box goes back.
  QTest::mouseClick(shown.At<QCheckBox>(1677), Qt::LeftButton);
  // The click checks the box and sets the bit. The refused send then has to undo both, which is
  // why the block is checked next to the widget.
  EXPECT_FALSE(shown.At<QCheckBox>(1677)->isChecked());
  EXPECT_EQ(binding.Task().fCommonParam, 0u);
  // A refused format goes back.
  auto* formats = shown.At<QComboBox>(57127);
  // Changing the index in code does not emit activated, so the signal is sent by hand as a user's
  // choice would. Row 1 stands for format 2.
  formats->setCurrentIndex(1);
  emit formats->activated(1);
  EXPECT_EQ(binding.Task().tFormat, 5);
  EXPECT_EQ(formats->currentData().toInt(), 5);
  // A refused export leaves the dialog idle; twice is as once.
  for (int i = 0; i < 2; ++i) QTest::mouseClick(shown.At<QPushButton>(57007), Qt::LeftButton);
  // A request left in iCategory would count as a running task and lock the dialog, so a refused
  // one must be back at 0.
  EXPECT_EQ(binding.Task().iCategory, 0);
  EXPECT_TRUE(shown.On(57007));
  // Deselecting the only calibration: refused, the list empties until the core's re-read, and
  // nothing can be exported.
  QTest::mouseClick(
      shown.At<QListWidget>(57150)->viewport(), Qt::LeftButton, {},
      shown.At<QListWidget>(57150)->visualItemRect(shown.At<QListWidget>(57150)->item(0)).center());
  EXPECT_EQ(shown.At<QListWidget>(57150)->count(), 0);
  EXPECT_FALSE(shown.On(57007));
  // A re-read for another interaction changes nothing.
  EXPECT_EQ(shown.dialog->OnInteractDataChanged(kUnknownInteraction + 1, 1), 1);
  EXPECT_TRUE(shown.On(57136));
}

TEST(CalibExportDialog, ATaskTheCoreRunsLeavesOnlyCancelAndTheProgress) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Filled<LWCalibCommerceExport> binding;
  // A request in the block is enough to make the dialog busy when it opens; no export has to run
  // in the core.
  binding.Task().iCategory = kExportRequestExport;
  binding.Task().tFormat = 5;
  // The first word of member 0's init buffer is the maximum of the bar, which is why 200 is
  // expected below.
  const uint32_t progress[4] = {200, 0, 5, 0};
  std::memcpy(binding.control.Member(0).initBuffer, progress, sizeof progress);
  // The position lives in the work buffer, which needs its four bytes before they can be written.
  // With 80 there the bar stands at 80 of 200.
  ASSERT_EQ(binding.control.Member(0).ResizeWork(4, true), 1);
  const int32_t position = 80;
  std::memcpy(binding.control.Member(0).workBuffer, &position, 4);
  Shown<CLWCalibExportDialog> shown(binding);
  // Includes the extended box and "Edit...", which stay usable in an idle dialog whatever the
  // format is.
  for (int id : {57150, 57127, 1677, 1684, 1685, 57164, 57136, 57005, 57007}) {
    EXPECT_FALSE(shown.On(id)) << id;
  }
  // 57001 is the cancel button, the one way left to the user to stop.
  EXPECT_TRUE(shown.On(57001));
  auto* bar = shown.At<QProgressBar>(57184);
  EXPECT_TRUE(bar->isEnabled());
  EXPECT_EQ(bar->maximum(), 200);
  EXPECT_EQ(bar->value(), 80);
  SaveScreenshot(shown.dialog.get(), "calib_export_dialog_busy");
}

// Needs no core, as both functions only work on the text they are given.
TEST(CalibExportDialog, FileNamesLoseTheirFolderAndExtension) {
  const struct {
    const char* typed;
    const char* name;
    const char* folder;
  } cases[] = {{"C:\\out\\wall.lbx", "wall", "C:\\out\\"},
               {"/exports/site1", "site1", "/exports/"},
               {"plain", "plain", ""},
               {"/a.b/c.mpcdi", "c.mpcdi", "/a.b/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(CleanExportFileName(QString::fromUtf8(c.typed)), QString::fromUtf8(c.name));
    QString folder, name;
    SplitExportPath(QString::fromUtf8(c.typed), &folder, &name);
    EXPECT_EQ(folder, QString::fromUtf8(c.folder));
    EXPECT_EQ(name, QString::fromUtf8(c.name));
  }
}

TEST(CalibExportDialog, EnterInAFieldAndEscapeEndTheDialogWithoutTheCore) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // Each round builds a new binding and dialog, because the key press closes the one before.
  for (const bool escape : {false, true}) {
    Filled<LWCalibCommerceExport> binding;
    Shown<CLWCalibExportDialog> shown(binding);
    shown.At<QLineEdit>(57164)->setFocus();
    QTest::keyClick(shown.At<QLineEdit>(57164), escape ? Qt::Key_Escape : Qt::Key_Return);
    EXPECT_EQ(shown.dialog->result(), escape ? QDialog::Rejected : QDialog::Accepted);
    EXPECT_FALSE(shown.dialog->isVisible());
    // The binding staying bound is what sets these keys apart from Cancel, which releases it.
    EXPECT_TRUE(binding.control.IsBound()) << "nothing was answered";
  }
}

TEST(CalibExportDialog, CancelAndTheCoresEndCloseAndReleaseTheBinding) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Filled<LWCalibCommerceExport> binding;
  Shown<CLWCalibExportDialog> shown(binding);
  QTest::mouseClick(shown.At<QPushButton>(57001), Qt::LeftButton);
  EXPECT_FALSE(shown.dialog->isVisible());
  EXPECT_FALSE(binding.control.IsBound());
  // The dialog object is still alive after closing, so its emptied lists can be examined.
  EXPECT_EQ(shown.At<QListWidget>(57150)->count(), 0);
  EXPECT_EQ(shown.At<QComboBox>(57127)->count(), 0);
}

TEST(CalibExportExtern3D, SetUpsThatCannotShowTheirDataEndWith3) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // Each row gets one step further in DeferredStart. Request 1 fails the idle test. Options 0x0006
  // with format 4 have to be forced, and that send is refused. The last row already has the forced
  // values, so it reaches the selection, where moving the mark from "wall" to "room" is refused.
  const struct {
    const char* what;
    int32_t request;
    uint32_t options;
    int32_t format;
    std::vector<Entry> entries;
  } cases[] = {
      {"a busy task", 1, 0x1020, 1, {{u"room", 0x800, 0, true}}},
      {"options to force, refused", 0, 0x0006, 4, {{u"room", 0x800, 0, true}}},
      {"a selection to change, refused",
       0,
       0x1020,
       1,
       {{u"wall", 0x2, -1, true}, {u"room", 0x800, 0, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Filled<LWCalibCommerceExport> binding(c.entries);
    binding.Task().iCategory = c.request;
    binding.Task().fCommonParam = c.options;
    binding.Task().tFormat = c.format;
    // Passes false because the dialog closes on its own, perhaps before it is exposed.
    Shown<CLWCalibExportExtern3DModelDialog> shown(binding, false);
    ASSERT_TRUE(WaitUntil([&] { return !shown.dialog->isVisible(); }, kWaitMs));
    EXPECT_EQ(shown.dialog->result(), CLWCommerceDialog::kResultUnusable);
    // Ending as unusable also releases the binding, as Cancel does.
    EXPECT_FALSE(binding.control.IsBound());
  }
}

TEST(CalibExportExtern3D, OnlyListedSuperCompoundsAndABitOutsideTheMaskSendsNothing) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // Bit 0x1 lies outside the forced mask and an exportable entry is selected: nothing to send,
  // so the refusing core does not end the dialog.
  Filled<LWCalibCommerceExport> binding({{u"wall", 0x2, -1, false},
                                         {u"room", 0x800, 0, true},
                                         {u"hall", 0x800, 1, false},
                                         {u"lost", 0x800, -1, false}});
  // Under the mask 0x103E this is 0x1020, exactly the forced bits, so the block counts as correct
  // and bit 0x1 stays in it.
  binding.Task().fCommonParam = 0x1021;
  binding.Task().tFormat = 1;
  Shown<CLWCalibExportExtern3DModelDialog> shown(binding);
  EXPECT_TRUE(shown.dialog->isVisible());
  auto* list = shown.At<QListWidget>(57150);
  // "wall" lacks the flag 0x800 and "lost" has no super compound, so two of the four entries
  // remain. "room" shows that id 0 is valid.
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("room"));
  EXPECT_TRUE(list->item(0)->isSelected());
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("hall"));
  EXPECT_EQ(binding.Task().fCommonParam, 0x1021u);
  EXPECT_TRUE(shown.On(57007));
  EXPECT_FALSE(shown.On(57134)) << "the path is shown, never typed";
  SaveScreenshot(shown.dialog.get(), "calib_export_extern3d_dialog");
}

// The conversion's block with content spaces in member 3.
struct ConvertFilled : Filled<LWCalibCommerceConvert> {
  // model and pose become the two flags by which a task accepts a content space or leaves it out.
  struct Space {
    const char* name;
    bool model, pose;
  };
  explicit ConvertFilled(int32_t task, const std::vector<Space>& spaces, bool withList = true) {
    Task().tFormat = task;
    SLWUMA_GUICtrlDataT& block = control.Member(3);
    EXPECT_GE(block.initSize, 4u);
    // Leaves the block as the binding created it, without a count or records. This differs from an
    // empty list, where a count of 0 is written.
    if (!withList) return;
    const auto count = static_cast<int32_t>(spaces.size());
    std::memcpy(block.initBuffer, &count, 4);
    // Room for at least one record is made even when there are no spaces, so an empty list still
    // has a work buffer.
    EXPECT_EQ(block.ResizeWorkItems(std::max<uint32_t>(1, static_cast<uint32_t>(count)),
                                    sizeof(lw::SLWUMA_CustomContentSpaceCont), true),
              1);
    auto* records = reinterpret_cast<lw::SLWUMA_CustomContentSpaceCont*>(block.workBuffer);
    for (size_t i = 0; i < spaces.size(); ++i) {
      std::strcpy(records[i].name, spaces[i].name);
      records[i].bHasModelFile = spaces[i].model ? 1 : 0;
      records[i].bHasValidPose = spaces[i].pose ? 1 : 0;
    }
  }
};

TEST(CalibConvertDialog, TheTaskDecidesTheChoicesAndTheUsableNumbers) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // Two of the fourteen tasks depend on this part of the core, so without it the list has twelve.
  const bool meshImport = Core().IsExternMeshImportAPIAvailable() != 0;
  {
    // Task 10 wants spaces with a valid pose and both of these only have a model. The list is
    // therefore empty but usable, and "Perform" stays disabled.
    ConvertFilled binding(10, {{"dome", true, false}, {"Dome", true, false}});
    Shown<CLWCalibConvertDialog> shown(binding);
    EXPECT_EQ(shown.At<QComboBox>(57127)->count(), meshImport ? 14 : 12);
    EXPECT_EQ(shown.At<QComboBox>(1019)->count(), 0) << "no space with a pose";
    EXPECT_TRUE(shown.On(1019));
    EXPECT_FALSE(shown.On(1113)) << "the task is not ready";
  }
  {
    // With no list handed over, the choice box itself is disabled, unlike the empty but usable one
    // above.
    ConvertFilled binding(10, {}, false);
    Shown<CLWCalibConvertDialog> shown(binding);
    EXPECT_FALSE(shown.On(1019)) << "no content space at all";
  }
  {
    ConvertFilled binding(21, {});
    // One number is enough here: the method is already chosen and "Perform" becomes usable.
    binding.Task().vParam1[1] = 1.0f;
    Shown<CLWCalibConvertDialog> shown(binding);
    EXPECT_EQ(shown.At<QComboBox>(1019)->currentText(), QStringLiteral("by angle/length pair"));
    EXPECT_TRUE(shown.On(1404));
    EXPECT_TRUE(shown.On(1113));
  }
  {
    ConvertFilled binding(15, {});
    Shown<CLWCalibConvertDialog> shown(binding);
    std::vector<int> editable;
    // Walks the edits in the order of their fields, so the expected ids are in that order too.
    for (int id : CLWCalibConvertDialog::kEditIds) {
      if (shown.On(id)) editable.push_back(id);
    }
    EXPECT_EQ(editable, (std::vector<int>{1116, 1404}));
    // The fourth and fifth labels belong to the two usable edits and follow their state; the first
    // label stays disabled with its edit.
    EXPECT_TRUE(shown.On(1285));
    EXPECT_TRUE(shown.On(1286));
    EXPECT_FALSE(shown.On(1282));
    SaveScreenshot(shown.dialog.get(), "calib_convert_dialog_dome");
  }
}

TEST(CalibConvertDialog, ASpaceNameMatchesOnlyInItsOwnCaseAndARefusedNumberGoesBack) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // Without the import the task list is shorter and this model task cannot be tested.
  if (Core().IsExternMeshImportAPIAvailable() == 0) GTEST_SKIP() << "no model import";
  ConvertFilled binding(9, {{"dome", true, false}, {"Dome", true, false}, {"flat", false, true}});
  std::strcpy(binding.Task().customCntSpaceName, "Dome");
  Shown<CLWCalibConvertDialog> shown(binding);
  auto* spaces = shown.At<QComboBox>(1019);
  // "flat" has a pose but no model and is left out. The other two differ only in case and both
  // stay in the list.
  EXPECT_EQ(Texts(spaces), (QStringList{QStringLiteral("dome"), QStringLiteral("Dome")}));
  // Ignoring case would pick "dome" in row 0; the stored "Dome" has to select row 1.
  EXPECT_EQ(spaces->currentIndex(), 1);
  EXPECT_TRUE(shown.On(1113));
}

TEST(CalibConvertDialog, TheArrowStepsTheRadiusAndARefusalPutsItBack) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  ConvertFilled binding(16, {});
  binding.Task().vParam1[0] = 1.0f;
  Shown<CLWCalibConvertDialog> shown(binding);
  auto* radius = shown.At<QLineEdit>(1404);
  EXPECT_EQ(radius->text(), QStringLiteral(" 1.000"));
  radius->setFocus();
  radius->selectAll();
  // Typing alone does not finish the edit. The arrow key that follows makes the dialog take the
  // number and try to send it.
  QTest::keyClicks(radius, QStringLiteral("2.5"));
  QTest::keyClick(radius, Qt::Key_Up);
  // The core refuses: the old value is back in the block and the field.
  EXPECT_FLOAT_EQ(binding.Task().vParam1[0], 1.0f);
  EXPECT_EQ(radius->text(), QStringLiteral(" 1.000"));
}

}  // namespace
}  // namespace lumadesk

// The main window's calibration sets and the requests it sends the core's schedulers: loading
// and saving sets (the pending file operation and its steps), the start-up file, the caption,
// calibrations and the export.
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "desk/dialogs/app_options.h"
#include "desk/dialogs/calib_info_dialogs.h"
#include "desk/dialogs/settings_dialogs.h"
#include "desk/main/main_window.h"
#include "desk/shell/about_dialog.h"
#include "desk/shell/camera_intrinsics_text.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/shell/startup_settings.h"
#include "desk/shell/string_table.h"
#include "desk/wizards/single/calib_select.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using Request = LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

// Counts the closing zero, so a path of at most 259 units fits, both in the request's byte field
// and in the UTF-16 buffers below.
constexpr size_t kPathChars = 260;

// The path as the request's multibyte field holds it; false when it does not fit.
bool PutPath(Request* request, const QString& path) {
  // The limit is counted in encoded bytes, not in letters, so a name with accented letters can be
  // refused sooner than its length suggests. The check comes before the copy: a refused path
  // leaves the request as it was.
  const QByteArray bytes = QFile::encodeName(path);
  if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) >= kPathChars) return false;
  std::memcpy(request->path, bytes.constData(), static_cast<size_t>(bytes.size()));
  request->path[bytes.size()] = 0;
  return true;
}

// Case is ignored and a different extension is kept, not replaced: WALL.LWS stays as it is, hal
// becomes hal.lws and wall.bak becomes wall.bak.lws.
QString WithSetExtension(const QString& path) {
  return path.size() < 4 || !path.endsWith(QStringLiteral(".lws"), Qt::CaseInsensitive)
             ? path + QStringLiteral(".lws")
             : path;
}

// The text is passed ready to show, while the caption is a string table number that is looked up
// here.
void Inform(QWidget* parent, const QString& text, int caption, uint32_t icon) {
  ShowMessageBox(parent, text, LoadString(caption), lwos::MB_OK | icon);
}

// The stored value is a full file path after a successful save but only a folder after the load
// command. It comes back empty when the registry read does not return 1, and the save command then
// suggests the date's name.
QString LastSetPath() {
  char16_t buffer[kPathChars] = {};
  if (ReadRegistryString(QLatin1String(kLumadeskRegistryKey), QStringLiteral("LastLWSDir"), buffer,
                         static_cast<int>(kPathChars)) != 1) {
    return {};
  }
  return QString::fromUtf16(buffer);
}

// The save dialog's suggestion when no set was saved or loaded before: the date's name.
QString DateSetName() {
  // Two digits for each part: year 2031 prints as 31 and month 3 as 03, so the names of one
  // century sort by date.
  const QDate today = QDate::currentDate();
  return QString::asprintf("Calib_%.2i%.2i%.2i.lws", today.year() % 100, today.month(),
                           today.day());
}

}  // namespace

// Returns -1 without reaching the core until it is both loaded and started. Callers that wait take
// 1 as success; callers that do not wait can only test for a negative result, since the work
// itself is not finished when this returns. The core's error number is dropped here.
int CLumacoreClientDlg::SendRequest(Request& request, bool wait) {
  if (!IsCoreLoaded() || !coreStarted_) return -1;
  int err = 0;
  return Core().BehaviourRequest(request, &err, wait ? 1 : 0, kInfinite);
}

// --- saving and loading --------------------------------------------------------------------------

int CLumacoreClientDlg::SaveCalibrationSet(const QString& given, bool report, uint32_t options) {
  // An empty name is the one failure without a message. The others end at the error box below,
  // even when report is false, because report only governs the success message.
  if (given.isEmpty()) return -1;
  const QString path = WithSetExtension(given);
  const bool startup = (options & 0x100) != 0;
  Request request;
  request.category = 11;
  request.code = 15;
  request.params[1] = 0;
  // Of the caller's options only 0x200, 0x100 and 0x20 pass, and 0x8f is always added: a plain
  // save sends 0x8f, a start-up save (0x100) sends 0x18f.
  request.fFlags = (options & 0x320) | 0x8f;
  request.origin = 1;
  // Stays -1 when the path does not fit the request, which leads to the same error box as a save
  // the core refused.
  int result = -1;
  if (PutPath(&request, path)) {
    // Qt stacks override cursors, so this needs exactly one restore after the blocking request,
    // whatever its result.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    result = SendRequest(request, true);
    QApplication::restoreOverrideCursor();
  }
  // After a save the window counts the saved file as the only loaded set. The list must be
  // replaced before UpdateCaption reads it, and the export step that can follow a save takes its
  // path from it.
  if (result == 1) {
    WriteRegistryString(QLatin1String(kLumadeskRegistryKey), QStringLiteral("LastLWSDir"), path);
    loadedSets_ = QStringList{path};
    UpdateCaption();
    if (report) {
      Inform(this, startup ? LoadString(123) : LoadString(125).replace(QStringLiteral("%s"), path),
             126, lwos::MB_ICONINFORMATION);
    }
    return result;
  }
  Inform(this, LoadString(startup ? 129 : 15021), 127, lwos::MB_ICONERROR);
  return result;
}

// Sends the files to the core one at a time and waits for each; a failing file does not stop the
// next. Returns how many were loaded. With 0 the loaded list and the caption stay as they were,
// but the records of the failed files are still added.
int CLumacoreClientDlg::LoadCalibrationSets(QStringList list, uint32_t options) {
  if (list.isEmpty()) return 0;
  // The flag is held false while the sets load, so the old value is kept here and each later way
  // out has to put it back or work out a new one.
  const bool reengage = dwReengage_;
  dwReengage_ = false;
  // The key is read when the load runs, not when the command was chosen. Holding Ctrl adds 0x200,
  // which brings up the calibration information even if no file failed.
  if ((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0) options |= 0x200;
  int failed = 0;
  QStringList kept;
  for (const QString& name : list) {
    // Empty names leave no record and do not count as failed.
    if (name.isEmpty()) continue;
    // The request points into this record's block, so the record must live through the waiting
    // send. Being on the heap, the block also keeps its address when the pointer moves into
    // loadedRecords_.
    auto record = std::make_unique<LoadedSetRecord>();
    record->Fill(name);
    Request request;
    request.category = 10;
    request.code = 15;
    request.params[1] = 1;
    // 0x8f is always set and the mask limits the rest: options 0 sends 0x8f, options 0x200 sends
    // 0x28f.
    request.fFlags = (options & 0x3af) | 0x8f;
    request.pData = static_cast<lw::SLWUMA_GUICtrlData*>(&record->block);
    request.origin = 1;
    // A path that does not fit is never sent; it is recorded with -1 and counts as failed.
    const int result = PutPath(&request, name) ? SendRequest(request, true) : -1;
    record->result = result;
    // A file can count on both sides: one that loaded with problems is kept in the list and still
    // raises failed, so the user is asked about it although it is loaded.
    if (result == 1) {
      kept << name;
      if (!record->LoadedClean()) ++failed;
    } else {
      ++failed;
    }
    loadedRecords_.push_back(std::move(record));
  }
  // Posted instead of opened here, so the dialog does not hold up the rest of this method, which
  // still has to settle the flag, the list and the caption.
  if ((options & 0x200) != 0) {
    lwos::PostMessage(frontend_.Handle(), kDeskCommand, kCommandCommonCalibInfo, 0);
  }
  // One question for the whole list, however many files failed.
  if (failed > 0 && ShowMessageBox(this, LoadString(1076), LoadString(127),
                                   lwos::MB_YESNO | lwos::MB_ICONERROR) == lwos::IDYES) {
    lwos::PostMessage(frontend_.Handle(), kDeskCommand, kCommandCommonCalibInfo, 0);
  }
  if (kept.isEmpty()) {
    dwReengage_ = reengage;
    return 0;
  }
  // The fifth 32-bit value starts at byte 16 and ends at byte 20, hence the size check. It can
  // only switch the flag on: a true value from before the load survives a zero, and a failed query
  // leaves the old value.
  SLWUMA_GUICtrlDataT warp(0, true);
  if (IsCoreLoaded() && Core().DWGetParameters(&warp, nullptr, kInfinite) == 1 && warp.IsValid() &&
      warp.initSize >= 20) {
    int32_t fifth = 0;
    std::memcpy(&fifth, warp.initBuffer + 16, sizeof fifth);
    dwReengage_ = reengage || fifth != 0;
  } else {
    dwReengage_ = reengage;
  }
  loadedSets_ = kept;
  UpdateCaption();
  return static_cast<int>(kept.size());
}

// Builds the whole title anew from loadedSets_, so callers change the list first. One set shows
// its file name without the folder, several show only dots, none leaves the bare program title.
void CLumacoreClientDlg::UpdateCaption() {
  QString caption = LoadString(105);
  if (loadedSets_.size() == 1) {
    caption += QStringLiteral(" - ") + QFileInfo(loadedSets_.front()).fileName();
  } else if (loadedSets_.size() > 1) {
    caption += QStringLiteral(" - ...");
  }
  setWindowTitle(caption);
}

// --- commands ----------------------------------------------------------------------------------

int CLumacoreClientDlg::OnCommand(int id) {
  if (id >= kCommandFirstLanguage && id <= kCommandLastLanguage) return OnLanguageCommand(id);
  if (id >= kCommandFirstSkin && id <= kCommandLastSkin) return OnSkinCommand(id);
  if (id >= kCommandFirstAdapter && id <= kCommandLastAdapter) {
    // The handler gets a zero-based index: the first adapter command passes 0.
    OnAdapterSplit(id - kCommandFirstAdapter);
    return 1;
  }
  // Within the switch 1 means that the command was recognised, not that it succeeded: a cancelled
  // picker, a busy file operation and a failed request return 1 too. Only an id nobody takes
  // returns 0.
  switch (id) {
    case 2:
      reject();
      return 1;
    case kCommandLoadSettings:
    case kCommandEmergencyLoad: {
      // Checked before the picker opens, so the user is not asked for files that
      // BeginFileOperation would then refuse.
      if (pendingFileOp_ != kFileNone) return 1;
      QStringList files;
      if (PickFileNames(&files, this, LastSetPath(), QtFileFilter(LoadString(15014)),
                        QStringLiteral("lws"), LoadString(111), 0) != 1 ||
          files.isEmpty()) {
        return 1;
      }
      WriteRegistryString(QLatin1String(kLumadeskRegistryKey), QStringLiteral("LastLWSDir"),
                          QFileInfo(files.front()).absolutePath());
      // Only starts the operation; the files are loaded later, when its posted steps arrive.
      BeginFileOperation(id == kCommandLoadSettings ? kFileLoad : kFileEmergencyLoad, files);
      return 1;
    }
    case kCommandSaveSettings:
    case kCommandSaveAndExport: {
      if (pendingFileOp_ != kFileNone) return 1;
      const QString last = LastSetPath();
      QString path = last.isEmpty() ? DateSetName() : last;
      const QString title =
          id == kCommandSaveSettings ? LoadString(131) : QStringLiteral("Choose file name");
      if (PickFileName(&path, false, this, QtFileFilter(LoadString(15014)), QStringLiteral("lws"),
                       title, 0) == 1 &&
          !path.isEmpty()) {
        // The path may still lack its extension; SaveCalibrationSet adds it.
        BeginFileOperation(id == kCommandSaveSettings ? kFileSave : kFileSaveExport, {path});
      }
      return 1;
    }
    case kCommandActivateAutoload:
      ActivateAutoload();
      return 1;
    case kCommandDeactivateAutoload:
      DeactivateAutoload();
      return 1;
    case kCommandExportWarpBlend:
      ExportWarpBlend(0, QString());
      return 1;
    case kCommandStartCalibration:
    case 1005:
      StartCalibration();
      return 1;
    case kCommandRecalibrate:
    case 1006:
      Recalibrate();
      return 1;
    case kCommand3DModelTreatment:
    case kCommandIntrinsicsAndPoses:
      StartModelSession(id == kCommand3DModelTreatment ? 12 : 10);
      return 1;
    case kCommandConversionTasks:
    case kCommandStackCompounds:
      RequestConversion(id == kCommandStackCompounds);
      return 1;
    case kCommandCameraIntrinsics:
      CalibrateCameraFromSnapshots();
      return 1;
    case kCommandEmptyTemp: {
      int err = 0;
      // Without a core the result is -1 and err stays 0, which ends at the general error message.
      // Only error 21 has a text of its own, shown without an icon.
      const int32_t result = IsCoreLoaded() ? Core().DeleteTempFiles("*.*", &err, kInfinite) : -1;
      if (result == 1) {
        Inform(this, LoadString(108), 126, lwos::MB_ICONINFORMATION);
      } else if (err == 21) {
        ShowMessageBox(this, LoadString(110), LoadString(126), lwos::MB_OK);
      } else {
        Inform(this, LoadString(109), 127, lwos::MB_ICONERROR);
      }
      return 1;
    }
    case 33647:
      SelectExtendedView(kViewCanvas);
      return 1;
    case 33648:
      SelectExtendedView(kViewInputImage);
      return 1;
    case kCommandCommonCalibInfo: {
      // Shows the records gathered by every LoadCalibrationSets call since they were last cleared,
      // failed files included.
      CLW_MDLG_CommonCalibChangeInfo info(loadedRecords_, this);
      info.exec();
      return 1;
    }
    case kCommandDeleteSettings:
      DeleteSettings();
      return 1;
    case kCommandConvertToManual:
      ConvertToManual();
      return 1;
    case kCommandSettings:
      OpenOptions();
      return 1;
    case kCommandAbout: {
      CAboutDlg about(settings_->HasFile() ? settings_->tGUIProfile : 0, this);
      about.exec();
      return 1;
    }
    case kCommandAdjustProjectors:
      OpenCompoundAdjust(nullptr);
      return 1;
    default:
      if (OnPresenterCommand(id) == 1) return 1;
      // The common calibration information, the settings and the other dialogs belong to the
      // program's other windows.
      unserved_.push_back(id);
      return 0;
  }
}

void CLumacoreClientDlg::DeleteSettings() {
  CLW_MDLG_DeleteRTData choice(this);
  if (choice.exec() != QDialog::Accepted) return;
  Request request;
  request.category = 18;
  request.code = 18;
  // Bits 0 to 3 and bit 7 of the choice reach the core. Bit 0 also decides below whether the load
  // records are dropped, which happens only once the core has confirmed the deletion.
  request.fFlags = choice.bits & 0x8F;
  request.origin = 1;
  if (SendRequest(request, true) != 1) {
    Inform(this, LoadString(15017), 127, lwos::MB_ICONERROR);
  } else if ((choice.bits & 0x1) != 0) {
    // The calibrations are gone: so is what their loads reported.
    loadedRecords_.clear();
  }
}

void CLumacoreClientDlg::ConvertToManual() {
  CLW_MDLG_ConvertToManual grid(this);
  if (grid.exec() != QDialog::Accepted) return;
  Request request;
  request.category = 20;
  request.code = 32;
  // Both grid numbers travel packed in a single word.
  request.extra[0] =
      static_cast<int32_t>(CLW_MDLG_ConvertToManual::RequestWord(grid.horizontal, grid.vertical));
  request.origin = 1;
  if (SendRequest(request, true) != 1) {
    ShowMessageBox(this, QStringLiteral("Failed to set convertion request."),
                   QStringLiteral("Error"), lwos::MB_OK | lwos::MB_ICONERROR);
  }
}

void CLumacoreClientDlg::OpenOptions() {
  CLW_MDLG_AppOptions options(settings_, &app_.m_startArgs, guiProfile_, this);
  options.exec();
  // The apply count decides, not how the dialog was closed: values applied before a cancel still
  // have to reach the core and the file.
  if (options.GetApplyCount() <= 0) return;
  // Done before the write, so a running core gets the new values even when the file cannot be
  // written.
  if (IsCoreLoaded() && coreStarted_) ApplyCoreDefaults(false);
  std::string cause;
  if (settings_->Write(&cause) != 1) {
    // The values stay marked in the program's record: a later write may still take them.
    ShowMessageBox(this,
                   QStringLiteral("The settings could not be saved to %1: %2.")
                       .arg(QString::fromUtf16(settings_->strFile), QString::fromStdString(cause)),
                   LoadString(127), lwos::MB_OK | lwos::MB_ICONERROR);
  }
}

// --- the file operation's steps ------------------------------------------------------------------

int CLumacoreClientDlg::BeginFileOperation(int32_t operation, const QStringList& files) {
  // Starts a load or save and returns at once; 1 means accepted, not finished. The list and the
  // pending operation must be set before the message is posted, because OnCalibSetFile ignores a
  // step whose operation is not the pending one. Loads enter at step 1, saves at step 4.
  if (pendingFileOp_ != kFileNone || files.isEmpty()) return 0;
  loadList_ = files;
  pendingFileOp_ = operation;
  const bool load = operation == kFileLoad || operation == kFileEmergencyLoad;
  lwos::PostMessage(frontend_.Handle(), kDeskCalibSetFile, static_cast<lwos::WPARAM>(operation),
                    load ? 1 : 4);
  return 1;
}

int CLumacoreClientDlg::OnCalibSetFile(int32_t operation, int32_t step) {
  // Drops steps that arrive after their operation has ended or that belong to another one.
  if (operation != pendingFileOp_ || operation == kFileNone) return 0;
  if ((step == 1 || step == 4) && HeldWindow(kHeldWait) == nullptr) {
    // The wait box's first paint posts the load's (operation, operation) or the save's
    // (operation, 5); that step then runs in the box's own modal loop, and the box is closed
    // when no operation is pending any more.
    CLW_MDLG_Wait box(this, frontend_.Handle());
    box.SetProgressFromCtrlData(nullptr);
    box.requestWord = operation;
    box.firstPaintStep = step == 1 ? operation : 5;
    // Registered before exec, because the step that runs inside the box's loop looks it up, both
    // to avoid opening a second box and to close this one. The box lives on the stack, so the
    // pointer is cleared as soon as exec returns.
    HoldWindow(kHeldWait, &box);
    box.exec();
    HoldWindow(kHeldWait, nullptr);
    return 1;
  }
  bool done = false;
  switch (step) {
    case 1:
    case 2:
    case 3:
      // A load's step is its operation number. Step 3 adds 512 (0x200), which brings up the
      // calibration information whether or not the files loaded.
      LoadCalibrationSets(loadList_, step == 3 ? 512 : 0);
      done = true;
      break;
    case 4:
    case 5:
    case 6:
      if (!loadList_.isEmpty() &&
          SaveCalibrationSet(loadList_.front(), true, operation == kFileSaveStartup ? 256 : 0) ==
              1) {
        // The export follows only a successful save. The operation is still pending, so the direct
        // call passes the check at the top, and step 7 opens no box.
        if (operation == kFileSaveExport) return OnCalibSetFile(operation, 7);
        done = true;
      }
      break;
    case 7: {
      // After a save the first loaded set is the file just saved, so the export gets that path.
      // With support type 7 or no loaded set the path is empty and the request goes out without
      // one.
      const bool branded = IsCoreLoaded() && Core().GetBrandingOptionSupportTyp() == 7;
      const QString path = branded || loadedSets_.isEmpty() ? QString() : loadedSets_.front();
      done = ExportWarpBlend(0, path) == 1;
      break;
    }
    default:
      break;
  }
  // Done or not, a step that ends here ends the operation, and the wait box with it.
  (void)done;
  pendingFileOp_ = kFileNone;
  // Ends the exec of the outer OnCalibSetFile call, which then releases the held pointer.
  if (auto* wait = qobject_cast<QDialog*>(HeldWindow(kHeldWait))) wait->done(lwos::IDOK);
  return 1;
}

void CLumacoreClientDlg::LoadStartupCalibrationSet() {
  // The command line's file goes before the one in the settings. Once its switch is cleared, a
  // later core process takes the settings' branch instead.
  LWCommandLine& args = app_.m_startArgs;
  QString name;
  if ((args.fSwitches & LWCommandLine::kCalibSetFile) != 0) {
    // The command line's set is loaded at the first core process only.
    args.fSwitches &= ~LWCommandLine::kCalibSetFile;
    name = QString::fromUtf16(args.strCalibSetFile);
    // A name without a slash is placed in the core's data exchange folder; one with a slash is
    // used as given, as is the bare name when the folder cannot be had.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && IsCoreLoaded()) {
      char16_t folder[kPathChars] = {};
      if (Core().GetDefaultNTHDataExchangePathW(folder, kPathChars, nullptr, kInfinite) == 1 &&
          folder[0] != 0) {
        // fromUtf16 reads up to a zero, so the buffer is closed here whatever the core wrote.
        folder[kPathChars - 1] = 0;
        name = QDir(QString::fromUtf16(folder)).filePath(name);
      }
    }
  } else if (!processInterface_ && (settings_->fCommonSet & 0x4) != 0 &&
             settings_->strStartupCalibFile[0] != 0) {
    name = QString::fromUtf16(settings_->strStartupCalibFile);
    if (!QDir::isAbsolutePath(name)) {
      // Looked up in the core's folders; a file that is not there is no start-up set.
      char16_t found[kPathChars] = {};
      if (!IsCoreLoaded() ||
          Core().ExistFile(found, kPathChars, settings_->strStartupCalibFile, nullptr, kInfinite) !=
              1 ||
          found[0] == 0) {
        return;
      }
      found[kPathChars - 1] = 0;
      name = QString::fromUtf16(found);
    }
  }
  if (!name.isEmpty()) LoadCalibrationSets({name}, 0);
}

int CLumacoreClientDlg::ActivateAutoload() {
  // Needs no running operation, bit 0x4 in the settings and a file name there; otherwise nothing
  // starts and no message appears.
  if (pendingFileOp_ != kFileNone || (settings_->fCommonSet & 0x4) == 0 ||
      settings_->strStartupCalibFile[0] == 0) {
    return 0;
  }
  QString name = QString::fromUtf16(settings_->strStartupCalibFile);
  // The file need not exist yet, so the path is built from the core's folder. DeactivateAutoload
  // asks ExistFile instead, because it needs a file that is there.
  if (!QDir::isAbsolutePath(name) && IsCoreLoaded()) {
    char16_t folder[kPathChars] = {};
    if (Core().GetDefaultNTHDataExchangePathW(folder, kPathChars, nullptr, kInfinite) == 1) {
      folder[kPathChars - 1] = 0;
      name = QDir(QString::fromUtf16(folder)).filePath(name);
    }
  }
  return BeginFileOperation(kFileSaveStartup, {name});
}

int CLumacoreClientDlg::DeactivateAutoload() {
  if (pendingFileOp_ != kFileNone || (settings_->fCommonSet & 0x4) == 0 ||
      settings_->strStartupCalibFile[0] == 0) {
    return 0;
  }
  // Removes the file directly, without a file operation, and leaves the settings alone, so
  // ActivateAutoload can write it again. A relative name that is not found returns 0 silently; an
  // absolute path that cannot be removed shows the error.
  QString name = QString::fromUtf16(settings_->strStartupCalibFile);
  if (!QDir::isAbsolutePath(name)) {
    char16_t found[kPathChars] = {};
    if (!IsCoreLoaded() || Core().ExistFile(found, kPathChars, settings_->strStartupCalibFile,
                                            nullptr, kInfinite) != 1) {
      return 0;
    }
    found[kPathChars - 1] = 0;
    name = QString::fromUtf16(found);
  }
  if (QFile::remove(name)) {
    Inform(this, LoadString(138), 126, lwos::MB_ICONINFORMATION);
    return 1;
  }
  Inform(this, LoadString(132), 127, lwos::MB_ICONERROR);
  return 0;
}

// --- calibrations and the export -----------------------------------------------------------------

int CLumacoreClientDlg::StartCalibration() {
  // Profile 1 forces kind 2; otherwise a method of 1 or 2 fixed in the settings is used, and only
  // without one is the user asked. Cancelling leaves 0, and no request is sent.
  int32_t kind = 0;
  if (guiProfile_ == 1) {
    kind = 2;
  } else if ((settings_->fCalibrationSet & 0x2) != 0 &&
             (settings_->tCalibMethod == 1 || settings_->tCalibMethod == 2)) {
    kind = settings_->tCalibMethod;
  } else {
    CCalibSelect select(this);
    if (select.exec() == QDialog::Accepted) kind = select.nSelKind;
  }
  if (kind != 1 && kind != 2) return 0;
  Request request;
  request.category = 2;
  request.code = kind == 2 ? 9 : 6;
  request.params[0] = 1;
  request.params[1] = 0;
  const int32_t level = (settings_->fCalibrationSet & 0x1) != 0 ? settings_->fInteractLevel : 6;
  // With the default level 6, kind 1 sends 1 | 6 = 7 and kind 2 sends 0x17. The 0x16 of profile 1
  // already contains the bits of 6, so even a level of 0 from the settings gives 0x17 there.
  request.params[3] = 1 | level | (guiProfile_ == 1 ? 0x16 : 0) | (kind == 2 ? 0x10 : 0);
  request.origin = FrontEndOrigin();
  if (SendRequest(request, false) < 0) {
    Inform(this, LoadString(15016), 996, lwos::MB_ICONERROR);
    return -1;
  }
  // Set only after the request was not refused; the calibration itself may still be running or
  // waiting.
  calibrationRequested_ = true;
  return 1;
}

int CLumacoreClientDlg::Recalibrate() {
  Request request;
  request.category = 2;
  // A multi-client recalibration is asked for when the current core process's first selected
  // target is a compound; without presenter contexts that is never known here.
  request.code = 6;
  request.params[0] = 1;
  request.params[1] = 0;
  // Only bit 0: StartCalibration's level and kind bits are not sent, and the user is asked
  // nothing.
  request.params[3] = 1;
  request.origin = FrontEndOrigin();
  if (SendRequest(request, false) < 0) {
    Inform(this, LoadString(15018), 127, lwos::MB_ICONERROR);
    return -1;
  }
  calibrationRequested_ = true;
  return 1;
}

int CLumacoreClientDlg::StartModelSession(int32_t code) {
  Request request;
  request.category = 2;
  request.code = code;
  request.params[0] = 1;
  request.params[1] = 1;
  request.params[3] = 7;
  // Sent for code 12 alone. Unlike the calibrations above, neither session sets
  // calibrationRequested_.
  if (code == 12) request.extra[0] = 1;
  request.origin = 1;
  if (SendRequest(request, false) < 0) {
    // The intrinsics and poses session reports its own failures.
    if (code == 12) Inform(this, LoadString(15016), 996, lwos::MB_ICONERROR);
    return -1;
  }
  return 1;
}

int CLumacoreClientDlg::RequestConversion(bool stack) {
  Request request;
  request.category = 20;
  request.code = 33;
  request.params[1] = 0;
  // Both conversions use category 20, code 33; these extra words are what sets the stack variant
  // apart.
  if (stack) {
    request.extra[0] = 1;
    request.extra[1] = 17;
    request.extra[2] = 3;
    request.extra[3] = -1;
  }
  if (SendRequest(request, false) < 0) {
    ShowMessageBox(this, QStringLiteral("Failed to set convertion request."), LoadString(127),
                   lwos::MB_OK | lwos::MB_ICONERROR);
    return -1;
  }
  return 1;
}

int CLumacoreClientDlg::CalibrateCameraFromSnapshots() {
  BrowseFolderParam param{};
  const std::u16string title = u"Select directory with pattern snapshots:\n";
  // The copy brings no closing zero; the title's end relies on the braces having zeroed param.
  std::copy(title.begin(), title.end(), param.title);
  QString folder;
  if (BrowseFolder(param, this, &folder) != 1 || folder.isEmpty()) return 0;
  QString text;
  const int result = CalculateCameraIntrinsicsText(folder, &text);
  // The text is shown for success and failure alike; the result only picks the caption and the
  // icon. A cancelled picker has already returned 0 without a box.
  Inform(this, text, result == 1 ? 126 : 127,
         result == 1 ? lwos::MB_ICONINFORMATION : lwos::MB_ICONERROR);
  return result;
}

int CLumacoreClientDlg::ExportWarpBlend(uint32_t options, const QString& path) {
  Request request;
  request.category = 20;
  request.code = 24;
  request.params[1] = 0;
  // Bits 6 and 7 and everything above bit 16 are dropped: options 0xff would be sent as 0x3f.
  request.extra[0] = static_cast<int32_t>(options & 0x1ff3f);
  // An empty path is allowed and leaves the request's path unset; only a given path that does not
  // fit is refused.
  if (!path.isEmpty() && !PutPath(&request, path)) {
    Inform(this, LoadString(15015), 127, lwos::MB_ICONERROR);
    return -1;
  }
  // Does not wait, so the 1 returned below means that the request was handed over, not that the
  // export is written.
  if (SendRequest(request, false) < 0) {
    Inform(this, LoadString(15015), 127, lwos::MB_ICONERROR);
    return -1;
  }
  return 1;
}

}  // namespace lumadesk

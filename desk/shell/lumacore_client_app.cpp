/*
 * Carries the program from its command line to the closing of the main window. InitInstance runs
 * the steps in a fixed order, because later ones need earlier ones: the core must be loaded before
 * it is called, and the settings must be read before the instance check and the language choice
 * use them. It returns false on each path, so the outcome is in exitCode_. ExitInstance then drops
 * the language object and the instance lock.
 */
#include "desk/shell/lumacore_client_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lang_support.h"
#include "desk/shell/profile_file.h"
#include "desk/shell/string_table.h"
#include "platform/os/message_box.h"
#include "platform/os/runtime_folder.h"
#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

// Adapts the core's message box calls to ShowMessageBox. The window handle is ignored, so these
// boxes have no owner.
int32_t CoreMessageBox(lwos::HWND, const std::string& text, const std::string& caption,
                       uint32_t style) {
  return ShowMessageBox(nullptr, QString::fromStdString(text), QString::fromStdString(caption),
                        style);
}

bool IsReadable(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isReadable();
}

// Copies source over target through a temporary beside it.
bool CopyReplacing(const QString& source, const QString& target) {
  ProfileFile file;
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  // Asks for one byte more than the limit, so a file of exactly kMaxBytes passes and a longer one
  // is recognised without reading it all.
  const QByteArray bytes = in.read(ProfileFile::kMaxBytes + 1);
  if (bytes.size() > static_cast<qsizetype>(ProfileFile::kMaxBytes)) return false;
  file.Parse(bytes.toStdString());
  return file.Save(target.toStdString());
}

}  // namespace

// Blocks until the box is answered. A button set other than Yes/No or OK/Cancel gets a single OK
// button.
int32_t ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                       uint32_t style) {
  QMessageBox box(owner);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setText(text);
  box.setWindowTitle(caption);
  // The icon is compared as a whole field, not bit by bit, so at most one branch matches.
  const uint32_t icon = style & 0xF0;
  box.setIcon(icon == lwos::MB_ICONERROR         ? QMessageBox::Critical
              : icon == lwos::MB_ICONQUESTION    ? QMessageBox::Question
              : icon == lwos::MB_ICONWARNING     ? QMessageBox::Warning
              : icon == lwos::MB_ICONINFORMATION ? QMessageBox::Information
                                                 : QMessageBox::NoIcon);
  const uint32_t buttons = style & 0xF;
  const bool second = (style & lwos::MB_DEFBUTTON2) != 0;
  if (buttons == lwos::MB_YESNO) {
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    yes->setObjectName(ControlName(lwos::IDYES));
    no->setObjectName(ControlName(lwos::IDNO));
    box.setDefaultButton(second ? no : yes);
  } else if (buttons == lwos::MB_OKCANCEL) {
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    ok->setObjectName(ControlName(lwos::IDOK));
    cancel->setObjectName(ControlName(lwos::IDCANCEL));
    box.setDefaultButton(second ? cancel : ok);
  } else {
    box.addButton(QMessageBox::Ok)->setObjectName(ControlName(lwos::IDOK));
  }
  box.exec();
  // With no clicked button this yields no standard button, and the switch falls to its default
  // branch.
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  switch (pressed) {
    case QMessageBox::Yes:
      return lwos::IDYES;
    case QMessageBox::No:
      return lwos::IDNO;
    case QMessageBox::Cancel:
      return lwos::IDCANCEL;
    default:
      // A box closed without a button answers as Esc does: its cancelling button.
      if (box.clickedButton() == nullptr) {
        return buttons == lwos::MB_YESNO      ? lwos::IDNO
               : buttons == lwos::MB_OKCANCEL ? lwos::IDCANCEL
                                              : lwos::IDOK;
      }
      return lwos::IDOK;
  }
}

CLumacoreClientApp::CLumacoreClientApp() = default;

CLumacoreClientApp::~CLumacoreClientApp() {
  // Closes the descriptor only if ExitInstance has not already done so and set it to -1.
  if (instanceFd_ >= 0) close(instanceFd_);
}

// A configuration the core finds wins over the deployed one. Otherwise the deployed file is copied
// to the data folder and the path of the copy is returned, so the program works on its own copy.
// On false, path is left unchanged.
bool CLumacoreClientApp::FindStartConfiguration(std::string* path) {
  const QString name = QStringLiteral("%1.ini").arg(QLatin1String(kStartupSettingsName));
  char16_t found[260] = {};
  const std::u16string wide = name.toStdU16String();
  // Success needs both the return value 1 and a non-empty name in the buffer.
  if (Core().ExistFile(found, 260, wide.c_str(), nullptr, kInfinite) == 1 && found[0] != 0) {
    *path = lwos::Utf16ToUtf8(found);
    return true;
  }
  if (!dataFolderUsable) return false;
  const QString deployed = programFolder + QStringLiteral("Deploy/") + name;
  if (!IsReadable(deployed)) return false;
  const QString copy = dataFolder + QLatin1Char('/') + name;
  if (!CopyReplacing(deployed, copy)) return false;
  *path = copy.toStdString();
  return true;
}

// False means that the lock file could not be opened; another running copy is reported through
// alreadyRunning with a true result. Only the lock counts, not the file's existence, so a file
// left from an earlier run does no harm.
bool CLumacoreClientApp::TakeInstanceLock(bool* alreadyRunning) {
  *alreadyRunning = false;
  const std::string folder = lwos::GetRuntimeFolder();
  if (folder.empty()) return false;
  const std::string path = folder + "/" + kInstanceEventName;
  // O_CLOEXEC keeps the descriptor out of programs started from here, which could otherwise hold
  // the lock after this process ends. O_NOFOLLOW makes the open fail if the name is a symbolic
  // link.
  instanceFd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (instanceFd_ < 0) return false;
  // The lock lives as long as the process: a second copy finds it held.
  if (flock(instanceFd_, LOCK_EX | LOCK_NB) != 0) *alreadyRunning = true;
  return true;
}

bool CLumacoreClientApp::InitInstance(int argc, char** argv) {
  exitCode_ = 0;
  m_startArgs.Parse(ArgumentsOf(argc, argv));
  if (programFolder.isEmpty()) {
    // Resolves the link to the running executable, so the folder is that of the real file even
    // when the program was started through a symbolic link.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty()) {
      exitCode_ = 1;
      return false;
    }
    programFolder = QFileInfo(program).absolutePath();
  }
  // Later paths are made by plain concatenation and rely on this slash.
  if (!programFolder.endsWith(QLatin1Char('/'))) programFolder += QLatin1Char('/');

  std::string error;
  if (!LoadCoreLibrary((programFolder + QLatin1String(kCoreLibraryName)).toStdString(), &error)) {
    // The language object does not exist yet, so this box and the others shown before
    // InitLanguageSupport appear without its translation.
    ShowMessageBox(nullptr, LoadString(139).arg(QString::fromStdString(error)), LoadString(127),
                   lwos::MB_OK | lwos::MB_ICONERROR);
    exitCode_ = 1;
    return false;
  }
  lwos::SetMessageBoxHandler(&CoreMessageBox);

  if (dataFolder.isEmpty()) {
    dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Orvane/OrvaneLumadesk");
  }
  const QString parent = QFileInfo(dataFolder).absolutePath();
  // An existing folder is accepted at once; otherwise the parent is handled first, and the folder
  // itself only if that succeeded. Failure does not end the start: it only rules out installing
  // the deployed configuration and setting the core's path.
  dataFolderUsable =
      QFileInfo(dataFolder).isDir() ||
      (Core().CheckOrCreateDirectory(parent.toUtf8().constData(), 1, nullptr) == 1 &&
       Core().CheckOrCreateDirectory(dataFolder.toUtf8().constData(), 1, nullptr) == 1);
  if (dataFolderUsable) {
    Core().SetDefaultNTHDataExchangePath(dataFolder.toUtf8().constData(), nullptr, kInfinite);
  }

  std::string configuration;
  if (FindStartConfiguration(&configuration)) m_startupSettings.Read(configuration.c_str());
  // Runs after the read, and also when no configuration was found.
  m_startupSettings.SetDefaults();
  if (m_startupSettings.HasChanges()) m_startupSettings.Write();

  bool alreadyRunning = false;
  if (!TakeInstanceLock(&alreadyRunning)) {
    ShowMessageBox(nullptr, LoadString(128), LoadString(127), lwos::MB_OK | lwos::MB_ICONERROR);
    exitCode_ = 1;
    return false;
  }
  // The question appears only if another copy holds the lock and the settings do not allow
  // several. No is the default button, and closing the box counts as No. Declining leaves the exit
  // code at 0, since it is no failure.
  if (alreadyRunning && m_startupSettings.bAllowMultiInst == 0 &&
      ShowMessageBox(nullptr, LoadString(130), LoadString(126),
                     lwos::MB_YESNO | lwos::MB_ICONQUESTION | lwos::MB_DEFBUTTON2) != lwos::IDYES) {
    return false;
  }

  // The vendor identifier is used only when its bit in fInstallationSet is set.
  if ((m_startupSettings.fInstallationSet & 0x1) != 0) {
    const std::u16string extension = u"Orvane/" + lwos::Utf8ToUtf16(kStartupSettingsName) + u"_" +
                                     std::u16string(m_startupSettings.strVendorId);
    Core().SetRegistryPathExtension(extension.c_str(), nullptr, kInfinite);
  }

  uint32_t registryLanguage = 0;
  ReadRegistryDword(QLatin1String(kLumadeskRegistryKey), QStringLiteral("Language"),
                    &registryLanguage);
  const int32_t configured =
      (m_startupSettings.fInstallationSet & 0x4) != 0 ? m_startupSettings.language : 0;
  // The first non-zero source wins: command line, registry, configuration, then Automatic. With no
  // language on the command line, 1036 in the registry and 1031 in the configuration, the result
  // is 1036.
  languageRequested = (m_startArgs.fLanguage & 0x1) != 0 && m_startArgs.language != 0
                          ? m_startArgs.language
                      : registryLanguage != 0 ? static_cast<int32_t>(registryLanguage)
                      : configured != 0       ? configured
                                              : kLanguageAutomatic;
  // Comes before the main window is made, so that the window is built with the translation
  // installed. The result is ignored: if no object can be made, the program goes on with its
  // English texts.
  InitLanguageSupport(QString(), languageRequested);

  std::unique_ptr<QDialog> window = makeMainWindow ? makeMainWindow(*this) : nullptr;
  if (window) window->exec();
  // The settings are written while the window still exists. The window is then destroyed before
  // this method returns, and so before ExitInstance removes the language object.
  m_startupSettings.Write();
  window.reset();
  return false;
}

int CLumacoreClientApp::ExitInstance() {
  ExitLanguageSupport();
  if (instanceFd_ >= 0) {
    // Closing the descriptor releases the lock; the -1 keeps the destructor from closing the same
    // number again.
    close(instanceFd_);
    instanceFd_ = -1;
  }
  return exitCode_;
}

}  // namespace lumadesk

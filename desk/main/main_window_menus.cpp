// The main window's menu (144): its popups and items with their command ids as object names,
// the updates that enable, check or remove items before a popup shows, the language and skin
// commands, and the adapter popup of the screen split.
#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "desk/main/main_window.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lang_support.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/shell/string_table.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

// Must differ from every command id in the tables below, because BuildMenus turns any entry with
// this id into a separator.
constexpr int kSeparator = 0;

// One row of a popup table. BuildMenus tests the id before it reads the text, so only a separator
// may have a null text.
struct MenuItem {
  int id;  // kSeparator for a separator
  const char* text;
};

constexpr MenuItem kFileItems[] = {
    {kCommandLoadSettings, "&Load Settings"},
    {kCommandEmergencyLoad, "Load Settings (Emergency Load)"},
    {kCommandSaveSettings, "&Save Settings"},
    {kCommandSaveAndExport, "Save Settings && Export"},
    {kSeparator, nullptr},
    {kCommandActivateAutoload, "Activate Autoloading on Startup"},
    {kCommandDeactivateAutoload, "Deactivate Autoloading on Startup"},
    {kSeparator, nullptr},
    {kCommandExportWarpBlend, "&Export Warping  Blending"},
    {kSeparator, nullptr},
    {2, "E&xit"},
};
constexpr MenuItem kCalibrationItems[] = {
    {kCommandStartCalibration, "&Start Calibration"},
    {kCommandRecalibrate, "&Recalibrate"},
    {33422, "&Delete Settings"},
    {kCommandCommonCalibInfo, "Common calibration information"},
    {kSeparator, nullptr},
    {33627, "3D &Model treatment"},
    {33653, "Intrinsics and poses"},
    {33637, "Conversion tasks"},
    {33639, "Stack compound calibrations"},
    {33631, "&Convert to manual calibration"},
};
constexpr MenuItem kOptionsItems[] = {
    {kCommandScreenSplit, "&Screen Split"},
    {kCommandLanguage, "&Language"},
    {kSeparator, nullptr},
    {kCommandDesktopWarp, "&Desktop Warp Settings"},
    {33641, "Settings"},
};
constexpr MenuItem kExtrasItems[] = {
    {33638, "Save current output"},
    {33646, "Save current input"},
    {33654, "Calculate optimal content size"},
    {33642, "Custom content spaces"},
    {kCommandEmptyTemp, "Empty Temp  Directory"},
};
constexpr MenuItem kViewItems[] = {
    {33647, "Show virtual canvas"},
    {33648, "Show input stream"},
};
constexpr MenuItem kHelpItems[] = {
    {kCommandAbout, "&Info about this program"},
};

}  // namespace

// Builds the bar from the tables above. Each item carries its command id as object name, and that
// name is the only link from an action back to its command: MenuAction searches by it and
// UpdateMenu parses it.
void CLumacoreClientDlg::BuildMenus() {
  // The bar is attached through the window's layout, so one has to exist first.
  if (layout() == nullptr) new QVBoxLayout(this);
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(ControlName(144));
  layout()->setMenuBar(menuBar_);
  // Takes the table as auto because the arrays differ in length and the range loop needs the real
  // array type.
  auto add = [this](const char* title, const auto& items) {
    QMenu* menu = menuBar_->addMenu(tr(title));
    for (const MenuItem& item : items) {
      if (item.id == kSeparator) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(tr(item.text));
      action->setObjectName(ControlName(item.id));
      // The lambda runs long after this loop has ended, so it holds its own copy of the id.
      const int id = item.id;
      connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    // Item states are worked out just before the popup shows, so a change in the core needs no
    // menu update of its own.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    return menu;
  };
  add("&File", kFileItems);
  add("&Calibration", kCalibrationItems);
  add("&Options", kOptionsItems);
  add("&Extras", kExtrasItems);
  if (guiProfile_ == 2) add("&View", kViewItems);
  add("&Help", kHelpItems);
}

// Gives null before BuildMenus has run and for an item that UpdateMenuItem has deleted. The search
// covers the bar's descendants; the adapter items sit in a popup owned by the window and are not
// found here.
QAction* CLumacoreClientDlg::MenuAction(int id) const {
  return menuBar_ != nullptr ? menuBar_->findChild<QAction*>(ControlName(id)) : nullptr;
}

void CLumacoreClientDlg::UpdateMenu(QMenu* menu) {
  // Items may go while the menu is walked (one with the separator before it): from the last
  // towards the first, on the menu's current list.
  for (int i = static_cast<int>(menu->actions().size()) - 1; i >= 0; --i) {
    const QList<QAction*> actions = menu->actions();
    // Two entries can go in one step. Were the item at 3 the last one and removed with its
    // separator at 2, two entries would remain and index 2 would be past the end.
    if (i >= actions.size()) continue;
    QAction* action = actions[i];
    // Separators have no object name, so the conversion fails and they are passed over.
    bool ok = false;
    const int id = action->objectName().toInt(&ok);
    if (ok) UpdateMenuItem(menu, action, id);
  }
}

// May delete the action, so the caller must not touch it afterwards. It can also run twice for one
// item in a single walk: when entries 3 and 2 of the options go, "Settings" moves from 4 to 2 and
// is met again. Each case therefore has to be repeatable.
void CLumacoreClientDlg::UpdateMenuItem(QMenu* menu, QAction* action, int id) {
  // The core process is set up once the core reported it.
  const bool setUp = coreProcessReported_;
  switch (id) {
    case kCommandLoadSettings:
    case kCommandSaveSettings:
    case kCommandSaveAndExport:
    case kCommandStartCalibration:
    case 33422:
      action->setEnabled(setUp);
      break;
    case kCommandRecalibrate:
      if (guiProfile_ == 1) {
        delete action;
      } else {
        action->setEnabled(setUp);
      }
      break;
    case kCommandLanguage: {
      // Bit 0 of the start flags locks the language for this run, and the item is then disabled
      // without a popup.
      const bool fromCommandLine = (app_.m_startArgs.fLanguage & 0x1) != 0;
      CLangSupport* languages = LanguageSupport();
      if (fromCommandLine || languages == nullptr) {
        action->setEnabled(false);
      } else if (action->menu() == nullptr) {
        QMenu* popup = languages->BuildLanguageMenu(kCommandFirstLanguage);
        if (popup != nullptr) {
          for (QAction* item : popup->actions()) {
            if (item->isSeparator()) continue;
            const int command = item->data().toInt();
            // A name the popup's builder has already set is kept.
            if (item->objectName().isEmpty()) item->setObjectName(ControlName(command));
            // The popup is built once: one connection per item. (A lambda cannot be connected
            // uniquely; Qt refuses such a connection and the item would do nothing.)
            connect(item, &QAction::triggered, this,
                    [this, command] { OnLanguageCommand(command); });
          }
          action->setMenu(popup);
        }
      }
      break;
    }
    case kCommandScreenSplit:
      RebuildSplitMenu(action);
      break;
    case kCommandDesktopWarp: {
      const bool available =
          IsCoreLoaded() && coreStarted_ && Core().IsDWAvailable(0, nullptr, kInfinite) != 0;
      if (!available) {
        // The separator before it goes with it.
        const QList<QAction*> actions = menu->actions();
        // Looked up before anything is deleted, as the position is needed to find the separator in
        // front.
        const int at = static_cast<int>(actions.indexOf(action));
        if (at > 0 && actions[at - 1]->isSeparator()) delete actions[at - 1];
        delete action;
      }
      break;
    }
    case 33638:
    case 33646:
    case 33654:
      // Only while a presentation of the current core process runs.
      action->setEnabled(false);
      break;
    case 33647:
    case 33648:
      // Comes before setChecked, which has no effect on an action that is not checkable. Setting
      // the mark emits toggled and not triggered, so a refresh does not run the command.
      action->setCheckable(true);
      action->setChecked((id == 33647 && extendedView_ == 0) ||
                         (id == 33648 && extendedView_ == 1));
      break;
    default:
      break;
  }
}

// Refills the same popup on each update, so the list follows the adapters currently reported;
// clear() drops the previous actions and their connections.
void CLumacoreClientDlg::RebuildSplitMenu(QAction* item) {
  auto* popup = item->menu();
  if (popup == nullptr) {
    popup = new QMenu(this);
    item->setMenu(popup);
  }
  popup->clear();
  const int count = AdapterCount();
  // The second bound keeps the ids within the range reserved for adapters; any adapters beyond it
  // are not listed.
  for (int i = 0; i < count && i <= kCommandLastAdapter - kCommandFirstAdapter; ++i) {
    QAction* adapter = popup->addAction(AdapterName(i));
    adapter->setObjectName(ControlName(kCommandFirstAdapter + i));
    const int command = kCommandFirstAdapter + i;
    connect(adapter, &QAction::triggered, this, [this, command] { OnCommand(command); });
  }
}

// Only stores the choice and tells the user; the running program keeps its language. The first
// command means automatic, the next English, and from the third on they index the available
// languages: first + 2 is entry 0. With fewer than 14 languages, first + 15 gives index 13, which
// is out of range, and automatic is stored.
int CLumacoreClientDlg::OnLanguageCommand(int command) {
  CLangSupport* languages = LanguageSupport();
  int32_t language = kLanguageAutomatic;
  if (command == kCommandFirstLanguage + 1) {
    language = kLanguageEnglish;
  } else if (languages != nullptr && command >= kCommandFirstLanguage + 2) {
    const int index = command - kCommandFirstLanguage - 2;
    const QList<int32_t>& available = languages->AvailableLanguages();
    if (index < available.size()) language = available[index];
  }
  WriteRegistryDword(QLatin1String(kLumadeskRegistryKey), QStringLiteral("Language"),
                     static_cast<uint32_t>(language));
  ShowMessageBox(this, LoadString(106), LoadString(126), lwos::MB_OK | lwos::MB_ICONINFORMATION);
  return 1;
}

int CLumacoreClientDlg::OnSkinCommand(int command) {
  int index = command - kCommandFirstSkin;
  // Commands outside the eight skins fall back to skin 0.
  if (index < 0 || index > 7) index = 0;
  // The result can differ from the index asked for: without a skins folder, asking for 3 leaves 0.
  skin_ =
      LoadSkin(index, skinsFolder_, QLatin1String(kLumadeskRegistryKey), QStringLiteral("Skin"));
  return 1;
}

void CLumacoreClientDlg::LoadSkinAtStart() {
  // Without the program's "Skins" folder no skin is used and none is read.
  if (!IsCoreLoaded()) return;
  char16_t found[260] = {};
  if (Core().ExistDirectory(found, 260, u"Skins", nullptr, kInfinite) != 1) return;
  // Ends the text within the buffer whatever was written, since fromUtf16 reads up to a zero.
  found[259] = 0;
  skinsFolder_ = QString::fromUtf16(found);
  // Skin 5 is used unless the read replaces it.
  uint32_t stored = 5;
  ReadRegistryDword(QLatin1String(kLumadeskRegistryKey), QStringLiteral("Skin"), &stored);
  // Compared while still unsigned, so a huge stored value becomes 0 and not a negative index.
  skin_ = LoadSkin(stored <= 7 ? static_cast<int>(stored) : 0, skinsFolder_, QString(), QString());
}

}  // namespace lumadesk

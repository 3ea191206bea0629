// The eight pages of the options dialog. Each control belongs to one field of the settings copy
// and its presence bit: the fill after the first show enables a control only when its field is
// present, and a handler stores a changed value and marks it once per Apply.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "desk/dialogs/app_options.h"
#include "desk/dialogs/calib_option_lists.h"
#include "desk/shell/core_library.h"
#include "desk/shell/ctrl_data.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/string_table.h"
#include "desk/shell/text_values.h"

namespace lumadesk {
namespace {

// The length is bounded by the array, so a field filled to its last element without a terminator
// is read correctly.
template <size_t N>
QString FieldText(const char16_t (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return QString::fromUtf16(field, static_cast<qsizetype>(n));
}

template <size_t N>
void StoreText(char16_t (&field)[N], const QString& text) {
  // Text is cut to leave room for a terminator, so a field of 260 holds at most 259 units. The
  // rest is zeroed, which keeps the tail of a longer earlier text out of the record.
  const size_t n = std::min(static_cast<size_t>(text.size()), N - 1);
  std::memcpy(field, text.utf16(), n * sizeof(char16_t));
  std::fill(field + n, field + N, u'\0');
}

// The handlers use this to decide whether there is anything to store: texts that SameNoCase takes
// as equal leave both the field and its changed bit alone.
bool SameText(const QString& a, const QString& b) {
  return SameNoCase(std::u16string_view(reinterpret_cast<const char16_t*>(a.utf16()),
                                        static_cast<size_t>(a.size())),
                    std::u16string_view(reinterpret_cast<const char16_t*>(b.utf16()),
                                        static_cast<size_t>(b.size())));
}

// setText emits textChanged, so a handler on that signal runs for a refresh as well as for typing.
void SetText(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setCursorPosition(static_cast<int>(text.size()));
}

struct Item {
  QString text;
  int data;
};

// Empties and fills the list in the given order; selects the entry of value (none when none
// matches); true when one matched.
bool FillList(QComboBox* list, const std::vector<Item>& items, int value) {
  // Signals are held back because a combo box selects its first item as soon as one is added to an
  // empty list. The page's handler would take that for a choice and store the first item over the
  // field.
  list->blockSignals(true);
  list->clear();
  for (const Item& item : items) list->addItem(item.text, item.data);
  const int at = list->findData(value);
  list->setCurrentIndex(at);
  list->blockSignals(false);
  return at >= 0;
}

// The buffer starts zeroed, so the result is an empty string when the core is not loaded.
QString CoreFolder() {
  char16_t folder[260] = {};
  if (IsCoreLoaded()) Core().GetDefaultNTHDataExchangePathW(folder, 260, nullptr, kInfinite);
  return FieldText(folder);
}

// "( Currently Enabled )", "( address )", "( port )" of a server the core runs.
QString CurrentState(const QString& host) {
  return QString::asprintf("( Currently %s )", host.isEmpty() ? "Disabled" : "Enabled");
}
QString CurrentHost(const QString& host) {
  return QStringLiteral("( %1 )").arg(host.isEmpty() ? QStringLiteral("None") : host);
}
// A port of 0, which PortOf returns when the core gives none, reads "( None )"; 8080 reads "( 8080
// )".
QString CurrentPort(int32_t port) {
  return port > 0 ? QString::asprintf("( %.1i )", port) : QStringLiteral("( None )");
}

}  // namespace

// --- Program > Common ----------------------------------------------------------------------------

struct CLW_ODLG_App_Common_Common::Controls {
  QLineEdit *ini, *dataPath, *startup, *prefix, *savePath, *pattern;
  QPushButton *saveSelect, *saveClear, *patternSelect, *patternClear;
  QComboBox *sourceView, *viewRegion;
  QCheckBox* multiStart;
};

// The constructor only builds widgets, refresh lambdas and handlers; the values come later, when
// the base class calls setUp_. The lambdas capture the page and reach the controls through c_,
// since the local references c and s end with the constructor.
CLW_ODLG_App_Common_Common::CLW_ODLG_App_Common_Common(SLWStartConfig* settings,
                                                       const SLWCommandLineArgs* args, int profile,
                                                       QWidget* parent)
    : CLW_ODLG_App_Super(161, settings, args, profile, parent), c_(std::make_shared<Controls>()) {
  Controls& c = *c_;
  QGridLayout* files = Group(QStringLiteral("Default files and paths"));
  const auto row = [](QGridLayout* g, const char* label, QWidget* w, QWidget* b1 = nullptr,
                      QWidget* b2 = nullptr) {
    // Read once before anything is added: placing the label raises rowCount, and a second call
    // would put the edit one row lower.
    const int r = g->rowCount();
    g->addWidget(new QLabel(QString::fromLatin1(label)), r, 0);
    g->addWidget(w, r, 1);
    if (b1 != nullptr) g->addWidget(b1, r, 2);
    if (b2 != nullptr) g->addWidget(b2, r, 3);
  };
  c.ini = TextEdit(1186, true);
  c.dataPath = TextEdit(1194, true);
  c.startup = TextEdit(1196, false);
  c.prefix = TextEdit(1188, false);
  c.savePath = TextEdit(1189, true);
  c.saveSelect = Button(1190, QStringLiteral("Select"));
  c.saveClear = Button(1191, QStringLiteral("Clear"));
  row(files, "Current ini-file:", c.ini);
  row(files, "Current data path:", c.dataPath);
  row(files, "Startup setting file:", c.startup);
  row(files, "Playlist file prefix:", c.prefix);
  row(files, "Default data path:", c.savePath, c.saveSelect, c.saveClear);
  QGridLayout* more = Group(QStringLiteral("Additional application parameter"));
  c.sourceView = Combo(1197);
  c.viewRegion = Combo(1201);
  c.multiStart = Check(1192, QStringLiteral("warn of multi application start"));
  row(more, "Initial source view:", c.sourceView);
  row(more, "Initial view region:", c.viewRegion);
  more->addWidget(c.multiStart, more->rowCount(), 0, 1, 2);
  QGridLayout* pattern = Group(QStringLiteral("custom test pattern image"));
  c.pattern = TextEdit(1198, false);
  c.patternSelect = Button(1199, QStringLiteral("Select"));
  c.patternClear = Button(1200, QStringLiteral("Clear"));
  pattern->addWidget(c.pattern, 0, 0);
  pattern->addWidget(c.patternSelect, 0, 1);
  pattern->addWidget(c.patternClear, 0, 2);
  // The third entries only for the file player.
  std::vector<Item> sources = {{"no initial source view", 5}, {"Playlist view", 1}};
  std::vector<Item> regions = {{"no initial extended view", 2}, {"virtual canvas view", 0}};
  if (profile_ == 2) {
    sources.push_back({"Live input view", 2});
    regions.push_back({"input stream view", 1});
  }
  // The value -1000 matches no entry, so both lists start with nothing selected. The stored choice
  // is set by refreshList during the fill.
  FillList(c.sourceView, sources, -1000);
  FillList(c.viewRegion, regions, -1000);

  SLWStartConfig& s = *settings_;
  // A setup file given on the command line wins over the stored one: it is displayed, but the edit
  // is locked and the settings copy keeps its own value. With neither a present field nor a
  // command-line file the edit is empty and disabled.
  const auto refreshStartup = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    const bool fromLine = (args_->fSwitches & LWCommandLine::kCalibSetFile) != 0;
    if ((s.fCommonSet & 0x4) != 0 && !fromLine) {
      SetText(c.startup, FieldText(s.strStartupCalibFile));
      c.startup->setEnabled(true);
    } else {
      SetText(c.startup, fromLine ? FieldText(args_->strCalibSetFile) : QString());
      c.startup->setEnabled(false);
    }
  };
  // Brings the typed name into its stored form before comparing. An empty text becomes
  // "_Startup.lws", "show" becomes "show.lws", and a name that already ends in the extension is
  // kept. The edit is rewritten only if the text was altered, so the cursor otherwise stays where
  // it is.
  const auto applyStartup = [this, refreshStartup] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    if ((s.fCommonSet & 0x4) == 0) return refreshStartup();
    QString text = c.startup->text();
    const QString typed = text;
    if (text.isEmpty()) text = QStringLiteral("_Startup.lws");
    if (text.size() < 4 || !SameText(text.right(4), QStringLiteral(".lws"))) {
      text += QStringLiteral(".lws");
    }
    if (text != typed) SetText(c.startup, text);
    if (!SameText(text, FieldText(s.strStartupCalibFile))) {
      StoreText(s.strStartupCalibFile, text);
      MarkChanged(&s.fCommonChanged, 0x4, 0);
    }
  };
  const auto refreshPrefix = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    // The prefix is offered under profile 2 alone; under another profile the edit is blank and
    // disabled even when the field is present.
    const bool on = (s.fCommonSet & 0x2) != 0 && profile_ == 2;
    SetText(c.prefix, on ? FieldText(s.strPLFilePrefix) : QString());
    c.prefix->setEnabled(on);
  };
  const auto applyPrefix = [this, refreshPrefix] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    if ((s.fCommonSet & 0x2) == 0) return refreshPrefix();
    QString text = c.prefix->text();
    // An empty prefix is not stored. The edit is set to the default first, so what is displayed
    // and what is compared below are the same text.
    if (text.isEmpty()) {
      text = QStringLiteral("_Startup");
      SetText(c.prefix, text);
    }
    if (!SameText(text, FieldText(s.strPLFilePrefix))) {
      StoreText(s.strPLFilePrefix, text);
      MarkChanged(&s.fCommonChanged, 0x2, 0);
    }
  };
  // An empty stored path stands for the core's own folder, which is then displayed in its place
  // while Clear stays disabled, as there is nothing to clear. A path from the command line is
  // displayed with all three controls locked.
  const auto refreshSavePath = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    const bool fromLine = (args_->fDataPath & 0x1) != 0;
    if ((s.fCommonSet & 0x10) != 0 && !fromLine) {
      const QString stored = FieldText(s.strDefaultSavePath);
      SetText(c.savePath, stored.isEmpty() ? CoreFolder() : stored);
      c.saveClear->setEnabled(!stored.isEmpty());
      c.savePath->setEnabled(true);
      c.saveSelect->setEnabled(true);
    } else {
      SetText(c.savePath, fromLine ? FieldText(args_->strDataPath) : QString());
      c.savePath->setEnabled(false);
      c.saveSelect->setEnabled(false);
      c.saveClear->setEnabled(false);
    }
  };
  // Signals are not blocked here, so the selection runs the list's handler. That changes nothing:
  // the handler finds the stored value again, or, when no entry matches, gets index -1 and
  // returns, and the unmatched value stays in the copy.
  const auto refreshList = [this](QComboBox* list, uint32_t bit, int32_t value) {
    const bool on = (settings_->fCommonSet & bit) != 0 && profile_ == 2;
    if (on) list->setCurrentIndex(list->findData(value));
    list->setEnabled(on);
  };
  const auto refreshMulti = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    const bool on = (s.fStartupSet & 0x1) != 0;
    // The box and the field have opposite senses: the box asks for a warning, the field permits
    // several instances. A field of 0 therefore shows as checked, and the click handler turns the
    // value round in the same way.
    if (on) c.multiStart->setChecked(s.bAllowMultiInst == 0);
    c.multiStart->setEnabled(on);
  };
  const auto refreshPattern = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    const bool on = (s.fCommonSet & 0x20) != 0;
    if (on) SetText(c.pattern, FieldText(s.strTestPatternFile));
    c.pattern->setEnabled(on);
    c.patternSelect->setEnabled(on);
    c.patternClear->setEnabled(on && !c.pattern->text().isEmpty());
  };
  const auto applyPattern = [this, refreshPattern] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    if ((s.fCommonSet & 0x20) == 0) return refreshPattern();
    const QString text = c.pattern->text();
    // Tested before the existence check, so leaving the edit untouched is accepted even when the
    // stored file has since disappeared.
    if (SameText(text, FieldText(s.strTestPatternFile))) return;
    // A path that does not exist is refused: the stored one comes back.
    if (text.isEmpty() || !QFileInfo::exists(text)) return refreshPattern();
    StoreText(s.strTestPatternFile, text);
    MarkChanged(&s.fCommonChanged, 0x20, 0);
  };
  // The refresh lambdas are locals of the constructor and must be captured by copy, as this runs
  // after the constructor has returned.
  setUp_ = [=, this] {
    Controls& c = *c_;
    SetText(c.ini, FieldText(settings_->strFile));
    SetText(c.dataPath, CoreFolder());
    refreshStartup();
    refreshPrefix();
    refreshSavePath();
    refreshList(c.sourceView, 0x8, settings_->tPreferedInDevClass);
    refreshList(c.viewRegion, 0x40, settings_->tPreferedExtView);
    refreshMulti();
    refreshPattern();
  };
  EditHandlers(c.startup, applyStartup);
  EditHandlers(c.prefix, applyPrefix);
  EditHandlers(c.pattern, applyPattern);
  // Keeps Clear in step with the text whether it was typed or set by code. The isEnabled test
  // keeps the button disabled while the field itself is absent.
  connect(c.pattern, &QLineEdit::textChanged, this, [this](const QString& text) {
    c_->patternClear->setEnabled(c_->pattern->isEnabled() && !text.isEmpty());
  });
  connect(c.saveSelect, &QPushButton::clicked, this, [this, refreshSavePath] {
    SLWStartConfig& s = *settings_;
    // Presence is checked again at click time. If the field is absent, the refresh puts the
    // controls back into their locked state and nothing is stored.
    if ((s.fCommonSet & 0x10) == 0) return refreshSavePath();
    BrowseFolderParam param{};
    const QString title =
        LoadString(177).isEmpty() ? QStringLiteral("Select default data path:  ") : LoadString(177);
    StoreText(param.title, title);
    StoreText(param.initialFolder, c_->savePath->text());
    QString folder;
    if (BrowseFolder(param, this, &folder) != 1 || folder.isEmpty()) return;
    // The slash is added before the comparison, so choosing "/data/show" while "/data/show/" is
    // stored counts as no change.
    if (!folder.endsWith(u'/')) folder += u'/';
    if (SameText(folder, FieldText(s.strDefaultSavePath))) return;
    SetText(c_->savePath, folder);
    c_->saveClear->setEnabled(true);
    StoreText(s.strDefaultSavePath, folder);
    MarkChanged(&s.fCommonChanged, 0x10, 1);
  });
  // The field has to be emptied before the refresh, which reads it: the edit then displays the
  // core's folder and Clear becomes disabled. If the field is empty already, nothing is marked.
  connect(c.saveClear, &QPushButton::clicked, this, [this, refreshSavePath] {
    SLWStartConfig& s = *settings_;
    if ((s.fCommonSet & 0x10) == 0) return refreshSavePath();
    if (s.strDefaultSavePath[0] == 0) return;
    StoreText(s.strDefaultSavePath, QString());
    refreshSavePath();
    MarkChanged(&s.fCommonChanged, 0x10, 1);
  });
  // The lambda keeps a pointer to the field inside the settings copy, so the copy has to outlive
  // the page. Index -1 means that nothing is selected and is not stored.
  const auto listHandler = [this](QComboBox* list, uint32_t bit, int32_t* field) {
    connect(list, &QComboBox::currentIndexChanged, this, [this, list, bit, field](int at) {
      SLWStartConfig& s = *settings_;
      if ((s.fCommonSet & bit) == 0) {
        list->setEnabled(false);
        return;
      }
      if (at < 0) return;
      StoreInt(field, list->itemData(at).toInt(), &s.fCommonChanged, bit, 0);
    });
  };
  listHandler(c.sourceView, 0x8, &s.tPreferedInDevClass);
  listHandler(c.viewRegion, 0x40, &s.tPreferedExtView);
  // The clicked signal comes from the user and not from setChecked, so refreshMulti can set the
  // box without storing or marking anything.
  connect(c.multiStart, &QCheckBox::clicked, this, [this, refreshMulti](bool checked) {
    SLWStartConfig& s = *settings_;
    if ((s.fStartupSet & 0x1) == 0) return refreshMulti();
    StoreInt(&s.bAllowMultiInst, checked ? 0 : 1, &s.fStartupChanged, 0x1, 1);
  });
  connect(c.patternSelect, &QPushButton::clicked, this, [this, applyPattern, refreshPattern] {
    if ((settings_->fCommonSet & 0x20) == 0) return refreshPattern();
    QString path;
    // Setting the path and then calling applyPattern sends a picked file through the same checks
    // as a typed one; any result but 1 leaves the page as it was.
    if (PickFileName(
            &path, true, this, QStringLiteral("Images (*.png *.jpg *.bmp *.tif);;All files (*)"),
            QStringLiteral("png"), QStringLiteral("Select test pattern image file"), 1) != 1) {
      return;
    }
    SetText(c_->pattern, path);
    applyPattern();
  });
  // The empty path is stored directly, because applyPattern refuses an empty text and would bring
  // the old path back.
  connect(c.patternClear, &QPushButton::clicked, this, [this, refreshPattern] {
    SLWStartConfig& s = *settings_;
    if ((s.fCommonSet & 0x20) == 0) return refreshPattern();
    if (s.strTestPatternFile[0] == 0) return;
    c_->pattern->clear();
    StoreText(s.strTestPatternFile, QString());
    MarkChanged(&s.fCommonChanged, 0x20, 0);
  });
}

// --- Program > Output options --------------------------------------------------------------------

struct CLW_ODLG_App_Common_Output::Controls {
  QCheckBox *vsync, *continuous;
  QLineEdit* colour[3];
  QWidget* spin[3];
};

// Presence bits of this page are 0x1 for VSync, 0x2 for continuous rendering and 0x4 for the
// background colour, which is one field for all three channels. Changes made here are marked with
// restart 1.
CLW_ODLG_App_Common_Output::CLW_ODLG_App_Common_Output(SLWStartConfig* settings,
                                                       const SLWCommandLineArgs* args, int profile,
                                                       QWidget* parent)
    : CLW_ODLG_App_Super(195, settings, args, profile, parent), c_(std::make_shared<Controls>()) {
  Controls& c = *c_;
  QGridLayout* g = Group(QStringLiteral("extended DirectX 9 output options"));
  c.vsync = Check(1357, QStringLiteral("use VSync"));
  c.continuous = Check(1358, QStringLiteral("activate continuous rendering"));
  g->addWidget(c.vsync, 0, 0, 1, 4);
  g->addWidget(c.continuous, 1, 0, 1, 4);
  g->addWidget(new QLabel(QStringLiteral("background color:")), 2, 0);
  const int ids[3] = {1361, 1363, 1365};
  const char* names[3] = {"red", "green", "blue"};
  for (int i = 0; i < 3; ++i) {
    c.colour[i] = NumberEdit(ids[i], 1, [this, i] {
      SLWStartConfig& s = *settings_;
      // Without the colour the fill runs again and leaves the colour disabled.
      if ((s.fOutputSet & 0x4) == 0) return setUp_();
      // Starts from the stored channel and is limited to 0 to 255, so the cast to a byte below
      // loses nothing.
      int value = s.colDx9_Bg[i];
      ReadIntEditClamped(&value, c_->colour[i], 0, 255);
      if (value == s.colDx9_Bg[i]) return;
      // One channel is written and the fourth byte is zeroed. Changing red and then green sends a
      // single notice, since both mark the same bit 0x4.
      s.colDx9_Bg[i] = static_cast<uint8_t>(value);
      s.colDx9_Bg[3] = 0;
      MarkChanged(&s.fOutputChanged, 0x4, 1);
    });
    // The up-down takes the id after its edit's: 1361 is paired with 1362, 1363 with 1364 and 1365
    // with 1366. Another edit id added here has to leave that gap.
    QWidget* row = WithUpDown(c.colour[i], ids[i] + 1);
    // WithUpDown returns the whole row, so the button pair is looked up by name. It is kept
    // because the fill has to enable it separately from the edit.
    c.spin[i] = row->findChild<QWidget*>(ControlName(ids[i] + 1));
    auto* column = new QVBoxLayout;
    column->addWidget(row);
    column->addWidget(new QLabel(QString::fromLatin1(names[i])), 0, Qt::AlignHCenter);
    g->addLayout(column, 2, 1 + i);
  }
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  // Also run again by a colour handler that finds the field absent, so it must be repeatable: it
  // writes controls from the copy and does not touch the copy itself.
  setUp_ = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    c.vsync->setChecked(s.bDx9_VSync != 0);
    c.vsync->setEnabled((s.fOutputSet & 0x1) != 0);
    c.continuous->setChecked(s.bDx9_ContRendering != 0);
    c.continuous->setEnabled((s.fOutputSet & 0x2) != 0);
    const bool colour = (s.fOutputSet & 0x4) != 0;
    for (int i = 0; i < 3; ++i) {
      if (colour) SetText(c.colour[i], QString::asprintf("%.1i", s.colDx9_Bg[i]));
      c.colour[i]->setEnabled(colour);
      c.spin[i]->setEnabled(colour);
    }
  };
  // Serves both boxes, which differ only in field and bit. An absent field disables the box and
  // stores nothing.
  const auto check = [this](QCheckBox* box, int32_t* field, uint32_t bit) {
    connect(box, &QCheckBox::clicked, this, [this, box, field, bit](bool checked) {
      SLWStartConfig& s = *settings_;
      if ((s.fOutputSet & bit) == 0) {
        box->setEnabled(false);
        return;
      }
      StoreInt(field, checked ? 1 : 0, &s.fOutputChanged, bit, 1);
    });
  };
  check(c.vsync, &settings_->bDx9_VSync, 0x1);
  check(c.continuous, &settings_->bDx9_ContRendering, 0x2);
}

// --- Program > File options ----------------------------------------------------------------------

struct CLW_ODLG_App_Common_File::Controls {
  QCheckBox* compressed;
  QSlider* level;
};

CLW_ODLG_App_Common_File::CLW_ODLG_App_Common_File(SLWStartConfig* settings,
                                                   const SLWCommandLineArgs* args, int profile,
                                                   QWidget* parent)
    : CLW_ODLG_App_Super(196, settings, args, profile, parent), c_(std::make_shared<Controls>()) {
  Controls& c = *c_;
  QGridLayout* g = Group(QStringLiteral("Xml file save parameter"));
  c.compressed = Check(1359, QStringLiteral("save compressed"));
  c.level = new QSlider(Qt::Horizontal);
  c.level->setObjectName(ControlName(1360));
  g->addWidget(c.compressed, 0, 0, 1, 4);
  g->addWidget(new QLabel(QStringLiteral("compress level: ")), 1, 0);
  g->addWidget(new QLabel(QStringLiteral("fast")), 1, 1);
  g->addWidget(c.level, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("small")), 1, 3);
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  // The level makes sense only for compressed files, so the slider needs both presence bits, 0x1
  // and 0x2, and compression switched on. The compressed box needs its own bit alone.
  const auto enabling = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    c.compressed->setEnabled((s.fXmlFileSet & 0x1) != 0);
    c.level->setEnabled((s.fXmlFileSet & 0x3) == 0x3 && s.bSaveCompressed != 0);
  };
  setUp_ = [this, enabling] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    // A new slider stands at 0, so setRange(1, 9) moves it to 1 and would emit valueChanged. With
    // a stored level of 6 the handler would write 1 into the copy and mark it before setValue
    // could read the 6.
    c.level->blockSignals(true);
    c.level->setRange(1, 9);
    c.level->setTickPosition(QSlider::TicksBelow);
    c.level->setTickInterval(1);
    c.level->setPageStep(1);
    c.level->setValue((s.fXmlFileSet & 0x2) != 0 ? s.compressLevel : 1);
    c.level->blockSignals(false);
    c.compressed->setChecked(s.bSaveCompressed != 0);
    enabling();
  };
  connect(c.compressed, &QCheckBox::clicked, this, [this, enabling](bool checked) {
    SLWStartConfig& s = *settings_;
    if ((s.fXmlFileSet & 0x1) == 0) {
      c_->compressed->setEnabled(false);
      return;
    }
    if (s.bSaveCompressed == (checked ? 1 : 0)) return;
    // Stored before enabling runs, since that reads the new value to decide whether the slider is
    // usable.
    s.bSaveCompressed = checked ? 1 : 0;
    enabling();
    MarkChanged(&s.fXmlFileChanged, 0x1, 0);
  });
  connect(c.level, &QSlider::valueChanged, this, [this](int position) {
    SLWStartConfig& s = *settings_;
    if ((s.fXmlFileSet & 0x2) == 0) {
      c_->level->setEnabled(false);
      return;
    }
    // The slider reports positions while it is dragged. Each different one is stored, but the
    // dialog is told once, because the bit is already set afterwards.
    StoreInt(&s.compressLevel, std::clamp(position, 1, 9), &s.fXmlFileChanged, 0x2, 0);
  });
}

// --- Program > Remote control and Calibration > Multi client -------------------------------------

namespace {

// The PC's addresses (a type-62 block): the host name, then one dotted address per entry.
struct KnownAddresses {
  SLWUMA_GUICtrlDataT block{62};
  QString host;
  QStringList addresses;
  bool available = false;

  // 0 when the core cannot list them; 1 with at least one address.
  int Load() {
    // The result -1 means that no list was obtained; the pages then return at once and their
    // controls stay disabled. It differs from 0, where the core answered but gave no usable
    // address and the pages show their adapter notice.
    if (!IsCoreLoaded() || Core().GetKnownNetworkIPList(block, nullptr) != 1) return -1;
    // The init part must hold 1024 bytes of host name and a 4-byte count, hence 1028.
    if (!block.IsOfType(62, true) || block.initSize < 1028) return 0;
    host = QString::fromUtf8(
        reinterpret_cast<const char*>(block.initBuffer),
        static_cast<qsizetype>(strnlen(reinterpret_cast<const char*>(block.initBuffer), 1024)));
    uint32_t count = 0;
    std::memcpy(&count, block.initBuffer + 1024, 4);
    // The announced count is cut to the whole 72-byte entries that the work buffer holds: 200
    // bytes hold 2 entries, whatever the count says.
    count = std::min(count, block.workSize / 72);
    for (uint32_t i = 0; i < count; ++i) {
      const char* entry = reinterpret_cast<const char*>(block.workBuffer + i * 72);
      // The length is bounded by the entry, so an address without a terminator does not run into
      // the next one. Entries are appended, so a second Load on the same object would list them
      // twice.
      addresses << QString::fromUtf8(entry, static_cast<qsizetype>(strnlen(entry, 72)));
    }
    available = count != 0;
    return available ? 1 : 0;
  }
};

// One server's controls: enable box, address list, ports; and the bracket labels beside them.
struct ServerGroup {
  QCheckBox* enable = nullptr;
  QComboBox* adapter = nullptr;
  QLabel* stateLabel = nullptr;
  QLabel* hostLabel = nullptr;
  // The flag and address pointers lead into the settings copy. The two bits serve for both masks:
  // in fNetworkSet they tell whether the value is present, in fNetworkChanged that it was edited.
  int32_t* flag = nullptr;
  // The length is not carried along with the pointer. AdapterChanged writes all 72 units, so a
  // field of another size must not be attached here.
  char16_t* address = nullptr;  // 72 characters
  uint32_t flagBit = 0, addressBit = 0;
};

}  // namespace

struct CLW_ODLG_App_Common_RC::Controls {
  KnownAddresses known;
  QLineEdit* hostName;
  QLabel *hostLabel, *noAdapter;
  ServerGroup http, udp;
  QLineEdit *httpPort, *udpPort;
  QLabel *httpPortLabel, *udpPortLabel;
};

struct CLW_ODLG_App_Calib_MC::Controls {
  KnownAddresses known;
  QLineEdit* hostName;
  QLabel *hostLabel, *noAdapter;
  ServerGroup nci;
  QLineEdit *nciPort, *niiPort, *buffer;
  QLabel *nciPortLabel, *niiPortLabel, *bufferLabel;
};

namespace {

// Builds a server's enable box, address list and bracket labels into grid rows.
void AddServerRows(QGridLayout* g, ServerGroup* group, int enableId, int adapterId, int stateId,
                   int hostId, QCheckBox* enable, QComboBox* adapter) {
  group->enable = enable;
  group->adapter = adapter;
  group->stateLabel = new QLabel;
  group->stateLabel->setObjectName(ControlName(stateId));
  group->hostLabel = new QLabel;
  group->hostLabel->setObjectName(ControlName(hostId));
  (void)enableId;
  (void)adapterId;
  // Both rows are numbered from one reading of rowCount, taken before widgets are added, and
  // advanced by hand.
  int r = g->rowCount();
  g->addWidget(new QLabel(QStringLiteral("Enable:")), r, 0);
  g->addWidget(enable, r, 1);
  g->addWidget(group->stateLabel, r, 2);
  ++r;
  g->addWidget(new QLabel(QStringLiteral("Adapter:")), r, 0);
  g->addWidget(adapter, r, 1);
  g->addWidget(group->hostLabel, r, 2);
}

// The current value stands in column 2 and the optional unit in column 3, so edits and bracket
// labels line up with those of AddServerRows.
void AddPortRow(QGridLayout* g, const char* label, QLineEdit* edit, QLabel* current,
                const char* unit = nullptr) {
  const int r = g->rowCount();
  g->addWidget(new QLabel(QString::fromLatin1(label)), r, 0);
  g->addWidget(edit, r, 1);
  if (unit != nullptr) g->addWidget(new QLabel(QString::fromLatin1(unit)), r, 3);
  g->addWidget(current, r, 2);
}

QLabel* Bracket(int id) {
  auto* label = new QLabel;
  label->setObjectName(ControlName(id));
  return label;
}

// The running server's host address as the core reports it (empty when it cannot).
QString HostOf(int (*query)(char*, uint32_t, int*, uint32_t)) {
  // A null entry or a result other than 1 gives an empty string, which CurrentState shows as
  // "Disabled" and CurrentHost as "None". The last byte is zeroed to make sure that the buffer
  // ends.
  char host[72] = {};
  if (query == nullptr || query(host, 72, nullptr, kInfinite) != 1) return QString();
  host[71] = 0;
  return QString::fromUtf8(host);
}

int32_t PortOf(int (*query)(int32_t&, int*, uint32_t)) {
  int32_t port = 0;
  if (query == nullptr || query(port, nullptr, kInfinite) != 1) return 0;
  return port;
}

}  // namespace

// The set-up and handlers of one server group (the enable box, the address list); Show runs at
// set-up, the handlers on clicks and selections.
static void ShowServer(const KnownAddresses& known, ServerGroup& g, uint32_t set,
                       const QString& currentHost, bool coreNamed) {
  // The bracket labels tell what the running core reports, while the box and the list show the
  // stored settings. The two can differ, as changes on these pages are marked as needing a
  // restart.
  g.stateLabel->setText(CurrentState(currentHost));
  g.hostLabel->setText(CurrentHost(currentHost));
  if (known.available && (set & g.flagBit) != 0) {
    g.enable->setChecked(*g.flag != 0);
    g.enable->setEnabled(true);
  } else {
    g.enable->setEnabled(false);
  }
  // When the core is named on the command line the address cannot be chosen. The list is left
  // empty as well as disabled, which EnableClicked relies on when it tests the count.
  if (!known.available || (set & g.addressBit) == 0 || coreNamed) {
    g.adapter->setEnabled(false);
    return;
  }
  // Without the block, the first address added would be selected, and AdapterChanged would write
  // it over g.address before that is read below.
  g.adapter->blockSignals(true);
  g.adapter->clear();
  g.adapter->addItems(known.addresses);
  const QString stored = QString::fromUtf16(g.address);
  // An address that this machine no longer has gives index -1. Nothing is selected, but the stored
  // text stays as it is until the user chooses another.
  g.adapter->setCurrentIndex(stored.isEmpty() ? -1
                                              : static_cast<int>(known.addresses.indexOf(stored)));
  g.adapter->blockSignals(false);
  g.adapter->setEnabled(true);
}

template <typename Mark>
static void AdapterChanged(ServerGroup& g, uint32_t set, Mark&& mark) {
  if ((set & g.addressBit) == 0) {
    g.adapter->setEnabled(false);
    return;
  }
  // No selection counts as an empty address, so setting the index to -1 in EnableClicked clears
  // the stored text.
  const QString text = g.adapter->currentIndex() >= 0 ? g.adapter->currentText() : QString();
  if (text == QString::fromUtf16(g.address)) return;
  // At most 71 units are copied and the rest of the 72 is zeroed, so the field is terminated and
  // keeps nothing of a longer earlier address.
  const qsizetype n = std::min<qsizetype>(text.size(), 71);
  std::memcpy(g.address, text.utf16(), static_cast<size_t>(n) * sizeof(char16_t));
  std::fill(g.address + n, g.address + 72, u'\0');
  mark(g.addressBit);
}

template <typename Mark>
static void EnableClicked(ServerGroup& g, uint32_t set, Mark&& mark) {
  if ((set & g.flagBit) == 0) {
    g.enable->setEnabled(false);
    return;
  }
  const bool checked = g.enable->isChecked();
  if (checked == (*g.flag != 0)) return;
  // No server without an address, no address for a server that is off.
  if (!checked && g.adapter->count() > 0 && g.adapter->currentIndex() >= 0) {
    g.adapter->setCurrentIndex(-1);
  } else if (checked && g.adapter->count() > 0 && g.adapter->currentIndex() < 0) {
    g.adapter->setCurrentIndex(0);
  }
  *g.flag = checked ? 1 : 0;
  mark(g.flagBit);
}

CLW_ODLG_App_Common_RC::CLW_ODLG_App_Common_RC(SLWStartConfig* settings,
                                               const SLWCommandLineArgs* args, int profile,
                                               QWidget* parent)
    : CLW_ODLG_App_Super(160, settings, args, profile, parent), c_(std::make_shared<Controls>()) {
  Controls& c = *c_;
  SLWStartConfig& s = *settings_;
  QGridLayout* top = Group(QStringLiteral("remote control interface configuration"));
  c.hostLabel = new QLabel(QStringLiteral("Host name:"));
  c.hostLabel->setObjectName(ControlName(1184));
  c.hostName = TextEdit(1088, true);
  c.noAdapter = new QLabel(QStringLiteral("!! No network adapter available on this machine !!"));
  c.noAdapter->setObjectName(ControlName(1185));
  c.noAdapter->hide();
  top->addWidget(c.hostLabel, 0, 0);
  top->addWidget(c.hostName, 0, 1);
  // The notice covers the same grid cells as the host name row. It starts hidden, and the fill
  // hides the row before showing it, so the two are not visible together.
  top->addWidget(c.noAdapter, 0, 0, 1, 3);
  // The settings of this page are marked with restart 1, so the first change of a field also asks
  // for the restart notice at the next Apply.
  const auto mark = [this](uint32_t bit) { MarkChanged(&settings_->fNetworkChanged, bit, 1); };
  const auto port = [this](int id, int32_t* field, uint32_t bit, int minimum, int step) {
    return NumberEdit(id, step, [this, id, field, bit, minimum] {
      SLWStartConfig& s = *settings_;
      // The handler looks its edit up by id, because NumberEdit receives the handler before it has
      // returned the edit.
      QLineEdit* edit = FindControl<QLineEdit>(this, id);
      if ((s.fNetworkSet & bit) == 0) {
        edit->setEnabled(false);
        return;
      }
      int value = *field;
      ReadUIntEdit(&value, edit, true, minimum);
      StoreInt(field, value, &s.fNetworkChanged, bit, 1);
    });
  };
  QGridLayout* http = Group(QStringLiteral("HTTP interface"));
  c.http.flag = &s.bEnableHTTP;
  c.http.address = s.ipAddressHTTP;
  // The bits belong to one fNetworkSet word that two pages share: 0x1 to 0x4 for HTTP, 0x8 to 0x20
  // for UDP, and 0x40 to 0x400 on the multi client page. A new field needs a bit outside these.
  c.http.flagBit = 0x1;
  c.http.addressBit = 0x2;
  AddServerRows(http, &c.http, 1086, 1087, 1089, 1090, Check(1086, QString()), Combo(1087));
  c.httpPort = port(1085, &s.portNumberHTTP, 0x4, 1, 1);
  c.httpPortLabel = Bracket(1091);
  AddPortRow(http, "Port:", c.httpPort, c.httpPortLabel);
  QGridLayout* udp = Group(QStringLiteral("UDP interface"));
  c.udp.flag = &s.bEnableUDP;
  c.udp.address = s.ipAddressUDP;
  c.udp.flagBit = 0x8;
  c.udp.addressBit = 0x10;
  AddServerRows(udp, &c.udp, 1093, 1094, 1095, 1096, Check(1093, QString()), Combo(1094));
  c.udpPort = port(1092, &s.portNumberUDP, 0x20, 1, 1);
  c.udpPortLabel = Bracket(1097);
  AddPortRow(udp, "Port:", c.udpPort, c.udpPortLabel);
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  // The captured group pointers lead into the Controls object owned by c_, which does not move, so
  // they hold for the life of the page.
  for (ServerGroup* g : {&c.http, &c.udp}) {
    connect(g->enable, &QCheckBox::clicked, this,
            [this, g, mark] { EnableClicked(*g, settings_->fNetworkSet, mark); });
    connect(g->adapter, &QComboBox::currentIndexChanged, this,
            [this, g, mark] { AdapterChanged(*g, settings_->fNetworkSet, mark); });
  }
  setUp_ = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    const int loaded = c.known.Load();
    if (loaded < 0) return;
    if (loaded == 0) {
      c.hostName->hide();
      c.hostLabel->hide();
      c.noAdapter->show();
      // The first show disabled the children that are named by an id, and this label is one of
      // them; without this line the notice would appear greyed.
      c.noAdapter->setEnabled(true);
      return;
    }
    SetText(c.hostName, c.known.host);
    c.hostName->setEnabled(true);
    const bool named = (args_->fCoreName & 0x1) != 0;
    // Core is used without another test, since Load returned 1 and so found it loaded. Single
    // entries may still be null, which HostOf and PortOf check.
    const CoreFunctions& core = Core();
    ShowServer(c.known, c.http, s.fNetworkSet, HostOf(core.GetHostAddress_HTTP), named);
    c.httpPortLabel->setText(CurrentPort(PortOf(core.GetPortNumber_HTTP)));
    // The edit receives a number only for a present field; otherwise it stays blank and disabled.
    if ((s.fNetworkSet & 0x4) != 0)
      SetText(c.httpPort, QString::asprintf("%.1i", s.portNumberHTTP));
    c.httpPort->setEnabled((s.fNetworkSet & 0x4) != 0);
    ShowServer(c.known, c.udp, s.fNetworkSet, HostOf(core.GetHostAddress_UDP), named);
    c.udpPortLabel->setText(CurrentPort(PortOf(core.GetPortNumber_UDP)));
    if ((s.fNetworkSet & 0x20) != 0) SetText(c.udpPort, QString::asprintf("%.1i", s.portNumberUDP));
    c.udpPort->setEnabled((s.fNetworkSet & 0x20) != 0);
  };
}

// Built like the remote control page but with one server, two ports and a buffer size. The helper
// functions are the same, so a change in them affects both pages.
CLW_ODLG_App_Calib_MC::CLW_ODLG_App_Calib_MC(SLWStartConfig* settings,
                                             const SLWCommandLineArgs* args, int profile,
                                             QWidget* parent)
    : CLW_ODLG_App_Super(159, settings, args, profile, parent), c_(std::make_shared<Controls>()) {
  Controls& c = *c_;
  SLWStartConfig& s = *settings_;
  QGridLayout* g = Group(QStringLiteral("network control interface configuration"));
  c.hostLabel = new QLabel(QStringLiteral("Host name:"));
  c.hostLabel->setObjectName(ControlName(1184));
  c.hostName = TextEdit(1088, true);
  c.noAdapter = new QLabel(QStringLiteral("!! No network adapter available on this machine !!"));
  c.noAdapter->setObjectName(ControlName(1185));
  c.noAdapter->hide();
  g->addWidget(c.hostLabel, 0, 0);
  g->addWidget(c.hostName, 0, 1);
  g->addWidget(c.noAdapter, 0, 0, 1, 3);
  const auto mark = [this](uint32_t bit) { MarkChanged(&settings_->fNetworkChanged, bit, 1); };
  const auto number = [this](int id, int32_t* field, uint32_t bit, int minimum, int step) {
    return NumberEdit(id, step, [this, id, field, bit, minimum] {
      SLWStartConfig& s = *settings_;
      QLineEdit* edit = FindControl<QLineEdit>(this, id);
      if ((s.fNetworkSet & bit) == 0) {
        edit->setEnabled(false);
        return;
      }
      int value = *field;
      ReadUIntEdit(&value, edit, true, minimum);
      StoreInt(field, value, &s.fNetworkChanged, bit, 1);
    });
  };
  c.nci.flag = &s.bEnableNCI;
  c.nci.address = s.ipAddressNCI;
  c.nci.flagBit = 0x40;
  c.nci.addressBit = 0x80;
  AddServerRows(g, &c.nci, 1176, 1177, 1179, 1180, Check(1176, QString()), Combo(1177));
  c.nciPort = number(1178, &s.portNumberNCI, 0x100, 1, 1);
  c.nciPortLabel = Bracket(1181);
  AddPortRow(g, "Control port:", c.nciPort, c.nciPortLabel);
  c.niiPort = number(1182, &s.portNumberNII, 0x200, 1, 1);
  c.niiPortLabel = Bracket(1183);
  AddPortRow(g, "Information port:", c.niiPort, c.niiPortLabel);
  // A minimum of 0 is accepted here, unlike for the ports, and one step is 1024: Up at 2048 puts
  // 3072 into the edit.
  c.buffer = number(1195, &s.qNCIReceiveBuffer, 0x400, 0, 1024);
  c.bufferLabel = Bracket(1187);
  AddPortRow(g, "Receive buffer:", c.buffer, c.bufferLabel, "Byte");
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  connect(c.nci.enable, &QCheckBox::clicked, this,
          [this, mark] { EnableClicked(c_->nci, settings_->fNetworkSet, mark); });
  connect(c.nci.adapter, &QComboBox::currentIndexChanged, this,
          [this, mark] { AdapterChanged(c_->nci, settings_->fNetworkSet, mark); });
  setUp_ = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    const int loaded = c.known.Load();
    if (loaded < 0) return;
    if (loaded == 0) {
      c.hostName->hide();
      c.hostLabel->hide();
      c.noAdapter->show();
      c.noAdapter->setEnabled(true);
      return;
    }
    SetText(c.hostName, c.known.host);
    c.hostName->setEnabled(true);
    const CoreFunctions& core = Core();
    ShowServer(c.known, c.nci, s.fNetworkSet, HostOf(core.GetHostAddress_NCI),
               (args_->fCoreName & 0x1) != 0);
    c.nciPortLabel->setText(CurrentPort(PortOf(core.GetPortNumber_NCI)));
    c.niiPortLabel->setText(CurrentPort(PortOf(core.GetPortNumber_NII)));
    uint32_t size = 0;
    // A missing entry or a failed call counts as size 0, which is displayed as "Default size" and
    // not as zero bytes.
    if (core.GetReceiveBufferSize_NCI == nullptr ||
        core.GetReceiveBufferSize_NCI(size, nullptr, kInfinite) != 1) {
      size = 0;
    }
    c.bufferLabel->setText(size != 0 ? QString::asprintf("( %.1i Byte )", static_cast<int>(size))
                                     : QStringLiteral("( Default size )"));
    // The table ties an edit to its value and presence bit, so one loop fills and enables all
    // three. These bits must agree with the ones given to the number handlers above.
    const struct {
      QLineEdit* edit;
      int32_t value;
      uint32_t bit;
    } numbers[] = {{c.nciPort, s.portNumberNCI, 0x100},
                   {c.niiPort, s.portNumberNII, 0x200},
                   {c.buffer, s.qNCIReceiveBuffer, 0x400}};
    for (const auto& n : numbers) {
      if ((s.fNetworkSet & n.bit) != 0) SetText(n.edit, QString::asprintf("%.1i", n.value));
      n.edit->setEnabled((s.fNetworkSet & n.bit) != 0);
    }
  };
}

// --- Calibration > Common ------------------------------------------------------------------------

struct CLW_ODLG_App_Calib_Common::Controls {
  QCheckBox* level[3];
  QComboBox* method;
  QCheckBox* extended;
};

CLW_ODLG_App_Calib_Common::CLW_ODLG_App_Calib_Common(SLWStartConfig* settings,
                                                     const SLWCommandLineArgs* args, int profile,
                                                     QWidget* parent)
    : CLW_ODLG_App_Super(156, settings, args, profile, parent), c_(std::make_shared<Controls>()) {
  Controls& c = *c_;
  QGridLayout* level = Group(QStringLiteral("Interaction level"));
  // The three boxes are bits of one word, fInteractLevel, under a single presence bit 0x1. The
  // fill repeats the bits 0x4, 0x8 and 0x10 in the same order, and the two lists have to stay
  // alike.
  const struct {
    int id;
    const char* text;
    uint32_t bit;
  } levels[] = {{1102, "detailed calibration process", 0x4},
                {1103, "no individual result inspection", 0x8},
                {1104, "no final result inspection", 0x10}};
  for (int i = 0; i < 3; ++i) {
    c.level[i] = Check(levels[i].id, QString::fromLatin1(levels[i].text));
    level->addWidget(c.level[i], i, 0);
    // The bit is captured by value, since the levels table is a local that ends with the
    // constructor.
    connect(c.level[i], &QCheckBox::clicked, this, [this, i, bit = levels[i].bit] {
      SLWStartConfig& s = *settings_;
      SyncCheckFlag(&s.fInteractLevel, &s.fCalibrationChanged, s.fCalibrationSet, c_->level[i], bit,
                    0x1, 0);
    });
  }
  QGridLayout* method = Group(QStringLiteral("Prefered calibration method"));
  c.method = Combo(1105);
  method->addWidget(c.method, 0, 0);
  QGridLayout* gui = Group(QStringLiteral("extended GUI control"));
  c.extended = Check(1193, QStringLiteral("Show extended parameter settings"));
  gui->addWidget(c.extended, 0, 0);
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  connect(c.extended, &QCheckBox::clicked, this, [this] {
    SLWStartConfig& s = *settings_;
    // Here 0x1 is the bit inside fGUICalibCtrl and 0x400 the presence bit of that word.
    SyncCheckFlag(&s.fGUICalibCtrl, &s.fCalibrationChanged, s.fCalibrationSet, c_->extended, 0x1,
                  0x400, 0);
  });
  connect(c.method, &QComboBox::currentIndexChanged, this, [this](int at) {
    SLWStartConfig& s = *settings_;
    if ((s.fCalibrationSet & 0x2) == 0) {
      c_->method->setEnabled(false);
      return;
    }
    // A list that lost its selection goes back to its first entry. The call runs this handler
    // again with index 0, and that second run stores the entry's data.
    if (at < 0) {
      c_->method->setCurrentIndex(0);
      return;
    }
    StoreInt(&s.tCalibMethod, c_->method->itemData(at).toInt(), &s.fCalibrationChanged, 0x2, 0);
  });
  setUp_ = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    if ((s.fCalibrationSet & 0x1) != 0) {
      const uint32_t bits[3] = {0x4, 0x8, 0x10};
      for (int i = 0; i < 3; ++i) {
        c.level[i]->setChecked((static_cast<uint32_t>(s.fInteractLevel) & bits[i]) != 0);
        c.level[i]->setEnabled(true);
      }
    }
    // With a stored method outside 0 to 2 the list stays blank. FillList holds its signals back,
    // so the fallback to the first entry does not run and the copy keeps its value.
    if ((s.fCalibrationSet & 0x2) != 0) {
      FillList(c.method,
               {{"ask", 0}, {"single client calibration", 1}, {"multi client calibration", 2}},
               s.tCalibMethod);
      c.method->setEnabled(true);
    }
    const bool gui = (s.fCalibrationSet & 0x400) != 0;
    if (gui) c.extended->setChecked((s.fGUICalibCtrl & 0x1) != 0);
    c.extended->setEnabled(gui);
  };
}

// --- Calibration > Camera based ------------------------------------------------------------------

namespace {

struct FlagBox {
  int id;
  const char* text;
  uint32_t bit;
};
// The position in this table is also the position in c.flags and decides the grid cell. The bits
// are those of fCalibParam. SyncCheckFlag alters one bit at a time, so bits that have no box here
// pass through an edit unchanged.
const FlagBox kCalibFlags[] = {{1117, "improve low camera resolution", 0x8},
                               {1113, "contour based blending", 0x10},
                               {1110, "additional line scanning", 0x20},
                               {1111, "beyond camera view", 0x40},
                               {1115, "compute missing dots", 0x80},
                               {1116, "repair scanlines", 0x200},
                               {1114, "advanced level of detail 0", 0x2000},
                               {1118, "remove outliers", 0x4000},
                               {1112, "calculate display pose", 0x10000},
                               {1119, "autosave calibration progress", 0x20000},
                               {1120, "set display calibration mask", 0x40000},
                               {1121, "auto content space convert", 0x100000}};

// The scan sizes with their stored tenths; the aspect ratios with their stored positions.
std::vector<Item> ScanSizeItems() {
  // The item data is the number that gets stored, so the order of the list may change without
  // affecting saved settings.
  std::vector<Item> items;
  for (const CalibListItem& size : kScanPatternSizes) {
    items.push_back({LoadString(size.stringId), size.data});
  }
  return items;
}

std::vector<Item> AspectRatioItems() {
  std::vector<Item> items;
  // The stored value is the index in the text table, so moving an entry there would change what an
  // existing setting means.
  for (size_t i = 0; i < kAspectRatioTextIds.size(); ++i) {
    items.push_back({LoadString(kAspectRatioTextIds[i]), static_cast<int>(i)});
  }
  return items;
}

// The ratios without the free one (16:9 .. 1:1 at their positions 1 .. 4).
std::vector<Item> FixedAspectRatioItems() {
  std::vector<Item> items = AspectRatioItems();
  // Removed after the numbering, so the remaining entries keep their data and begin at 1, not at
  // 0.
  items.erase(items.begin());
  return items;
}

// A list whose selection stores the item's data in field (when present).
void StoreSelection(CLW_ODLG_App_Super* page, QComboBox* list, const uint32_t* set, uint32_t bit,
                    const std::function<void(int32_t)>& store) {
  // The presence word is passed as a pointer and read when the selection changes. The page is the
  // context object, so Qt drops the connection together with it. Storing is left to a callback
  // because StoreInt is a protected member of the page.
  QObject::connect(list, &QComboBox::currentIndexChanged, page, [list, set, bit, store](int at) {
    if ((*set & bit) == 0) {
      list->setEnabled(false);
      return;
    }
    if (at >= 0) store(list->itemData(at).toInt());
  });
}

}  // namespace

struct CLW_ODLG_App_Calib_CamBased::Controls {
  // Holds the boxes in the order of kCalibFlags; the click handler and the fill both use one index
  // for the box and its bit.
  std::vector<QCheckBox*> flags;
  QCheckBox* slaveMap;
  QComboBox *scanSize, *aspect;
  QLineEdit *latency, *oversampling;
  QWidget *latencySpin, *oversamplingSpin;
};

CLW_ODLG_App_Calib_CamBased::CLW_ODLG_App_Calib_CamBased(SLWStartConfig* settings,
                                                         const SLWCommandLineArgs* args,
                                                         int profile, QWidget* parent)
    : CLW_ODLG_App_Super(157, settings, args, profile, parent), c_(std::make_shared<Controls>()) {
  Controls& c = *c_;
  SLWStartConfig& s = *settings_;
  QGridLayout* initial = Group(QStringLiteral("inital calibration options"));
  c.scanSize = Combo(1106);
  c.aspect = Combo(1107);
  initial->addWidget(new QLabel(QStringLiteral("Scan pattern size:")), 0, 0);
  initial->addWidget(c.scanSize, 0, 1, 1, 2);
  initial->addWidget(new QLabel(QStringLiteral("Content aspect ratio:")), 1, 0);
  initial->addWidget(c.aspect, 1, 1, 1, 2);
  initial->addWidget(new QLabel(QStringLiteral("Options:")), 2, 0);
  for (size_t i = 0; i < std::size(kCalibFlags); ++i) {
    QCheckBox* box = Check(kCalibFlags[i].id, QString::fromLatin1(kCalibFlags[i].text));
    // Two boxes to a row, below the three fixed rows: box 5 lands in row 3 + 2 = 5, column 2. The
    // twelve boxes take rows 3 to 8, and the slave map box follows through rowCount.
    initial->addWidget(box, 3 + static_cast<int>(i / 2), static_cast<int>(i % 2) + 1);
    c.flags.push_back(box);
    connect(box, &QCheckBox::clicked, this, [this, i] {
      SLWStartConfig& s = *settings_;
      QCheckBox* box = c_->flags[i];
      if (!box->isEnabled()) return;
      SyncCheckFlag(&s.fCalibParam, &s.fCalibrationChanged, s.fCalibrationSet, box,
                    kCalibFlags[i].bit, 0x4, 0);
    });
  }
  c.slaveMap = Check(1367, QStringLiteral("create slave camera map"));
  initial->addWidget(c.slaveMap, initial->rowCount(), 1);
  QGridLayout* camera = Group(QStringLiteral("camera options"));
  const auto number = [this](int id, int32_t* field, uint32_t bit, int minimum, int maximum) {
    return NumberEdit(id, 1, [this, id, field, bit, minimum, maximum] {
      SLWStartConfig& s = *settings_;
      // With the field absent the whole fill runs again, which blocks nothing that is stored: it
      // only sets controls from the copy and disables this edit and its buttons.
      if ((s.fCalibrationSet & bit) == 0) return setUp_();
      int value = *field;
      ReadIntEditClamped(&value, FindControl<QLineEdit>(this, id), minimum, maximum);
      StoreInt(field, value, &s.fCalibrationChanged, bit, 0);
    });
  };
  // The last two arguments are the limits that ReadIntEditClamped receives: 1 to 200 for the
  // latency in percent, 1 to 50 for the images per sample.
  c.latency = number(1163, &s.cameraLatencyFactor, 0x20, 1, 200);
  c.oversampling = number(1164, &s.qImgPerCamSample, 0x40, 1, 50);
  QWidget* latency = WithUpDown(c.latency, 1165);
  QWidget* oversampling = WithUpDown(c.oversampling, 1166);
  c.latencySpin = latency->findChild<QWidget*>(ControlName(1165));
  c.oversamplingSpin = oversampling->findChild<QWidget*>(ControlName(1166));
  camera->addWidget(new QLabel(QStringLiteral("camera latency:")), 0, 0);
  camera->addWidget(latency, 0, 1);
  camera->addWidget(new QLabel(QStringLiteral("%")), 0, 2);
  camera->addWidget(new QLabel(QStringLiteral("camera oversampling:")), 1, 0);
  camera->addWidget(oversampling, 1, 1);
  camera->addWidget(new QLabel(QStringLiteral("image(s) per sample")), 1, 2);
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  StoreSelection(this, c.scanSize, &s.fCalibrationSet, 0x8, [this](int32_t v) {
    StoreInt(&settings_->calibGeomScanSize, v, &settings_->fCalibrationChanged, 0x8, 0);
  });
  StoreSelection(this, c.aspect, &s.fCalibrationSet, 0x10, [this](int32_t v) {
    StoreInt(&settings_->tCalibCntAspectRatio, v, &settings_->fCalibrationChanged, 0x10, 0);
  });
  // Kept apart from the full fill so that the slave map handler can restore the boxes without
  // rebuilding the lists. The twelve flags depend on bit 0x4, the slave map on its own bit 0x800.
  const auto setUpFlags = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    if ((s.fCalibrationSet & 0x4) != 0) {
      for (size_t i = 0; i < c.flags.size(); ++i) {
        c.flags[i]->setChecked((static_cast<uint32_t>(s.fCalibParam) & kCalibFlags[i].bit) != 0);
        c.flags[i]->setEnabled(true);
      }
    }
    if ((s.fCalibrationSet & 0x800) != 0) {
      // Only the value 1 shows as checked. Another nonzero value shows as unchecked and stays in
      // the copy until the user clicks the box.
      c.slaveMap->setChecked(s.tCamSpaceConvert == 1);
      c.slaveMap->setEnabled(true);
    }
  };
  connect(c.slaveMap, &QCheckBox::clicked, this, [this, setUpFlags](bool checked) {
    SLWStartConfig& s = *settings_;
    if ((s.fCalibrationSet & 0x800) == 0) return setUpFlags();
    StoreInt(&s.tCamSpaceConvert, checked ? 1 : 0, &s.fCalibrationChanged, 0x800, 0);
  });
  setUp_ = [this, setUpFlags] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    setUpFlags();
    if ((s.fCalibrationSet & 0x8) != 0) {
      if (!FillList(c.scanSize, ScanSizeItems(), s.calibGeomScanSize)) {
        // A size of its own from the file gets an item of its own.
        c.scanSize->blockSignals(true);
        // The data is in tenths: a stored 35 that is not in the table is added as "3.5" and
        // selected as the last item. Without it the list would be blank although a size is set.
        c.scanSize->addItem(QString::asprintf("%2.1f", s.calibGeomScanSize / 10.0),
                            s.calibGeomScanSize);
        c.scanSize->setCurrentIndex(c.scanSize->count() - 1);
        c.scanSize->blockSignals(false);
      }
      c.scanSize->setEnabled(true);
    }
    if ((s.fCalibrationSet & 0x10) != 0) {
      FillList(c.aspect, AspectRatioItems(), s.tCalibCntAspectRatio);
      c.aspect->setEnabled(true);
    }
    // Pairs an edit with its up-down buttons so that both follow the same presence bit; enabled
    // buttons beside a disabled edit would still step its text.
    const struct {
      QLineEdit* edit;
      QWidget* spin;
      int32_t value;
      uint32_t bit;
    } numbers[] = {{c.latency, c.latencySpin, s.cameraLatencyFactor, 0x20},
                   {c.oversampling, c.oversamplingSpin, s.qImgPerCamSample, 0x40}};
    for (const auto& n : numbers) {
      const bool on = (s.fCalibrationSet & n.bit) != 0;
      if (on) SetText(n.edit, QString::asprintf("%.1i", n.value));
      n.edit->setEnabled(on);
      n.spin->setEnabled(on);
    }
  };
}

// --- Calibration > Manual ------------------------------------------------------------------------

struct CLW_ODLG_App_Calib_Manual::Controls {
  // Index 0 is the horizontal margin and index 1 the vertical one in both arrays, as in the loops
  // that use them.
  QComboBox *cameraAspect, *contentAspect;
  QLineEdit* margin[2];
  QWidget* spin[2];
};

CLW_ODLG_App_Calib_Manual::CLW_ODLG_App_Calib_Manual(SLWStartConfig* settings,
                                                     const SLWCommandLineArgs* args, int profile,
                                                     QWidget* parent)
    : CLW_ODLG_App_Super(158, settings, args, profile, parent), c_(std::make_shared<Controls>()) {
  Controls& c = *c_;
  SLWStartConfig& s = *settings_;
  QGridLayout* g = Group(QStringLiteral("initial calibration options"));
  c.cameraAspect = Combo(1167);
  c.contentAspect = Combo(1168);
  g->addWidget(new QLabel(QStringLiteral("camera aspect ratio:")), 0, 0);
  g->addWidget(c.cameraAspect, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("content aspect ratio:")), 1, 0);
  g->addWidget(c.contentAspect, 1, 1);
  const char* labels[2] = {"horizontal margin pixel:", "vertical margin pixel:"};
  for (int half = 0; half < 2; ++half) {
    c.margin[half] = NumberEdit(1169 + half, 1, [this, half] {
      SLWStartConfig& s = *settings_;
      if ((s.fCalibrationSet & 0x200) == 0) return setUp_();
      // Both margins share one 32-bit field, horizontal in the low 16 bits and vertical in the
      // high 16. The mask after the shift removes the sign bits that a negative word would bring
      // down.
      const int horizontal = s.manualMarginPx & 0xFFFF;
      const int vertical = (s.manualMarginPx >> 16) & 0xFFFF;
      int value = half == 0 ? horizontal : vertical;
      ReadIntEditClamped(&value, c_->margin[half], 0, 10000);
      // Puts the edited half back beside the untouched one. With 20 horizontal and 10 vertical the
      // word is 655380; changing the vertical margin to 15 gives 15 * 65536 + 20 = 983060. The
      // limit of 10000 keeps the largest word, 655370000, inside an int32_t.
      const int32_t word = half == 0 ? vertical * 65536 + value : value * 65536 + horizontal;
      StoreInt(&s.manualMarginPx, word, &s.fCalibrationChanged, 0x200, 0);
    });
    // Edits have the ids 1169 and 1170, their up-down pairs 1171 and 1172, so a third margin would
    // need ids from another range.
    QWidget* row = WithUpDown(c.margin[half], 1171 + half);
    c.spin[half] = row->findChild<QWidget*>(ControlName(1171 + half));
    g->addWidget(new QLabel(QString::fromLatin1(labels[half])), 2 + half, 0);
    g->addWidget(row, 2 + half, 1);
    g->addWidget(new QLabel(QStringLiteral("px")), 2 + half, 2);
  }
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
  StoreSelection(this, c.cameraAspect, &s.fCalibrationSet, 0x80, [this](int32_t v) {
    StoreInt(&settings_->tManualCameraAspectRatio, v, &settings_->fCalibrationChanged, 0x80, 0);
  });
  StoreSelection(this, c.contentAspect, &s.fCalibrationSet, 0x100, [this](int32_t v) {
    StoreInt(&settings_->tManualCntAspectRatio, v, &settings_->fCalibrationChanged, 0x100, 0);
  });
  setUp_ = [this] {
    Controls& c = *c_;
    SLWStartConfig& s = *settings_;
    if ((s.fCalibrationSet & 0x80) != 0) {
      // The camera list begins with 2:1, stored as 5, followed by the fixed ratios with their data
      // 1 onward. The display order therefore differs from the order of the stored numbers, and
      // the item data is what counts.
      std::vector<Item> camera = {{QStringLiteral(" 2:1"), 5}};
      const std::vector<Item> fixed = FixedAspectRatioItems();
      camera.insert(camera.end(), fixed.begin(), fixed.end());
      FillList(c.cameraAspect, camera, s.tManualCameraAspectRatio);
      c.cameraAspect->setEnabled(true);
    }
    if ((s.fCalibrationSet & 0x100) != 0) {
      // The first ratio, stored as 0, is not offered here. A stored 0 matches no entry, so the
      // list stays blank and the value is kept until a ratio is chosen.
      FillList(c.contentAspect, FixedAspectRatioItems(), s.tManualCntAspectRatio);
      c.contentAspect->setEnabled(true);
    }
    const bool on = (s.fCalibrationSet & 0x200) != 0;
    for (int half = 0; half < 2; ++half) {
      // Shifts by 0 for the horizontal half and by 16 for the vertical one: 655380 is displayed as
      // 20 and 10.
      const int value = (s.manualMarginPx >> (16 * half)) & 0xFFFF;
      if (on) SetText(c.margin[half], QString::asprintf("%.1i", value));
      c.margin[half]->setEnabled(on);
      c.spin[half]->setEnabled(on);
    }
  };
}

}  // namespace lumadesk

/*
 * Finds translation files by a name pattern, picks one language and installs its translator in the
 * application, where it stays until the object is destroyed. The constructor does the work in
 * order: build the pattern, turn locales into a preference list, scan the folder, then load the
 * first acceptable file. The scan's results, available_ and names_, run in parallel, and both the
 * menu and the decoding of its commands index them. InitLanguageSupport and ExitLanguageSupport
 * create and delete the one shared object under a lock.
 */
#include "desk/shell/lang_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QTranslator>
#include <mutex>

namespace lumadesk {
namespace {

// Order matters among entries that share a language: a locale with an unlisted territory takes the
// first of them, so "es_MX" becomes 3082 and not 1034.
struct LanguageName {
  int32_t id;
  const char* abbreviation;
  const char* locale;
};

// The languages the program knows by identifier (the platform's abbreviations).
const LanguageName kLanguages[] = {
    {1031, "DEU", "de_DE"},        {3079, "DEA", "de_AT"}, {2055, "DES", "de_CH"},
    {1033, "ENU", "en_US"},        {2057, "ENG", "en_GB"}, {1036, "FRA", "fr_FR"},
    {3084, "FRC", "fr_CA"},        {1040, "ITA", "it_IT"}, {3082, "ESN", "es_ES"},
    {1034, "ESP", "es_ES_tradnl"}, {1043, "NLD", "nl_NL"}, {1045, "PLK", "pl_PL"},
    {1046, "PTB", "pt_BR"},        {2070, "PTG", "pt_PT"}, {1049, "RUS", "ru_RU"},
    {1053, "SVE", "sv_SE"},        {1030, "DAN", "da_DK"}, {1044, "NOR", "nb_NO"},
    {1035, "FIN", "fi_FI"},        {1029, "CSY", "cs_CZ"}, {1038, "HUN", "hu_HU"},
    {1055, "TRK", "tr_TR"},        {1041, "JPN", "ja_JP"}, {1042, "KOR", "ko_KR"},
    {2052, "CHS", "zh_CN"},        {1028, "CHT", "zh_TW"},
};

// Keeps the low ten bits, the primary language, and puts sublanguage 1 above them: 3079 & 0x3FF is
// 7, and 1024 + 7 gives 1031, so Austrian German falls back to German.
int32_t PrimaryDefault(int32_t language) {
  return (1 << 10) | (language & 0x3FF);
}

// Held while g_support is tested and changed, so two simultaneous creations cannot both find it
// null.
std::mutex g_lock;
CLangSupport* g_support = nullptr;

}  // namespace

QString CLangSupport::AbbreviatedName(int32_t language) {
  for (const LanguageName& l : kLanguages) {
    if (l.id == language) return QString::fromLatin1(l.abbreviation);
  }
  return QString();
}

// Accepts "de-AT" and "de_AT.UTF-8" alike: dashes become underscores and the part from the first
// dot is dropped before the comparison. The exact match runs over the whole table first; otherwise
// "de_AT" would stop at the earlier "de_DE" entry.
int32_t CLangSupport::LanguageOfLocale(const QString& locale) {
  QString name = locale;
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  name = name.section(QLatin1Char('.'), 0, 0);
  for (const LanguageName& l : kLanguages) {
    if (name.compare(QLatin1String(l.locale), Qt::CaseInsensitive) == 0) return l.id;
  }
  // A language without a known territory: its first entry.
  const QString language = name.section(QLatin1Char('_'), 0, 0);
  for (const LanguageName& l : kLanguages) {
    if (language.compare(QString::fromLatin1(l.locale).section(QLatin1Char('_'), 0, 0),
                         Qt::CaseInsensitive) == 0) {
      return l.id;
    }
  }
  return 0;
}

// Unknown locales are skipped and duplicates stay: "de_DE" alone gives 1031, 1031, 2048. A repeat
// costs only another comparison, since the constructor stops at the first language that loads.
QList<int32_t> CLangSupport::CollectPreferredLanguages(const QStringList& locales) {
  QList<int32_t> out;
  for (const QString& locale : locales) {
    const int32_t id = LanguageOfLocale(locale);
    if (id == 0) continue;
    out.push_back(id);
    out.push_back(PrimaryDefault(id));
  }
  out.push_back(kLanguageAutomatic);
  return out;
}

// On failure the constructor returns before scanning, so the lists stay empty and selected_ keeps
// its initial 2048; check Failed() before using the object.
CLangSupport::CLangSupport(const QString& pattern, int32_t requested,
                           const QStringList& interfaceLocales)
    : requested_(requested) {
  if (!pattern.isEmpty()) {
    if (pattern.size() >= 257) {
      failed_ = true;
      return;
    }
    pattern_ = pattern;
  } else {
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty() || program.size() > 256) {
      failed_ = true;
      return;
    }
    const QFileInfo info(program);
    pattern_ =
        info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("%1.qm");
  }
  preferred_ = CollectPreferredLanguages(interfaceLocales);
  CollectLanguageLibraries();
  // English needs no file, because the program's own texts are English; the preferences are not
  // consulted either.
  if (requested_ == kLanguageEnglish) {
    selected_ = kLanguageEnglish;
    return;
  }
  if (requested_ != kLanguageAutomatic && available_.contains(requested_) &&
      LoadLanguageLibrary(requested_)) {
    selected_ = requested_;
    return;
  }
  // The outer loop runs over the preferences, so their order decides and not the order in which
  // the folder listed the files. A file that fails to load does not end the search.
  for (const int32_t wanted : preferred_) {
    for (const int32_t have : available_) {
      if (wanted == have && LoadLanguageLibrary(have)) {
        selected_ = have;
        return;
      }
    }
  }
  selected_ = kLanguageEnglish;
}

CLangSupport::~CLangSupport() {
  // The program destroys the object only at its exit; the translation goes with it.
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

void CLangSupport::CollectLanguageLibraries() {
  available_.clear();
  names_.clear();
  menu_ = std::make_unique<QMenu>();
  // The three question marks are a wildcard for exactly three characters, the length of each
  // abbreviation.
  const QFileInfo info(pattern_.arg(QStringLiteral("???")));
  const QDir folder(info.absolutePath());
  for (const QString& file : folder.entryList({info.fileName()}, QDir::Files, QDir::Unsorted)) {
    // The probe is asked directly and is not installed, so scanning leaves the program's texts
    // untouched.
    QTranslator probe;
    if (!probe.load(folder.filePath(file))) continue;
    bool ok = false;
    const int32_t id = probe.translate("GetLangInfo", "LanguageId").toInt(&ok);
    const QString name = probe.translate("GetLangInfo", "LanguageName");
    if (!ok || id == 0 || name.isEmpty()) continue;
    // Both lists grow together, which keeps names_[i] the name of available_[i]. The identifier is
    // the one the file reports, whatever its name says.
    available_.push_back(id);
    names_.push_back(name);
  }
}

// Returns false with nothing installed and translator_ unchanged if a step fails; the local
// pointer then frees the new translator.
bool CLangSupport::LoadLanguageLibrary(int32_t language) {
  const QString abbreviation =
      language == kLanguageAutomatic ? QStringLiteral("LOC") : AbbreviatedName(language);
  if (abbreviation.isEmpty()) return false;
  const QString path = pattern_.arg(abbreviation);
  if (path.size() > 273) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(path)) return false;
  // A file whose name promises one language but which reports another is not that language.
  if (translator->translate("GetLangInfo", "LanguageId").toInt() != language) return false;
  // The application keeps only a pointer. Moving the unique_ptr leaves the translator at the same
  // address, so the installed pointer stays valid.
  QCoreApplication::installTranslator(translator.get());
  translator_ = std::move(translator);
  return true;
}

// The object owns the menu: the returned pointer is good until the next call, which deletes the
// old menu, or until the object goes.
QMenu* CLangSupport::BuildLanguageMenu(int first) {
  menu_ = std::make_unique<QMenu>();
  const auto add = [this](const QString& text, int command, bool checked) {
    QAction* a = menu_->addAction(text);
    a->setData(command);
    a->setCheckable(true);
    a->setChecked(checked);
    // The marks show the language this run was asked for: a choice, which takes effect at the
    // next start, leaves them where they are (a checkable item would toggle itself).
    QObject::connect(a, &QAction::triggered, a, [a, checked] { a->setChecked(checked); });
  };
  add(QStringLiteral("English (US)"), first + 1, requested_ == kLanguageEnglish);
  for (qsizetype i = 0; i < available_.size(); ++i) {
    add(names_[i], first + 2 + static_cast<int>(i), available_[i] == requested_);
  }
  menu_->addSeparator();
  add(QStringLiteral("Automatic"), first, requested_ == kLanguageAutomatic);
  return menu_.get();
}

// Reverses the numbering of BuildLanguageMenu. With first 33444 and one file, 33445 is English and
// 33446 gives index 0; 33444 itself and anything outside the range give Automatic.
int32_t CLangSupport::LanguageForCommand(int first, int command) const {
  const int count = static_cast<int>(available_.size());
  if (command <= first || command > first + count + 1) return kLanguageAutomatic;
  if (command == first + 1) return kLanguageEnglish;
  return available_[command - first - 2];
}

int InitLanguageSupport(const QString& pattern, int32_t requested) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_support != nullptr) return 0;
  QStringList locales = QLocale::system().uiLanguages();
  // The system locale's own name goes last, as a fallback after the interface languages.
  locales.push_back(QLocale::system().name());
  auto* made = new CLangSupport(pattern, requested, locales);
  if (made->Failed()) {
    delete made;
    return 0;
  }
  g_support = made;
  return 1;
}

int ExitLanguageSupport() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_support == nullptr) return 0;
  delete g_support;
  g_support = nullptr;
  return 1;
}

// The caller does not own the result and must not keep it past ExitLanguageSupport.
CLangSupport* LanguageSupport() {
  return g_support;
}

CLangSupport* CLangSupport::Instance() {
  return LanguageSupport();
}

}  // namespace lumadesk

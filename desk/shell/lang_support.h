#pragma once
// The desktop program's languages (CLangSupport): translations beside the program, one file per
// language ("lumadesk<ABB>.qm", ABB the three-letter abbreviation of the language, "LOC" for the
// automatic choice), each of which names its language in the context "GetLangInfo" (the source
// texts "LanguageId", a decimal language identifier, and "LanguageName"). One language is chosen
// at start-up, as asked or, for "Automatic" (2048), from the user's interface languages, and
// stays for the life of the process; the program's own texts are English (1033).
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QMenu;
class QTranslator;

namespace lumadesk {

inline constexpr int32_t kLanguageAutomatic = 2048;
inline constexpr int32_t kLanguageEnglish = 1033;

class CLangSupport {
 public:
  // pattern: the file name pattern with one "%1" for the abbreviation; empty: the program's
  // path with its extension replaced. Throws nothing: a pattern that cannot be made leaves
  // Failed() true.
  CLangSupport(const QString& pattern, int32_t requested, const QStringList& interfaceLocales);
  virtual ~CLangSupport();

  // The process-wide object; null before it was created.
  static CLangSupport* Instance();

  int32_t GetLanguage() const { return selected_; }
  int32_t RequestedLanguage() const { return requested_; }
  bool Failed() const { return failed_; }
  // The popup: "English (US)" (first+1), one item per language file (first+2+i), a separator,
  // "Automatic" (first). The check marks follow the requested language.
  QMenu* BuildLanguageMenu(int firstCommand);
  int32_t LanguageForCommand(int firstCommand, int command) const;
  const QList<int32_t>& AvailableLanguages() const { return available_; }
  const QStringList& LanguageNames() const { return names_; }
  const QList<int32_t>& PreferredLanguages() const { return preferred_; }

  // The preferred order for the user's and the system's interface locales ("de_AT"): each
  // language, then its primary language's default, then 2048.
  static QList<int32_t> CollectPreferredLanguages(const QStringList& locales);
  // The three-letter abbreviation of a language identifier, "" when unknown.
  static QString AbbreviatedName(int32_t language);
  // The language identifier of a locale name ("de_AT" 3079), 0 when unknown.
  static int32_t LanguageOfLocale(const QString& locale);

 private:
  void CollectLanguageLibraries();
  bool LoadLanguageLibrary(int32_t language);

  int32_t requested_;
  int32_t selected_ = kLanguageAutomatic;
  QString pattern_;
  QList<int32_t> available_;
  QList<int32_t> preferred_;
  QStringList names_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QTranslator> translator_;
  bool failed_ = false;
};

// The one object of the process. pattern empty: beside the program. 1 created, 0 when one
// exists already or it could not be made.
int InitLanguageSupport(const QString& pattern, int32_t requested);
int ExitLanguageSupport();
CLangSupport* LanguageSupport();

}  // namespace lumadesk

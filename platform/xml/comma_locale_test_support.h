#pragma once
// Test helper: switch the process to a locale whose decimal separator is a comma, to show that
// number text is written and read the same whatever the user's locale is. Both the C locale
// (printf, strtod) and the C++ global locale (streams) are switched.
//
// Installed locales are tried first; when none is installed, one is built with localedef into a
// private folder named by LOCPATH. Returns false when no comma locale can be had (the test then
// skips and says why).
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>

namespace lw::testing {

class CommaDecimalPoint : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

inline bool CLocaleHasCommaDecimal() {
  const std::lconv* conventions = std::localeconv();
  return conventions != nullptr && conventions->decimal_point[0] == ',';
}

inline bool TryCommaLocaleNames() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
    if (std::setlocale(LC_ALL, name) != nullptr && CLocaleHasCommaDecimal()) return true;
  }
  std::setlocale(LC_ALL, "C");
  return false;
}

// Builds the locale of that source and character map (as "source.charmap") with localedef into
// a private folder, once, and points LOCPATH at that folder.
inline void ProvidePrivateLocale(const std::string& source, const std::string& charmap) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_test_locales_" + std::to_string(::getuid()));
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::filesystem::path compiled = folder / (source + "." + charmap);
  if (!std::filesystem::exists(compiled / "LC_CTYPE")) {
    const std::string command = "localedef -i " + source + " -f " + charmap + " '" +
                                compiled.string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
  }
  ::setenv("LOCPATH", folder.c_str(), 1);
}

inline bool SetCommaDecimalLocale() {
  bool have = TryCommaLocaleNames();
  if (!have) {
    ProvidePrivateLocale("de_DE", "UTF-8");
    have = TryCommaLocaleNames();
  }
  if (have) std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint));
  return have;
}

inline void RestoreClassicLocale() {
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());
}

// Holds the comma locale for one test; restores "C" when it ends.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale() : active_(SetCommaDecimalLocale()) {}
  ~ScopedCommaLocale() { RestoreClassicLocale(); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
  bool active() const { return active_; }

 private:
  bool active_;
};

}  // namespace lw::testing

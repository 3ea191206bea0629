/*
 * Turns the program's arguments into one flat record of bits, fixed text fields and a language
 * number. ArgumentsOf converts the raw arguments to UTF-16, then Parse walks them once and
 * switches on the letter after the slash. Arguments it does not recognise are skipped without an
 * error, so Parse returns 1 whatever it is given.
 */
#include "desk/shell/command_line.h"

#include <cstring>

#include "desk/shell/text_values.h"
#include "platform/os/utf_text.h"

namespace lumadesk {
namespace {

// Copies value into a 260-character field; false (field untouched) when it does not fit with
// its terminating zero.
bool StoreValue(std::u16string_view value, char16_t (&field)[kCommandLinePathChars]) {
  // The field needs room for the terminating zero: 259 characters fit, 260 do not.
  if (value.size() >= kCommandLinePathChars) return false;
  // Clearing first keeps the tail of a longer earlier value from showing behind a shorter new one.
  std::memset(field, 0, sizeof field);
  value.copy(field, value.size());
  return true;
}

}  // namespace

int LWCommandLine::Parse(const std::vector<std::u16string>& arguments) {
  // Wipes results of an earlier call as well; this needs the record to stay free of members with
  // constructors, such as strings.
  std::memset(this, 0, sizeof *this);
  for (size_t n = 1; n < arguments.size(); ++n) {
    const std::u16string_view arg = arguments[n];
    if (arg.size() < 2 || arg[0] != u'/') continue;
    const char16_t letter = arg[1];
    if (letter < u'A' || letter > u'x') continue;
    const bool flag = arg.size() == 2;
    // A value switch: the letter, a colon and at least one more character.
    const bool hasValue = arg.size() > 3 && arg[2] == u':';
    const std::u16string_view value = hasValue ? arg.substr(3) : std::u16string_view();
    switch (letter) {
      case u'M':
      case u'm':
        if (flag) fSwitches |= kMinimise;
        break;
      case u'R':
      case u'r':
        if (flag) fSwitches |= kShowMode;
        break;
      case u'W':
      case u'w':
        if (flag) fSwitches |= kNoShowMode;
        break;
      // The one letter whose case matters: /a and /A set different bits.
      case u'a':
        if (flag) fSwitches |= kRecalibrate;
        break;
      case u'A':
        if (flag) fSwitches |= kSaveAndClose;
        break;
      case u'H':
      case u'h':
        // Takes "/H", "/H:" and "/H:name", but not "/Hx".
        if (flag || (arg.size() >= 3 && arg[2] == u':')) {
          fSwitches |= kStartFile;
          // A value too long for the field leaves it empty; the switch still counts.
          if (!hasValue || !StoreValue(value, strStartFile)) {
            std::memset(strStartFile, 0, sizeof strStartFile);
          }
        }
        break;
      case u'L':
      case u'l':
        if (hasValue && StoreValue(value, strCalibSetFile)) {
          // The bit is set only once the value is stored, so a value that is too long leaves an
          // earlier file and its bit as they were.
          fSwitches |= kCalibSetFile;
        } else if (arg.size() > 6 && SameNoCase(arg.substr(1, 5), u"lang:")) {
          // "/lang:1031" lands here because its third character is no colon; the number starts at
          // index 6.
          language = DecimalValue(arg.substr(6));
          if (language != 0) fLanguage |= 0x1;
        }
        break;
      case u'S':
      case u's':
        if (hasValue && StoreValue(value, strDataPath)) fDataPath |= 0x1;
        break;
      case u'X':
      case u'x':
        if (hasValue && StoreValue(value, strProcessInterfaceName)) fProcessInterface |= 0x1;
        break;
      case u'I':
      case u'i':
        if (hasValue && StoreValue(value, strCoreName)) fCoreName |= 0x1;
        break;
      default:
        break;
    }
  }
  bParsed = 1;
  return 1;
}

std::vector<std::u16string> ArgumentsOf(int argc, char** argv) {
  std::vector<std::u16string> out;
  // A null entry becomes an empty string, which keeps the positions of the others.
  for (int i = 0; i < argc; ++i) out.push_back(lwos::Utf8ToUtf16(argv[i] ? argv[i] : ""));
  return out;
}

}  // namespace lumadesk

/*
 * Turns attribute texts of the XML script language into numbers, levels, ratios and fixed text
 * fields. Seven keyword tables are sorted by length into indexes at compile time, and their
 * look-up functions are thin calls of one shared search, each adding its own id for no match.
 * Conversion names are kept apart in a plain array, which is scanned for a kind and read by
 * position for a name. The remaining functions parse values made of several words or numbers, or
 * fetch an attribute from an element and convert it. Nothing here changes shared state: results
 * depend only on the arguments, and the tables are constant.
 */
#include "core/scripting/script_keywords.h"

#include <cmath>
#include <cstring>
#include <span>

#include "platform/xml/variant.h"

namespace lw {
namespace {

struct Keyword {
  std::string_view text;  // its length known, so a comparison never measures it
  int32_t id;
};

// The row order is free because each id is written out, but the ids have to agree with the enums
// in the header. The same word may stand in several tables with different ids: vc is 6 as a type
// and 8 as a subtype.
constexpr Keyword kTypes[] = {
    {"behaviour", 1}, {"file", 2},     {"cntspace", 3},        {"renderpipe", 4},
    {"common", 5},    {"vc", 6},       {"behaviourcreate", 7}, {"timer", 8},
    {"progress", 9},  {"3dmodel", 10}, {"sc_devsel", 11},      {"calibcommerce", 12},
    {"transfer", 13},
};
constexpr Keyword kSubtypes[] = {
    {"presenter", 1}, {"3dmodeltreat", 2}, {"singleclientcalib", 3},
    {"quav.ini", 4},  {"3dmodel", 5},      {"export", 6},
    {"lws", 7},       {"vc", 8},           {"sleep", 9},
    {"next", 10},     {"back", 11},        {"abort", 12},
};
constexpr Keyword kStates[] = {
    {"basemethod", 1},         {"staticmodel", 2},      {"validate", 3},     {"stdinteraction", 4},
    {"controlled", 5},         {"devicesel", 6},        {"exportconfig", 7}, {"finished", 8},
    {"interact.devicesel", 9}, {"interact.export", 10},
};
constexpr Keyword kActions[] = {
    {"create", 1},   {"destroy", 2},   {"destroyall", 3}, {"configure", 4}, {"start", 5},
    {"startall", 6}, {"stop", 7},      {"stopall", 8},    {"refresh", 9},   {"refreshall", 10},
    {"wait", 11},    {"load", 12},     {"save", 13},      {"connect", 14},  {"control", 15},
    {"execute", 16}, {"transfer", 17},
};
// The ids of this table and the next two start at 0, so 0 cannot mean no match for them; their
// look-ups return the first number after the last id instead, here 5.
constexpr Keyword kDeviceKinds[] = {{"sd", 0}, {"file", 1}, {"camera", 2}, {"dc", 3}, {"sc", 4}};
constexpr Keyword kArrangements[] = {{"strip", 0}, {"grid", 1}, {"hstrip", 2}, {"vstrip", 3}};
constexpr Keyword kCalibMethods[] = {
    {"singlemanual", 0}, {"oldany", 1},    {"any", 2},    {"flat", 3},       {"curved", 4},
    {"externp2c", 5},    {"roundcave", 6}, {"manual", 7}, {"preceeding", 8}, {"extern3dmodel", 9},
};
// A keyword table indexed by length at compile time: a value is compared only with the
// keywords of its own length (one to three in every table), which a script of many thousand
// tasks does several times per task.
constexpr size_t kLongestKeyword = 40;

// N is deduced from the table passed in, so each table gets an index of exactly its own size. For
// the device kinds, byLength holds sd, dc, sc, file, camera, with first[2] = 0, first[3] = 3,
// first[4] = 3 and first[5] = 4; a search for "dc" therefore looks at entries 0 to 2 only.
template <size_t N>
struct KeywordIndex {
  Keyword byLength[N];
  uint8_t first[kLongestKeyword + 2];  // byLength[first[n] .. first[n + 1]) are n long

  // One pass over the table per length, so keywords of equal length keep their table order. The
  // indexes are constexpr variables, so reaching a throw here stops the build instead of raising
  // anything at run time.
  explicit constexpr KeywordIndex(const Keyword (&table)[N]) : byLength{}, first{} {
    size_t placed = 0;
    for (size_t length = 0; length <= kLongestKeyword; ++length) {
      first[length] = static_cast<uint8_t>(placed);
      for (const Keyword& keyword : table) {
        if (keyword.text.size() == length) byLength[placed++] = keyword;
      }
    }
    // Closes the range of the longest length: Find reads first[size + 1], which is this element
    // for a text of 40 characters.
    first[kLongestKeyword + 1] = static_cast<uint8_t>(placed);
    // A keyword longer than the index, or with a capital, would never be found.
    if (placed != N) throw "a keyword is longer than kLongestKeyword";
    for (const Keyword& keyword : table) {
      for (char c : keyword.text) {
        if (c >= 'A' && c <= 'Z') throw "the keywords of an index are written in small letters";
      }
    }
  }

  int32_t Find(std::optional<std::string_view> text, int32_t none) const {
    // The size test has to come before the array access, since first has no entries for longer
    // texts.
    if (!text || text->size() > kLongestKeyword) return none;
    for (size_t k = first[text->size()]; k < first[text->size() + 1]; ++k) {
      // Scripts mostly write keywords as the table does: the bytes are compared first, a
      // word at a time.
      const std::string_view keyword = byLength[k].text;
      // Both comparisons rely on the text being exactly as long as the keyword, which the range
      // chosen by length guarantees; neither checks it again.
      if (SameBytes(text->data(), keyword.data(), keyword.size()) ||
          EqualsSmallLetterKeyword(*text, keyword)) {
        return byLength[k].id;
      }
    }
    return none;
  }

 private:
  template <typename Word>
  static Word Load(const char* at) {
    Word word;
    // Copying the bytes allows a load from any address, aligned or not.
    std::memcpy(&word, at, sizeof(word));
    return word;
  }
  // n bytes at a and b are equal; two words that may overlap cover every length from one word
  // to two.
  template <typename Word>
  static bool SameWords(const char* a, const char* b, size_t n) {
    // Needs n to be at least one word and at most two. With n = 11 and 8-byte words it compares
    // bytes 0 to 7 and 3 to 10.
    return Load<Word>(a) == Load<Word>(b) &&
           Load<Word>(a + n - sizeof(Word)) == Load<Word>(b + n - sizeof(Word));
  }
  static bool SameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
      // Stops with 9 to 16 bytes left, which the two overlapping words can cover. For the 18
      // characters of "interact.devicesel" it runs once, then bytes 8 to 15 and 10 to 17 are
      // compared.
      for (; n > 16; n -= 8, a += 8, b += 8) {
        if (Load<uint64_t>(a) != Load<uint64_t>(b)) return false;
      }
      return SameWords<uint64_t>(a, b, n);
    }
    if (n >= 4) return SameWords<uint32_t>(a, b, n);
    if (n >= 2) return SameWords<uint16_t>(a, b, n);
    return n == 0 || a[0] == b[0];
  }
  // The keyword is in small letters and as long as the text.
  static bool EqualsSmallLetterKeyword(std::string_view text, std::string_view keyword) {
    for (size_t k = 0; k < text.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(text[k]);
      // The unsigned subtraction wraps for bytes below 'A', so one comparison picks out the
      // capitals. Setting bit 0x20 on every byte would be wrong: the control byte 0x0E would
      // become '.' and match the one in "quav.ini".
      const unsigned char lower = static_cast<unsigned>(c - 'A') < 26u ? c | 0x20 : c;
      if (lower != static_cast<unsigned char>(keyword[k])) return false;
    }
    return true;
  }
};

constexpr KeywordIndex kTypeIndex(kTypes);
constexpr KeywordIndex kSubtypeIndex(kSubtypes);
constexpr KeywordIndex kStateIndex(kStates);
constexpr KeywordIndex kActionIndex(kActions);
constexpr KeywordIndex kDeviceKindIndex(kDeviceKinds);
constexpr KeywordIndex kArrangementIndex(kArrangements);
constexpr KeywordIndex kCalibMethodIndex(kCalibMethods);

// The position of a name is its kind number, so an entry inserted in the middle renumbers all that
// follow. These names may contain capitals because they are compared with EqualsKeyword, which
// folds both sides.
constexpr const char* kConvertNames[] = {
    "none",
    "lbx separated",
    "lbx",
    "DWM",
    "x-file",
    "openwarp",
    "mips",
    "MPCDI v1",
    "limit file conversion",
    "custom content space conversion",
    "observer conversion",
    "exclude compound display",
    "add vc to P2C",
    "camera content space translation",
    "pseudo 3D plane",
    "pseudo 3D sphere",
    "pseudo 3D cylinder",
    "merge calibration",
    "auto pose",
    "clone calibration",
    "apply vc",
    "remove P2C outlier",
    "smooth P2C",
    "limit mapping conversion",
    "undefined",
};

// Folds ASCII letters only and does not depend on the locale; bytes of UTF-8 sequences pass
// unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsWordSeparator(char c) {
  return c == ' ' || c == ',' || c == ';';
}

// The length test keeps a shorter word from matching; longer ones pass, so "manyfold" counts as
// "many".
bool PrefixEquals(std::string_view word, std::string_view keyword) {
  return word.size() >= keyword.size() && EqualsKeyword(word.substr(0, keyword.size()), keyword);
}

}  // namespace

bool EqualsKeyword(std::string_view text, std::string_view keyword) {
  if (text.size() != keyword.size()) return false;
  for (size_t k = 0; k < text.size(); ++k) {
    if (Lower(text[k]) != Lower(keyword[k])) return false;
  }
  return true;
}

int32_t LookupScriptType(std::optional<std::string_view> text) {
  return kTypeIndex.Find(text, 0);
}
int32_t LookupScriptSubtype(std::optional<std::string_view> text) {
  return kSubtypeIndex.Find(text, 0);
}
int32_t LookupScriptState(std::optional<std::string_view> text) {
  return kStateIndex.Find(text, 0);
}
int32_t LookupScriptAction(std::optional<std::string_view> text) {
  return kActionIndex.Find(text, 0);
}
int32_t LookupDeviceKind(std::optional<std::string_view> text) {
  return kDeviceKindIndex.Find(text, kScriptDeviceNone);
}
int32_t LookupArrangement(std::optional<std::string_view> text) {
  return kArrangementIndex.Find(text, kScriptArrangementNone);
}
int32_t LookupCalibMethod(std::optional<std::string_view> text) {
  return kCalibMethodIndex.Find(text, kScriptCalibMethodNone);
}
int32_t LookupConvertKind(std::optional<std::string_view> text) {
  if (!text) return 0;
  // Stops before 24: the text "undefined" gives 0, as "none" does, although ConvertKindName knows
  // a name for both numbers.
  for (int32_t kind = 1; kind <= 23; ++kind) {
    if (EqualsKeyword(*text, kConvertNames[kind])) return kind;
  }
  return 0;
}
int32_t IsSrcToDst(std::optional<std::string_view> text) {
  return text && EqualsKeyword(*text, "srctodst") ? 1 : 0;
}
const char* ConvertKindName(int32_t kind) {
  return kind >= 0 && kind <= 24 ? kConvertNames[kind] : nullptr;
}

int32_t SchedulerKindOfSubtype(int32_t subtype) {
  switch (subtype) {
    case LWSWS_SUBTYPE_PRESENTER:
      return 14;
    case LWSWS_SUBTYPE_3DMODELTREAT:
      return 12;
    case LWSWS_SUBTYPE_SINGLECLIENTCALIB:
      return 6;
    case LWSWS_SUBTYPE_EXPORT:
      return 24;
    default:
      return kSchedulerKindNone;
  }
}

// "  Less, nofinalresult" gives level 1 from the first word and adds 16 for the flag, 17 in all.
// Unknown words after the level are ignored.
int ParseInteractLevel(const char* text, int32_t* level) {
  int32_t value = 0;
  // Set before any early return, so a failed parse leaves 0. "minimal" is 0 too, so only the
  // return value tells the two apart.
  if (level != nullptr) *level = 0;
  if (text == nullptr) return 0;
  std::string_view rest(text);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  size_t end = 0;
  while (end < rest.size() && !IsWordSeparator(rest[end])) ++end;
  const std::string_view first = rest.substr(0, end);
  // Only blanks are skipped at the front, so a text that begins with a comma or semicolon ends
  // here.
  if (first.empty()) return 0;
  if (PrefixEquals(first, "many")) {
    value = LWSWS_INTERACT_MANY;
  } else if (PrefixEquals(first, "less")) {
    value = LWSWS_INTERACT_LESS;
  } else if (PrefixEquals(first, "reduced")) {
    value = LWSWS_INTERACT_REDUCED;
  } else if (PrefixEquals(first, "minimal")) {
    value = LWSWS_INTERACT_MINIMAL;
  } else {
    return 0;
  }
  rest.remove_prefix(end);
  // Each pass removes the separators and one word, so the loop ends. Trailing separators leave an
  // empty word, which matches no flag.
  while (!rest.empty()) {
    while (!rest.empty() && IsWordSeparator(rest.front())) rest.remove_prefix(1);
    size_t length = 0;
    while (length < rest.size() && !IsWordSeparator(rest[length])) ++length;
    const std::string_view word = rest.substr(0, length);
    if (EqualsKeyword(word, "nointerresult")) value |= LWSWS_INTERACT_NOINTERRESULT;
    if (EqualsKeyword(word, "nofinalresult")) value |= LWSWS_INTERACT_NOFINALRESULT;
    rest.remove_prefix(length);
  }
  if (level != nullptr) *level = value;
  return 1;
}

// "16:9" gives about 1.78. A side left empty, as in ":9", or a divisor of 0 leaves the ratio at 0
// and so ends in the 1.0 fallback; 0.0 itself is returned only for "free".
float ParseContentRatio(const char* text) {
  constexpr double kMinimum = 0.0000001;
  if (text == nullptr || text[0] == 0) return 1.0f;
  const std::string_view value(text);
  if (EqualsKeyword(value, "free")) return 0.0f;
  // A colon takes precedence; a slash is looked for only when there is none.
  size_t separator = value.find(':');
  if (separator == std::string_view::npos) separator = value.find('/');
  double ratio = 0.0;
  if (separator == std::string_view::npos) {
    ratio = lwos::xml::LeadingNumberToDouble(value);
  } else if (separator != 0 && separator + 1 != value.size()) {
    const double below = lwos::xml::LeadingNumberToDouble(value.substr(separator + 1));
    if (below > kMinimum)
      ratio = lwos::xml::LeadingNumberToDouble(value.substr(0, separator)) / below;
  }
  return ratio > kMinimum ? static_cast<float>(ratio) : 1.0f;
}

float ParseScanSize(char* text) {
  if (text == nullptr || text[0] == 0) return 1.2f;
  for (char* c = text; *c != 0; ++c) {
    if (*c == ',') *c = '.';
  }
  // Rounding is done on tenths: 1.26 becomes 12.6, then 13, then 1.3, while 1.25 gives 12.5, whose
  // half is dropped, and ends as 1.2.
  const double scaled = lwos::xml::LeadingNumberToDouble(text) * 10.0;
  double integral = 0.0;
  const double fraction = std::modf(scaled, &integral);
  if (fraction > 0.5) integral += 1.0;
  // Written as a negation so that a NaN takes the default as well.
  if (!(integral >= 1.0)) return 1.2f;
  return static_cast<float>(integral / 10.0);
}

std::optional<int32_t> ScriptInt(const lwos::xml::Node& element, std::string_view name) {
  const std::optional<std::string> text = element.Attribute(name);
  return text ? lwos::xml::ToInt32(*text) : std::nullopt;
}

std::optional<uint32_t> ScriptUInt(const lwos::xml::Node& element, std::string_view name) {
  const std::optional<std::string> text = element.Attribute(name);
  return text ? lwos::xml::ToUInt32(*text) : std::nullopt;
}

std::optional<float> ScriptFloat(const lwos::xml::Node& element, std::string_view name) {
  const std::optional<std::string> text = element.Attribute(name);
  return text ? lwos::xml::ToFloat(*text) : std::nullopt;
}

bool CopyScriptText(std::string_view text, char* field, size_t size) {
  if (size == 0) return false;
  size_t n = text.size();
  // A text of exactly size bytes does not count as whole, because the terminating zero needs one
  // of them.
  const bool whole = n < size;
  if (!whole) {
    n = size - 1;
    // Never leave half a UTF-8 sequence at the cut.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(field, text.data(), n);
  // At least one byte is left here, so the field is terminated, and nothing of its former content
  // remains behind the text.
  std::memset(field + n, 0, size - n);
  return whole;
}

TextRead ReadScriptText(const lwos::xml::Node& element, std::string_view name, char* field,
                        size_t size) {
  const std::optional<std::string> text = element.Attribute(name);
  if (!text) {
    std::memset(field, 0, size);
    return TextRead::kMissing;
  }
  return CopyScriptText(*text, field, size) ? TextRead::kComplete : TextRead::kCut;
}

TextRead ReadScriptWideText(const lwos::xml::Node& element, std::string_view name, char16_t* field,
                            size_t size) {
  // size counts UTF-16 units, not bytes. Clearing first empties the field for both early returns
  // and terminates the text copied below.
  std::memset(field, 0, size * sizeof(char16_t));
  const std::optional<std::u16string> text = element.Attribute16(name);
  if (!text) return TextRead::kMissing;
  if (text->size() >= size) return TextRead::kCut;
  std::memcpy(field, text->data(), text->size() * sizeof(char16_t));
  return TextRead::kComplete;
}

}  // namespace lw

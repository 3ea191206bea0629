/*
 * Maps a profile file to the LWStartupSettings record and back through one table, kKeys, whose
 * rows give a key's section, field offset, kind, default and bit. Reading, filling in defaults,
 * merging and writing all walk that table and act on the kind, so a new key needs a field and a
 * row with a bit unused in its section. A set bit tells that the field holds a value, a changed
 * bit that Write still has to store it. MergeFrom and Write refuse a record without a file name,
 * which Read alone fills in here.
 */
#include "desk/shell/startup_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "desk/shell/profile_file.h"
#include "desk/shell/text_values.h"
#include "platform/os/utf_text.h"

namespace lumadesk {
namespace {

using S = LWStartupSettings;

// The kind selects the field's C type as well as its parsing: kInt and kProfile are int32_t,
// kColour is four bytes and the rest are char16_t arrays.
enum class Kind {
  kText,         // any non-empty text, cut to the field
  kCalibFile,    // text, ".lws" appended unless it ends in it
  kFolder,       // text, a separator appended unless it ends in one
  kPatternFile,  // text naming a readable file
  kInt,          // integer accepted and converted by accept
  kProfile,      // GUIProfile by name
  kColour,       // "r g b"
};

// What a read integer becomes; false when it counts as absent (read with the default -1).
using Accept = bool (*)(int32_t* value);
// How a merge clamps a source number before comparing it.
using Clamp = int32_t (*)(int32_t);

// Members set, changed and bit belong together: both masks must be of the same section, and the
// bit unique within it. ReadKey calls accept for kInt without a null check, and SetDefault needs
// defaultText for the text kinds.
struct Key {
  const char16_t* section;
  const char16_t* name;
  uint32_t S::*set;
  uint32_t S::*changed;
  uint32_t bit;
  Kind kind;
  size_t offset;  // of the field in the record
  size_t chars;   // text fields: capacity with the terminating zero
  int32_t defaultValue;
  const char16_t* defaultText;
  Accept accept;
  Clamp clamp;      // null: taken as it is
  bool alwaysMark;  // merge copies and marks even when equal (language)
};

// Serves keys that may hold other negative numbers; a key that literally holds -1 reads as
// missing.
bool NotMinusOne(int32_t* v) {
  return *v != -1;
}
// The -1 of a missing key is refused with the other negative numbers; 0 stays 0 and a larger
// number such as 7 becomes 1.
bool ZeroOne(int32_t* v) {
  if (*v < 0) return false;
  *v = *v != 0;
  return true;
}
bool Positive(int32_t* v) {
  return *v > 0;
}
bool NotNegative(int32_t* v) {
  return *v >= 0;
}
bool InDevClass(int32_t* v) {
  return *v >= 0 && *v <= 5;
}
bool ExtView(int32_t* v) {
  return *v >= 0 && *v <= 2;
}
// A number out of range is pulled in rather than dropped: 0 becomes 1 and 12 becomes 9.
bool CompressLevel(int32_t* v) {
  if (*v < 0) return false;
  *v = *v < 1 ? 1 : (*v > 9 ? 9 : *v);
  return true;
}
// Keeps bits 1 to 4, so 7 becomes 6. Only -1 is absent; other negative numbers are masked like the
// rest.
bool InteractLevel(int32_t* v) {
  if (*v == -1) return false;
  *v &= 0x1E;
  return true;
}
// A number above 2 still counts as present and becomes 0, so SetDefaults leaves it alone.
bool CalibMethod(int32_t* v) {
  if (*v < 0) return false;
  if (*v > 2) *v = 0;
  return true;
}
// Bits outside the mask are dropped: 727 (0x2D7) becomes 720 (0x2D0).
bool CalibParam(int32_t* v) {
  if (*v == -1) return false;
  *v &= 0x1F63F8;
  return true;
}
bool AspectRatio(int32_t* v) {
  if (*v < 0) return false;
  if (*v > 5) *v = 0;
  return true;
}
// Zero is absent here, unlike in AspectRatio, and numbers above 5 become 3 whatever default the
// key's row has.
bool ManualRatio(int32_t* v) {
  if (*v <= 0) return false;
  if (*v > 5) *v = 3;
  return true;
}
bool GuiCalibCtrl(int32_t* v) {
  if (*v == -1) return false;
  *v &= 1;
  return true;
}
// Only 1 stays 1; 0 and the numbers from 2 up give 0.
bool CamSpace(int32_t* v) {
  if (*v < 0) return false;
  *v = *v == 1 ? 1 : 0;
  return true;
}

// This and the functions after it serve MergeFrom, which has no notion of an absent number:
// negative ones must come out as legal values too.
int32_t AtLeastOne(int32_t v) {
  return v < 1 ? 1 : v;
}
int32_t AtLeastZero(int32_t v) {
  return v < 0 ? 0 : v;
}
int32_t MaskInteract(int32_t v) {
  return v & 0x1E;
}
int32_t MethodRange(int32_t v) {
  return v < 0 || v > 2 ? 0 : v;
}
int32_t MaskParam(int32_t v) {
  return v & 0x1F63F8;
}
int32_t AspectRange(int32_t v) {
  return v < 0 || v > 5 ? 0 : v;
}
// Zero gives 3 here, where ManualRatio treats it as absent.
int32_t ManualRange(int32_t v) {
  return v < 1 || v > 5 ? 3 : v;
}
int32_t MaskOne(int32_t v) {
  return v & 1;
}
int32_t CamSpaceRange(int32_t v) {
  return v < 0 || v > 1 ? 0 : v;
}

// Byte offsets let one table address fields of different types; offsetof relies on the record
// staying a plain standard-layout struct.
#define LW_FIELD(f) offsetof(S, f)
constexpr const char16_t* kInst = u"installation";
constexpr const char16_t* kCommon = u"common";
constexpr const char16_t* kOutput = u"output";
constexpr const char16_t* kXml = u"xmlfile";
constexpr const char16_t* kStartup = u"startup";
constexpr const char16_t* kNet = u"network";
constexpr const char16_t* kCalib = u"calibration";

// Every key, section by section in the file's order.
const Key kKeys[] = {
    {kInst, u"vendorid", &S::fInstallationSet, &S::fInstallationChanged, 0x1, Kind::kText,
     LW_FIELD(strVendorId), 128, 0, u"Orvane", nullptr, nullptr, false},
    {kInst, u"language", &S::fInstallationSet, &S::fInstallationChanged, 0x4, Kind::kInt,
     LW_FIELD(language), 0, 1033, nullptr, NotMinusOne, nullptr, true},
    {kCommon, u"GUIProfile", &S::fCommonSet, &S::fCommonChanged, 0x1, Kind::kProfile,
     LW_FIELD(tGUIProfile), 0, 0, nullptr, nullptr, nullptr, false},
    {kCommon, u"PLFilePrefix", &S::fCommonSet, &S::fCommonChanged, 0x2, Kind::kText,
     LW_FIELD(strPLFilePrefix), 260, 0, u"_Startup", nullptr, nullptr, false},
    {kCommon, u"StartupCalibFile", &S::fCommonSet, &S::fCommonChanged, 0x4, Kind::kCalibFile,
     LW_FIELD(strStartupCalibFile), 260, 0, u"_Startup.lws", nullptr, nullptr, false},
    {kCommon, u"tPreferedInDevClass", &S::fCommonSet, &S::fCommonChanged, 0x8, Kind::kInt,
     LW_FIELD(tPreferedInDevClass), 0, 1, nullptr, InDevClass, nullptr, false},
    {kCommon, u"DefaultSavePath", &S::fCommonSet, &S::fCommonChanged, 0x10, Kind::kFolder,
     LW_FIELD(strDefaultSavePath), 260, 0, u"", nullptr, nullptr, false},
    {kCommon, u"TestPatternFile", &S::fCommonSet, &S::fCommonChanged, 0x20, Kind::kPatternFile,
     LW_FIELD(strTestPatternFile), 260, 0, u"", nullptr, nullptr, false},
    {kCommon, u"tPreferedExtView", &S::fCommonSet, &S::fCommonChanged, 0x40, Kind::kInt,
     LW_FIELD(tPreferedExtView), 0, 0, nullptr, ExtView, nullptr, false},
    {kOutput, u"bDx9_VSync", &S::fOutputSet, &S::fOutputChanged, 0x1, Kind::kInt,
     LW_FIELD(bDx9_VSync), 0, 0, nullptr, ZeroOne, nullptr, false},
    {kOutput, u"bDx9_ContRendering", &S::fOutputSet, &S::fOutputChanged, 0x2, Kind::kInt,
     LW_FIELD(bDx9_ContRendering), 0, 0, nullptr, ZeroOne, nullptr, false},
    {kOutput, u"colDx9_Bg", &S::fOutputSet, &S::fOutputChanged, 0x4, Kind::kColour,
     LW_FIELD(colDx9_Bg), 0, 0, nullptr, nullptr, nullptr, false},
    {kXml, u"bSaveCompressed", &S::fXmlFileSet, &S::fXmlFileChanged, 0x1, Kind::kInt,
     LW_FIELD(bSaveCompressed), 0, 1, nullptr, ZeroOne, nullptr, false},
    {kXml, u"compressLevel", &S::fXmlFileSet, &S::fXmlFileChanged, 0x2, Kind::kInt,
     LW_FIELD(compressLevel), 0, 6, nullptr, CompressLevel, nullptr, false},
    {kStartup, u"bAllowMultiInst", &S::fStartupSet, &S::fStartupChanged, 0x1, Kind::kInt,
     LW_FIELD(bAllowMultiInst), 0, 0, nullptr, ZeroOne, nullptr, false},
    {kNet, u"bEnableHTTP", &S::fNetworkSet, &S::fNetworkChanged, 0x1, Kind::kInt,
     LW_FIELD(bEnableHTTP), 0, 0, nullptr, ZeroOne, nullptr, false},
    {kNet, u"ipAddressHTTP", &S::fNetworkSet, &S::fNetworkChanged, 0x2, Kind::kText,
     LW_FIELD(ipAddressHTTP), 72, 0, u"", nullptr, nullptr, false},
    {kNet, u"portNumberHTTP", &S::fNetworkSet, &S::fNetworkChanged, 0x4, Kind::kInt,
     LW_FIELD(portNumberHTTP), 0, 8080, nullptr, Positive, nullptr, false},
    {kNet, u"bEnableUDP", &S::fNetworkSet, &S::fNetworkChanged, 0x8, Kind::kInt,
     LW_FIELD(bEnableUDP), 0, 0, nullptr, ZeroOne, nullptr, false},
    {kNet, u"ipAddressUDP", &S::fNetworkSet, &S::fNetworkChanged, 0x10, Kind::kText,
     LW_FIELD(ipAddressUDP), 72, 0, u"", nullptr, nullptr, false},
    {kNet, u"portNumberUDP", &S::fNetworkSet, &S::fNetworkChanged, 0x20, Kind::kInt,
     LW_FIELD(portNumberUDP), 0, 801, nullptr, Positive, nullptr, false},
    {kNet, u"bEnableNCI", &S::fNetworkSet, &S::fNetworkChanged, 0x40, Kind::kInt,
     LW_FIELD(bEnableNCI), 0, 0, nullptr, ZeroOne, nullptr, false},
    {kNet, u"ipAddressNCI", &S::fNetworkSet, &S::fNetworkChanged, 0x80, Kind::kText,
     LW_FIELD(ipAddressNCI), 72, 0, u"", nullptr, nullptr, false},
    {kNet, u"portNumberNCI", &S::fNetworkSet, &S::fNetworkChanged, 0x100, Kind::kInt,
     LW_FIELD(portNumberNCI), 0, 8200, nullptr, Positive, AtLeastOne, false},
    {kNet, u"portNumberNII", &S::fNetworkSet, &S::fNetworkChanged, 0x200, Kind::kInt,
     LW_FIELD(portNumberNII), 0, 8100, nullptr, Positive, AtLeastOne, false},
    {kNet, u"qNCIReceiveBuffer", &S::fNetworkSet, &S::fNetworkChanged, 0x400, Kind::kInt,
     LW_FIELD(qNCIReceiveBuffer), 0, 32768, nullptr, NotNegative, AtLeastZero, false},
    {kCalib, u"fInteractLevel", &S::fCalibrationSet, &S::fCalibrationChanged, 0x1, Kind::kInt,
     LW_FIELD(fInteractLevel), 0, 6, nullptr, InteractLevel, MaskInteract, false},
    {kCalib, u"tCalibMethod", &S::fCalibrationSet, &S::fCalibrationChanged, 0x2, Kind::kInt,
     LW_FIELD(tCalibMethod), 0, 0, nullptr, CalibMethod, MethodRange, false},
    {kCalib, u"fCalibParam", &S::fCalibrationSet, &S::fCalibrationChanged, 0x4, Kind::kInt,
     LW_FIELD(fCalibParam), 0, 720, nullptr, CalibParam, MaskParam, false},
    {kCalib, u"calibGeomScanSize", &S::fCalibrationSet, &S::fCalibrationChanged, 0x8, Kind::kInt,
     LW_FIELD(calibGeomScanSize), 0, 12, nullptr, Positive, AtLeastOne, false},
    {kCalib, u"tCalibCntAspectRatio", &S::fCalibrationSet, &S::fCalibrationChanged, 0x10,
     Kind::kInt, LW_FIELD(tCalibCntAspectRatio), 0, 0, nullptr, AspectRatio, AspectRange, false},
    {kCalib, u"cameraLatencyFactor", &S::fCalibrationSet, &S::fCalibrationChanged, 0x20, Kind::kInt,
     LW_FIELD(cameraLatencyFactor), 0, 100, nullptr, Positive, AtLeastOne, false},
    {kCalib, u"qImgPerCamSample", &S::fCalibrationSet, &S::fCalibrationChanged, 0x40, Kind::kInt,
     LW_FIELD(qImgPerCamSample), 0, 1, nullptr, Positive, AtLeastOne, false},
    {kCalib, u"tManualCameraAspectRatio", &S::fCalibrationSet, &S::fCalibrationChanged, 0x80,
     Kind::kInt, LW_FIELD(tManualCameraAspectRatio), 0, 5, nullptr, ManualRatio, ManualRange,
     false},
    {kCalib, u"tManualCntAspectRatio", &S::fCalibrationSet, &S::fCalibrationChanged, 0x100,
     Kind::kInt, LW_FIELD(tManualCntAspectRatio), 0, 1, nullptr, ManualRatio, ManualRange, false},
    {kCalib, u"manualMarginPx", &S::fCalibrationSet, &S::fCalibrationChanged, 0x200, Kind::kInt,
     LW_FIELD(manualMarginPx), 0, 13107400, nullptr, NotMinusOne, nullptr, false},
    {kCalib, u"fGUICalibCtrl", &S::fCalibrationSet, &S::fCalibrationChanged, 0x400, Kind::kInt,
     LW_FIELD(fGUICalibCtrl), 0, 1, nullptr, GuiCalibCtrl, MaskOne, false},
    {kCalib, u"tCamSpaceConvert", &S::fCalibrationSet, &S::fCalibrationChanged, 0x800, Kind::kInt,
     LW_FIELD(tCamSpaceConvert), 0, 0, nullptr, CamSpace, CamSpaceRange, false},
};
#undef LW_FIELD

// The cast is unchecked here and in the two accessors below, so callers pick the accessor by the
// row's kind, and the kind must match the field's real type.
char16_t* TextField(S* s, const Key& k) {
  return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(s) + k.offset);
}
int32_t* IntField(S* s, const Key& k) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + k.offset);
}
uint8_t* ColourField(S* s, const Key& k) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<char*>(s) + k.offset);
}

// Stops at the capacity, so a field without a terminating zero is not read past its end; the
// result then equals chars, a length StoreText refuses.
size_t Length(const char16_t* t, size_t chars) {
  size_t n = 0;
  while (n < chars && t[n] != 0) ++n;
  return n;
}

// Stores text into a field of chars characters; false when it does not fit.
bool StoreText(char16_t* field, size_t chars, std::u16string_view text) {
  // One place is kept for the terminating zero: a field of 260 takes at most 259 characters. On
  // refusal the field keeps its old text.
  if (text.size() >= chars) return false;
  // Clearing the whole field supplies the terminator and leaves no tail of a longer old text. The
  // text passed in must not lie in this field, as it would be cleared before the copy.
  std::memset(field, 0, chars * sizeof(char16_t));
  text.copy(field, text.size());
  return true;
}

bool IsReadableFile(std::u16string_view name) {
  const std::string path = lwos::Utf16ToUtf8(name);
  return !path.empty() && access(path.c_str(), R_OK) == 0;
}

// The value of one key as read; false when it counts as absent.
bool ReadKey(S* s, const Key& k, const ProfileFile& file) {
  const std::optional<std::u16string> text = file.Get(k.section, k.name);
  switch (k.kind) {
    case Kind::kInt: {
      // A missing key goes through accept as -1, so an accept function has to refuse that number.
      int32_t v = text ? DecimalValue(*text) : -1;
      // The accept function works on a local copy, so a refused number leaves the field untouched.
      if (!k.accept(&v)) return false;
      *IntField(s, k) = v;
      return true;
    }
    case Kind::kProfile:
      // Only a missing or empty name is absent; an unknown one is present and becomes profile 0.
      if (!text || text->empty()) return false;
      *IntField(s, k) = S::ParseGUIProfile(*text);
      return true;
    case Kind::kColour:
      return text && S::ParseColour(*text, ColourField(s, k)) == 1;
    default:
      break;
  }
  // This also guards value.back() below, which needs a non-empty string.
  if (!text || text->empty()) return false;
  std::u16string value = *text;
  // Only free text is cut: vendorid, with a capacity of 128, keeps its first 127 characters.
  if (k.kind == Kind::kText && value.size() >= k.chars) value.resize(k.chars - 1);
  if (k.kind == Kind::kCalibFile) {
    // A dot counts only after the last separator: "dir.v2/show" has no extension and becomes
    // "dir.v2/show.lws", "show.xml" becomes "show.xml.lws", and "show.LWS" stays.
    const size_t dot = value.rfind(u'.');
    const size_t slash = value.find_last_of(u"/\\");
    const bool hasExtension =
        dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    // The extension test must come first, since substr throws when dot is npos.
    if (!hasExtension || !SameNoCase(std::u16string_view(value).substr(dot), u".lws")) {
      value += u".lws";
    }
  }
  if (k.kind == Kind::kFolder && value.back() != u'/' && value.back() != u'\\') value += u'/';
  // The check is made while reading: an unreadable file leaves the key absent, and SetDefaults
  // then replaces the name.
  if (k.kind == Kind::kPatternFile && !IsReadableFile(value)) return false;
  // A name whose extension or separator no longer fits would name another file: absent.
  return StoreText(TextField(s, k), k.chars, value);
}

// Produces the text form that ReadKey parses, for instance "255 0 16" for a colour or the
// profile's name for its index.
std::u16string FormatKey(S* s, const Key& k) {
  switch (k.kind) {
    case Kind::kInt:
      return lwos::Utf8ToUtf16(std::to_string(*IntField(s, k)));
    case Kind::kProfile:
      return S::GUIProfileName(*IntField(s, k));
    case Kind::kColour: {
      const uint8_t* c = ColourField(s, k);
      char text[32];
      std::snprintf(text, sizeof text, "%u %u %u", c[0], c[1], c[2]);
      return lwos::Utf8ToUtf16(text);
    }
    default:
      return std::u16string(TextField(s, k), Length(TextField(s, k), k.chars));
  }
}

// Stores the value only; the caller sets the bits. A colour is cleared to black without looking at
// the row's defaults.
void SetDefault(S* s, const Key& k) {
  switch (k.kind) {
    case Kind::kInt:
    case Kind::kProfile:
      *IntField(s, k) = k.defaultValue;
      break;
    case Kind::kColour:
      std::memset(ColourField(s, k), 0, 4);
      break;
    default:
      StoreText(TextField(s, k), k.chars, k.defaultText);
      break;
  }
}

}  // namespace

int LWStartupSettings::Read(const char* path) {
  *this = LWStartupSettings{};
  ProfileFile file;
  if (path == nullptr || access(path, R_OK) != 0 || !file.Load(path)) return 0;
  ReadFrom(file);
  // The path is stored after ReadFrom because that call zero-fills the record. One too long for
  // the field undoes the whole read, so a cut name never ends up as the file to write.
  if (!StoreText(strFile, 260, lwos::Utf8ToUtf16(path))) {
    *this = LWStartupSettings{};
    return 0;
  }
  return 1;
}

void LWStartupSettings::ReadFrom(const ProfileFile& file) {
  *this = LWStartupSettings{};
  // No changed bit is set here, even where accept altered the number: a compressLevel of 12 is
  // held as 9, and the file keeps its 12 until the key is marked.
  for (const Key& k : kKeys) {
    if (ReadKey(this, k, file)) this->*k.set |= k.bit;
  }
}

void LWStartupSettings::SetDefaults() {
  const bool withFile = HasFile();
  for (const Key& k : kKeys) {
    // Values already present, from the file or an earlier call, are kept, so a second call changes
    // nothing.
    if ((this->*k.set & k.bit) != 0) continue;
    SetDefault(this, k);
    this->*k.set |= k.bit;
    // Marking the defaults makes the next Write add the missing keys to the file.
    if (withFile) this->*k.changed |= k.bit;
  }
}

int LWStartupSettings::Write(std::string* cause) {
  const auto fail = [cause](const std::string& why) {
    if (cause != nullptr) *cause = why;
    return 0;
  };
  if (!HasFile()) return fail("no start configuration file");
  // A mark on a value that is not present is dropped, so Write does not store a field that was
  // never filled.
  for (const Key& k : kKeys) this->*k.changed &= this->*k.set;
  // With no marks left this succeeds without touching the file, even a read-only one.
  if (!HasChanges()) return 1;
  const std::string path = lwos::Utf16ToUtf8(std::u16string_view(strFile, Length(strFile, 260)));
  // A file the user made read-only stays as it is (replacing it would go round its mode).
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail("it is not a regular file");
    // Refused only when owner, group and others all lack the write bit: mode 0444 fails, 0644
    // passes.
    if ((st.st_mode & 0222) == 0) return fail("the file is read-only");
  }
  // The file is loaded afresh and only marked keys are set in it, so comments, unknown keys and
  // edits made to other keys since Read survive.
  ProfileFile file;
  // A file that went away is made again with the marked keys.
  file.Load(path);
  for (const Key& k : kKeys) {
    if ((this->*k.changed & k.bit) != 0) file.Set(k.section, k.name, FormatKey(this, k));
  }
  // The keys are written together: a failure leaves every mark for the next attempt.
  if (!file.Save(path)) return fail(std::strerror(errno));
  // Reached only after a successful save; clearing the marks earlier would lose the changes when
  // saving fails.
  ClearChanges();
  return 1;
}

// The source is altered too: its numbers are clamped in place and some of its marks are dropped,
// even when clearSource is false.
int LWStartupSettings::MergeFrom(LWStartupSettings& source, bool clearSource) {
  if (!HasFile()) return 0;
  // Only keys present in this record can be merged; marks for the others are removed from the
  // source. After SetDefaults every key of the table is present.
  for (const Key& k : kKeys) source.*k.changed &= this->*k.set;
  for (const Key& k : kKeys) {
    if ((source.*k.changed & k.bit) == 0) continue;
    // Here mark means that this record must write the key, and done that the source's value was
    // taken or was already the same. An equal number gives mark false and done true.
    bool mark = false;
    bool done = true;
    switch (k.kind) {
      case Kind::kInt:
      case Kind::kProfile: {
        int32_t v = *IntField(&source, k);
        // Clamping precedes the comparison, so a portNumberNCI of 0 in the source is compared, and
        // stored in both records, as 1.
        if (k.clamp != nullptr) v = k.clamp(v);
        *IntField(&source, k) = v;
        mark = k.alwaysMark || v != *IntField(this, k);
        if (mark) *IntField(this, k) = v;
        break;
      }
      case Kind::kColour:
        // The comparison skips the fourth byte, but the copy takes all four.
        mark = !SameColour(ColourField(&source, k), ColourField(this, k));
        if (mark) std::memcpy(ColourField(this, k), ColourField(&source, k), 4);
        break;
      case Kind::kPatternFile: {
        const std::u16string_view a(TextField(&source, k), Length(TextField(&source, k), k.chars));
        const std::u16string_view b(TextField(this, k), Length(TextField(this, k), k.chars));
        // Names that differ only in case count as equal: this record keeps its own spelling and
        // gets no mark.
        mark = !SameNoCase(a, b);
        if (mark) done = StoreText(TextField(this, k), k.chars, a);
        mark = mark && done;
        break;
      }
      // The other text kinds are copied and marked without a comparison, so an equal text is
      // written again too.
      default: {
        const std::u16string_view a(TextField(&source, k), Length(TextField(&source, k), k.chars));
        done = StoreText(TextField(this, k), k.chars, a);
        mark = done;
        break;
      }
    }
    if (mark) this->*k.changed |= k.bit;
    // The source keeps its mark when a text was not stored. Both fields have the same capacity, so
    // that happens only when the source text has no terminating zero within it.
    if (clearSource && done) source.*k.changed &= ~k.bit;
  }
  return 1;
}

// Lists the mask of each section by hand, as ClearChanges does; a new section has to be added to
// both, or Write would take its marks for nothing to do.
bool LWStartupSettings::HasChanges() const {
  return (fInstallationChanged | fCommonChanged | fOutputChanged | fXmlFileChanged |
          fStartupChanged | fNetworkChanged | fCalibrationChanged) != 0;
}

void LWStartupSettings::ClearChanges() {
  fInstallationChanged = fCommonChanged = fOutputChanged = fXmlFileChanged = fStartupChanged =
      fNetworkChanged = fCalibrationChanged = 0;
}

// Takes words parted by spaces or tabs and ignores whatever follows the third. For example "300 -5
// 12" gives 255, 0, 12.
int LWStartupSettings::ParseColour(std::u16string_view text, uint8_t colour[4]) {
  uint8_t out[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (int n = 0; n < 3; ++n) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    // Fewer than three words fail: "10 20" runs out on the third pass, and so does "10,20,30" on
    // the second, being a single word.
    if (i >= text.size()) return 0;
    const int32_t v = DecimalValue(text.substr(i));
    out[n] = static_cast<uint8_t>(v <= 0 ? 0 : (v > 254 ? 255 : v));
    while (i < text.size() && text[i] != u' ' && text[i] != u'\t') ++i;
  }
  // The result is copied only once all three parts are read, so a failed parse leaves the caller's
  // colour as it was. The fourth byte becomes 0.
  std::memcpy(colour, out, 4);
  return 1;
}

// Compares with the names GUIProfileName gives, so reading and writing share one list; a further
// profile needs a case there and a higher bound here.
int32_t LWStartupSettings::ParseGUIProfile(std::u16string_view text) {
  for (int32_t i = 0; i < 3; ++i) {
    if (SameNoCase(text, GUIProfileName(i))) return i;
  }
  return 0;
}

// Compares red, green and blue only; the fourth byte carries no colour.
bool LWStartupSettings::SameColour(const uint8_t a[4], const uint8_t b[4]) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// An index outside 0 to 2 also gets the name "Standard", so it is written as that and read back as
// 0.
const char16_t* LWStartupSettings::GUIProfileName(int32_t index) {
  switch (index) {
    case 1:
      return u"extern 3D model";
    case 2:
      return u"file player";
    default:
      return u"Standard";
  }
}

}  // namespace lumadesk

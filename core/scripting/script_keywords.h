#pragma once
// The vocabulary of the XML script language: the keyword tables with their numeric ids (the
// script host's dispatch and the calibration and export schedulers rely on the numbers), the
// small grammars of values that are more than one keyword, and the attribute conversions every
// reader of script elements applies.
//
// A keyword matches when the whole value equals it, ignoring the case of ASCII letters; a value
// that matches nothing (a blank before or after included) gives the table's none id.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/xml_dom.h"

namespace lw {

enum ELWSWS_ScriptType : int32_t {
  LWSWS_TYPE_NONE = 0,
  LWSWS_TYPE_BEHAVIOUR = 1,
  LWSWS_TYPE_FILE = 2,
  LWSWS_TYPE_CNTSPACE = 3,
  LWSWS_TYPE_RENDERPIPE = 4,
  LWSWS_TYPE_COMMON = 5,
  LWSWS_TYPE_VC = 6,
  LWSWS_TYPE_BEHAVIOURCREATE = 7,
  LWSWS_TYPE_TIMER = 8,
  LWSWS_TYPE_PROGRESS = 9,
  LWSWS_TYPE_3DMODEL = 10,
  LWSWS_TYPE_SC_DEVSEL = 11,
  LWSWS_TYPE_CALIBCOMMERCE = 12,
  LWSWS_TYPE_TRANSFER = 13,
};

enum ELWSWS_ScriptSubtype : int32_t {
  LWSWS_SUBTYPE_NONE = 0,
  LWSWS_SUBTYPE_PRESENTER = 1,
  LWSWS_SUBTYPE_3DMODELTREAT = 2,
  LWSWS_SUBTYPE_SINGLECLIENTCALIB = 3,
  LWSWS_SUBTYPE_QUAV_INI = 4,
  LWSWS_SUBTYPE_3DMODEL = 5,
  LWSWS_SUBTYPE_EXPORT = 6,
  LWSWS_SUBTYPE_LWS = 7,
  LWSWS_SUBTYPE_VC = 8,
  LWSWS_SUBTYPE_SLEEP = 9,
  LWSWS_SUBTYPE_NEXT = 10,
  LWSWS_SUBTYPE_BACK = 11,
  LWSWS_SUBTYPE_ABORT = 12,
};

enum ELWSWS_ScriptState : int32_t {
  LWSWS_STATE_NONE = 0,
  LWSWS_STATE_BASEMETHOD = 1,
  LWSWS_STATE_STATICMODEL = 2,
  LWSWS_STATE_VALIDATE = 3,
  LWSWS_STATE_STDINTERACTION = 4,
  LWSWS_STATE_CONTROLLED = 5,
  LWSWS_STATE_DEVICESEL = 6,
  LWSWS_STATE_EXPORTCONFIG = 7,
  LWSWS_STATE_FINISHED = 8,
  LWSWS_STATE_INTERACT_DEVICESEL = 9,
  LWSWS_STATE_INTERACT_EXPORT = 10,
};

enum ELWSWS_ScriptAction : int32_t {
  LWSWS_ACTION_NONE = 0,
  LWSWS_ACTION_CREATE = 1,
  LWSWS_ACTION_DESTROY = 2,
  LWSWS_ACTION_DESTROYALL = 3,
  LWSWS_ACTION_CONFIGURE = 4,
  LWSWS_ACTION_START = 5,
  LWSWS_ACTION_STARTALL = 6,
  LWSWS_ACTION_STOP = 7,
  LWSWS_ACTION_STOPALL = 8,
  LWSWS_ACTION_REFRESH = 9,
  LWSWS_ACTION_REFRESHALL = 10,
  LWSWS_ACTION_WAIT = 11,
  LWSWS_ACTION_LOAD = 12,
  LWSWS_ACTION_SAVE = 13,
  LWSWS_ACTION_CONNECT = 14,
  LWSWS_ACTION_CONTROL = 15,
  LWSWS_ACTION_EXECUTE = 16,
  LWSWS_ACTION_TRANSFER = 17,
};

// The interaction level of a calibration run without a user: a level and two flag bits.
enum ELWSWS_InteractLevel : int32_t {
  LWSWS_INTERACT_MINIMAL = 0,
  LWSWS_INTERACT_LESS = 1,
  LWSWS_INTERACT_REDUCED = 3,
  LWSWS_INTERACT_MANY = 7,
  LWSWS_INTERACT_NOINTERRESULT = 8,
  LWSWS_INTERACT_NOFINALRESULT = 16,
};

inline constexpr int32_t kScriptDeviceNone = 5;        // device kinds sd 0 .. sc 4
inline constexpr int32_t kScriptArrangementNone = 4;   // strip 0 .. vstrip 3
inline constexpr int32_t kScriptCalibMethodNone = 10;  // singlemanual 0 .. extern3dmodel 9
inline constexpr int32_t kSchedulerKindNone = 39;

// Keyword look-ups of attribute values; a missing value gives the none id.
int32_t LookupScriptType(std::optional<std::string_view> text);
int32_t LookupScriptSubtype(std::optional<std::string_view> text);
int32_t LookupScriptState(std::optional<std::string_view> text);
int32_t LookupScriptAction(std::optional<std::string_view> text);
int32_t LookupDeviceKind(std::optional<std::string_view> text);
int32_t LookupArrangement(std::optional<std::string_view> text);
int32_t LookupCalibMethod(std::optional<std::string_view> text);
int32_t LookupConvertKind(std::optional<std::string_view> text);  // 1..23, else 0
int32_t IsSrcToDst(std::optional<std::string_view> text);
// The name of a conversion kind 0..24; null outside.
const char* ConvertKindName(int32_t kind);

// The scheduler kind that a behaviour subtype creates: presenter 14, 3dmodeltreat 12,
// singleclientcalib 6, export 24; every other subtype 39 (none).
int32_t SchedulerKindOfSubtype(int32_t subtype);

// A level word first (only its first 4 characters are compared for many and less, 7 for reduced
// and minimal), then any number of flag words separated by blanks, commas or semicolons.
// 1 with the level; 0 with level 0 when the first word is no level word.
int ParseInteractLevel(const char* text, int32_t* level);
// "16:9", "4/3", "1.5" or "free" (0.0); 1.0 for anything that gives no ratio above 1e-7.
float ParseContentRatio(const char* text);
// A size rounded to one decimal (halves down); commas become points in place. 1.2 for an empty
// text and for anything below 0.1 after rounding.
float ParseScanSize(char* text);

// True when the ASCII letters of text equal the keyword's, ignoring case.
bool EqualsKeyword(std::string_view text, std::string_view keyword);

// Attribute conversions of script elements. An attribute is used only when it exists; a number
// whose text does not convert counts as missing.
std::optional<int32_t> ScriptInt(const lwos::xml::Node& element, std::string_view name);
std::optional<uint32_t> ScriptUInt(const lwos::xml::Node& element, std::string_view name);
// Floats with a decimal point whatever the locale.
std::optional<float> ScriptFloat(const lwos::xml::Node& element, std::string_view name);
// Where a text attribute went into a fixed field.
enum class TextRead {
  kMissing,  // no such attribute: the field is emptied
  kCut,      // it did not fit: the field holds the cut text
  kComplete,
};
// An 8-bit (UTF-8) text into a field of N bytes, cut on a character boundary to N - 1.
TextRead ReadScriptText(const lwos::xml::Node& element, std::string_view name, char* field,
                        size_t size);
template <size_t N>
TextRead ReadScriptText(const lwos::xml::Node& element, std::string_view name, char (&field)[N]) {
  return ReadScriptText(element, name, field, N);
}
// A wide text into a field of N units; one that does not fit leaves the field empty (kCut).
TextRead ReadScriptWideText(const lwos::xml::Node& element, std::string_view name, char16_t* field,
                            size_t size);
template <size_t N>
TextRead ReadScriptWideText(const lwos::xml::Node& element, std::string_view name,
                            char16_t (&field)[N]) {
  return ReadScriptWideText(element, name, field, N);
}
// Copies text into a field of size bytes, cut on a UTF-8 character boundary; true when whole.
bool CopyScriptText(std::string_view text, char* field, size_t size);

}  // namespace lw

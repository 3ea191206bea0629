#pragma once
// The options file Lumacore.ini: an XML document whose document element Orvane holds Lumacore
// with the sections DebugOptions, ProcessOptions and RuntimeOptions. Each option group is one
// element below them, reached by a fixed path, and each option one attribute of it, named by its
// key (names compare exactly). The loader reads the groups in a fixed order; every group resets
// or keeps its values as its own reader says, reads the keys it knows and converts, clamps and
// maps them. Text, other attributes and elements, comments and unknown keys are ignored.
//
// The file changes only what it sets: a file that cannot be opened or is not a well-formed
// document changes nothing, and no content of the file makes loading fail.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/runtime/records/option_records.h"
#include "platform/xml/xml_dom.h"

namespace lw {

struct SLWFrontendObject;

// The state of one load that the groups share: the records handed to the front-end object as a
// whole at their group's end, built from their defaults here, and the front-end object itself
// (null: those records are built but not handed over).
struct SLWOptionsLoad {
  SLWFrontendObject* frontend = nullptr;
  SLWGeometricCorrectionParam geometricCorrection{};
};

// The attributes of one group element, converted as the options file's value forms say. Each
// getter returns true and stores the value when the attribute is there, its text is not empty
// and it converts; otherwise it returns false and leaves *value as it was (the option then keeps
// its default or its kept value). Integers are decimal with an optional sign (no hexadecimal,
// no letters, nothing outside the type); floating-point numbers use a decimal point whatever
// the process locale. Works on an empty element handle too: nothing is there.
class SLWOptionAttributes {
 public:
  explicit SLWOptionAttributes(const lwos::xml::Node& element) : element_(element) {}

  bool Present() const { return !element_.IsEmpty(); }

  bool Int(const char* key, int32_t* value) const;
  bool UInt16(const char* key, uint16_t* value) const;
  bool UInt32(const char* key, uint32_t* value) const;
  // Read as an integer: any non-zero value is 1.
  bool Bool(const char* key, int32_t* value) const;
  bool Float(const char* key, float* value) const;
  bool Double(const char* key, double* value) const;
  // The text as it stands (UTF-16); false when absent or empty.
  bool Text(const char* key, std::u16string* value) const;
  // As Text, but an attribute with empty text counts as there (value cleared): for the few
  // options whose empty text means "clear" or "reset".
  bool TextOrEmpty(const char* key, std::u16string* value) const;

  // The conversions with a clamp of the value read to [low, high].
  bool IntClamped(const char* key, int32_t* value, int32_t low, int32_t high) const;
  bool IntAtLeast(const char* key, int32_t* value, int32_t low) const;
  bool FloatClamped(const char* key, float* value, float low, float high) const;
  bool FloatAtLeast(const char* key, float* value, float low) const;

 private:
  std::optional<std::string> Value(const char* key) const;

  lwos::xml::Node element_;
};

// Copies text into a multibyte field of size bytes, cut on a character boundary so that it
// keeps its terminator.
void CopyOptionTextCut(const std::u16string& text, char* field, size_t size);

// Reads one group: element is its element, or an empty handle when the file has none (the
// reader then applies what the group does without its element).
using OptionGroupReader = void (*)(const lwos::xml::Node& element, SLWOptionsLoad* load);

struct SLWOptionGroup {
  const char* path;        // below "Orvane/Lumacore/"
  OptionGroupReader read;  // null: the group is not read yet and keeps its values
};

// The 44 groups in the order in which they are read.
inline constexpr size_t kOptionGroupCount = 44;
extern const SLWOptionGroup kOptionGroups[kOptionGroupCount];

// The loader. 1: the document was parsed and all groups read (missing groups and keys are no
// errors); 0: empty path or the file cannot be opened (nothing changed); -1: the text is not a
// well-formed document: one message box ("Error", error icon, OK; no owner) says
// "<reason> at Lumacore.ini at line <n>\n<source text>", and nothing changed. The file's bytes
// are the process's 8-bit text (UTF-8; what does not decode becomes U+FFFD).
int LoadCoreOptions(const char16_t* path, SLWFrontendObject* frontend);

// The load of the core's start: finds "Lumacore.ini" through the front-end object's search
// folders (read access) and loads it. 1, 0 or -1 as LoadCoreOptions; 0 also when no folder
// holds the file (nothing is read, every option keeps its value).
int LoadCoreOptionsFile(SLWFrontendObject* frontend, uint32_t timeout);

// The folder options (data exchange folder, HTTP document root): ignored when the folder was
// already set explicitly to a non-empty path. Otherwise an empty value resets the folder to its
// default (host folder + "data/" or "htdocs/"); an absolute value (beginning with '/') is taken
// as it stands, a relative one is appended to the host folder. A value that does not convert
// completely, or does not fit in 260 characters with its trailing '/', is ignored. 1 when the
// folder was changed.
enum class OptionFolder { kDataExchange, kWebRoot };
int ApplyOptionFolder(SLWFrontendObject* frontend, OptionFolder folder,
                      const std::u16string& value);

}  // namespace lw

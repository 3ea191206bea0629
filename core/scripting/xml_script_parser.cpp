/*
 * Turns the XML text of a script into blocks of task and define nodes that can be walked in
 * document order. Load reads the file, has it brought to UTF-8 and passes it to LoadText, which
 * builds the DOM and makes the nodes in one walk over the root's children. A node gathers its
 * attributes once, translates their keywords into numbers and present bits, and keeps its element.
 * What a task uses is checked after the walk, when the defines are complete. A failed load clears
 * the parser and sets an error number.
 */
#include "core/scripting/xml_script_parser.h"

#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "core/runtime/files/atomic_file.h"
#include "core/scripting/script_keywords.h"
#include "platform/os/utf_text.h"
#include "platform/xml/variant.h"

namespace lw {

namespace {

// ANSI_X3.4-1968 is the name glibc gives the codeset of the C locale. Listing it here means that a
// script read in that locale is checked as UTF-8 instead of being converted character by
// character.
bool IsUtf8Codeset(const char* codeset) {
  return codeset == nullptr || strcasecmp(codeset, "UTF-8") == 0 ||
         strcasecmp(codeset, "utf8") == 0 || strcasecmp(codeset, "ANSI_X3.4-1968") == 0;
}

// Writes one code point as one to four bytes, six bits in each byte after the first. U+00E9 takes
// the second branch: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The line (from 1) that holds the byte at offset.
size_t LineOf(std::string_view text, size_t offset) {
  return 1 + static_cast<size_t>(
                 std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
}

// The bytes as UTF-8, converted from the current locale's 8-bit text (see ReadScriptFile).
bool LocaleTextToUtf8(std::string* text, std::string* cause) {
  // This is the codeset of the locale the process has set. A program that never calls setlocale
  // runs in the C locale.
  const char* codeset = nl_langinfo(CODESET);
  // rfind from position 0 tests only the start of the text and does not search it. The mark
  // outranks the locale, and it stays in the text that is passed on.
  const bool bom = text->rfind("\xEF\xBB\xBF", 0) == 0;
  if (bom || IsUtf8Codeset(codeset)) {
    if (lwos::IsValidUtf8(*text)) return true;
    if (cause != nullptr) {
      *cause = "the text is not UTF-8, the encoding of the locale";
    }
    return false;
  }
  // The result is built in a string of its own, so text keeps its original bytes when a character
  // is refused halfway.
  std::string converted;
  // A first estimate only: a Latin-1 character above 0x7F grows to two bytes, and the string still
  // grows by itself when a quarter more is not enough.
  converted.reserve(text->size() + text->size() / 4);
  // Has to start zeroed and live across the whole loop, as an encoding with shift states carries
  // its state from one character to the next.
  std::mbstate_t state{};
  const char* at = text->data();
  const char* end = at + text->size();
  while (at < end) {
    wchar_t c = 0;
    const size_t used = std::mbrtowc(&c, at, static_cast<size_t>(end - at), &state);
    // mbrtowc gives -1 for an invalid sequence and -2 for one that is cut off. The call sees all
    // the bytes that are left, so a cut-off character can never be completed and is an error as
    // well.
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
      if (cause != nullptr) {
        char line[160];
        // The position has not moved past the refused character, so the message names its first
        // byte and the line that byte is on.
        std::snprintf(line, sizeof line,
                      "byte 0x%02X on line %zu is no character of the locale's encoding (%s)",
                      static_cast<unsigned char>(*at),
                      LineOf(*text, static_cast<size_t>(at - text->data())), codeset);
        *cause = line;
      }
      return false;
    }
    // Relies on wchar_t holding a Unicode code point, as it does with glibc.
    AppendUtf8(static_cast<char32_t>(c), &converted);
    // mbrtowc returns 0 for a null character. Without stepping over that one byte the loop would
    // never end.
    at += used == 0 ? 1 : used;
  }
  *text = std::move(converted);
  return true;
}

}  // namespace

bool ReadScriptFile(const char* path, std::string* text, std::string* cause) {
  FileRefusal why = FileRefusal::kNone;
  // The limit applies to the bytes in the file. The conversion that follows may make the text
  // longer than that.
  if (!ReadWholeFile(path, kMaxScriptBytes, text, &why)) {
    if (cause != nullptr) {
      *cause = why == FileRefusal::kTooLarge ? "the file is larger than 64 MiB"
                                             : std::string("the file: ") + FileRefusalText(why);
    }
    return false;
  }
  return LocaleTextToUtf8(text, cause);
}

}  // namespace lw

namespace LWRunTimeEnvironement {
namespace {

using lw::kScriptHasCore;
using lw::kScriptHasName;
using lw::kScriptHasState;
using lw::kScriptHasSubtype;
using lw::kScriptHasType;

void SetErr(int32_t* err, int32_t value) {
  if (err != nullptr) *err = value;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

// What an action needs of the header; a single-object action without a name first becomes its
// form for all objects. 0 when the header lacks what the action needs.
int CheckAction(int32_t* action, int32_t present) {
  // Every bit asked for must be there. A header with type and name (0x11) does not meet type and
  // subtype (0x03), as only 0x01 remains.
  auto needs = [present](int32_t bits) { return (present & bits) == bits ? 1 : 0; };
  switch (*action) {
    case lw::LWSWS_ACTION_DESTROY:
    case lw::LWSWS_ACTION_START:
    case lw::LWSWS_ACTION_STOP:
    case lw::LWSWS_ACTION_REFRESH:
      // A name alone is enough for these four. Without one, a start with type and subtype becomes
      // LWSWS_ACTION_STARTALL. The action is changed before the check, so the caller has to
      // discard it when 0 comes back, as the task's ParseCleared does with Reset.
      if (needs(kScriptHasName)) return 1;
      *action += 1;  // each "all" form follows its single-object form
      return needs(kScriptHasType | kScriptHasSubtype);
    case lw::LWSWS_ACTION_CREATE:
    case lw::LWSWS_ACTION_DESTROYALL:
    case lw::LWSWS_ACTION_STARTALL:
    case lw::LWSWS_ACTION_STOPALL:
    case lw::LWSWS_ACTION_REFRESHALL:
    case lw::LWSWS_ACTION_SAVE:
    case lw::LWSWS_ACTION_EXECUTE:
      return needs(kScriptHasType | kScriptHasSubtype);
    case lw::LWSWS_ACTION_CONFIGURE:
    case lw::LWSWS_ACTION_WAIT:
      return needs(kScriptHasName | kScriptHasState);
    case lw::LWSWS_ACTION_LOAD:
      return needs(kScriptHasType | kScriptHasSubtype | kScriptHasName);
    case lw::LWSWS_ACTION_CONNECT:
      return needs(kScriptHasCore);
    case lw::LWSWS_ACTION_CONTROL:
      return needs(kScriptHasType | kScriptHasSubtype | kScriptHasCore);
    case lw::LWSWS_ACTION_TRANSFER:
      return needs(kScriptHasType);
    // Also reached by an action that has no case above: a new action needs its rule here, or each
    // task that uses it is refused.
    default:
      return 0;
  }
}

void WriteErrorText(char16_t* errorText, const std::string& reason) {
  if (errorText == nullptr) return;
  const std::u16string wide = lwos::xml::Utf8ToUtf16(reason);
  // Leaves room for the terminator, so a longer reason is cut to 1023 units. The buffer must have
  // kScriptErrorTextUnits units.
  const size_t n = std::min(wide.size(), lw::kScriptErrorTextUnits - 1);
  std::memcpy(errorText, wide.data(), n * sizeof(char16_t));
  errorText[n] = 0;
}

// Why a task element is no task the host can run (its parse failed).
const char* TaskFault(const lwos::xml::Node& element) {
  // The failed task no longer tells what was wrong, so the element is read again as a plain node.
  // The tests follow the order of the task's own parse, so the first one that fails here is the
  // cause there.
  CLWSWS_XmlScriptNode header;
  int32_t code = 0;
  if (header.Parse(element, &code) == 0) {
    return "it has no known type, subtype or state and no idTask, name or core";
  }
  const std::optional<std::string> action = element.Attribute("action");
  if (!action || lw::LookupScriptAction(std::string_view(*action)) == lw::LWSWS_ACTION_NONE) {
    return "it has no known action";
  }
  return "its header lacks what its action needs";
}

}  // namespace

void* TakeScriptNodeStorage(SLWSWS_KeptNodeStorage& kept, size_t bytes, size_t* granted) {
  {
    // The lock covers only the exchange of the pointer; the allocation below runs outside it.
    const std::lock_guard<std::mutex> hold(kept.lock);
    // A kept block that is too small stays where it is for a later caller. One that fits passes to
    // the caller whole, so granted may be larger than bytes, and the store is empty afterwards.
    if (kept.storage != nullptr && kept.bytes >= bytes) {
      *granted = std::exchange(kept.bytes, 0);
      return std::exchange(kept.storage, nullptr);
    }
  }
  // May throw std::bad_alloc. A growing node block calls this before it moves a node, so its nodes
  // are still intact then.
  void* storage = ::operator new(bytes);
  *granted = bytes;
  return storage;
}

void ReturnScriptNodeStorage(SLWSWS_KeptNodeStorage& kept, void* storage, size_t granted) {
  if (granted <= kKeptScriptNodeBytes) {
    const std::lock_guard<std::mutex> hold(kept.lock);
    // After the swap, storage is the smaller block kept until now, or null, and that is what the
    // delete below frees. With 1 MiB kept and 2 MiB returned, the 2 MiB stay and the 1 MiB goes. A
    // block that is no larger than the kept one, or is above kKeptScriptNodeBytes, is freed
    // itself.
    if (granted > kept.bytes) {
      std::swap(storage, kept.storage);
      std::swap(granted, kept.bytes);
    }
  }
  ::operator delete(storage);
}

// name_ is left out on purpose: it points into this node's own header_, set by the constructor.
// Taking over the other's pointer would leave it dangling once the block destroys that node.
void CLWSWS_XmlScriptNode::TakeOver(CLWSWS_XmlScriptNode& other) {
  header_ = std::exchange(other.header_, lw::SLWSWS_ScriptNodeHeader{});
  element_ = std::exchange(other.element_, lwos::xml::Node());
}

void CLWSWS_XmlScriptNode::Reset() {
  // The header is cleared in place, so name_ stays valid and now reads as an empty string.
  element_ = lwos::xml::Node();
  header_ = lw::SLWSWS_ScriptNodeHeader{};
}

// The attributes a node's header and a task read, gathered in one pass over the element.
struct CLWSWS_XmlScriptNode::Attributes {
  // The views borrow the DOM's text and are meant to last for one parse only. An attribute that is
  // present but empty is not the same as a missing one: an empty type still hides typ.
  std::optional<std::string_view> type, typ, subtype, subtyp, state, idTask, name, core, action,
      use;

  explicit Attributes(const lwos::xml::Node& element) {
    // A script element has a handful of attributes: they come in one call, and only an element
    // with more is read through the visitor.
    constexpr size_t kRoom = 12;
    const char* names[kRoom];
    const char* texts[kRoom];
    // count is the element's whole number of attributes. With 13 or more the arrays are not used
    // at all, and the visitor below reads every attribute from the start.
    const size_t count = element.AttributeTexts(names, texts, kRoom);
    if (count <= kRoom) {
      for (size_t k = 0; k < count; ++k) {
        if (std::optional<std::string_view>* slot = Slot(names[k])) *slot = std::string_view(texts[k]);
      }
      return;
    }
    element.ForEachAttributeText(
        [](void* context, const char* attribute, const char* value) {
          // An attribute stands once in an element the DOM parsed; each name is told apart by
          // its first letter, as a script holds many thousand elements.
          if (std::optional<std::string_view>* slot = static_cast<Attributes*>(context)->Slot(attribute)) {
            *slot = std::string_view(value);
          }
        },
        this);
  }

  // The zero-terminated name equals word (compared up to and with the word's end).
  template <size_t N>
  static bool Is(const char* name, const char (&word)[N]) {
    // N includes the word's terminating zero. So "types" differs from "type" at index 4, and the
    // shorter "typ" differs at index 3, its own terminator, which means the name is never read
    // past its end.
    for (size_t k = 0; k < N; ++k) {
      if (name[k] != word[k]) return false;
    }
    return true;
  }

  // Tested in the order in which scripts write them; a name that is none of them is passed by.
  std::optional<std::string_view>* Slot(const char* attribute) {
    // An empty name gives 0 here and falls through to null. Names are compared with their case.
    const char first = attribute[0];
    if (first == 't') return Is(attribute, "type") ? &type : Is(attribute, "typ") ? &typ : nullptr;
    if (first == 's') {
      return Is(attribute, "subtype")  ? &subtype
             : Is(attribute, "subtyp") ? &subtyp
             : Is(attribute, "state")  ? &state
                                       : nullptr;
    }
    if (first == 'a') return Is(attribute, "action") ? &action : nullptr;
    if (first == 'n') return Is(attribute, "name") ? &name : nullptr;
    if (first == 'u') return Is(attribute, "use") ? &use : nullptr;
    if (first == 'c') return Is(attribute, "core") ? &core : nullptr;
    if (first == 'i') return Is(attribute, "idTask") ? &idTask : nullptr;
    return nullptr;
  }
};

// Fills the header only: an element kept by an earlier Parse stays as it is.
int CLWSWS_XmlScriptNode::ReadHeader(const lwos::xml::Node& element) {
  header_ = lw::SLWSWS_ScriptNodeHeader{};
  if (element.IsEmpty()) return 0;
  return FillHeader(Attributes(element));
}

// Both callers hand over a zeroed header (ReadHeader clears it, Parse resets the node).
int CLWSWS_XmlScriptNode::FillHeader(const Attributes& attributes) {
  // The short forms count only where the long attribute is missing.
  if (const auto type = attributes.type ? attributes.type : attributes.typ) {
    // The looked-up number is stored even when it lies outside the range. Readers therefore have
    // to go by the present bit and not by the number; the same holds for subtype and state.
    header_.type = lw::LookupScriptType(type);
    if (header_.type >= 1 && header_.type <= 13) header_.fPresent |= kScriptHasType;
  }
  if (const auto subtype = attributes.subtype ? attributes.subtype : attributes.subtyp) {
    header_.subtype = lw::LookupScriptSubtype(subtype);
    if (header_.subtype >= 1 && header_.subtype <= 12) header_.fPresent |= kScriptHasSubtype;
  }
  if (attributes.state) {
    header_.state = lw::LookupScriptState(attributes.state);
    if (header_.state >= 1 && header_.state <= 10) header_.fPresent |= kScriptHasState;
  }
  if (attributes.idTask) {
    // Text that is no number leaves idTask at 0. A zero or negative number is stored but sets no
    // bit, so idTask="-3" alone does not make a valid node.
    if (const std::optional<int32_t> idTask = lwos::xml::ToInt32(*attributes.idTask)) {
      header_.idTask = *idTask;
      if (header_.idTask > 0) header_.fPresent |= lw::kScriptHasIdTask;
    }
  }
  if (attributes.name) lw::CopyScriptText(*attributes.name, header_.name, sizeof(header_.name));
  // The bit follows the copied text and not the attribute, so an empty name counts as no name. The
  // same goes for core.
  if (header_.name[0] != 0) header_.fPresent |= kScriptHasName;
  if (attributes.core) lw::CopyScriptText(*attributes.core, header_.core, sizeof(header_.core));
  if (header_.core[0] != 0) header_.fPresent |= kScriptHasCore;
  // One bit is enough for a plain node. Type "timer" with subtype "sleep" gives 0x01 | 0x02 =
  // 0x03, which is what the action "execute" asks for.
  return header_.fPresent != 0 ? 1 : 0;
}

int CLWSWS_XmlScriptNode::Parse(const lwos::xml::Node& element, int32_t* err) {
  Reset();
  return ParseCleared(element, err);
}

int CLWSWS_XmlScriptNode::ParseCleared(const lwos::xml::Node& element, int32_t* err) {
  if (element.IsEmpty()) {
    SetErr(err, lw::kErrScriptMissing);
    return 0;
  }
  return ParseGathered(element, Attributes(element), err);
}

int CLWSWS_XmlScriptNode::ParseGathered(const lwos::xml::Node& element,
                                        const Attributes& attributes, int32_t* err) {
  // On failure the element is not kept, but the header may still hold numbers without a present
  // bit until the next Reset.
  if (FillHeader(attributes) == 0) {
    SetErr(err, lw::kErrScriptBadNode);
    return 0;
  }
  element_ = element;
  SetErr(err, 0);
  return 1;
}

void CLWSWS_XmlScriptDefine::Reset() {
  CLWSWS_XmlScriptNode::Reset();
}

int CLWSWS_XmlScriptDefine::Parse(const lwos::xml::Node& element, int32_t* err) {
  Reset();
  return ParseCleared(element, err);
}

int CLWSWS_XmlScriptDefine::ParseCleared(const lwos::xml::Node& element, int32_t* err) {
  // The base class must be named here: an unqualified call would find this method again and never
  // end.
  if (CLWSWS_XmlScriptNode::ParseCleared(element, err) == 0) return 0;
  if ((header_.fPresent & (kScriptHasType | kScriptHasName)) != (kScriptHasType | kScriptHasName)) {
    // The base parse has already kept the element, so a refused define has to let go of it again.
    Reset();
    SetErr(err, lw::kErrScriptBadNode);
    return 0;
  }
  return 1;
}

// The block calls this for every node when it grows, so a field added to this class has to be
// moved here or it is lost. CLWSWS_XmlScriptDefine adds no fields and gets by with the base
// method.
void CLWSWS_XmlScriptTask::TakeOver(CLWSWS_XmlScriptTask& other) {
  CLWSWS_XmlScriptNode::TakeOver(other);
  action_ = std::exchange(other.action_, 0);
  std::memcpy(use_, other.use_, sizeof(use_));
  std::memset(other.use_, 0, sizeof(other.use_));
  // The idle value is -1, not 0, and matches what the constructor and Reset set.
  cursor = std::exchange(other.cursor, -1);
}

void CLWSWS_XmlScriptTask::Reset() {
  CLWSWS_XmlScriptNode::Reset();
  action_ = 0;
  std::memset(use_, 0, sizeof(use_));
  cursor = -1;
}

int CLWSWS_XmlScriptTask::Parse(const lwos::xml::Node& element, int32_t* err) {
  Reset();
  return ParseCleared(element, err);
}

int CLWSWS_XmlScriptTask::ParseCleared(const lwos::xml::Node& element, int32_t* err) {
  // This path goes straight to ParseGathered, which does not test for an empty element, so the
  // test has to stand here, before the attributes are gathered.
  if (element.IsEmpty()) {
    SetErr(err, lw::kErrScriptMissing);
    return 0;
  }
  const Attributes attributes(element);
  if (ParseGathered(element, attributes, err) == 0) return 0;
  action_ = lw::LookupScriptAction(attributes.action);
  // CheckAction may rewrite action_ to the form for all objects, so Action() can differ from what
  // the script says.
  if (action_ == lw::LWSWS_ACTION_NONE || CheckAction(&action_, header_.fPresent) == 0) {
    Reset();
    SetErr(err, lw::kErrScriptBadNode);
    return 0;
  }
  // A define name that does not fit names no define at all.
  if (attributes.use && !lw::CopyScriptText(*attributes.use, use_, sizeof(use_))) {
    // With use_ empty, CheckUse treats the task like one that has no use attribute.
    std::memset(use_, 0, sizeof(use_));
  }
  SetErr(err, 0);
  return 1;
}

SLWSWS_XmlScriptParser::SLWSWS_XmlScriptParser() = default;
SLWSWS_XmlScriptParser::~SLWSWS_XmlScriptParser() {
  Clear();
}

void SLWSWS_XmlScriptParser::Clear() {
  // The nodes hold references to elements of the document, so they go first. The two counts are
  // kept apart from the blocks and have to be cleared together with them.
  taskNodes.reset();
  taskCount = 0;
  defineNodes.reset();
  defineCount = 0;
  document = lwos::xml::Document();
  std::memset(path, 0, sizeof(path));
  version = lw::SLWFileVersion{};
}

// scriptPath must not be this parser's own path field, since Clear has emptied that before the
// argument is read.
int SLWSWS_XmlScriptParser::Load(const char* scriptPath, char16_t* errorText, int32_t* err) {
  Clear();
  if (errorText != nullptr) errorText[0] = 0;
  if (scriptPath == nullptr || scriptPath[0] == 0) {
    // errorText stays empty in this case; only the error number tells the cause.
    SetErr(err, lw::kErrScriptMissing);
    return 0;
  }
  std::string text;
  std::string cause;
  if (!lw::ReadScriptFile(scriptPath, &text, &cause)) {
    WriteErrorText(errorText, cause);
    SetErr(err, lw::kErrScriptUnreadable);
    return 0;
  }
  return LoadText(text, scriptPath, errorText, err);
}

int SLWSWS_XmlScriptParser::LoadText(std::string_view text, const char* scriptPath,
                                     char16_t* errorText, int32_t* err) {
  // text must stay valid for the whole call: after the DOM is built it is still read to turn node
  // offsets into line numbers.
  Clear();
  if (errorText != nullptr) errorText[0] = 0;
  if (!document.LoadXml(text)) {
    // Copied before Clear replaces the document that holds the reason.
    std::string reason = document.LoadError();
    if (document.LoadErrorLine() > 0) {
      reason = "line " + std::to_string(document.LoadErrorLine()) + ": " + reason;
    }
    WriteErrorText(errorText, reason);
    Clear();
    SetErr(err, lw::kErrScriptNotXml);
    return 0;
  }
  // A failure names its cause in the error text: the node, its line and what it lacks.
  auto fail = [this, err, errorText, text](int32_t code, const char* kind, size_t index,
                                           const lwos::xml::Node& node, const char* lacks) {
    const int64_t offset = node.IsEmpty() ? -1 : node.SourceOffset();
    std::string reason = std::string(kind) + " " + std::to_string(index + 1);
    if (offset >= 0) {
      reason += " (line " + std::to_string(lw::LineOf(text, static_cast<size_t>(offset))) + ")";
    }
    // Must come before Clear: node may be the element held by one of the parser's own tasks, which
    // Clear destroys.
    WriteErrorText(errorText, reason + ": " + lacks);
    Clear();
    SetErr(err, code);
    return 0;
  };
  try {
    // The children of the root element `Orvane` (names compare exactly); a document with
    // another root holds an empty script.
    const lwos::xml::Node root = document.DocumentElement();
    const bool script = root.Name() == "Orvane";
    if (script) lw::ReadVersionBuild(root.SelectSingleNode("File"), &version);
    // The root's children are walked once, in place: a script may hold many thousand tasks,
    // which an XPath selection would first copy into a list of its own. The walk parses both
    // kinds in document order into their blocks; the defines a task uses are checked once all
    // are known, as a task's define may follow it.
    lwos::xml::Node element = script ? root.SelectSingleNode("*") : lwos::xml::Node();
    // Elements with another name, such as File, are passed by without an error.
    for (; element; element.ToNextElement()) {
      int32_t code = 0;
      if (element.NameIs("task")) {
        // Emplace returns a freshly constructed node, which is why ParseCleared can do without a
        // Reset. It may also move the earlier nodes to a larger block, so no pointer to a node may
        // be held across the walk.
        if (taskNodes.Emplace()->ParseCleared(element, &code) == 0) {
          return fail(code, "task", taskCount, element, TaskFault(element));
        }
        // Counted only after a good parse, so in the failure above taskCount is the index of the
        // refused task.
        ++taskCount;
      } else if (element.NameIs("define")) {
        if (defineNodes.Emplace()->ParseCleared(element, &code) == 0) {
          return fail(code, "define", defineCount, element,
                      "a define needs a known type and a name");
        }
        ++defineCount;
      }
    }
    for (size_t k = 0; k < taskCount; ++k) {
      int32_t code = 0;
      if (CheckUse(&taskNodes[k], &code) == 0) {
        return fail(code, "task", k, taskNodes[k].Element(), "its use names no define");
      }
    }
  } catch (const std::bad_alloc&) {
    // There is no single element to blame, so an empty node is passed and the message has no line.
    return fail(lw::kErrScriptNoMemory, "script", 0, lwos::xml::Node(), "no memory for its nodes");
  }
  // Stored last, so a failed load leaves the path empty. A null scriptPath is stored as an empty
  // one.
  lw::CopyScriptText(scriptPath != nullptr ? scriptPath : "", path, sizeof(path));
  SetErr(err, 0);
  return 1;
}

const CLWSWS_XmlScriptDefine* SLWSWS_XmlScriptParser::FindDefine(const char* name) const {
  int32_t index = -1;
  // The pointer leads into the parser's block and holds until the next Clear or load.
  return FindDefineIndex(name, &index) != 0 ? &defineNodes[static_cast<size_t>(index)] : nullptr;
}

int SLWSWS_XmlScriptParser::FindDefineIndex(const char* name, int32_t* index) const {
  if (index != nullptr) *index = -1;
  if (name == nullptr || name[0] == 0) return 0;
  // A search from the front, so of two defines with the same name the earlier one wins. index
  // stays -1 when nothing matches.
  for (size_t k = 0; k < defineCount; ++k) {
    const lw::SLWSWS_ScriptNodeHeader& header = defineNodes[k].Header();
    if ((header.fPresent & kScriptHasName) != 0 && EqualsIgnoringCase(header.name, name)) {
      if (index != nullptr) *index = static_cast<int32_t>(k);
      return 1;
    }
  }
  return 0;
}

int SLWSWS_XmlScriptParser::CheckUse(const CLWSWS_XmlScriptTask* task, int32_t* err) const {
  if (task == nullptr) {
    SetErr(err, lw::kErrScriptMissing);
    return 0;
  }
  // Looks only at the defines made so far, so LoadText calls this after its walk and not while
  // reading the task.
  if (task->Use()[0] == 0 || FindDefine(task->Use()) != nullptr) {
    SetErr(err, 0);
    return 1;
  }
  SetErr(err, lw::kErrScriptNoDefine);
  return 0;
}

}  // namespace LWRunTimeEnvironement

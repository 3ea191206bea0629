#include "core/scripting/xml_script_parser.h"

#include <strings.h>

#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "core/scripting/script_keywords.h"
#include "platform/xml/variant.h"

namespace lw {

bool ReadScriptFile(const char* path, std::string* text) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxScriptBytes) return false;
  text->resize(static_cast<size_t>(size));
  file.seekg(0);
  return static_cast<bool>(file.read(text->data(), size));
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
  auto needs = [present](int32_t bits) { return (present & bits) == bits ? 1 : 0; };
  switch (*action) {
    case lw::LWSWS_ACTION_DESTROY:
    case lw::LWSWS_ACTION_START:
    case lw::LWSWS_ACTION_STOP:
    case lw::LWSWS_ACTION_REFRESH:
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
    default:
      return 0;
  }
}

void WriteErrorText(char16_t* errorText, const std::string& reason) {
  if (errorText == nullptr) return;
  const std::u16string wide = lwos::xml::Utf8ToUtf16(reason);
  const size_t n = std::min(wide.size(), lw::kScriptErrorTextUnits - 1);
  std::memcpy(errorText, wide.data(), n * sizeof(char16_t));
  errorText[n] = 0;
}

}  // namespace

CLWSWS_XmlScriptNode::CLWSWS_XmlScriptNode() : header_{}, name_(header_.name) {}
CLWSWS_XmlScriptNode::~CLWSWS_XmlScriptNode() = default;

void CLWSWS_XmlScriptNode::Reset() {
  element_ = lwos::xml::Node();
  header_ = lw::SLWSWS_ScriptNodeHeader{};
}

// The attributes a node's header and a task read, gathered in one pass over the element.
struct CLWSWS_XmlScriptNode::Attributes {
  std::optional<std::string_view> type, typ, subtype, subtyp, state, idTask, name, core, action,
      use;

  explicit Attributes(const lwos::xml::Node& element) {
    element.ForEachAttribute(
        [](void* context, std::string_view attribute, std::string_view value) {
          // An attribute stands once in an element the DOM parsed; each name is told apart by
          // its length first, as a script holds many thousand elements.
          if (std::optional<std::string_view>* slot = static_cast<Attributes*>(context)->Slot(attribute)) {
            *slot = value;
          }
        },
        this);
  }

  std::optional<std::string_view>* Slot(std::string_view attribute) {
    switch (attribute.size()) {
      case 3:
        return attribute == "typ" ? &typ : attribute == "use" ? &use : nullptr;
      case 4:
        return attribute == "type" ? &type : attribute == "name" ? &name : attribute == "core" ? &core : nullptr;
      case 5:
        return attribute == "state" ? &state : nullptr;
      case 6:
        return attribute == "subtyp" ? &subtyp : attribute == "idTask" ? &idTask : attribute == "action" ? &action : nullptr;
      case 7:
        return attribute == "subtype" ? &subtype : nullptr;
      default:
        return nullptr;
    }
  }
};

int CLWSWS_XmlScriptNode::ReadHeader(const lwos::xml::Node& element) {
  header_ = lw::SLWSWS_ScriptNodeHeader{};
  if (element.IsEmpty()) return 0;
  return FillHeader(Attributes(element));
}

// Both callers hand over a zeroed header (ReadHeader clears it, Parse resets the node).
int CLWSWS_XmlScriptNode::FillHeader(const Attributes& attributes) {
  // The short forms count only where the long attribute is missing.
  if (const auto type = attributes.type ? attributes.type : attributes.typ) {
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
    if (const std::optional<int32_t> idTask = lwos::xml::ToInt32(*attributes.idTask)) {
      header_.idTask = *idTask;
      if (header_.idTask > 0) header_.fPresent |= lw::kScriptHasIdTask;
    }
  }
  if (attributes.name) lw::CopyScriptText(*attributes.name, header_.name, sizeof(header_.name));
  if (header_.name[0] != 0) header_.fPresent |= kScriptHasName;
  if (attributes.core) lw::CopyScriptText(*attributes.core, header_.core, sizeof(header_.core));
  if (header_.core[0] != 0) header_.fPresent |= kScriptHasCore;
  return header_.fPresent != 0 ? 1 : 0;
}

int CLWSWS_XmlScriptNode::Parse(const lwos::xml::Node& element, int32_t* err) {
  Reset();
  if (element.IsEmpty()) {
    SetErr(err, lw::kErrScriptMissing);
    return 0;
  }
  return ParseGathered(element, Attributes(element), err);
}

int CLWSWS_XmlScriptNode::ParseGathered(const lwos::xml::Node& element,
                                        const Attributes& attributes, int32_t* err) {
  if (FillHeader(attributes) == 0) {
    SetErr(err, lw::kErrScriptBadNode);
    return 0;
  }
  element_ = element;
  SetErr(err, 0);
  return 1;
}

CLWSWS_XmlScriptDefine::~CLWSWS_XmlScriptDefine() = default;

void CLWSWS_XmlScriptDefine::Reset() {
  CLWSWS_XmlScriptNode::Reset();
}

int CLWSWS_XmlScriptDefine::Parse(const lwos::xml::Node& element, int32_t* err) {
  Reset();
  if (CLWSWS_XmlScriptNode::Parse(element, err) == 0) return 0;
  if ((header_.fPresent & (kScriptHasType | kScriptHasName)) != (kScriptHasType | kScriptHasName)) {
    Reset();
    SetErr(err, lw::kErrScriptBadNode);
    return 0;
  }
  return 1;
}

CLWSWS_XmlScriptTask::CLWSWS_XmlScriptTask() = default;
CLWSWS_XmlScriptTask::~CLWSWS_XmlScriptTask() = default;

void CLWSWS_XmlScriptTask::Reset() {
  CLWSWS_XmlScriptNode::Reset();
  action_ = 0;
  std::memset(use_, 0, sizeof(use_));
  cursor = -1;
}

int CLWSWS_XmlScriptTask::Parse(const lwos::xml::Node& element, int32_t* err) {
  Reset();
  if (element.IsEmpty()) {
    SetErr(err, lw::kErrScriptMissing);
    return 0;
  }
  const Attributes attributes(element);
  if (ParseGathered(element, attributes, err) == 0) return 0;
  action_ = lw::LookupScriptAction(attributes.action);
  if (action_ == lw::LWSWS_ACTION_NONE || CheckAction(&action_, header_.fPresent) == 0) {
    Reset();
    SetErr(err, lw::kErrScriptBadNode);
    return 0;
  }
  // A define name that does not fit names no define at all.
  if (attributes.use && !lw::CopyScriptText(*attributes.use, use_, sizeof(use_))) {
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
  taskNodes.reset();
  taskCount = 0;
  defineNodes.reset();
  defineCount = 0;
  document = lwos::xml::Document();
  std::memset(path, 0, sizeof(path));
  version = lw::SLWFileVersion{};
}

int SLWSWS_XmlScriptParser::Load(const char* scriptPath, char16_t* errorText, int32_t* err) {
  Clear();
  if (errorText != nullptr) errorText[0] = 0;
  if (scriptPath == nullptr || scriptPath[0] == 0) {
    SetErr(err, lw::kErrScriptMissing);
    return 0;
  }
  std::string text;
  if (!lw::ReadScriptFile(scriptPath, &text)) {
    SetErr(err, lw::kErrScriptUnreadable);
    return 0;
  }
  return LoadText(text, scriptPath, errorText, err);
}

int SLWSWS_XmlScriptParser::LoadText(std::string_view text, const char* scriptPath,
                                     char16_t* errorText, int32_t* err) {
  Clear();
  if (errorText != nullptr) errorText[0] = 0;
  if (!document.LoadXml(text)) {
    std::string reason = document.LoadError();
    if (document.LoadErrorLine() > 0) {
      reason = "line " + std::to_string(document.LoadErrorLine()) + ": " + reason;
    }
    WriteErrorText(errorText, reason);
    Clear();
    SetErr(err, lw::kErrScriptNotXml);
    return 0;
  }
  auto fail = [this, err](int32_t code) {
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
    // The root's children are walked directly: a script may hold many thousand tasks, which an
    // XPath selection would first copy into a list of its own. Every node of a kind lives in one
    // allocation, sized by a first walk.
    const lwos::xml::Node first = script ? root.SelectSingleNode("*") : lwos::xml::Node();
    size_t defines = 0;
    size_t tasks = 0;
    for (lwos::xml::Node element = first; element; element = element.NextElement()) {
      const std::string name = element.Name();
      defines += name == "define" ? 1 : 0;
      tasks += name == "task" ? 1 : 0;
    }
    defineNodes = std::make_unique<CLWSWS_XmlScriptDefine[]>(defines);
    taskNodes = std::make_unique<CLWSWS_XmlScriptTask[]>(tasks);
    // One walk parses both kinds in document order; the defines a task uses are checked once
    // all are known, as a task's define may follow it.
    for (lwos::xml::Node element = first; element; element = element.NextElement()) {
      const std::string name = element.Name();
      int32_t code = 0;
      if (name == "define") {
        if (defineNodes[defineCount].Parse(element, &code) == 0) return fail(code);
        ++defineCount;
      } else if (name == "task") {
        if (taskNodes[taskCount].Parse(element, &code) == 0) return fail(code);
        ++taskCount;
      }
    }
    for (size_t k = 0; k < taskCount; ++k) {
      int32_t code = 0;
      if (CheckUse(&taskNodes[k], &code) == 0) return fail(code);
    }
  } catch (const std::bad_alloc&) {
    return fail(lw::kErrScriptNoMemory);
  }
  lw::CopyScriptText(scriptPath != nullptr ? scriptPath : "", path, sizeof(path));
  SetErr(err, 0);
  return 1;
}

const CLWSWS_XmlScriptDefine* SLWSWS_XmlScriptParser::FindDefine(const char* name) const {
  int32_t index = -1;
  return FindDefineIndex(name, &index) != 0 ? &defineNodes[static_cast<size_t>(index)] : nullptr;
}

int SLWSWS_XmlScriptParser::FindDefineIndex(const char* name, int32_t* index) const {
  if (index != nullptr) *index = -1;
  if (name == nullptr || name[0] == 0) return 0;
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
  if (task->Use()[0] == 0 || FindDefine(task->Use()) != nullptr) {
    SetErr(err, 0);
    return 1;
  }
  SetErr(err, lw::kErrScriptNoDefine);
  return 0;
}

}  // namespace LWRunTimeEnvironement

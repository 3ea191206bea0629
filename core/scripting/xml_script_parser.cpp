#include "core/scripting/xml_script_parser.h"

#include <strings.h>

#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "core/scripting/script_keywords.h"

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

// The long attribute, or its short form when the long one is missing.
std::optional<std::string> LongOrShort(const lwos::xml::Node& element, std::string_view name,
                                       std::string_view shortName) {
  std::optional<std::string> text = element.Attribute(name);
  return text ? text : element.Attribute(shortName);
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

int CLWSWS_XmlScriptNode::ReadHeader(const lwos::xml::Node& element) {
  header_ = lw::SLWSWS_ScriptNodeHeader{};
  if (element.IsEmpty()) return 0;
  if (const std::optional<std::string> type = LongOrShort(element, "type", "typ")) {
    header_.type = lw::LookupScriptType(&*type);
    if (header_.type >= 1 && header_.type <= 13) header_.fPresent |= kScriptHasType;
  }
  if (const std::optional<std::string> subtype = LongOrShort(element, "subtype", "subtyp")) {
    header_.subtype = lw::LookupScriptSubtype(&*subtype);
    if (header_.subtype >= 1 && header_.subtype <= 12) header_.fPresent |= kScriptHasSubtype;
  }
  if (const std::optional<std::string> state = element.Attribute("state")) {
    header_.state = lw::LookupScriptState(&*state);
    if (header_.state >= 1 && header_.state <= 10) header_.fPresent |= kScriptHasState;
  }
  if (const std::optional<int32_t> idTask = lw::ScriptInt(element, "idTask")) {
    header_.idTask = *idTask;
    if (header_.idTask > 0) header_.fPresent |= lw::kScriptHasIdTask;
  }
  lw::ReadScriptText(element, "name", header_.name);
  if (header_.name[0] != 0) header_.fPresent |= kScriptHasName;
  lw::ReadScriptText(element, "core", header_.core);
  if (header_.core[0] != 0) header_.fPresent |= kScriptHasCore;
  return header_.fPresent != 0 ? 1 : 0;
}

int CLWSWS_XmlScriptNode::Parse(const lwos::xml::Node& element, int32_t* err) {
  Reset();
  if (element.IsEmpty()) {
    SetErr(err, lw::kErrScriptMissing);
    return 0;
  }
  if (ReadHeader(element) == 0) {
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
  if (CLWSWS_XmlScriptNode::Parse(element, err) == 0) return 0;
  const std::optional<std::string> action = element.Attribute("action");
  action_ = lw::LookupScriptAction(action ? &*action : nullptr);
  if (action_ == lw::LWSWS_ACTION_NONE || CheckAction(&action_, header_.fPresent) == 0) {
    Reset();
    SetErr(err, lw::kErrScriptBadNode);
    return 0;
  }
  // A define name that does not fit names no define at all.
  if (lw::ReadScriptText(element, "use", use_) != lw::TextRead::kComplete) {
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
  tasks.clear();
  defines.clear();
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
    lw::ReadVersionBuild(document.SelectSingleNode("Orvane/File"), &version);
    for (const lwos::xml::Node& element : document.SelectNodes("Orvane/define")) {
      auto node = std::make_unique<CLWSWS_XmlScriptDefine>();
      int32_t code = 0;
      if (node->Parse(element, &code) == 0) return fail(code);
      defines.push_back(std::move(node));
    }
    for (const lwos::xml::Node& element : document.SelectNodes("Orvane/task")) {
      auto node = std::make_unique<CLWSWS_XmlScriptTask>();
      int32_t code = 0;
      if (node->Parse(element, &code) == 0 || CheckUse(node.get(), &code) == 0) {
        return fail(code);
      }
      tasks.push_back(std::move(node));
    }
  } catch (const std::bad_alloc&) {
    return fail(lw::kErrScriptNoMemory);
  }
  lw::CopyScriptText(scriptPath != nullptr ? scriptPath : "", path, sizeof(path));
  SetErr(err, 0);
  return 1;
}

CLWSWS_XmlScriptDefine* SLWSWS_XmlScriptParser::FindDefine(const char* name) const {
  int32_t index = -1;
  return FindDefineIndex(name, &index) != 0 ? defines[static_cast<size_t>(index)].get() : nullptr;
}

int SLWSWS_XmlScriptParser::FindDefineIndex(const char* name, int32_t* index) const {
  if (index != nullptr) *index = -1;
  if (name == nullptr || name[0] == 0) return 0;
  for (size_t k = 0; k < defines.size(); ++k) {
    const lw::SLWSWS_ScriptNodeHeader& header = defines[k]->Header();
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

/*
 * Reads an XML installation description into fixed-size records and answers script variables with
 * pointers into them. Load empties the parser, fills the lists from the document and then has
 * Complete join relative paths to the working folder. Views, units and outputs must be read before
 * the assignments, because an assignment copies the records it names. ResolveInstallationVariable
 * picks a parser from a linked list by name and hands it the rest of the variable.
 * FillSourceTargetFromAssignment turns a resolved assignment into a presenter's source and target.
 * Resolved pointers refer to the parser's own data, so they must not be kept across a Load, Reset
 * or Clear.
 */
#include "core/scripting/quav_file_parser.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>

#include "core/scripting/script_keywords.h"
#include "core/scripting/script_params.h"
#include "core/scripting/xml_script_parser.h"

namespace lw {
namespace {

// Folds ASCII letters only, which is enough because the keywords it is compared with are ASCII.
char16_t LowerWide(char16_t c) {
  return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c;
}

// Only the text is folded, so the keyword itself has to be given in lower case.
bool EqualsWideKeyword(const char16_t* text, const char* keyword) {
  size_t k = 0;
  for (; keyword[k] != 0; ++k) {
    // A text shorter than the keyword fails here, as its terminator differs from the keyword's
    // character; nothing behind the terminator is read.
    if (LowerWide(text[k]) != static_cast<char16_t>(keyword[k])) return false;
  }
  // The text has to end where the keyword ends: "scx" passes both letters of "sc" and is refused
  // here.
  return text[k] == 0;
}

}  // namespace

bool IsCompleteView(const SLWQUAV_View& view) {
  return view.name[0] != 0 && view.pose[0] != 0 && view.content[0] != 0;
}

bool IsCompleteUnit(const SLWQUAV_Unit& unit) {
  return unit.name[0] != 0 && unit.ip[0] != 0 && unit.port > 0;
}

bool IsValidAssign(const SLWQUAV_Assign& assign) {
  // Unit and output are not tested, so an assignment without a device stays valid. The upper bound
  // of 4 shuts out kQuavTargetNone, which is 5.
  return IsCompleteView(assign.view) && assign.targetName[0] != 0 && assign.targetKind >= 0 &&
         assign.targetKind <= 4;
}

int32_t LookupTargetKind(const char16_t* text) {
  if (text == nullptr) return kQuavTargetNone;
  // The index in this table is the returned kind, so the order must match the numbers listed at
  // SLWQUAV_Assign::targetKind. "DC" matches at index 3.
  const char* const kinds[] = {"sd", "file", "camera", "dc", "sc"};
  for (int32_t kind = 0; kind < 5; ++kind) {
    if (EqualsWideKeyword(text, kinds[kind])) return kind;
  }
  return kQuavTargetNone;
}

// With "$$ab$abcd$" and a cursor of 0, the first loop stops at 2 and the second at 4, so "ab" is
// copied and the cursor becomes 4. The next call skips that "$" itself, which lets callers chain
// calls without moving the cursor. Runs of "$" count as one separator, so a token is never empty.
int NextVariableToken(size_t* cursor, const char* text, size_t length, char* out, size_t outSize) {
  if (cursor == nullptr || text == nullptr || out == nullptr || outSize == 0) return 0;
  size_t k = *cursor;
  while (k < length && text[k] == '$') ++k;
  const size_t start = k;
  while (k < length && text[k] != '$') ++k;
  // Reaching the end means the closing "$" is absent. The size test keeps one byte for the
  // terminator, and on failure the cursor stays where it was.
  if (k >= length || k - start >= outSize) return 0;
  std::memcpy(out, text + start, k - start);
  out[k - start] = 0;
  *cursor = k;
  return 1;
}

}  // namespace lw

namespace LWRunTimeEnvironement {
namespace {

using lw::ReadScriptText;
using lw::TextRead;
using lwos::xml::Node;

void SetErr(int32_t* err, int32_t value) {
  if (err != nullptr) *err = value;
}

// A colon anywhere makes the path absolute, which covers drive paths such as "c:/show".
bool IsAbsoluteQuavPath(const char* path) {
  return path[0] == '/' || path[0] == '\\' || std::strchr(path, ':') != nullptr;
}

// Puts the folder in front of a relative path when the joined path fits; else it stays.
void MakeAbsolute(const char* folder, char (&path)[260]) {
  if (path[0] == 0 || IsAbsoluteQuavPath(path)) return;
  // The folder must already end in a separator, which Complete sees to first: "/show/" and
  // "geo/dome.obj" give "/show/geo/dome.obj".
  const std::string joined = std::string(folder) + path;
  // At most 259 characters fit beside the terminator, which the extra byte copies along.
  if (joined.size() < sizeof(path)) std::memcpy(path, joined.c_str(), joined.size() + 1);
}

// A text that decides something: one that had to be cut counts as missing.
template <size_t N>
void ReadDecidingText(const Node& element, const char* attribute, char (&field)[N]) {
  if (ReadScriptText(element, attribute, field) != TextRead::kComplete) field[0] = 0;
}

void ReadUnit(const Node& element, lw::SLWQUAV_Unit* unit) {
  *unit = lw::SLWQUAV_Unit{};
  ReadScriptText(element, "name", unit->name);
  ReadScriptText(element, "mac", unit->mac);
  ReadScriptText(element, "ip", unit->ip);
  // A missing port becomes 0, which IsCompleteUnit refuses, so such a unit never reaches a list.
  unit->port = lw::ScriptInt(element, "port").value_or(0);
  unit->master = lw::ScriptInt(element, "master").value_or(0);
}

// Resetting the count alone keeps the storage for the next Load; Reserve with 0 gives it back.
template <typename T>
void Empty(lw::SLWArray<T>& list, bool freeStorage) {
  if (freeStorage) {
    list.Reserve(0, false);
  } else {
    list.count = 0;
  }
}

template <typename T>
bool Append(lw::SLWArray<T>& list, const T& record) {
  return list.PushBack(record) == 1;
}

}  // namespace

CLWSWS_INI_FileParserBase::CLWSWS_INI_FileParserBase() : bConstructed(1) {}
CLWSWS_INI_FileParserBase::~CLWSWS_INI_FileParserBase() = default;

// The name and the list links are left alone, so a parser keeps its place in a host's list when it
// is loaded again.
void CLWSWS_INI_FileParserBase::Reset() {
  bLoaded = 0;
  std::memset(path, 0, sizeof(path));
  fPresent = 0;
}

void CLWSWS_INI_FileParserBase::Clear() {
  // The qualified call stays in the base class instead of reaching a derived Reset.
  CLWSWS_INI_FileParserBase::Reset();
}

int CLWSWS_INI_FileParserBase::Complete() {
  return bLoaded;
}

int CLWSWS_INI_FileParserBase::Load(const char* filePath, int32_t* err) {
  // This call is virtual, so a derived parser empties its lists here as well.
  Reset();
  if (filePath == nullptr || filePath[0] == 0) {
    SetErr(err, lw::kErrScriptMissing);
    return 0;
  }
  // Keeping the path before anything is read lets it still be seen after the file proves
  // unreadable or malformed. bLoaded stays 0, as setting it is left to the derived class.
  lw::CopyScriptText(filePath, path, sizeof(path));
  SetErr(err, 0);
  return 1;
}

int CLWSWS_INI_FileParserBase::ResolveVariable(const void** out, const char*, size_t) {
  if (out != nullptr) *out = nullptr;
  return 0;
}

CLWSWS_QUAV_FileParser::CLWSWS_QUAV_FileParser() {
  views.Init();
  wbUnits.Init();
  ctrlUnits.Init();
  outputs.Init();
  assigns.Init();
}

CLWSWS_QUAV_FileParser::~CLWSWS_QUAV_FileParser() = default;

void CLWSWS_QUAV_FileParser::Reset() {
  CLWSWS_INI_FileParserBase::Reset();
  Empty(views, false);
  Empty(wbUnits, false);
  Empty(ctrlUnits, false);
  Empty(outputs, false);
  Empty(assigns, false);
  directory[0] = model[0] = matrix[0] = 0;
}

void CLWSWS_QUAV_FileParser::Clear() {
  Reset();
  Empty(views, true);
  Empty(wbUnits, true);
  Empty(ctrlUnits, true);
  Empty(outputs, true);
  Empty(assigns, true);
}

int CLWSWS_QUAV_FileParser::Load(const char* filePath, int32_t* err) {
  Reset();
  if (CLWSWS_INI_FileParserBase::Load(filePath, err) == 0) return 0;
  std::string text;
  if (!lw::ReadScriptFile(filePath, &text)) {
    SetErr(err, lw::kErrScriptUnreadable);
    return 0;
  }
  lwos::xml::Document document;
  if (!document.LoadXml(text)) {
    SetErr(err, lw::kErrScriptNotXml);
    return 0;
  }
  try {
    if (LoadDocument(document, err) == 0) return 0;
  } catch (const std::bad_alloc&) {
    // Covers allocations that throw while the document is read; a list that cannot grow reports
    // through Append instead, and both end in the same error.
    Reset();
    SetErr(err, lw::kErrScriptNoMemory);
    return 0;
  }
  // Complete refuses an unloaded parser, so the flag has to be set before the call. If the folder
  // has no room for its separator the flag falls back to 0, yet Load still returns 1 with err 0,
  // so callers that need completed paths must look at bLoaded.
  bLoaded = 1;
  bLoaded = Complete() != 0 ? 1 : 0;
  SetErr(err, 0);
  return 1;
}

int CLWSWS_QUAV_FileParser::LoadDocument(const lwos::xml::Document& document, int32_t* err) {
  auto noMemory = [this, err] {
    // Reset wipes the path, so it is copied out first and put back afterwards.
    const std::string kept = path;
    Reset();
    lw::CopyScriptText(kept, path, sizeof(path));
    SetErr(err, lw::kErrScriptNoMemory);
    return 0;
  };
  if (const Node common = document.SelectSingleNode("QUAV/Common")) {
    if (const Node folder = common.SelectSingleNode("Directory")) {
      ReadDecidingText(folder, "path", directory);
      if (directory[0] != 0) fPresent |= 1;
    }
    if (const Node geometry = common.SelectSingleNode("Geometry")) {
      ReadScriptText(geometry, "model", model);
      ReadScriptText(geometry, "matrix", matrix);
      // The model alone decides the geometry bit; a matrix without a model is stored but not
      // marked.
      if (model[0] != 0) fPresent |= 2;
    }
  }
  for (const Node& element : document.SelectNodes("QUAV/Views/View")) {
    lw::SLWQUAV_View view{};
    ReadScriptText(element, "name", view.name);
    ReadScriptText(element, "pose", view.pose);
    ReadScriptText(element, "content", view.content);
    // Incomplete records are skipped silently, and only a failed append stops the load.
    if (lw::IsCompleteView(view) && !Append(views, view)) return noMemory();
  }
  const std::pair<const char*, lw::SLWArray<lw::SLWQUAV_Unit>*> unitLists[] = {
      {"QUAV/Units/WB", &wbUnits}, {"QUAV/Units/CTRL", &ctrlUnits}};
  for (const auto& [query, list] : unitLists) {
    for (const Node& element : document.SelectNodes(query)) {
      lw::SLWQUAV_Unit unit;
      ReadUnit(element, &unit);
      if (lw::IsCompleteUnit(unit) && !Append(*list, unit)) return noMemory();
    }
  }
  for (const Node& element : document.SelectNodes("QUAV/Units/Output")) {
    lw::SLWQUAV_Output output{};
    ReadUnit(element, &output.unit);
    ReadScriptText(element, "username", output.username);
    ReadScriptText(element, "password", output.password);
    if (lw::IsCompleteUnit(output.unit) && !Append(outputs, output)) return noMemory();
  }
  for (const Node& element : document.SelectNodes("QUAV/Assigns/Assign")) {
    lw::SLWQUAV_Assign assign{};
    assign.targetKind = lw::kQuavTargetNone;
    char wanted[72];
    // A cut name must not be used for the lookup: it could equal the stored name of a view that
    // was cut at the same place.
    ReadDecidingText(element, "view", wanted);
    const lw::SLWQUAV_View* view = wanted[0] != 0 ? FindQuavView(wanted) : nullptr;
    if (view == nullptr) continue;
    assign.view = *view;
    // The output is found by the view's name, not by an attribute of the assignment; without one
    // the zeroed record stays.
    if (const lw::SLWQUAV_Output* output = FindQuavOutput(view->name)) assign.output = *output;
    if (lw::ReadScriptWideText(element, "target", assign.targetName) != TextRead::kComplete ||
        assign.targetName[0] == 0) {
      continue;
    }
    const std::optional<std::u16string> kind = element.Attribute16("typ");
    assign.targetKind = lw::LookupTargetKind(kind ? kind->c_str() : nullptr);
    if (assign.targetKind == lw::kQuavTargetNone) continue;
    char unitName[72];
    ReadDecidingText(element, "unit", unitName);
    // The result is ignored on purpose of the rule that a unit is optional: an unknown name, or
    // one whose unit was dropped as incomplete, leaves a zero unit and the assignment is kept.
    if (unitName[0] != 0) FindQuavUnit(unitName, &assign.unit);
    if (lw::IsValidAssign(assign) && !Append(assigns, assign)) return noMemory();
  }
  return 1;
}

int CLWSWS_QUAV_FileParser::Complete() {
  if (bLoaded == 0) return 0;
  if ((fPresent & 1) != 0) {
    const size_t length = std::strlen(directory);
    if (length == 0) {
      fPresent &= ~1;
    } else if (directory[length - 1] != '/' && directory[length - 1] != '\\') {
      // The separator and the terminator need two bytes after the text. A folder of 258 characters
      // just fits into 260 bytes, one of 259 does not.
      if (length + 1 >= sizeof(directory)) {
        bLoaded = 0;
        return 0;
      }
      directory[length] = '/';
      directory[length + 1] = 0;
    }
  }
  const bool folder = (fPresent & 1) != 0;
  if ((fPresent & 2) != 0) {
    if (model[0] == 0) {
      fPresent &= ~2;
    } else if (folder) {
      MakeAbsolute(directory, model);
      MakeAbsolute(directory, matrix);
    }
  }
  if (!folder) return 1;
  for (lw::SLWQUAV_View& view : views) {
    MakeAbsolute(directory, view.pose);
    MakeAbsolute(directory, view.content);
  }
  // Each assignment took its copy of the view before the paths were joined, so it is refreshed
  // from the list; otherwise it would keep the relative paths.
  for (lw::SLWQUAV_Assign& assign : assigns) {
    if (const lw::SLWQUAV_View* view = FindQuavView(assign.view.name)) assign.view = *view;
  }
  return 1;
}

// Keywords ignore case, while view names are compared exactly. The pointer's type depends on the
// variable: the list, one assignment or a text. Model and matrix resolve even when they are empty,
// so a result of 1 does not mean that a geometry was read.
int CLWSWS_QUAV_FileParser::ResolveVariable(const void** out, const char* text, size_t length) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (!lw::IsScriptVariable(text, length)) return 0;
  size_t cursor = 0;
  char token[260];
  if (lw::NextVariableToken(&cursor, text, length, token, sizeof(token)) == 0) return 0;
  if (lw::EqualsKeyword(token, "assigns")) {
    *out = &assigns;
    return 1;
  }
  const bool assign = lw::EqualsKeyword(token, "assign");
  const bool geometry = lw::EqualsKeyword(token, "geometry");
  if ((!assign && !geometry) ||
      lw::NextVariableToken(&cursor, text, length, token, sizeof(token)) == 0) {
    return 0;
  }
  if (assign) {
    *out = FindQuavAssign(token);
  } else if (lw::EqualsKeyword(token, "model")) {
    *out = model;
  } else if (lw::EqualsKeyword(token, "matrix")) {
    *out = matrix;
  }
  return *out != nullptr ? 1 : 0;
}

const lw::SLWQUAV_View* CLWSWS_QUAV_FileParser::FindQuavView(const char* viewName) const {
  for (int32_t k = 0; k < views.count; ++k) {
    if (std::strcmp(views.data[k].name, viewName) == 0) return &views.data[k];
  }
  return nullptr;
}

const lw::SLWQUAV_Output* CLWSWS_QUAV_FileParser::FindQuavOutput(const char* outputName) const {
  for (int32_t k = 0; k < outputs.count; ++k) {
    if (std::strcmp(outputs.data[k].unit.name, outputName) == 0) return &outputs.data[k];
  }
  return nullptr;
}

const lw::SLWQUAV_Assign* CLWSWS_QUAV_FileParser::FindQuavAssign(const char* viewName) const {
  for (int32_t k = 0; k < assigns.count; ++k) {
    if (std::strcmp(assigns.data[k].view.name, viewName) == 0) return &assigns.data[k];
  }
  return nullptr;
}

// The record is zeroed before the search, so a miss never leaves old data. With the same name in
// several lists the WB unit wins.
int CLWSWS_QUAV_FileParser::FindQuavUnit(const char* unitName, lw::SLWQUAV_Unit* out) const {
  if (out == nullptr) return 0;
  *out = lw::SLWQUAV_Unit{};
  if (unitName == nullptr) return 0;
  for (const lw::SLWArray<lw::SLWQUAV_Unit>* list : {&wbUnits, &ctrlUnits}) {
    for (int32_t k = 0; k < list->count; ++k) {
      if (std::strcmp(list->data[k].name, unitName) == 0) {
        *out = list->data[k];
        return 1;
      }
    }
  }
  if (const lw::SLWQUAV_Output* output = FindQuavOutput(unitName)) {
    *out = output->unit;
    return 1;
  }
  return 0;
}

int ResolveInstallationVariable(const CLWSWS_INI_FileParserBase* head, const char* text,
                                const void** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  if (!lw::IsScriptVariable(text, length)) return 0;
  size_t cursor = 0;
  char installation[72];
  if (lw::NextVariableToken(&cursor, text, length, installation, sizeof(installation)) == 0) {
    return 0;
  }
  for (const CLWSWS_INI_FileParserBase* parser = head; parser != nullptr; parser = parser->next) {
    if (std::strcmp(parser->name, installation) == 0) {
      // The cursor rests on the "$" that ends the name, so the rest is a variable again: from
      // "$hall$assign$left$" the parser gets "$assign$left$", 13 characters from offset 5. The
      // first parser of that name settles the result, even if it cannot resolve the rest.
      return const_cast<CLWSWS_INI_FileParserBase*>(parser)->ResolveVariable(out, text + cursor,
                                                                             length - cursor);
    }
  }
  return 0;
}

}  // namespace LWRunTimeEnvironement

namespace lw {

int FillSourceTargetFromAssignment(LWRunTimeEnvironement::CLWSWS_QUAV_FileParser* parser,
                                   const char* text, size_t length,
                                   SLWSWS_ScriptSourceTarget* record) {
  if (record == nullptr) return 0;
  record->Reset();
  if (parser == nullptr || parser->bLoaded == 0 || text == nullptr || length == 0) return 0;
  const void* found = nullptr;
  if (parser->ResolveVariable(&found, text, length) == 0) return 0;
  // Only a pointer to one of the assignments is an assignment.
  const SLWQUAV_Assign* assign = nullptr;
  // ResolveVariable can also return the whole list or a text through the same untyped pointer, so
  // it is compared with each element's address before it is used as an assignment.
  for (const SLWQUAV_Assign& candidate : parser->assigns) {
    if (&candidate == found) assign = &candidate;
  }
  if (assign == nullptr) return 0;
  if (assign->view.content[0] != 0) {
    record->sourceDevice = 1;
    // Copies the whole fixed field with its terminator, so the record's field must not be larger
    // than the view's.
    std::memcpy(record->sourceFile, assign->view.content, sizeof(record->sourceFile));
  }
  record->targetDevice = assign->targetKind;
  std::memcpy(record->targetName, assign->targetName, sizeof(record->targetName));
  if (IsCompleteUnit(assign->unit)) {
    std::memcpy(record->targetIp, assign->unit.ip, sizeof(record->targetIp));
  }
  return IsValidSourceTarget(*record);
}

}  // namespace lw

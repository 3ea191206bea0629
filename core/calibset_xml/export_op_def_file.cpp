/*
 * Turns an XML description of an export operation into one definition record. The loader parses
 * the document, finds the CalibCommerceTask element, reads the main task from that element itself
 * and then its Task and TransferTask children into two lists; main and further tasks share one
 * reader. Keywords become their position in a table counted from 1, which leaves 0 free for
 * "unknown". Required parts that are missing end the load with an error number, while optional
 * attributes that are absent or do not convert leave the default in place.
 */
#include "core/calibset_xml/export_op_def_file.h"

#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/formats/text_document.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/file_names.h"
#include "core/runtime/files/record_xml.h"
#include "platform/os/utf_text.h"
#include "platform/xml/variant.h"

namespace lw {

namespace {

using lwos::xml::Node;

constexpr int32_t kErrNoTaskElement = 1;
// Counted in UTF-16 units. A keyword of 520 units is treated as missing and gives error 75, not
// the 79 of an unknown keyword.
constexpr size_t kKeywordLimit = 519;
constexpr size_t kFileNameLimit = 519;
constexpr uint32_t kExactFileName = 0x100;
constexpr int32_t kDefaultTransferKind = 2;
// Transfers accept the keywords of kFormatKeywords up to "MPCDI v1". The eighth, "limit file
// conversion", is valid for a task but refused for a transfer.
constexpr int kTransferFormats = 7;

// The position is the stored value: "export" is 1, "convert manual" is 4. Reordering or inserting
// an entry changes what existing files mean.
constexpr std::array<std::string_view, 4> kTypKeywords = {"export", "import", "convert",
                                                          "convert manual"};
// Order matters here as well, and twice: the index plus 1 is stored as the format, and the first
// kTransferFormats entries are the ones open to transfers. A new keyword belongs at the end.
constexpr std::array<std::string_view, 23> kFormatKeywords = {"lbx separated",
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
                                                              "limit mapping conversion"};

struct Flag {
  const char* name;
  uint32_t bit;
};
constexpr Flag kFlags[] = {{"bSilent", 0x1},
                           {"bNoVC", 0x2},
                           {"bNoGeomCorr", 0x4},
                           {"bNoBlending", 0x8},
                           {"bNoMask", 0x10},
                           {"bSeparatedSplitDisp", 0x20},
                           {"bAllToMaster", 0x1000},
                           {"bBlankUnusedSplitDispParts", 0x4000},
                           {"bExactFileName", kExactFileName},
                           {"bUse3D", 0x800},
                           {"bVirtualContentRect", 0x2000}};

// Success also goes through Fail, whose last argument becomes the result, so that the caller's
// error number is set to 0 and no older one remains.
int Done(int32_t* error) {
  return Fail(error, kErrNone, 1);
}

// Folds ASCII letters only, independent of the locale; other bytes, such as those of UTF-8
// sequences, must match exactly.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The attribute as UTF-8 text of at most limit characters; nothing when absent or longer (an
// over-long text counts as missing).
std::optional<std::string> Text(const Node& element, std::string_view name, size_t limit) {
  // The limit applies before the conversion. The UTF-8 result can have more bytes than limit, so a
  // caller with a fixed field has to check the size again.
  const std::optional<std::u16string> wide = ReadRecordText(element, name);
  if (!wide || wide->size() > limit) return std::nullopt;
  return lwos::Utf16ToUtf8(*wide);
}

// The keyword's index (from 1) among the first count keywords; 0 for none.
template <size_t N>
int32_t KeywordIndex(const std::array<std::string_view, N>& keywords, std::string_view text,
                     size_t count = N) {
  // The test against N keeps a count larger than the table from reading past its end.
  for (size_t i = 0; i < count && i < N; ++i) {
    if (EqualIgnoringCase(keywords[i], text)) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

// Copies text into a multibyte field when it fits with its terminator; false otherwise.
template <size_t N>
bool CopyField(char (&field)[N], std::string_view text) {
  // Zeroed before the length check, so a text that does not fit leaves an empty field and not the
  // old content. A text of exactly N bytes is refused too, because the terminator needs the last
  // one.
  std::memset(field, 0, N);
  if (text.size() >= N) return false;
  std::memcpy(field, text.data(), text.size());
  return true;
}

// A text attribute into a field: cleared when absent, empty or too long.
template <size_t N>
void ReadNameField(const Node& element, std::string_view name, char (&field)[N]) {
  const std::optional<std::string> text = Text(element, name, N - 1);
  // Both checks are needed: 40 letters of two bytes each pass a limit of 71 units but make 80
  // bytes, which CopyField then refuses for a field of 72.
  if (!text || !CopyField(field, *text)) std::memset(field, 0, N);
}

// units counts char16_t, not bytes. The longest text accepted has units - 1 of them, so the last
// one stays zero; a longer text leaves the field empty instead of being cut.
void ReadWideField(const Node& element, std::string_view name, char16_t* field, size_t units) {
  std::memset(field, 0, units * sizeof(char16_t));
  const std::optional<std::u16string> wide = ReadRecordText(element, name);
  if (wide && wide->size() < units) std::memcpy(field, wide->data(), wide->size() * 2);
}

// An integer attribute; nothing when absent or when its text does not convert.
std::optional<int32_t> Integer(const Node& element, std::string_view name) {
  const std::optional<std::string> text = element.Attribute(name);
  return text ? lwos::xml::ToInt32(*text) : std::nullopt;
}

// FileName split into folder (separator included) and file name, ".lbx" cut unless the name is
// to be taken exactly.
void ReadFileName(const Node& common, SLWExportOpDef* task) {
  const std::optional<std::string> text = Text(common, "FileName", kFileNameLimit);
  if (!text || text->empty()) {
    // The exact flag says how to treat a name, so it is dropped when there is none, even if the
    // file sets bExactFileName="1".
    task->fCommonParam &= ~kExactFileName;
    return;
  }
  // The file name part is a pointer into the same text, so the difference is the folder's length.
  // For "/out/set.LBX" it is 5: folder "/out/", name "set.LBX".
  const size_t nameAt = static_cast<size_t>(GetFileNamePart(text->c_str()) - text->c_str());
  std::string name = text->substr(nameAt);
  if ((task->fCommonParam & kExactFileName) == 0) {
    // Only the last extension is looked at: "set.LBX" becomes "set", while "set.lbx.x" stays whole
    // because its last extension is ".x".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && EqualIgnoringCase(std::string_view(name).substr(dot), ".lbx"))
      name.resize(dot);
  }
  // Folder and name are stored independently, so a folder too long for its field is emptied and
  // the name is still kept.
  if (!CopyField(task->szFolder, std::string_view(*text).substr(0, nameAt))) task->szFolder[0] = 0;
  if (!CopyField(task->szFileName, name)) task->szFileName[0] = 0;
}

// A flag counts as set for a number above 0: "1" and "2" set it, "0", "-1" and "x" do not. Bits
// are only added here, so the task must have been reset before.
void ReadCommonParam(const Node& common, SLWExportOpDef* task) {
  for (const Flag& flag : kFlags) {
    const std::optional<int32_t> value = Integer(common, flag.name);
    if (value && *value > 0) task->fCommonParam |= flag.bit;
  }
  // Has to follow the loop, because it reads kExactFileName from the flags just collected.
  ReadFileName(common, task);
}

// Nothing in here fails the task. The attribute names and the target fields are paired by index,
// so the two arrays must keep the same order and length.
void ReadSpecialParam(const Node& special, SLWExportOpDef* task) {
  const char* const vectors[] = {"vParam0_X",   "vParam0_Y",   "vParam0_Z",  "vParam0_W",
                                 "vParam1_X",   "vParam1_Y",   "vParam1_Z",  "vParam1_W",
                                 "vEyePoint_X", "vEyePoint_Y", "vEyePoint_Z"};
  float* const fields[] = {&task->vParam0[0],   &task->vParam0[1],  &task->vParam0[2],
                           &task->vParam0[3],   &task->vParam1[0],  &task->vParam1[1],
                           &task->vParam1[2],   &task->vParam1[3],  &task->vEyePoint[0],
                           &task->vEyePoint[1], &task->vEyePoint[2]};
  for (size_t i = 0; i < std::size(vectors); ++i)
    ReadRecordAttribute(special, vectors[i], fields[i]);
  // A name that is absent, empty or beyond the limit leaves the field as the reset set it, unlike
  // ReadNameField, which clears it.
  if (const auto name = Text(special, "customCntSpaceName", sizeof(task->customCntSpaceName) - 1);
      name && !name->empty())
    CopyField(task->customCntSpaceName, *name);
  if (const auto name = Text(special, "templateFileName", sizeof(task->templateFileName) - 1);
      name && !name->empty())
    CopyField(task->templateFileName, *name);
  // A grid size of 1 or less is ignored and the default stays; 2 is the smallest value taken over.
  if (const auto x = Integer(special, "qGridDimX"); x && *x > 1) task->qGridDimX = *x;
  if (const auto y = Integer(special, "qGridDimY"); y && *y > 1) task->qGridDimY = *y;
}

// Makes room for n more entries at once; false when the list cannot grow.
template <typename List>
bool MakeRoom(List* list, size_t n) {
  // An empty element list needs no memory, so the list is left untouched.
  if (n == 0) return true;
  try {
    // The bound on n is tested before the cast, so a huge element count is not cut to a small one.
    // A failed allocation becomes false, which the callers report as an error number.
    return n <= INT32_MAX && list->Reserve(static_cast<uint32_t>(list->count + n), true) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Drops the whole definition, including a main task already read, then sets the number and returns
// 0.
int ClearAndFail(SLWCalibCommerceTaskDef* def, int32_t* error, int32_t number) {
  SLWCalibCommerceTaskDef::Clear(def);
  return Fail(error, number, 0);
}

int ReadTasks(int32_t* error, SLWCalibCommerceTaskDef* def, const Node& root) {
  const lwos::xml::NodeList elements = FindRecordChildren(root, "Task");
  if (!MakeRoom(&def->tasks, elements.size())) return ClearAndFail(def, error, kErrArrayGrowFailed);
  for (const Node& element : elements) {
    SLWExportTask entry;
    // The element reader has already set its error number. ClearAndFail would replace it, so the
    // definition is only cleared.
    if (ReadExportTaskElement(error, &entry.def, element) != 1) {
      SLWCalibCommerceTaskDef::Clear(def);
      return 0;
    }
    // Device and Core belong to the list entry and not to the task definition, which is why the
    // shared reader does not handle them. Both may be absent and are then empty.
    ReadWideField(element, "Device", entry.szText, std::size(entry.szText));
    ReadNameField(element, "Core", entry.szName);
    if (def->tasks.PushBack(entry) != 1) return ClearAndFail(def, error, kErrArrayGrowFailed);
  }
  return 1;
}

// Runs after the tasks were stored. One bad transfer discards those as well, so a definition is
// never left with only part of its lists.
int ReadTransfers(int32_t* error, SLWCalibCommerceTaskDef* def, const Node& root) {
  const lwos::xml::NodeList elements = FindRecordChildren(root, "TransferTask");
  if (!MakeRoom(&def->transfers, elements.size()))
    return ClearAndFail(def, error, kErrArrayGrowFailed);
  for (const Node& element : elements) {
    SLWExportTransferTask transfer;
    if (ReadExportTransferElement(&transfer, element, error) != 1) {
      SLWCalibCommerceTaskDef::Clear(def);
      return 0;
    }
    if (def->transfers.PushBack(transfer) != 1)
      return ClearAndFail(def, error, kErrArrayGrowFailed);
  }
  return 1;
}

}  // namespace

// The task is reset before the element is checked. A later failure leaves it partly filled, for
// example with a category but no format, so the caller has to discard it.
int ReadExportTaskElement(int32_t* error, SLWExportOpDef* task, const Node& element) {
  if (task == nullptr) return Fail(error, kErrBadArgument, 0);
  InitExportOpDef(task);
  if (!element) return Fail(error, kErrBadArgument, 0);
  const std::optional<std::string> typ = Text(element, "Typ", kKeywordLimit);
  if (!typ) return Fail(error, kErrCopyOrReadFailed, 0);
  task->iCategory = KeywordIndex(kTypKeywords, *typ);
  if (task->iCategory == 0) return Fail(error, kErrNotSupported, 0);
  const std::optional<std::string> format = Text(element, "Format", kKeywordLimit);
  if (!format) return Fail(error, kErrCopyOrReadFailed, 0);
  task->tFormat = KeywordIndex(kFormatKeywords, *format);
  if (task->tFormat == 0) return Fail(error, kErrNotSupported, 0);
  // Set only once both keywords are accepted. It repeats the category: Typ="EXPORT" gives 1 in
  // both fields.
  task->iKind = task->iCategory;
  if (const Node common = FindRecordChild(element, "CommonParam")) ReadCommonParam(common, task);
  if (const Node special = FindRecordChild(element, "SpecialParam"))
    ReadSpecialParam(special, task);
  return Done(error);
}

int ReadExportTransferElement(SLWExportTransferTask* transfer, const Node& element,
                              int32_t* error) {
  if (transfer == nullptr) return Fail(error, kErrBadArgument, 0);
  // Zero bytes are the starting state, so the type must stay free of members that need a
  // constructor.
  std::memset(transfer, 0, sizeof(*transfer));
  if (!element) return Fail(error, kErrBadArgument, 0);
  // Its mere presence is refused, whatever the value, because the category of a transfer is fixed
  // below.
  if (ReadRecordText(element, "Category")) return Fail(error, kErrCopyOrReadFailed, 0);
  transfer->iCategory = kExportTransferCategory;
  transfer->iKind = kDefaultTransferKind;
  // Format is optional for a transfer: without it kind 2, "lbx", stays. An unknown keyword is
  // still an error and does not fall back to that default.
  if (const std::optional<std::string> format = Text(element, "Format", kKeywordLimit)) {
    transfer->iKind = KeywordIndex(kFormatKeywords, *format, kTransferFormats);
    if (transfer->iKind == 0) return Fail(error, kErrNotSupported, 0);
  }
  ReadWideField(element, "Device", transfer->szDevice, std::size(transfer->szDevice));
  ReadNameField(element, "Core", transfer->szCore);
  if (const auto x = Integer(element, "vCntOffsetX")) transfer->vCntOffsetX = *x;
  if (const auto y = Integer(element, "vCntOffsetY")) transfer->vCntOffsetY = *y;
  // The element itself is required, but its FileName and Core may each be empty at this point;
  // IsValid decides below whether the combination is enough.
  const Node destination = FindRecordChild(element, "Destination");
  if (!destination) return Fail(error, kErrCopyOrReadFailed, 0);
  ReadWideField(destination, "FileName", transfer->szDestFileName,
                std::size(transfer->szDestFileName));
  ReadNameField(destination, "Core", transfer->szDestCore);
  // An incomplete transfer fails with an error of its own rather than with no error at all.
  if (SLWExportTransferTask::IsValid(transfer) != 1) return Fail(error, kErrCopyOrReadFailed, 0);
  return Done(error);
}

int LoadExportOpDefFile(int32_t* error, SLWCalibCommerceTaskDef* def, const char* path) {
  if (def == nullptr || path == nullptr || path[0] == '\0') return Fail(error, kErrBadArgument, 0);
  lwos::xml::Document document;
  if (!LoadTextDocument(path, &document)) return Fail(error, kErrCopyOrReadFailed, 0);
  // Clearing waits until the document has parsed. Done any earlier, a missing or broken file would
  // cost the caller the definition already loaded.
  SLWCalibCommerceTaskDef::Clear(def);
  const Node orvane = FindRecordChild(document.Root(), "Orvane");
  // Either element missing leaves an empty node, so both cases end in the same error.
  const Node root = orvane ? FindRecordChild(orvane, "CalibCommerceTask") : Node();
  if (!root) return Fail(error, kErrNoTaskElement, 0);
  // The task reader knows only the main task, so the rest of the definition is cleared here.
  if (ReadExportTaskElement(error, &def->mainTask, root) != 1) {
    SLWCalibCommerceTaskDef::Clear(def);
    return 0;
  }
  // Both readers clear the definition and set the error themselves; transfers are not read once a
  // task has failed.
  if (ReadTasks(error, def, root) != 1 || ReadTransfers(error, def, root) != 1) return 0;
  // The path is cut to what the field holds with its terminator, so this copy always fits. A long
  // path is shortened here, not dropped as names are.
  CopyField(def->szPath, std::string_view(path, strnlen(path, sizeof(def->szPath) - 1)));
  // Set last, so 1 means that the main task, the tasks and the transfers were all read.
  def->bLoaded = 1;
  return Done(error);
}

}  // namespace lw

/*
 * Turns an export or conversion request into the task block of the export scheduler.
 * ExportTaskKind decides whether a code builds a task at all; FillExportTask then resets the task
 * and fills its definition, splitting the path on the way. The entries, meaning the resources to
 * export, are gathered separately from a presenter's record or a compound list, and
 * ExportTaskToCtrlData joins both in one block. The functions keep no state of their own.
 */
#include "core/api/exports/export_task.h"

#include <algorithm>
#include <cstring>

#include "core/agents/process_agent_params.h"
#include "core/imaging/records/calib_set_filters.h"
#include "core/runtime/base/fixed_text.h"

namespace LWRunTimeEnvironement {

int32_t ExportTaskKind(int32_t code) {
  switch (code) {
    case 24:
    case 25:
    case 26:
      return 1;
    case 27:
      return 2;
    case 33:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

void SplitExportPath(std::string_view path, bool keepName, char (&folder)[260],
                     char (&fileName)[260]) {
  const size_t slash = path.rfind('/');
  const std::string_view head =
      slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  std::string_view name = path.substr(head.size());
  // For "wall.lwx" the fourth character from the end is the point, leaving "wall"; "wall.lwxx" has
  // an l there and stays whole.
  if (!keepName && name.size() >= 4 && name[name.size() - 4] == '.') {
    name.remove_suffix(4);
  }
  lw::StoreFixedText(folder, head);
  lw::StoreFixedText(fileName, name);
}

bool FillExportTask(const SLWUMA_BehaviourRequest& request, std::string_view exportFolder,
                    lw::SLWExportTask* task) {
  const int32_t kind = ExportTaskKind(request.code);
  // Refused before Reset, so a task handed in with a code that builds none keeps its content.
  if (kind == 0 || task == nullptr) return false;
  task->Reset();
  lw::SLWExportOpDef& def = task->def;
  def.iCategory = kind;
  def.iKind = kind;
  const uint32_t extra1 = static_cast<uint32_t>(request.extra[0]);
  switch (request.code) {
    case 24:
      // This mask lacks bits 0 and 8 of the one below. Bit 8 is kExportKeepFileName, so code 24
      // never keeps a file name, and its format stays at the reset value.
      def.fCommonParam = extra1 & 0x1FE3Eu;
      break;
    case 25:
    case 26:
    case 33:
      def.fCommonParam = extra1 & 0x1FF3Fu;
      def.tFormat = request.extra[1];
      break;
    default:
      break;
  }
  if (request.code >= 24 && request.code <= 26) {
    const std::string_view path = lw::FieldView(request.path);
    SplitExportPath(path, true, def.szFolder, def.szFileName);
    // The whole name is split off first to see whether it can be kept. "set.lws" in format 2 with
    // export folder "/exp/" gives "/exp/" and "set.lws"; with no export folder either, the bit is
    // cleared and the second split leaves "set" with an empty folder.
    bool keep = (def.fCommonParam & kExportKeepFileName) != 0 && def.tFormat == 2 &&
                def.szFileName[0] != '\0';
    if (keep && def.szFolder[0] == '\0') {
      lw::StoreFixedText(def.szFolder, exportFolder);
      keep = def.szFolder[0] != '\0';
    }
    if (!keep) {
      def.fCommonParam &= ~kExportKeepFileName;
      SplitExportPath(path, false, def.szFolder, def.szFileName);
    }
  }
  if (request.code == 26 || request.code == 33) {
    lw::SLWContentSpaceRef& origin = def.cntSpaceRef;
    const int32_t originKind = std::clamp(request.origin, 0, 4);
    const bool named = request.originName[0] != '\0';
    const bool valid = originKind == 1 || originKind == 3 ||
                       (originKind == 0 && request.idRequester >= 0) ||
                       (originKind == 2 && request.idRequester >= 0 && named);
    // The remaining fields are filled even for an origin that is not valid, so a reader has to
    // test tRefKind first. An origin of 9 becomes 4 and is not valid; -3 becomes 0 and is valid
    // with a requesting agent.
    origin.tRefKind = valid ? 1 : 0;
    origin.iRefVersion = originKind;
    lw::StoreFixedText(origin.szName, lw::FieldView(request.originName));
    origin.iIndex = std::max(request.idRequester, -1);
  }
  return true;
}

SLWExportEntry PresenterExportEntry(const lw::SLWResourceParam& record, int32_t presenter) {
  SLWExportEntry entry{0, 0, {0, 1}, presenter};
  int32_t index = -1;
  if (lw::FindFirstResource(&index, &record, lw::kResourceOutput) == 1) {
    const lw::ResourceParam& output = record.entries.data[index];
    entry.tResource = output.tDevice;
    entry.iResource = output.uid;
  }
  return entry;
}

std::vector<SLWExportEntry> CompoundSelectionEntries(lw::SLWCalibCompoundArray* compounds,
                                                     int32_t kind) {
  std::vector<SLWExportEntry> entries;
  if (compounds == nullptr ||
      (kind != lw::kCalibKindDisplayCompound && kind != lw::kCalibKindSuperCompound)) {
    return entries;
  }
  lw::SLWCalibCompoundPtrArray picked;
  picked.Init();
  if (lw::FilterCalibCompounds(&picked, compounds, kind, -1) != 1) return entries;
  // picked holds pointers to the records in compounds; only numbers go into the entries, so the
  // result does not depend on that array afterwards.
  for (int32_t i = 0; i < picked.count; ++i) {
    const lw::SLWCalibCompound& compound = *picked.data[i];
    if (kind == lw::kCalibKindDisplayCompound) {
      if (compound.superCompoundID >= 0) continue;  // exported with its super compound
      entries.push_back(SLWExportEntry{kind, compound.compoundID, {0, 0}, 0});
    } else {
      entries.push_back(SLWExportEntry{kind, compound.superCompoundID, {0, 0}, 0});
    }
  }
  return entries;
}

void ConversionGrid(uint32_t options, int32_t* rows, int32_t* columns) {
  *rows = std::max<int32_t>(static_cast<int32_t>(options & 0xFFFFu), 2);
  *columns = std::max<int32_t>(static_cast<int32_t>(options >> 16), 2);
}

int ExportTaskToCtrlData(const lw::SLWExportTask& task, const std::vector<SLWExportEntry>& entries,
                         lw::SLWUMA_GUICtrlData* block) {
  if (block == nullptr) return -1;
  lw::SLWExportOpDef def = task.def;
  def.iWord = static_cast<int32_t>(entries.size());
  if (lw::CreateGUICtrlInitBuffer(block, kCtrlTypeExportTask, &def, sizeof(def)) != 1) {
    return -1;
  }
  if (entries.empty()) {
    // Without this, the entries of an earlier export would stay in the block beside a count of 0.
    lw::DestroyGUICtrlWorkBuffer(block);
    return 1;
  }
  const uint32_t bytes = static_cast<uint32_t>(entries.size() * sizeof(SLWExportEntry));
  // A larger work buffer is kept whole: its size is the entries' own.
  lw::DestroyGUICtrlWorkBuffer(block);
  if (lw::CreateGUICtrlWorkBuffer(block, bytes, entries.data()) != 1) return -1;
  return 1;
}

}  // namespace LWRunTimeEnvironement

// The network calibration's progress log: the rows the front end shows while the run goes on,
// built from the row tables of the step tree and moved as the run reaches its steps and cores.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "core/agents/data_sets/progress_log_data_set.h"
#include "core/runtime/records/step_tree.h"
#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {
namespace {

// Widens the text byte by byte, one character each, and cuts it to the row's name field. Clearing
// the field first and copying at most its size less one keeps the name terminated.
void SetRowName(lw::SLWStepNode* node, const std::string& text) {
  std::memset(node->name, 0, sizeof node->name);
  const size_t length = std::min(text.size(), std::size(node->name) - 1);
  for (size_t i = 0; i < length; ++i) {
    // Without the step through unsigned char, a byte such as 0xE9 would be sign-extended to 0xFFE9
    // where char is signed.
    node->name[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  }
}

// Adds the table's rows first..last that are not children of another row, each with its children
// when nested.
bool AddRows(lw::SLWBehaviourLog* log, const lw::SLWStepTable& table, int32_t first, int32_t last,
             int32_t depth) {
  for (int32_t row = first; row <= last && row < table.rowCount; ++row) {
    if (table.rows[row].bChildRow != 0) continue;
    lw::SLWStepNode* node = nullptr;
    // Rows added before a failure stay in the log; the callers clear it when they get false.
    if (lw::BuildStepNode(log, &node, row, &table, depth) != 1) return false;
  }
  return true;
}

}  // namespace

// Runs the change on the log under the link's write lock and returns 1 only if the change reports
// one. A missing link, a refused lock or an unreadable log gives 0 without calling it.
template <typename Change>
int CLWSA_NetCalib::ChangeProgressLog(Change change) {
  if (linkProgressLog == nullptr || LockLinkForWrite(linkProgressLog) != 1) return 0;
  lw::SLWBehaviourLog* log = nullptr;
  int changed = 0;
  if (linkProgressLog->Read(kChannelProgressLog, &log) == 1 && log != nullptr) {
    changed = change(log) ? 1 : 0;
  }
  // Has to happen before the unlock, while the pending notification still belongs to this write.
  if (changed == 0) linkProgressLog->DiscardNotify();
  linkProgressLog->Unlock();
  return changed;
}

int CLWSA_NetCalib::BuildProgressLog() {
  const int built = ChangeProgressLog([this](lw::SLWBehaviourLog* log) {
    lw::SLWBehaviourLog::Clear(log);
    const lw::SLWStepTable table = lw::GetStepTable(2);
    bool ok = lw::SetBehaviourLogKind(log, 2) == 1 && AddRows(log, table, 0, 2, -1);
    bool current = false;
    for (auto& node : remoteCores) {
      if (!ok || node.bConnected == 0) continue;
      lw::SLWStepNode* row = nullptr;
      ok = lw::BuildStepNode(log, &row, kProgressRowCore, &table, -1) == 1 && row != nullptr;
      if (!ok) break;
      SetRowName(row, node.name);
      row->fAttach = 1;
      row->tAttach = lw::kStepAttachRemoteCore;
      // Keeps the address of the session's own node, hence the loop by reference.
      // SetProgressRowForCore looks the row up by this pointer, so the nodes must stay in place
      // while the log refers to them.
      row->attachment = &node;
      // The first core row that can be selected becomes the current one; later cores leave it
      // alone.
      if (!current) current = lw::SelectStepNode(row, log) == 1;
    }
    ok = ok && AddRows(log, table, kProgressRowResults, kProgressRowLast, -1);
    if (!ok) lw::SLWBehaviourLog::Clear(log);
    return true;  // cleared or built: the front end sees it either way
  });
  lw::SLWBehaviourLog* log = nullptr;
  tProgressLog = 0;
  // A built value of 1 does not tell success, since the change also reports 1 after clearing a
  // failed log. The log is therefore read again, and only one with a first node sets the kind to
  // 2.
  if (built == 1 && linkProgressLog != nullptr && LockLinkForRead(linkProgressLog) == 1) {
    if (linkProgressLog->Read(kChannelProgressLog, &log) == 1 && log != nullptr &&
        log->nodes.head != nullptr) {
      tProgressLog = 2;
    }
    linkProgressLog->Unlock();
  }
  return tProgressLog == 2 ? 1 : 0;
}

// Adds the table's rows as they stand, with no row per connected core. A kind other than 2 or 3,
// or a step without a row, is refused before the log is touched, so the one shown stays.
int CLWSA_NetCalib::BuildFixedProgressLog(int32_t kind, int32_t step) {
  if ((kind != 2 && kind != 3) || MapStepToProgressRow(step, kind) < 0) return 0;
  const int built = ChangeProgressLog([&](lw::SLWBehaviourLog* log) {
    lw::SLWBehaviourLog::Clear(log);
    const lw::SLWStepTable table = lw::GetStepTable(kind);
    const bool ok = lw::SetBehaviourLogKind(log, kind) == 1 &&
                    AddRows(log, table, 0, table.rowCount - 1, kind == 3 ? -1 : 0);
    if (!ok) {
      lw::SLWBehaviourLog::Clear(log);
      return true;
    }
    lw::SelectStepByIndex(MapStepToProgressRow(step, kind), kind, log);
    return true;
  });
  tProgressLog = built == 1 ? kind : 0;
  return built;
}

// The row depends on the kind of log last built, as the same step is mapped per kind. A negative
// row means the step has none, and the current row stays selected.
int CLWSA_NetCalib::SetProgressRowForStep(int32_t step) {
  const int32_t row = MapStepToProgressRow(step, tProgressLog);
  if (row < 0) return 0;
  return ChangeProgressLog([&](lw::SLWBehaviourLog* log) {
    return lw::SelectStepByIndex(row, tProgressLog, log) == 1;
  });
}

// Expects the address of an element of remoteCores, as stored by BuildProgressLog, not that of a
// copy.
int CLWSA_NetCalib::SetProgressRowForCore(const SLWNetCalibCoreNode* node) {
  if (tProgressLog == 0 || node == nullptr) return 0;
  return ChangeProgressLog([&](lw::SLWBehaviourLog* log) {
    return lw::SelectStepByAttachment(node, log) == 1;
  });
}

// Returns 0 without a log and also when the selection does not move; in the second case
// ChangeProgressLog drops the notification too.
int CLWSA_NetCalib::NextProgressRow() {
  if (tProgressLog == 0) return 0;
  return ChangeProgressLog(
      [](lw::SLWBehaviourLog* log) { return lw::SelectNextInList(log) == 1; });
}

int CLWSA_NetCalib::NextMajorProgressRow() {
  if (tProgressLog == 0) return 0;
  return ChangeProgressLog([](lw::SLWBehaviourLog* log) { return lw::SelectNextStep(log) == 1; });
}

}  // namespace LWRunTimeEnvironement

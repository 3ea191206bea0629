#pragma once
// The objects a script creates (presenters, 3D-model treatments, single-client calibrations,
// exports): schedulers that run beside the script host, remembered in the host's list so that
// later tasks can name them, address all objects of a kind or match them by header.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/scripting/script_keywords.h"
#include "core/scripting/xml_script_parser.h"

namespace lw {

struct SLWSWS_ScriptObject {
  int32_t id = -1;                           // the created agent
  int32_t kind = kSchedulerKindNone;         // SchedulerKindOfSubtype
  int32_t state = 0;                         // the host's state of the object
  int32_t status[6] = {-1, 53, 3, 3, 3, 0};  // as the agent registry reports it
  SLWSWS_ScriptNodeHeader header = {};       // of the task that created the object
  int32_t sizeWord = static_cast<int32_t>(sizeof(int32_t) * 9 + sizeof(SLWSWS_ScriptNodeHeader));
  SLWSWS_ScriptObject* next = nullptr;
  SLWSWS_ScriptObject* previous = nullptr;
};

using ScriptObjectList = SLWList<SLWSWS_ScriptObject>;

// 0 (entry unchanged) for a negative id; else id, kind and header set and the status reset; the
// state and the links stay.
int InitScriptObject(SLWSWS_ScriptObject* entry, int32_t id, int32_t kind,
                     const SLWSWS_ScriptNodeHeader& header);
// The first entry whose header name equals name ignoring case; 0 with null when none (also for
// an empty or null name).
int FindScriptObjectByName(SLWSWS_ScriptObject** found, const char* name,
                           const SLWSWS_ScriptObject* head);
int FindScriptObjectById(SLWSWS_ScriptObject** found, int32_t id, const SLWSWS_ScriptObject* head);
// Every entry of that kind (0..38) with an id, in list order; 1 when at least one was collected.
int CollectScriptObjectsOfKind(const ScriptObjectList& list, SLWArray<SLWSWS_ScriptObject*>* out,
                               int32_t kind);
// 1 when the candidate agrees with every field the reference has (type, subtype, and name and
// core compared exactly); state and idTask are not compared.
int MatchScriptHeader(const SLWSWS_ScriptNodeHeader& candidate,
                      const SLWSWS_ScriptNodeHeader& reference);

}  // namespace lw

/*
 * Fills, finds and filters the records of the objects that scripts have created. The functions
 * walk the list through its next links and hand out pointers to the entries themselves, not
 * copies, so a result is only usable while its entry exists. A negative id marks an entry without
 * a created agent: the search by id and the collecting by kind pass over it, but the search by
 * name can return it.
 */
#include "core/scripting/script_objects.h"

#include <strings.h>

#include <cstring>

namespace lw {

int InitScriptObject(SLWSWS_ScriptObject* entry, int32_t id, int32_t kind,
                     const SLWSWS_ScriptNodeHeader& header) {
  if (entry == nullptr || id < 0) return 0;
  entry->id = id;
  entry->kind = kind;
  entry->header = header;
  // A fresh object supplies the reset values, which keeps them in one place, the member
  // initialisers. Assigning it as a whole would also overwrite the links of an entry already in a
  // list.
  const SLWSWS_ScriptObject defaults;
  std::memcpy(entry->status, defaults.status, sizeof(entry->status));
  return 1;
}

int FindScriptObjectByName(SLWSWS_ScriptObject** found, const char* name,
                           const SLWSWS_ScriptObject* head) {
  // Cleared before the other arguments are checked, so a pointer reused from an earlier search
  // never keeps its old entry after a failure.
  if (found != nullptr) *found = nullptr;
  if (found == nullptr || name == nullptr || name[0] == 0) return 0;
  for (const SLWSWS_ScriptObject* entry = head; entry != nullptr; entry = entry->next) {
    if ((entry->header.fPresent & kScriptHasName) != 0 &&
        strncasecmp(entry->header.name, name, sizeof(entry->header.name)) == 0) {
      *found = const_cast<SLWSWS_ScriptObject*>(entry);
      return 1;
    }
  }
  return 0;
}

int FindScriptObjectById(SLWSWS_ScriptObject** found, int32_t id, const SLWSWS_ScriptObject* head) {
  if (found != nullptr) *found = nullptr;
  // Several failed creations can share the id -1, so a search for it would have no definite
  // answer.
  if (found == nullptr || id < 0) return 0;
  for (const SLWSWS_ScriptObject* entry = head; entry != nullptr; entry = entry->next) {
    if (entry->id == id) {
      *found = const_cast<SLWSWS_ScriptObject*>(entry);
      return 1;
    }
  }
  return 0;
}

int CollectScriptObjectsOfKind(const ScriptObjectList& list, SLWArray<SLWSWS_ScriptObject*>* out,
                               int32_t kind) {
  if (out == nullptr) return 0;
  out->count = 0;
  if (list.IsEmpty() || kind < 0 || kind > 38) return 0;
  // The length of the list is the upper bound of the matches, so the loop below has room for each
  // entry it adds.
  if (out->capacity < static_cast<uint32_t>(list.Count()) &&
      out->Reserve(static_cast<uint32_t>(list.Count()), false) == 0) {
    return 0;
  }
  for (SLWSWS_ScriptObject* entry = list.head; entry != nullptr; entry = entry->next) {
    if (entry->kind == kind && entry->id >= 0) out->PushBack(entry);
  }
  return out->count > 0 ? 1 : 0;
}

int MatchScriptHeader(const SLWSWS_ScriptNodeHeader& candidate,
                      const SLWSWS_ScriptNodeHeader& reference) {
  // Only the bits of the reference choose what is compared; a reference without any bits matches
  // every candidate.
  const int32_t wanted = reference.fPresent;
  auto has = [&candidate](int32_t bit) { return (candidate.fPresent & bit) != 0; };
  if ((wanted & kScriptHasType) != 0 &&
      (!has(kScriptHasType) || candidate.type != reference.type)) {
    return 0;
  }
  if ((wanted & kScriptHasSubtype) != 0 &&
      (!has(kScriptHasSubtype) || candidate.subtype != reference.subtype)) {
    return 0;
  }
  if ((wanted & kScriptHasName) != 0 &&
      (!has(kScriptHasName) ||
       std::strncmp(candidate.name, reference.name, sizeof(candidate.name)) != 0)) {
    return 0;
  }
  if ((wanted & kScriptHasCore) != 0 &&
      (!has(kScriptHasCore) ||
       std::strncmp(candidate.core, reference.core, sizeof(candidate.core)) != 0)) {
    return 0;
  }
  return 1;
}

}  // namespace lw

#pragma once
// A controller's requests that create this core's part of a network calibration: its display
// compound made from the controller's layout of the displays, or from the controller's own
// compound record, over this core's enabled outputs.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/network/link/nci_payloads.h"

struct SLWCoreRuntime;

namespace lw {

struct SLWNciCompoundContext {
  SLWCoreRuntime* runtime = nullptr;
  // The receiver as the identity of its data-set holds.
  LWRunTimeEnvironement::CLWAgent* identity = nullptr;
  const char* ownName = "";  // this core's name, which the layout's entries name
  uint32_t wait = 0;         // the data-set holds' time-out
};

// Sub-kind 13: one record per layout entry that names this core and matches an enabled output
// of this core of the same size (its rectangle, its aspect's regular grid), then the display
// compound over them with a content image of the layout's canvas size. The status (0; 13 a
// malformed layout; 74 nothing of this core in it, no number or the store refused a record;
// 75 the store cannot be held) and in *number the new compound's number.
int32_t CreateCompoundFromLayout(const SLWNciCompoundContext& c, const SLWNciSelector& in,
                                 int32_t* number);

// Sub-kind 14 (the compound record, alone or behind a count word 1): one record per used entry of kind 1 of the controller's display compound whose
// display is an enabled output of this core, at the output's size and with the grid of the
// output's stored record (else the regular grid of a 1920 x 1080 display), laid out as the
// outputs lie on this core's desktop; then the compound as for a layout. The compound record
// must be a display compound with a positive content size (its CamBmp) and its mode is its fill
// bit. Statuses as CreateCompoundFromLayout.
int32_t CreateCompoundFromCompound(const SLWNciCompoundContext& c, const SLWNciSelector& in,
                                   int32_t* number);

// Sub-kind 12: the controller's super compound, rebuilt from its memory form, stored under a
// new number with this core's display compounds that its display table names (in the rows
// that name this core) as its members; those compounds are then marked as belonging to it and
// take its time stamps. Statuses as CreateCompoundFromLayout (13 also when the record is not
// a super compound, lacks a content or a table size or its memory form does not read).
int32_t AddSuperCompound(const SLWNciCompoundContext& c, const SLWNciSelector& in,
                         int32_t* number);

}  // namespace lw

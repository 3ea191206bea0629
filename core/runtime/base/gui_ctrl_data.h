#pragma once
// The control-data block: the unit of data the core and its front ends exchange for one member
// of an interaction (and that several exports fill). A block is a control type, a fixed-size init
// buffer whose size the type fixes, and a work buffer of any size. Both buffers belong to the core
// library: they are created, resized, copied and freed only through the functions below.
//
// The block is a plain record (byte-copied inside the runtime arrays); it frees nothing by
// itself: its holder calls FreeGUICtrlData. It takes no lock: one thread uses a block at a time.
#include <cstdint>

namespace lw {

// Control type of a block (ELWUMA_GUICtrlTyp): 1..66; 0 in an empty block.
using ELWUMA_GUICtrlTyp = int32_t;
inline constexpr ELWUMA_GUICtrlTyp kMinGUICtrlType = 1;
inline constexpr ELWUMA_GUICtrlTyp kMaxGUICtrlType = 66;
// Type 2 exists but has no init buffer of its own: creating one for it is refused.
inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeWithoutInit = 2;
inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeDisplayLayout = 40;

struct SLWUMA_GUICtrlData {
  ELWUMA_GUICtrlTyp type = 0;
  uint32_t initSize = 0;
  uint8_t* initBuffer = nullptr;  // owned by the library; the type's fixed size
  uint32_t workSize = 0;
  uint8_t* workBuffer = nullptr;  // owned by the library; any size

  // Frees both buffers and zeroes the block (FreeGUICtrlData).
  void Free();
};

// The library's buffer allocator (what LWAllocMem and LWFreeMem hand out): null when memory is
// exhausted or for size 0; freeing null does nothing.
uint8_t* AllocCtrlDataBuffer(uint32_t size);
void FreeCtrlDataBuffer(void* buffer);

// The fixed init-buffer size of a control type (the 32-bit build's layouts); 0 for a type
// outside 1..66 and for type 2.
uint32_t GUICtrlInitSize(ELWUMA_GUICtrlTyp type);

// A type 1..66 whose nonzero sizes come with their buffers. Front ends and readers of a block
// test this before they touch its buffers.
bool IsValidGUICtrlData(const SLWUMA_GUICtrlData& block);

// Gives the block an init buffer of the type's fixed size (an existing buffer of that size is
// kept), copies min(size, length) bytes from source or zero-fills it without source, and sets
// the type. 1; 0 for a null block or a type outside 1..66 or type 2 (block unchanged); -1 when
// memory is exhausted (the block then has no init buffer and its old type).
int CreateGUICtrlInitBuffer(SLWUMA_GUICtrlData* block, ELWUMA_GUICtrlTyp type, const void* source,
                            uint32_t length);

// Makes the work buffer at least n bytes: a smaller one is freed and replaced, a larger one is
// kept with its larger size (the block never shrinks). Copies n bytes from source when given.
// n = 0 succeeds and changes nothing. 1; 0 for a null block; -1 when memory is exhausted (no
// work buffer is left, size 0).
int CreateGUICtrlWorkBuffer(SLWUMA_GUICtrlData* block, uint32_t n, const void* source);

// Frees the work buffer; work size 0. Type and init buffer stay.
void DestroyGUICtrlWorkBuffer(SLWUMA_GUICtrlData* block);

// Frees both buffers and zeroes the block.
void FreeGUICtrlData(SLWUMA_GUICtrlData* block);

// Deep copy of both buffers; target buffers of the source's sizes are reused, others replaced.
// The type is copied last. 1; 0 when memory runs out (a failure in the work part leaves the
// copied init part and the old type), for a null target or source, and for a source whose
// nonzero sizes lack their buffers (then the target is unchanged).
int CopyGUICtrlData(SLWUMA_GUICtrlData* target, const SLWUMA_GUICtrlData* source);

// CopyGUICtrlData, except that a null source frees the target's buffers and zeroes it (1).
int AssignGUICtrlData(SLWUMA_GUICtrlData* target, const SLWUMA_GUICtrlData* source);

// The least payload size the process interface accepts for a block of a control type it carries
// (49..55): 1 and *size set; 0 and *size 0 for every other type. size may be null.
int GetProcessInterfacePayloadSize(ELWUMA_GUICtrlTyp type, uint32_t* size);

}  // namespace lw

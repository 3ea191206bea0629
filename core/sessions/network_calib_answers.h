#pragma once
// What the network calibration makes of the data other cores answer: the calibration-set files
// a core lists (request 15) as the front end's choice, and the display boundaries a core sends
// for a received compound (data kind 11).
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/array.h"
#include "core/runtime/gui_ctrl_data.h"
#include "platform/os/directory_listing.h"

namespace LWRunTimeEnvironement {

// The control type of a core's set-file list for the front end, its init buffer's words.
inline constexpr int32_t kCtrlTypeCoreSetFiles = 28;
inline constexpr uint32_t kCoreSetFilesInitBytes = 88;
inline constexpr int32_t kCoreSetFilesMark = 9;

// Whether a listed file is a calibration set: its extension is a dot and three letters, "lws"
// or "lwe" in any case.
bool IsCalibSetFileName(const char* name);
// Keeps the calibration sets among n records (the others' names are cleared): their count.
int32_t KeepCalibSetFiles(lwos::FindDataA* records, int32_t n);

// A core's file-list answer (a 32-bit count and that many 320-byte find records) as the
// front end's member: the init buffer holds the answer's first word, the core's name (72
// characters from word 1), the mark 9 (word 20) and the number of sets kept (word 21); the work
// buffer the kept records (none when no set is kept). 1; -1 when memory runs out (member freed).
int MakeCoreSetFileList(const std::string& coreName, const uint8_t* payload, uint32_t size,
                        lw::SLWUMA_GUICtrlData* member);

// One display's boundaries in a received compound (20 bytes on the wire).
struct SLWNetDisplayBounds {
  int32_t iDisplay = -1;
  float left = 0, top = 0, right = 0, bottom = 0;
};
inline constexpr uint32_t kNetBoundsItemBytes = 20;

// Whether a data answer's kind comes with the header's addressing type: kinds 1, 11 and 15
// address a compound (type 3), kinds 0, 2, 18 and 19 anything else, kind 10 any; other kinds
// none.
bool NetDataKindFitsAddressing(int32_t kind, int32_t addressing);

// The boundary items of a kind-11 answer: count items of itemSize bytes in data. 1; 0 (bounds
// emptied) for an item size other than 20, a negative count, data shorter than the items, or an
// item whose display index is negative or whose rectangle is not finite and ordered.
int ReadDisplayBounds(const uint8_t* data, uint32_t size, int32_t count, int32_t itemSize,
                      std::vector<SLWNetDisplayBounds>* bounds);

}  // namespace LWRunTimeEnvironement

#pragma once
// The readers of the request payloads the NCI receiver serves: each takes the whole message
// (header included) and checks every size against the bytes it was given before it reads or
// points into them. A reader's false means the request is refused with its short-message status.
#include <cstddef>
#include <cstdint>

#include "core/imaging/records/calib_compound.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/manual_mp_records.h"

namespace lw {

inline constexpr uint32_t kNciNameSize = 260;

// Codes 12, 13 (load) and 14 (script; only the name): at least 364 bytes.
struct SLWNciFileRequest {
  char name[kNciNameSize + 1] = {};  // always terminated
  int32_t target = 0;
  int32_t wait = 0;
  int32_t word = 0;
};
bool ReadNciFileRequest(const uint8_t* message, size_t size, SLWNciFileRequest* out);
// Code 19: the name from payload offset 0, at least 93 bytes; the name ends at its terminator
// or at the message's end.
bool ReadNciDeleteRequest(const uint8_t* message, size_t size, SLWNciFileRequest* out);
// A name that stays inside the exchange folder: not empty, no path separator, no drive, no "..".
bool IsPlainExchangeName(const char* name);

// Codes 8 to 11: the 108-byte interaction header (id at 4, member at 24, expected type at 28).
struct SLWNciInteractionRequest {
  int32_t interaction = -1;
  int32_t member = -1;
  int32_t expectedType = 0;
  int32_t notify = 0;  // code 11
  // Code 9: the control block's type and the bytes of its two buffers inside the message.
  int32_t type = 0;
  uint32_t initSize = 0;
  const uint8_t* init = nullptr;
  uint32_t workSize = 0;
  const uint8_t* work = nullptr;
};
// Least sizes: 200 (8, 10), 204 (11), 220 (9, and its buffers within the message).
bool ReadNciInteractionRequest(int32_t code, const uint8_t* message, size_t size,
                               SLWNciInteractionRequest* out);

// Code 20: at least 1132 bytes.
struct SLWNciShutdownRequest {
  uint32_t timeout = 0;
  char message[1025] = {};
  int32_t forceClose = 0;
  int32_t restart = 0;
  uint32_t reason = 0;
};
bool ReadNciShutdownRequest(const uint8_t* message, size_t size, SLWNciShutdownRequest* out);

// Code 21: category and agent id (at least 108 bytes); the payload's bytes go with it.
// Code 22: sub-kind, count, size (at least 104 bytes).
// Code 25: message code, agent id, target kind, parameter (at least 116 bytes).
struct SLWNciAgentRequest {
  int32_t words[5] = {};  // the first five payload words (missing ones 0)
  const uint8_t* payload = nullptr;
  uint32_t payloadSize = 0;
};
bool ReadNciAgentRequest(int32_t code, const uint8_t* message, size_t size,
                         SLWNciAgentRequest* out);

// Code 22: sub-kind at 0, agent count at 4, data size at 8, then from offset 12 the agent ids
// (sub-kind 2: count words) or the description list (sub-kind 1: data-size bytes). 1; 0 for a
// request shorter than 104 bytes; -1 when the count or size is negative or names more bytes than
// follow.
struct SLWNciProcDescRequest {
  int32_t subKind = 0;
  int32_t count = 0;
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
};
int ReadNciProcDescRequest(const uint8_t* message, size_t size, SLWNciProcDescRequest* out);

// Code 23: the 28-byte message record (at least 120 bytes).
bool ReadNciShowRequest(const uint8_t* message, size_t size, int32_t record[7]);

// Code 24: the 296-byte descriptor and its data (at least 388 bytes); false also when the data
// size exceeds the bytes after the descriptor.
struct SLWNciDeviceFileRequest {
  int32_t subKind = 0;
  char name[kNciNameSize + 1] = {};
  int32_t agent = -1;
  int32_t reload = 0;
  int32_t save = 0;
  int32_t merge = 0;
  int32_t recordCount = 0;
  uint32_t dataSize = 0;
  const uint8_t* descriptor = nullptr;  // the 296 bytes as received
  const uint8_t* data = nullptr;
};
inline constexpr uint32_t kNciDeviceDescriptorSize = 296;
bool ReadNciDeviceFileRequest(const uint8_t* message, size_t size, SLWNciDeviceFileRequest* out);

// Codes 16 and 17: the 48-byte compound selector (at least 140 bytes) and the data after it.
struct SLWNciSelector {
  int32_t words[12] = {};  // kind, resource or node id, compound, super compound, item, ...
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
};
bool ReadNciSelector(const uint8_t* message, size_t size, SLWNciSelector* out);

// Code 17 sub-kind 13, the data behind the selector: a controller's layout in the memory form of
// the manual mapping-point set (its 1604-byte header with the fill mode, content ratio and canvas
// size the manual compound reads, the entry count at 1604, the 1548-byte entries from 1608), then
// optionally a method description (160 bytes) and four floats (the edge blend: available,
// plateau, gradient, gamma). False when the entries do not fit in the data; the preset is then
// left with no entries.
struct SLWNciLayoutChange {
  SLWManualMPPreset preset;
  bool hasMethod = false;
  SLWMethDesc method;
  bool hasBlend = false;
  float blend[4] = {};
};
bool ReadNciLayoutChange(const uint8_t* data, uint32_t size, SLWNciLayoutChange* out);

// Code 17 sub-kinds 12 and 14, the data behind the selector: a compound record (103632 bytes),
// then (sub-kind 12) a uint32 size and that many bytes of the calibration's memory form. False
// when the record does not fit; *calibration is null when no size or fewer bytes than it names
// follow.
struct SLWNciCompoundChange {
  SLWCalibCompound compound;
  const uint8_t* calibration = nullptr;
  uint32_t calibrationSize = 0;
};
bool ReadNciCompoundChange(const uint8_t* data, uint32_t size, SLWNciCompoundChange* out);
// Sub-kind 14's data: the compound record alone, or (as the network calibration sends it) a
// count word 1 and the record. False for anything else.
bool ReadNciCompoundFromCompound(const uint8_t* data, uint32_t size, SLWNciCompoundChange* out);

// Code 17's image item behind the selector: a 128-byte image head and the plane it describes
// (BytPerBm bytes, lines of BytPerLn bytes). False unless the head is consistent (its format's
// pixels fit its lines, as every reader of a stored record requires) and its plane follows whole.
bool ReadNciImageItem(const uint8_t* data, uint32_t size, SLWImageDesc* head,
                      const uint8_t** plane);

// Code 17's displacement image of a display behind the selector: a 128-byte image head of one
// plane (its plane-count word 1, or 0), then exactly its one plane of three floats a pixel (the offset in x and
// y, in display pixels, and a validity). False for anything else, bytes left over included.
bool ReadNciDisplacementItem(const uint8_t* data, uint32_t size, SLWImageDesc* head,
                             const uint8_t** plane);

// Code 17's planes of a display node behind the selector: a 128-byte image head, then count (1
// or 2) planes of the head's layout, then tailSize further bytes. The second plane may follow a
// head of its own with the same layout, as a sender that appends one described image after the
// other writes it. False unless the head is valid and the data hold exactly that.
struct SLWNciNodePlanes {
  SLWImageDesc head;
  const uint8_t* planes[2] = {nullptr, nullptr};
  const uint8_t* tail = nullptr;
};
bool ReadNciNodePlanes(const uint8_t* data, uint32_t size, int32_t count, uint32_t tailSize,
                       SLWNciNodePlanes* out);

}  // namespace lw

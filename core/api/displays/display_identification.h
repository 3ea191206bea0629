#pragma once
// The display identification document of a warp/blend file block: a short XML text in a
// 4096-byte header field that names the physical display of the graphics board the block was
// made for. The document (8-bit text, no other whitespace): the UTF-8 byte-order mark, the
// declaration <?xml version="1.0"?> and a line feed, then the one element
// brindell_display_identification with its attributes in a fixed order, each value an unsigned
// 32-bit decimal number, closed by "/>" and a line feed. The NVIDIA form has all eleven
// attributes, the AMD form hMonitor, div_x, div_y, output_id and display_id.
//
// The driver interfaces that find these values do not exist on this platform, so the builders
// give no document; the writer below makes both forms to the byte (the assign tool writes the
// NVIDIA form into the warp files it produces).
#include <cstddef>
#include <cstdint>
#include <optional>

namespace lw {

struct SLWDisplayWarpManager;

inline constexpr size_t kDisplayIdentificationSize = 4096;

// The attribute values, in document order; an attribute without value is absent.
struct SLWDisplayIdentification {
  std::optional<uint32_t> hMonitor, divX, divY, outputId;
  std::optional<uint32_t> deviceId, subsystemId, revisionId, extDeviceId, busId, slotId;
  std::optional<uint32_t> displayId;
};

// Writes the document of the values into field (4096 bytes): the text, its terminating zero
// and zeros to the end. 1; 0 for a null field.
int WriteDisplayIdentification(const SLWDisplayIdentification& values, char* field);

// The four indices of an AMD Display Library display id.
struct SLWAdlDisplayId {
  int32_t iDisplayLogicalIndex;
  int32_t iDisplayPhysicalIndex;
  int32_t iDisplayLogicalAdapterIndex;
  int32_t iDisplayPhysicalAdapterIndex;
};
// The id packed low byte first: logical index, physical index, logical adapter index, physical
// adapter index, each cut to 8 bits.
uint32_t PackAdlDisplayId(const SLWAdlDisplayId& id);

// The document for a display's monitor and its cell in the display's split: 1 built; -2 when
// the field is missing, the monitor handle is 0, the row or column is negative, the manager's
// lock is not initialised or no active interface built one; else the lock's result. The field
// is zeroed first whenever it is given.
int BuildDisplayIdentification(char* field, SLWDisplayWarpManager* manager, uint32_t monitor,
                               int32_t splitRow, int32_t splitCol);
// The driver builders: no driver interface on this platform; 0 with the field's first byte 0.
int BuildNvidiaDisplayIdentification(char* field, uint32_t monitor, uint32_t divX, uint32_t divY);
int BuildAmdDisplayIdentification(uint32_t monitor, char* field, uint32_t divX, uint32_t divY);

}  // namespace lw

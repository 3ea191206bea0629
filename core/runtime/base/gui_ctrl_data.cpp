#include "core/runtime/base/gui_ctrl_data.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace lw {
namespace {

// Fixed init-buffer size of each control type, indexed by type. 0 marks "no init buffer": type
// 0 (an empty block) and type 2. A new type gets its row here and nowhere else.
constexpr std::array<uint32_t, kMaxGUICtrlType + 1> kInitSizes = {
    0,     // 0 empty block
    8,     // 1
    0,     // 2 refused
    16,    // 3
    24,    // 4
    16,    // 5
    12,    // 6
    260,   // 7
    20,    // 8
    108,   // 9
    48,    // 10
    304,   // 11
    16,    // 12
    20,    // 13 display list
    8,     // 14
    32,    // 15 display state
    156,   // 16
    52,    // 17
    16,    // 18
    48,    // 19
    48,    // 20
    16,    // 21
    12,    // 22
    364,   // 23
    424,   // 24
    20,    // 25
    20,    // 26
    52,    // 27
    88,    // 28
    4,     // 29
    312,   // 30 (the 308-byte record and the padding of the 64-bit layout)
    28,    // 31
    84,    // 32
    16,    // 33
    8,     // 34 remote display list
    1008,  // 35 export task
    16,    // 36
    28,    // 37
    524,   // 38
    12,    // 39
    60,    // 40 display layout
    4,     // 41
    272,   // 42
    264,   // 43
    284,   // 44
    4,     // 45
    4,     // 46
    4,     // 47
    176,   // 48
    284,   // 49 process-interface payload
    536,   // 50 process-interface payload
    268,   // 51 process-interface payload
    12,    // 52 process-interface payload
    276,   // 53 process-interface payload
    4,     // 54 process-interface payload
    4,     // 55 process-interface payload
    4,     // 56 custom content spaces
    664,   // 57 3D model file use
    1324,  // 58 desktop-warp settings
    20,    // 59
    48,    // 60
    56,    // 61
    1028,  // 62 host name and addresses
    4,     // 63 intrinsic survey
    104,   // 64 display content information
    8,     // 65
    264,   // 66
};

// Replaces a buffer by one of `size` bytes unless it already has that size; copies `size`
// bytes from source. false when memory runs out (the buffer is then gone, its size 0).
bool CopyPart(uint8_t*& buffer, uint32_t& bufferSize, const uint8_t* source, uint32_t size) {
  if (buffer != nullptr && bufferSize != size) {
    FreeCtrlDataBuffer(buffer);
    buffer = nullptr;
    bufferSize = 0;
  }
  if (size == 0) {
    // A held buffer of size 0 cannot exist; a stray size without buffer is dropped.
    bufferSize = 0;
    return true;
  }
  if (buffer == nullptr) {
    buffer = AllocCtrlDataBuffer(size);
    if (buffer == nullptr) {
      bufferSize = 0;
      return false;
    }
  }
  std::memmove(buffer, source, size);
  bufferSize = size;
  return true;
}

}  // namespace

void SLWUMA_GUICtrlData::Free() {
  FreeGUICtrlData(this);
}

uint8_t* AllocCtrlDataBuffer(uint32_t size) {
  if (size == 0) return nullptr;
  return new (std::nothrow) uint8_t[size];
}

void FreeCtrlDataBuffer(void* buffer) {
  delete[] static_cast<uint8_t*>(buffer);
}

uint32_t GUICtrlInitSize(ELWUMA_GUICtrlTyp type) {
  if (type < kMinGUICtrlType || type > kMaxGUICtrlType) return 0;
  return kInitSizes[static_cast<size_t>(type)];
}

bool IsValidGUICtrlData(const SLWUMA_GUICtrlData& block) {
  if (block.type < kMinGUICtrlType || block.type > kMaxGUICtrlType) return false;
  if (block.initSize != 0 && block.initBuffer == nullptr) return false;
  return block.workSize == 0 || block.workBuffer != nullptr;
}

int CreateGUICtrlInitBuffer(SLWUMA_GUICtrlData* block, ELWUMA_GUICtrlTyp type, const void* source,
                            uint32_t length) {
  const uint32_t size = GUICtrlInitSize(type);
  if (block == nullptr || size == 0) return 0;
  if (block->initBuffer != nullptr && block->initSize != size) {
    FreeCtrlDataBuffer(block->initBuffer);
    block->initBuffer = nullptr;
    block->initSize = 0;
  }
  if (block->initBuffer == nullptr) {
    block->initBuffer = AllocCtrlDataBuffer(size);
    if (block->initBuffer == nullptr) {
      block->initSize = 0;
      return -1;
    }
    // What a shorter source does not fill of a new buffer is zero.
    std::memset(block->initBuffer, 0, size);
  }
  block->initSize = size;
  if (source != nullptr) {
    const uint32_t n = std::min(size, length);
    std::memmove(block->initBuffer, source, n);
  } else {
    std::memset(block->initBuffer, 0, size);
  }
  block->type = type;
  return 1;
}

int CreateGUICtrlWorkBuffer(SLWUMA_GUICtrlData* block, uint32_t n, const void* source) {
  if (block == nullptr) return 0;
  if (n == 0) return 1;
  if (block->workBuffer != nullptr && block->workSize < n) DestroyGUICtrlWorkBuffer(block);
  if (block->workBuffer == nullptr) {
    block->workBuffer = AllocCtrlDataBuffer(n);
    if (block->workBuffer == nullptr) {
      block->workSize = 0;
      return -1;
    }
    block->workSize = n;
  }
  if (source != nullptr) std::memmove(block->workBuffer, source, n);
  return 1;
}

void DestroyGUICtrlWorkBuffer(SLWUMA_GUICtrlData* block) {
  if (block == nullptr) return;
  FreeCtrlDataBuffer(block->workBuffer);
  block->workBuffer = nullptr;
  block->workSize = 0;
}

void FreeGUICtrlData(SLWUMA_GUICtrlData* block) {
  if (block == nullptr) return;
  FreeCtrlDataBuffer(block->initBuffer);
  FreeCtrlDataBuffer(block->workBuffer);
  *block = SLWUMA_GUICtrlData{};
}

int CopyGUICtrlData(SLWUMA_GUICtrlData* target, const SLWUMA_GUICtrlData* source) {
  if (target == nullptr || source == nullptr) return 0;
  if (target == source) return 1;
  // A source that announces bytes it does not have would be read out of bounds.
  if ((source->initSize != 0 && source->initBuffer == nullptr) ||
      (source->workSize != 0 && source->workBuffer == nullptr)) {
    return 0;
  }
  if (!CopyPart(target->initBuffer, target->initSize, source->initBuffer, source->initSize)) {
    return 0;
  }
  if (!CopyPart(target->workBuffer, target->workSize, source->workBuffer, source->workSize)) {
    return 0;
  }
  target->type = source->type;
  return 1;
}

int GetProcessInterfacePayloadSize(ELWUMA_GUICtrlTyp type, uint32_t* size) {
  // The payload types of the process interface carry their init record whole.
  constexpr ELWUMA_GUICtrlTyp kFirstPayloadType = 49;
  constexpr ELWUMA_GUICtrlTyp kLastPayloadType = 55;
  const uint32_t least =
      type >= kFirstPayloadType && type <= kLastPayloadType ? GUICtrlInitSize(type) : 0;
  if (size != nullptr) *size = least;
  return least != 0 ? 1 : 0;
}

int AssignGUICtrlData(SLWUMA_GUICtrlData* target, const SLWUMA_GUICtrlData* source) {
  if (target == nullptr) return 0;
  if (source == nullptr) {
    FreeGUICtrlData(target);
    return 1;
  }
  return CopyGUICtrlData(target, source);
}

}  // namespace lw

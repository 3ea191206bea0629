/*
 * Turns received request bytes into plain structs. The request readers go through PayloadOf, which
 * applies a least message size and steps over the header, so the offsets they use count from the
 * payload. The readers of data behind a selector take a data pointer and size such as
 * ReadNciSelector yields. Words and names are copied out, but bulk data is handed on as pointers
 * into the caller's bytes, which must stay in place and unchanged while the result is used. A
 * reader that returns false may already have filled part of its output.
 */
#include "core/network/link/nci_payloads.h"

#include <cstddef>
#include <cstring>

#include "core/network/link/nci_message.h"

namespace lw {
namespace {

constexpr size_t kInteractionHeaderSize = 108;
constexpr size_t kCtrlBlockAt = 108;  // code 9: type, init size, pointer, work size, pointer
constexpr size_t kCtrlBytesAt = 128;

// The payload of a message of at least least bytes, else null.
const uint8_t* PayloadOf(const uint8_t* message, size_t size, size_t least, size_t* payloadSize) {
  // A message that passes lets the caller read least minus 92 payload bytes without further tests.
  // The header test keeps the subtraction below from wrapping if least were ever under 92.
  if (message == nullptr || size < least || size < kNciHeaderSize) return nullptr;
  *payloadSize = size - kNciHeaderSize;
  return message + kNciHeaderSize;
}

void CopyName(char* out, size_t room, const uint8_t* at, size_t available) {
  // The scan stops at the terminator, at the bytes available or at the room, whichever comes
  // first. With room 261 and 300 bytes without a terminator, n is 261, so 260 characters are
  // copied and the terminator goes to index 260.
  const size_t n = strnlen(reinterpret_cast<const char*>(at), available < room ? available : room);
  std::memcpy(out, at, n < room ? n : room - 1);
  out[n < room ? n : room - 1] = '\0';
}

}  // namespace

bool ReadNciFileRequest(const uint8_t* message, size_t size, SLWNciFileRequest* out) {
  size_t n = 0;
  // 364 is the 92-byte header plus 272 payload bytes, exactly the end of the last word, which
  // starts at 268.
  const uint8_t* p = PayloadOf(message, size, 364, &n);
  if (p == nullptr) return false;
  CopyName(out->name, sizeof out->name, p, kNciNameSize);
  out->target = NciWordAt(p + 260);
  out->wait = NciWordAt(p + 264);
  out->word = NciWordAt(p + 268);
  return true;
}

bool ReadNciDeleteRequest(const uint8_t* message, size_t size, SLWNciFileRequest* out) {
  size_t n = 0;
  // 93 asks for at least one byte of name. The whole payload is offered to CopyName, which cuts a
  // longer name at 260 characters.
  const uint8_t* p = PayloadOf(message, size, 93, &n);
  if (p == nullptr) return false;
  CopyName(out->name, sizeof out->name, p, n);
  return true;
}

bool IsPlainExchangeName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strpbrk(name, "/\\:") != nullptr) return false;
  // The two dots are refused anywhere in the name, so "a..b" fails as well as "..".
  return std::strstr(name, "..") == nullptr;
}

bool ReadNciInteractionRequest(int32_t code, const uint8_t* message, size_t size,
                               SLWNciInteractionRequest* out) {
  // Header 92 plus interaction header 108 gives 200; code 11 adds its one notify word, and code 9
  // adds the 20-byte control block.
  const size_t least = code == 9 ? 220 : code == 11 ? 204 : 200;
  size_t n = 0;
  const uint8_t* p = PayloadOf(message, size, least, &n);
  if (p == nullptr) return false;
  out->interaction = NciWordAt(p + 4);
  out->member = NciWordAt(p + 24);
  out->expectedType = NciWordAt(p + 28);
  if (code == 11) out->notify = NciWordAt(p + kInteractionHeaderSize);
  if (code != 9) return true;
  out->type = NciWordAt(p + kCtrlBlockAt);
  out->initSize = static_cast<uint32_t>(NciWordAt(p + kCtrlBlockAt + 4));
  // The pointer words at block offsets 8 and 16 belong to the sender's address space and are
  // skipped; the two buffers are located from their sizes alone.
  out->workSize = static_cast<uint32_t>(NciWordAt(p + kCtrlBlockAt + 12));
  // The two buffers must lie inside the message: checked in 64 bits, before any pointer is made.
  const uint64_t end = uint64_t{kCtrlBytesAt} + out->initSize + out->workSize;
  // With sizes 16 and 32 the end is 128 + 16 + 32 = 176, so 176 payload bytes are needed. A work
  // size of 0xFFFFFFFF would wrap to 143 in 32 bits and pass for a small request.
  if (end > n) return false;
  out->init = out->initSize > 0 ? p + kCtrlBytesAt : nullptr;
  // The work bytes follow the init bytes directly: at 144 for an init size of 16, at 128 when
  // there are none.
  out->work = out->workSize > 0 ? p + kCtrlBytesAt + out->initSize : nullptr;
  return true;
}

bool ReadNciShutdownRequest(const uint8_t* message, size_t size, SLWNciShutdownRequest* out) {
  size_t n = 0;
  // 1132 is 92 plus 1040: the time-out word, 1024 bytes of text from offset 4 and three words, the
  // last of which ends at 1040.
  const uint8_t* p = PayloadOf(message, size, 1132, &n);
  if (p == nullptr) return false;
  out->timeout = static_cast<uint32_t>(NciWordAt(p));
  CopyName(out->message, sizeof out->message, p + 4, 1024);
  out->forceClose = NciWordAt(p + 1028);
  out->restart = NciWordAt(p + 1032);
  out->reason = static_cast<uint32_t>(NciWordAt(p + 1036));
  return true;
}

bool ReadNciAgentRequest(int32_t code, const uint8_t* message, size_t size,
                         SLWNciAgentRequest* out) {
  const size_t least = code == 21 ? 108 : code == 22 ? 104 : 116;
  size_t n = 0;
  const uint8_t* p = PayloadOf(message, size, least, &n);
  if (p == nullptr) return false;
  // A code 21 request of the least size has 16 payload bytes and fills four words; the fifth keeps
  // the value it had in out.
  for (size_t i = 0; i < 5 && (i + 1) * 4 <= n; ++i) out->words[i] = NciWordAt(p + 4 * i);
  out->payload = p;
  out->payloadSize = static_cast<uint32_t>(n);
  return true;
}

int ReadNciProcDescRequest(const uint8_t* message, size_t size, SLWNciProcDescRequest* out) {
  size_t n = 0;
  const uint8_t* p = PayloadOf(message, size, 104, &n);
  if (p == nullptr) return 0;
  out->subKind = NciWordAt(p);
  out->count = n >= 8 ? NciWordAt(p + 4) : 0;
  const int32_t dataSize = n >= 12 ? NciWordAt(p + 8) : 0;
  const uint64_t available = n > 12 ? n - 12 : 0;
  uint64_t wanted = 0;
  // Only these two sub-kinds carry data; any other one succeeds with a data size of 0. The
  // negative tests come before the casts, which would turn -1 into a huge size.
  if (out->subKind == 1) {
    if (dataSize < 0) return -1;
    wanted = static_cast<uint64_t>(dataSize);
  } else if (out->subKind == 2) {
    if (out->count < 0) return -1;
    wanted = uint64_t{4} * static_cast<uint64_t>(out->count);
  }
  // Three agent ids want 12 bytes, so the payload must hold at least 24. Surplus bytes are
  // accepted but left out of dataSize.
  if (wanted > available) return -1;
  out->data = p + 12;
  out->dataSize = static_cast<uint32_t>(wanted);
  return 1;
}

bool ReadNciShowRequest(const uint8_t* message, size_t size, int32_t record[7]) {
  size_t n = 0;
  const uint8_t* p = PayloadOf(message, size, 120, &n);
  if (p == nullptr) return false;
  for (size_t i = 0; i < 7; ++i) record[i] = NciWordAt(p + 4 * i);
  return true;
}

bool ReadNciDeviceFileRequest(const uint8_t* message, size_t size, SLWNciDeviceFileRequest* out) {
  size_t n = 0;
  const uint8_t* p = PayloadOf(message, size, 388, &n);
  if (p == nullptr) return false;
  out->subKind = NciWordAt(p);
  CopyName(out->name, sizeof out->name, p + 4, kNciNameSize);
  out->agent = NciWordAt(p + 264);
  out->reload = NciWordAt(p + 268);
  out->save = NciWordAt(p + 272);
  out->merge = NciWordAt(p + 276);
  out->recordCount = NciWordAt(p + 288);
  out->dataSize = static_cast<uint32_t>(NciWordAt(p + 292));
  out->descriptor = p;
  // The sum is made in 64 bits so that a data size near the 32-bit limit cannot wrap below n.
  // out->data is set only after this test.
  if (uint64_t{kNciDeviceDescriptorSize} + out->dataSize > n) return false;
  out->data = p + kNciDeviceDescriptorSize;
  return true;
}

bool ReadNciSelector(const uint8_t* message, size_t size, SLWNciSelector* out) {
  size_t n = 0;
  const uint8_t* p = PayloadOf(message, size, 140, &n);
  if (p == nullptr) return false;
  for (size_t i = 0; i < 12; ++i) out->words[i] = NciWordAt(p + 4 * i);
  out->data = p + 48;
  // Cannot wrap: 140 bytes leave at least 48 of payload, and a message that is just the selector
  // gives a data size of 0.
  out->dataSize = static_cast<uint32_t>(n - 48);
  return true;
}

bool ReadNciLayoutChange(const uint8_t* data, uint32_t size, SLWNciLayoutChange* out) {
  constexpr uint32_t kHeader = static_cast<uint32_t>(offsetof(SLWManualMPPreset, headerSize));
  constexpr uint32_t kEntriesAt = kHeader + 4;
  constexpr uint32_t kEntry = sizeof(SLWManualMPEntry);
  out->preset.Reset();
  if (data == nullptr || size < kEntriesAt) return false;
  const int32_t count = NciWordAt(data + kHeader);
  // The first test above makes the subtraction valid, and the 64-bit product keeps a large count
  // from wrapping into a small size. Both must hold before the list is resized to a count taken
  // from the data.
  if (count < 0 || uint64_t{static_cast<uint32_t>(count)} * kEntry > size - kEntriesAt) return false;
  // The header's words and entry are plain values laid out as they travel.
  std::memcpy(static_cast<void*>(&out->preset), data, kHeader);
  // In the data this word is the entry count, so the copy above stops before it and the field gets
  // the header's length instead.
  out->preset.headerSize = static_cast<int32_t>(kHeader);
  if (out->preset.entries.Resize(count) != 1) {
    out->preset.Reset();
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(static_cast<void*>(&out->preset.entries.data[i]),
                data + kEntriesAt + static_cast<uint64_t>(i) * kEntry, kEntry);
  }
  // With two entries this is 1608 + 2 * 1548 = 4704. A method description then needs 4864 bytes in
  // all, and the blend after it 4880.
  uint32_t at = kEntriesAt + static_cast<uint32_t>(count) * kEntry;
  out->hasMethod = size - at >= sizeof(SLWMethDesc);
  if (out->hasMethod) {
    std::memcpy(static_cast<void*>(&out->method), data + at, sizeof(SLWMethDesc));
    at += sizeof(SLWMethDesc);
  }
  // The blend has no marker of its own and is looked for only behind a method description; fewer
  // left-over bytes than a part needs mean that the part is absent.
  out->hasBlend = out->hasMethod && size - at >= sizeof out->blend;
  if (out->hasBlend) std::memcpy(out->blend, data + at, sizeof out->blend);
  return true;
}

bool ReadNciCompoundChange(const uint8_t* data, uint32_t size, SLWNciCompoundChange* out) {
  constexpr uint32_t kRecord = sizeof(SLWCalibCompound);
  out->calibration = nullptr;
  out->calibrationSize = 0;
  if (data == nullptr || size < kRecord) return false;
  std::memcpy(static_cast<void*>(&out->compound), data, kRecord);
  if (size - kRecord >= 4) {
    const uint32_t bytes = static_cast<uint32_t>(NciWordAt(data + kRecord));
    // The size word itself takes 4 bytes. A size that names too much leaves calibration null while
    // the compound still counts as read, so callers must test the pointer.
    if (bytes <= size - kRecord - 4) {
      out->calibration = data + kRecord + 4;
      out->calibrationSize = bytes;
    }
  }
  return true;
}

bool ReadNciCompoundFromCompound(const uint8_t* data, uint32_t size, SLWNciCompoundChange* out) {
  constexpr uint32_t kRecord = sizeof(SLWCalibCompound);
  out->calibration = nullptr;
  out->calibrationSize = 0;
  // The length alone tells the two forms apart, so it must match exactly; the longer form must
  // also start with the word 1, which is then stepped over.
  if (data == nullptr || (size != kRecord && size != kRecord + 4)) return false;
  if (size == kRecord + 4) {
    if (NciWordAt(data) != 1) return false;
    data += 4;
  }
  std::memcpy(static_cast<void*>(&out->compound), data, kRecord);
  return true;
}

bool ReadNciImageItem(const uint8_t* data, uint32_t size, SLWImageDesc* head,
                      const uint8_t** plane) {
  *plane = nullptr;
  if (data == nullptr || size < sizeof(SLWImageDesc)) return false;
  // Copied before it is checked, so the fields are read from an aligned struct. For example, lines
  // of 400 bytes and a height of 300 need BytPerBm 120000 and at least 120128 bytes of data;
  // further bytes are left to the caller to judge.
  std::memcpy(static_cast<void*>(head), data, sizeof(SLWImageDesc));
  // A head whose pixels do not fit its lines would be stored and make the record unreadable.
  if (IsConsistentImageDesc(head) != 1 || head->BytPerBm <= 0 ||
      static_cast<int64_t>(head->BytPerLn) * head->Height != head->BytPerBm ||
      static_cast<uint32_t>(head->BytPerBm) > size - sizeof(SLWImageDesc)) {
    return false;
  }
  *plane = data + sizeof(SLWImageDesc);
  return true;
}

bool ReadNciDisplacementItem(const uint8_t* data, uint32_t size, SLWImageDesc* head,
                             const uint8_t** plane) {
  constexpr int32_t kFloatTriples = 6;  // the pixel format of three floats a pixel
  // The image reader accepts bytes after the plane, so the exact size is tested here. The plane
  // pointer it may have set is cleared again on refusal.
  if (!ReadNciImageItem(data, size, head, plane) || head->tDesired < 0 || head->tDesired > 1 ||
      head->tImage != kFloatTriples ||
      uint64_t{sizeof(SLWImageDesc)} + static_cast<uint32_t>(head->BytPerBm) != size) {
    *plane = nullptr;
    return false;
  }
  return true;
}

bool ReadNciNodePlanes(const uint8_t* data, uint32_t size, int32_t count, uint32_t tailSize,
                       SLWNciNodePlanes* out) {
  out->planes[0] = out->planes[1] = out->tail = nullptr;
  // Checks the shared head and that the first plane lies within the data, so the sums below start
  // from a positive plane size.
  if (count < 1 || count > 2 || !ReadNciImageItem(data, size, &out->head, &out->planes[0])) {
    return false;
  }
  const uint64_t plane = static_cast<uint32_t>(out->head.BytPerBm);
  const uint64_t head = sizeof(SLWImageDesc);
  const uint64_t plain = head + plane * static_cast<uint64_t>(count) + tailSize;
  uint64_t second = head + plane;
  // With planes of 1000 bytes and a tail of 20, the plain form has 128 + 2000 + 20 = 2148 bytes
  // and the form with a second head 2276. The exact size picks the form and also proves that the
  // second head can be read.
  if (count == 2 && size == plain + head) {
    // The second plane behind a head of its own, which must describe the same layout.
    SLWImageDesc again;
    std::memcpy(static_cast<void*>(&again), data + second, sizeof again);
    if (again.Width != out->head.Width || again.Height != out->head.Height ||
        again.tImage != out->head.tImage || again.BytPerLn != out->head.BytPerLn ||
        again.BytPerBm != out->head.BytPerBm) {
      return false;
    }
    second += head;
  } else if (size != plain) {
    return false;
  }
  if (count == 2) out->planes[1] = data + second;
  // For one plane, second is already the end of that plane. In the example above the tail starts
  // at 2128, or at 2256 with a second head.
  const uint64_t tailAt = count == 2 ? second + plane : second;
  if (tailSize > 0) out->tail = data + tailAt;
  return true;
}

}  // namespace lw

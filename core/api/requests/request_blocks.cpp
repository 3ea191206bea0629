/*
 * Swaps the caller's pointers in a request for copies held by the hand-over, and later moves the
 * answers back. Taking handles the wide path first and the data pointer second. Both directions
 * classify by category and code, so the record must carry the same two values at both calls.
 * Streams need no way back, because the duplicate writes to the caller's own file.
 */
#include "core/api/requests/request_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "core/agents/agent_registry.h"
#include "core/api/calibset/calib_set_file_blocks.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::AgentIdArray;
using LWRunTimeEnvironement::SLWRequestHandOver;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

constexpr int32_t kFileCode = 15;
constexpr int32_t kRelayCategory = 28;
constexpr int32_t kRelayToAgents = 34;
constexpr int32_t kRelayDisplayIds = 38;

// What a category does with its wide-path pointer and its data pointer.
enum class Block { kNone, kStreamRead, kStreamWrite, kInput, kText, kOutput, kSize };

// Gives the wide path a meaning for code 15 alone. Category 9 with code 15 is a stream to write;
// category 9 with code 18 is kNone, and TakeWidePath then looks at the relay codes.
Block WidePathBlock(const SLWUMA_BehaviourRequest& request) {
  if (request.code != kFileCode) return Block::kNone;
  switch (request.category) {
    case 8:
    case 10:
      return Block::kStreamRead;
    case 9:
    case 11:
    case 22:
      return Block::kStreamWrite;
    case 13:
      return Block::kInput;
    case 15:
      return Block::kText;
    case 14:
    case 16:
      return Block::kOutput;
    case 17:
      return Block::kSize;
    default:
      return Block::kNone;
  }
}

// For these four loads pData is a control-data block that is copied in and handed back. For the
// rest pData stays the caller's pointer.
bool CarriesChanges(const SLWUMA_BehaviourRequest& request) {
  if (request.code != kFileCode) return false;
  return request.category == 8 || request.category == 10 || request.category == 13 ||
         request.category == 15;
}

// The core's own stream on the caller's file, at the caller's position.
FILE* DuplicateStream(FILE* stream, bool write) {
  // The duplicate shares its file offset with the caller's descriptor, so bytes still in the
  // caller's buffer must reach the file before the core writes through its own stream.
  if (std::fflush(stream) != 0) return nullptr;
  const off_t position = ftello(stream);
  const int fd = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // fdopen with "wb" does not truncate, so what the caller has already written stays.
  FILE* own = fdopen(fd, write ? "wb" : "rb");
  if (own == nullptr) {
    close(fd);
    return nullptr;
  }
  // ftello answers -1 on a stream that cannot seek, such as a pipe; the duplicate then goes on
  // where the descriptor stands.
  if (position >= 0) fseeko(own, position, SEEK_SET);
  return own;
}

bool CopyIn(const void* source, size_t size, std::vector<uint8_t>* copy) {
  if (source == nullptr) return true;
  const auto* bytes = static_cast<const uint8_t*>(source);
  copy->assign(bytes, bytes + size);
  return true;
}

// The block of a text load: the length word, then that many UTF-16 units (the word is checked
// by the reader; a block shorter than it claims is not read past the claim).
size_t TextBlockSize(const void* block, int32_t length) {
  int32_t word = 0;
  std::memcpy(&word, block, sizeof(word));
  // With length 10 and a matching word, the size is 4 + 10 * 2 = 24 bytes.
  if (word != length || length <= 0 ||
      static_cast<uint64_t>(length) > CalibSetFile::kMaxTextChars) {
    return sizeof(word);  // refused by the reader without reading on
  }
  return sizeof(word) + static_cast<size_t>(length) * sizeof(char16_t);
}

bool TakeWidePath(SLWUMA_BehaviourRequest* request, SLWRequestHandOver* handOver) {
  void* block = request->pWidePath;
  if (block == nullptr) return true;
  // A negative size counts as 0, since the cast to size_t would turn it into a huge one.
  const int32_t size = request->extra[0] > 0 ? request->extra[0] : 0;
  switch (WidePathBlock(*request)) {
    case Block::kStreamRead:
    case Block::kStreamWrite:
      // A hand-over that already holds a stream leaves the pointer as it is.
      if (handOver->file == nullptr && handOver->save == nullptr) {
        handOver->file = DuplicateStream(static_cast<FILE*>(block),
                                         WidePathBlock(*request) == Block::kStreamWrite);
        if (handOver->file == nullptr) return false;
        request->pWidePath = handOver->file;
      }
      return true;
    case Block::kInput:
      CopyIn(block, static_cast<size_t>(size), &handOver->input);
      request->pWidePath = handOver->input.data();
      return true;
    case Block::kText:
      CopyIn(block, TextBlockSize(block, request->extra[0]), &handOver->input);
      request->pWidePath = handOver->input.data();
      return true;
    case Block::kOutput:
      // Starts as the caller's block, so that bytes the answer does not write stay as they were.
      CopyIn(block, static_cast<size_t>(size), &handOver->output);
      request->pWidePath = handOver->output.data();
      return true;
    case Block::kSize:
      // Starts at 0 rather than the caller's value, and all four bytes are given back.
      handOver->output.assign(sizeof(int32_t), 0);
      request->pWidePath = handOver->output.data();
      return true;
    case Block::kNone:
      break;
  }
  if (request->category != kRelayCategory) return true;
  if (request->code == kRelayToAgents) {
    const auto* ids = static_cast<const AgentIdArray*>(block);
    for (int32_t i = 0; i < ids->count; ++i) {
      if (handOver->ids.PushBack(ids->data[i]) != 1) return false;
    }
    request->pWidePath = &handOver->ids;
  } else if (request->code == kRelayDisplayIds) {
    // A block that cannot be copied leaves the copy empty, which the list's reader refuses.
    CopyGUICtrlData(&handOver->block, static_cast<const SLWUMA_GUICtrlData*>(block));
    request->pWidePath = &handOver->block;
  }
  return true;
}

void GiveBlockBack(SLWUMA_GUICtrlData* callers, SLWUMA_GUICtrlData* own) {
  if (callers == nullptr) return;
  // The old buffers are freed before the pointers are overwritten, and the copy is reset
  // afterwards, so each buffer keeps exactly one owner.
  FreeGUICtrlData(callers);
  *callers = *own;  // the buffers move into the caller's block
  *own = SLWUMA_GUICtrlData{};
}

}  // namespace

bool TakeRequestBlocks(SLWUMA_BehaviourRequest* request, SLWRequestHandOver* handOver) {
  try {
    if (!TakeWidePath(request, handOver)) return false;
    if (CarriesChanges(*request) && request->pData != nullptr) {
      const auto* changes = static_cast<const SLWUMA_GUICtrlData*>(request->pData);
      // A block of type 0 is not copied, yet the request still points at the hand-over's block, so
      // that a load has somewhere to put its changes.
      if (changes->type != 0 && CopyGUICtrlData(&handOver->block, changes) != 1) return false;
      request->pData = &handOver->block;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void GiveRequestBlocksBack(const SLWUMA_BehaviourRequest* request, SLWRequestHandOver* handOver) {
  void* block = request->pWidePath;
  if (CarriesChanges(*request)) {
    GiveBlockBack(static_cast<SLWUMA_GUICtrlData*>(request->pData), &handOver->block);
  }
  if (block == nullptr) return;
  switch (WidePathBlock(*request)) {
    case Block::kOutput:
    case Block::kSize:
      // The size is the one fixed when the block was taken; an empty copy has nothing to give
      // back.
      if (!handOver->output.empty()) {
        std::memcpy(block, handOver->output.data(), handOver->output.size());
      }
      return;
    default:
      break;
  }
  // The id list of code 34 is input only and is not copied back.
  if (request->category == kRelayCategory && request->code == kRelayDisplayIds) {
    GiveBlockBack(static_cast<SLWUMA_GUICtrlData*>(block), &handOver->block);
  }
}

}  // namespace lw

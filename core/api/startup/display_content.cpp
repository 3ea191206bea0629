// Display content information: the content sources of the front-end object and the block of a
// warp/blend set.
#include "core/api/startup/display_content.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_hold.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/records/display_content_summary.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

// The init buffer of a type-64 block is 104 bytes: the summary in front, then the source id at 96
// and the record count at 100, each a 32-bit word.
constexpr size_t kSourceIdAt = 96;
constexpr size_t kCountAt = 100;

// Copies the bytes instead of writing through an int32_t pointer, so the buffer needs no
// particular alignment. The caller must make sure the block has an init buffer of at least at + 4
// bytes.
void SetInitWord(SLWUMA_GUICtrlData* block, size_t at, int32_t value) {
  std::memcpy(block->initBuffer + at, &value, sizeof value);
}

// The summary of a type-64 block recomputed from its records.
void Summarise(SLWUMA_GUICtrlData* block) {
  // The division drops an incomplete record at the end: 1100 bytes count as 2 records.
  const int32_t count = static_cast<int32_t>(block->workSize / kDisplayContentRecordSize);
  SLWDisplayContentSummary summary{};
  if (count > 0 && block->workBuffer != nullptr) {
    // The records are read where they lie: copy them into aligned storage first.
    SLWArray<SLWDisplayContentEntry> records;
    records.Init();
    if (records.Resize(count) == 1) {
      std::memcpy(static_cast<void*>(records.data), block->workBuffer,
                  size_t(count) * kDisplayContentRecordSize);
      SummarizeDisplayContentInfo(count, records.data, &summary);
    }
  }
  // Written in every case, so a block without records, or one whose records could not be copied,
  // gets an empty summary instead of keeping a stale one.
  std::memcpy(block->initBuffer, &summary, sizeof summary);
}

// The pointer leads into the list itself, so it may be used only while the front-end hold lasts;
// SetDisplayContentSource can remove the node afterwards.
SLWDisplayContentNode* FindSource(SLWDisplayContentList* list, int32_t sourceId) {
  for (SLWDisplayContentNode& n : *list) {
    if (n.sourceId == sourceId) return &n;
  }
  return nullptr;
}

// Folds only A to Z. Other letters, accented ones included, must match exactly.
char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The entry's name equals name over the entry name's length, case aside.
bool NameMatches(const char16_t (&entry)[128], const char16_t* name) {
  // The length is capped at 128, so an entry name that fills its array without a terminator is not
  // read past its end.
  size_t n = 0;
  while (n < 128 && entry[n] != u'\0') ++n;
  // Only the entry's length is compared, so the entry "Wall" matches the name "wall-left", but the
  // entry "wall-left" does not match "wall". The check for the end of name keeps a longer entry
  // from reading beyond it.
  for (size_t i = 0; i < n; ++i) {
    if (name[i] == u'\0' || Lower(name[i]) != Lower(entry[i])) return false;
  }
  return true;
}

}  // namespace

int ContentInfoFromWarpBlendSet(SLWUMA_GUICtrlData* block, const SLW_WarpBlendSet& set,
                                const char16_t* name) {
  if (CreateGUICtrlInitBuffer(block, kCtrlDisplayContentInfo, nullptr, 0) != 1) {
    FreeGUICtrlData(block);
    return 0;
  }
  // An init buffer of the right size is reused, so what an earlier use left in it has to be
  // cleared.
  std::memset(block->initBuffer, 0, block->initSize);
  // -1 marks a block that comes from a set and not from a content source.
  SetInitWord(block, kSourceIdAt, -1);
  std::vector<SLWDisplayContentEntry> records;
  for (const SLWDisplayContentSource& source : set.entries) {
    // A null name selects nothing and leads to the empty block below.
    if (name == nullptr || !NameMatches(source.name, name)) continue;
    SLWDisplayContentEntry& record = records.emplace_back();
    FillDisplayContentEntry(&record, &source);
  }
  // Dropped before the early return, so a block used before does not keep its old records when no
  // entry matches.
  DestroyGUICtrlWorkBuffer(block);
  if (records.empty()) return 1;
  const uint32_t bytes = static_cast<uint32_t>(records.size()) * kDisplayContentRecordSize;
  if (CreateGUICtrlWorkBuffer(block, bytes, records.data()) != 1) {
    FreeGUICtrlData(block);
    return 0;
  }
  SetInitWord(block, kCountAt, static_cast<int32_t>(records.size()));
  // Comes after the work buffer is filled, because the summary is computed from the records there.
  Summarise(block);
  return 1;
}

int SLWFrontendObject::SetDisplayContentSource(int32_t sourceId, lwos::HWND window,
                                               const SLWContentNotifyTarget* target,
                                               uint32_t timeout) {
  if (initialised != 1 || sourceId < 0) return kStatusFailed;
  FrontendHold hold(this, true, timeout, nullptr);
  if (!hold.Held()) return hold.Result();
  // Removing the old node first keeps one node per source id. Setting a source again therefore
  // also discards the records it had collected.
  displayContents.remove_if([&](const SLWDisplayContentNode& n) { return n.sourceId == sourceId; });
  try {
    SLWDisplayContentNode& node = displayContents.emplace_back();
    node.sourceId = sourceId;
    node.window = window;
    // A missing or disabled target leaves the default one, which is not enabled, so no message is
    // posted for this source.
    if (target != nullptr && target->enabled != 0) node.target = *target;
    if (CreateGUICtrlInitBuffer(&node.content, kCtrlDisplayContentInfo, nullptr, 0) != 1) {
      // Takes the unfinished node out again, so that the list holds no source without its init
      // buffer.
      displayContents.pop_back();
      return kStatusReleased;
    }
  } catch (const std::bad_alloc&) {
    return kStatusReleased;
  }
  return kStatusDone;
}

int SLWFrontendObject::AddDisplayContentInfo(int32_t sourceId, int32_t notify,
                                             const uint8_t* records, uint32_t length,
                                             uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  // Window and target are copied out of the node under the hold, so the message can be posted
  // after the hold has ended and the node may be gone.
  lwos::HWND window = nullptr;
  SLWContentNotifyTarget target;
  {
    FrontendHold hold(this, true, timeout, nullptr);
    if (!hold.Held()) return hold.Result();
    SLWDisplayContentNode* node = FindSource(&displayContents, sourceId);
    if (node == nullptr) return kStatusFailed;
    SLWUMA_GUICtrlData& block = node->content;
    // The sum is formed in 64 bits because two 32-bit lengths could wrap round and pass the check
    // with too small a buffer.
    if (block.initBuffer == nullptr || block.type < kMinGUICtrlType ||
        block.type > kMaxGUICtrlType || (block.workSize != 0 && block.workBuffer == nullptr) ||
        (length > 0 && records == nullptr) || uint64_t{block.workSize} + length > UINT32_MAX) {
      return kStatusFailed;
    }
    // A length of 0 adds nothing but can still send the notification.
    if (length > 0) {
      uint8_t* grown = AllocCtrlDataBuffer(block.workSize + length);
      if (grown == nullptr) return kStatusFailed;
      if (block.workSize > 0) std::memcpy(grown, block.workBuffer, block.workSize);
      std::memcpy(grown + block.workSize, records, length);
      // The old buffer is released only after its bytes are in the new one; when the allocation
      // fails, the block stays as it was.
      FreeCtrlDataBuffer(block.workBuffer);
      block.workBuffer = grown;
      block.workSize += length;
    }
    // The count word ends at byte 104, hence the size check. The summary is not updated here;
    // GetDisplayContentInfo computes it on the copy it hands out.
    if (block.type == kCtrlDisplayContentInfo && block.initSize >= kDisplayContentInitSize) {
      SetInitWord(&block, kCountAt,
                  static_cast<int32_t>(block.workSize / kDisplayContentRecordSize));
    }
    if (notify != 0) {
      window = node->window != nullptr ? node->window : frontendWindow;
      target = node->target;
    }
  }
  if (notify != 0 && target.enabled != 0 && target.mode == 1 && window != nullptr) {
    // Source 7 gives (7 << 16) + 6 = 458758, so the receiver finds the source id above the low 16
    // bits.
    lwos::PostMessage(window, WM_LW_PROGRESS,
                      static_cast<lwos::WPARAM>((sourceId << 16) + kProgressDisplayContentChanged),
                      0);
  }
  return kStatusDone;
}

int SLWFrontendObject::GetDisplayContentInfo(SLWUMA_GUICtrlData* block, int32_t sourceId, int* err,
                                             uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  if (block == nullptr || sourceId < 0) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  {
    FrontendHold hold(this, false, timeout, nullptr);
    if (!hold.Held()) {
      SetError(err, kErrFrontendLockFailed);
      return hold.Result();
    }
    const SLWDisplayContentNode* node = FindSource(&displayContents, sourceId);
    if (node == nullptr) {
      SetError(err, kErrNotFound);
      return kStatusFailed;
    }
    if (CopyGUICtrlData(block, &node->content) != 1) {
      SetError(err, kErrArrayGrowFailed);
      return kStatusFailed;
    }
  }
  // The hold has ended, and from here only the caller's own copy is changed.
  if (block->type == kCtrlDisplayContentInfo && block->initSize >= kDisplayContentInitSize) {
    // The stored block is not given its source id when the source is set, so the id is filled in
    // at each fetch.
    SetInitWord(block, kSourceIdAt, sourceId);
    Summarise(block);
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

}  // namespace lw

LW_API_CPP int LWGetDisplayContentInfo(lw::SLWUMA_GUICtrlData& block, int32_t sourceId, int* err,
                                       uint32_t timeout) {
  return lw::GuardExport(err, lw::kStatusFailed, [&] {
    if (lw::GlobalCoreRuntime == nullptr) {
      lw::SetError(err, lw::kErrNotInitialised);
      return lw::kStatusFailed;
    }
    return lw::GlobalCoreRuntime->frontend.GetDisplayContentInfo(&block, sourceId, err, timeout);
  });
}

// Works on the caller's block and set alone, so it needs no core runtime. There is no error
// output; failure shows as 0.
LW_API_CPP int LWGetDisplayContentInfo(lw::SLWUMA_GUICtrlData& block,
                                       const lw::SLW_WarpBlendSet& set, const char16_t* name) {
  return lw::GuardExport(nullptr, 0,
                         [&] { return lw::ContentInfoFromWarpBlendSet(&block, set, name); });
}

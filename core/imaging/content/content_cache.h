#pragma once
// The content cache: the shared store of live images of the core. Producers (cameras, the desktop
// grabber, the file loader) keep one entry per image source and write every frame into its ring;
// consumers (the correction agents, the presenter) take the newest frame, the frame that matches a
// wanted time, or a composite of several sources synchronised by time stamp.
//
// Every request is an SLWCaptureFormatParam handed to SLWContentCache::HandleRequest on the
// caller's thread; the cache starts no thread. Each entry's lock serialises its ring bookkeeping
// only: copies into and out of ring images run with the entry unlocked, guarded by the slot states
// (4 keeps readers away, 3 keeps writers away). The only thing the cache sends is message 72 to
// consumers that registered a wait.
//
// Lock order: the cache's structure lock (exclusive for creating and deleting entries and waits,
// shared for image traffic), then one entry lock or one wait lock, then a consumer's queue lock.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/list.h"
#include "core/runtime/base/rw_lock.h"
#include "core/runtime/records/capture_records.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}  // namespace LWRunTimeEnvironement

namespace lw {

using LWRunTimeEnvironement::CLWAgent;

inline constexpr int32_t AM_CONTENT_READY = 72;

// Content id of file playback (the file loader's entry).
inline constexpr int32_t kContentIdFilePlayback = 0x7FFFFFFC;

// Operations of a request (tOp).
inline constexpr int32_t kCacheCreateEntry = 1;
inline constexpr int32_t kCacheDeleteEntry = 2;
inline constexpr int32_t kCacheWriteImage = 3;
inline constexpr int32_t kCacheReadImage = 4;
inline constexpr int32_t kCacheCompose = 5;
inline constexpr int32_t kCacheComposeCut = 6;
inline constexpr int32_t kCacheDumpBitmaps = 7;
inline constexpr int32_t kCacheFindContent = 8;
inline constexpr int32_t kCacheAddWait = 9;
inline constexpr int32_t kCacheRemoveWait = 10;

// Transfers (tTransfer).
inline constexpr int32_t kTransferCopy = 3;
inline constexpr int32_t kTransferSwap = 4;
inline constexpr int32_t kTransferTexture = 5;

// Slot states.
inline constexpr int32_t kSlotEmpty = 1;  // the frame for this position was dropped
inline constexpr int32_t kSlotFilled = 2;
inline constexpr int32_t kSlotReading = 3;
inline constexpr int32_t kSlotWriting = 4;

// Arrangement bits of a source (fArrange).
inline constexpr uint32_t kArrangeRight = 1;
inline constexpr uint32_t kArrangeBelow = 2;
inline constexpr uint32_t kArrangeTwoPerRow = 4;
inline constexpr uint32_t kArrangeThreePerRow = 8;
inline constexpr uint32_t kArrangeKeepArrived = 16;

inline constexpr uint64_t kDefaultFramePeriod = 166667;  // 100 ns units, a sixtieth of a second
inline constexpr uint32_t kMaxCandidates = 12;

// Error numbers of the cache.
inline constexpr int32_t kErrCacheEmptySources = 5;
inline constexpr int32_t kErrCacheBadRequest = 13;
inline constexpr int32_t kErrCacheLockFailed = 20;
inline constexpr int32_t kErrCacheNotFound = 21;
inline constexpr int32_t kErrCacheNoMemory = 37;
inline constexpr int32_t kErrCacheWaitItems = 43;
inline constexpr int32_t kErrCacheWriteFailed = 74;
inline constexpr int32_t kErrCacheReadFailed = 75;
inline constexpr int32_t kErrCacheInUse = 103;

struct SLWContentCacheSlot {
  int32_t state = 0;  // kSlot...
  int32_t qReaders = 0;
  uint64_t tmStamp = 0;
  uint64_t tmInterval = 0;  // stamp minus the previous frame's, 0 for the first or an earlier one
  uint64_t tmDuration = 0;  // given by the writer with the next frame
};

struct SLWContentCandidate {
  int32_t iPosition;
  int32_t reserved;
  uint64_t tmStamp;
};

struct SLWContentCacheEntry;

// One source of a read, compose or wait. The consumer keeps the array; the cache fills the
// working fields (from bLocked on).
struct SLWContentSource {
  int32_t idSource;
  int32_t iSource;
  uint32_t fArrange;
  uint32_t fCrop;   // bit 0: the crop margins apply
  int32_t crop[4];  // left, top, right, bottom in pixels
  int32_t reserved;
  int32_t bLocked;       // 1 while the chosen image is held for composing
  int32_t placement[4];  // x, y, width, height in the composite
  SLWImage* pImage;
  SLWContentCacheEntry* pEntry;
  int32_t iCandidate;
  int32_t qFound;
  SLWContentCandidate candidates[kMaxCandidates];  // filled images, newest first
};

struct SLWContentCacheEntry {
  int32_t idSource = -1;
  int32_t iSource = 0;
  int32_t iWrite = -1;  // ring position that the next write fills
  int32_t idContent = -1;
  int32_t tKind = 5;
  int32_t iInfo = 0;
  uint32_t qRing = 6;
  uint32_t qCandidates = 3;
  double fLateFactor = 1.5;
  double fSyncFactor = 0.6;
  SLWEvent lock;  // auto reset, created signalled
  SLWList<SLWImage> images;
  SLWArray<SLWContentCacheSlot> slots;
  // Ring images by position, beside the list that owns them, so that a position is found at once.
  SLWArray<SLWImage*, ZeroFilledValues<SLWImage*>> ring;
  uint64_t tmLate = 0;
  uint64_t tmPeriod = 0;
  uint64_t tmSync = 0;
  SLWContentCacheEntry* next = nullptr;
  SLWContentCacheEntry* previous = nullptr;

  SLWContentCacheEntry() { slots.Reserve(5, false); }
  SLWContentCacheEntry(const SLWContentCacheEntry&) = delete;
  SLWContentCacheEntry& operator=(const SLWContentCacheEntry&) = delete;

  int32_t RingSize() const { return ring.count; }
  // Sets tmPeriod (the default for 0 or a negative value) and the two windows.
  void SetTimeWindows(int64_t period);
  // True while some slot is being read or written.
  bool InUse() const;
  // Under the entry lock: every slot in state 2 or 3 from the newest back (the one at iWrite only
  // while the ring still grows), up to qCandidates, into source's candidates. 1 when any was found,
  // 0 none, -1 when the lock was not had.
  int CollectCandidates(SLWContentSource* source, uint32_t timeout);
  // Under the entry lock: holds the image of source's current candidate (reader added, state 3)
  // and reports its size (cropped when the crop applies) and format. 1, 0 when the slot holds no
  // image any more, -1 when the lock was not had.
  int PlaceSource(SLWContentSource* source, int32_t* width, int32_t* height, int32_t* format,
                  uint32_t timeout);
  // Under the entry lock: the stamp of the newest filled image (a slot in state 2 or 3). False
  // when the ring holds none or the lock was not had.
  bool NewestFilledStamp(uint64_t* stamp, uint32_t timeout);
  // Under the entry lock: drops one reader of image; the last one returns a slot in state 3 to 2.
  // 1, -1 when the lock was not had.
  int ReleaseImage(const SLWImage* image, uint32_t timeout);
};

struct SLWContentWaitItem {
  int32_t idSource;
  int32_t iSource;
  int32_t state;  // 1 waiting, 2 arrived
  int32_t bKeep;  // the source's kArrangeKeepArrived
  uint64_t tmStamp;
  int32_t qImages;
  int32_t reserved;
};

struct SLWContentWait {
  CLWAgent* pAgent = nullptr;
  int32_t idAgent = -1;
  uint32_t qArrived = 0;
  SLWArray<SLWContentWaitItem> items;
  SLWEvent lock;
  SLWContentWait* next = nullptr;
  SLWContentWait* previous = nullptr;

  SLWContentWait() = default;
  SLWContentWait(const SLWContentWait&) = delete;
  SLWContentWait& operator=(const SLWContentWait&) = delete;
};

class SLWContentCache {
 public:
  SLWList<SLWContentCacheEntry> entries;  // creation order
  SLWList<SLWContentWait> waits;

  SLWContentCache();
  SLWContentCache(const SLWContentCache&) = delete;
  SLWContentCache& operator=(const SLWContentCache&) = delete;

  // Runs the request for caller: 1 with err 0, or 0 with err set; a null request gives 0 without.
  static int HandleRequest(SLWContentCache* cache, SLWCaptureFormatParam* request,
                           CLWAgent* caller);
  // Removes every entry of agent's id whose slots are not in use and every wait of agent or its
  // id. 1 when all matching entries went, 0 when some stayed in use.
  int PurgeAgent(CLWAgent* agent);

  // The operations behind HandleRequest, for callers that hold the structure lock as the request
  // would (shared for 3 to 8). 1 done, 0 refused or frame dropped, -1 a lock was not had.
  int WriteImage(SLWContentCacheEntry* entry, SLWCaptureFormatParam* request);
  int ReadImage(SLWContentCacheEntry* entry, SLWCaptureFormatParam* request);
  // Operations 5 (cut false) and 6; writes err.
  int Compose(SLWCaptureFormatParam* request, bool cut, CLWAgent* caller);
  // Counts a written frame of (idSource, iSource) with stamp into every wait that lists it and
  // tells the agents of completed batches (message 72). True when an item newly arrived.
  bool NotifyWaits(int32_t idSource, int32_t iSource, uint64_t stamp, uint32_t timeout);
  // Every valid ring image as a bitmap file under GlobalDefaultSavePath; always 1.
  int DumpBitmaps();

  SLWContentCacheEntry* FindEntry(int32_t idSource, int32_t iSource) const;
  SLWContentWait* FindWait(const CLWAgent* agent) const;

 private:
  int CreateEntry(SLWCaptureFormatParam* request);
  // Operations 3 and 4: the entry of the request's keys under a shared hold.
  int TransferImage(SLWCaptureFormatParam* request, bool write);
  int DeleteEntry(SLWCaptureFormatParam* request);
  int FindContent(SLWCaptureFormatParam* request) const;
  int AddWait(SLWCaptureFormatParam* request);
  int RemoveWait(SLWCaptureFormatParam* request);

  // Exclusive for the structural operations and the purge, shared for image traffic: the
  // data set lets producers write without its own lock.
  SLWRWLock structure;
};

// The bitmap dump's file name of one ring image (without the folder) into out (size bytes).
void FormatContentDumpName(char* out, size_t size, const char* folder, int32_t idSource,
                           int32_t iSource, uint64_t stamp, uint64_t duration, int32_t state,
                           int32_t position, bool isWritePosition);

}  // namespace lw

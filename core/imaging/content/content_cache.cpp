/*
 * Keeps a ring of recent images per source key and serves requests to write, read, compose, dump
 * and wait for them. HandleRequest picks the operation, which finds its entry under the structure
 * lock: shared for moving images, exclusive for changing the lists of entries and waits. Within
 * that hold an entry's own lock guards its slots and write position, while copied pixels move
 * outside it, protected by the slot's state and reader count. A successful write then informs the
 * waits, and an agent gets a message once its whole batch of sources has arrived. The structure
 * lock comes first, then an entry's or a wait's lock.
 */
#include "core/imaging/content/content_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/agents/agent.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/clock.h"

namespace lw {

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A hold of the cache's structure lock within the request's time-out.
class StructureHold {
 public:
  // The hold can fail by time-out, so callers test Held() before they touch the lists.
  StructureHold(SLWRWLock& lock, uint32_t timeout, bool exclusive)
      : lock_(lock), held_(lock.Lock(exclusive, timeout) == 1) {}
  ~StructureHold() {
    // A hold that timed out owns nothing, and unlocking then would release somebody else's hold.
    if (held_) lock_.Unlock();
  }
  StructureHold(const StructureHold&) = delete;
  StructureHold& operator=(const StructureHold&) = delete;
  bool Held() const { return held_; }

 private:
  SLWRWLock& lock_;
  bool held_;
};

// A period times a factor, truncated to whole units; factors that are not numbers give 0.
uint64_t ScaledPeriod(uint64_t period, double factor) {
  const double product = static_cast<double>(period) * factor;
  // Written as a negated comparison so that a NaN product, for which every comparison is false,
  // ends here together with negative ones.
  if (!(product >= 0.0)) return 0;
  // The bound lies just under 2^64 (about 1.845e19); converting a larger double to uint64_t would
  // be undefined. In the ordinary case a period of 1000 with factor 1.5 gives 1500.
  if (product >= 1.8e19) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(product);
}

// Stamps compared as signed values (stamps beyond 2^63 count as the largest).
int64_t SignedStamp(uint64_t stamp) {
  // Both operands of a later subtraction are thus between 0 and 2^63 - 1, so their difference fits
  // an int64_t and may be negative without wrapping.
  return stamp > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
             ? std::numeric_limits<int64_t>::max()
             : static_cast<int64_t>(stamp);
}

// A refused request: its error number and 0.
int Refuse(SLWCaptureFormatParam* r, int32_t err) {
  r->err = err;
  return 0;
}

bool KeysValid(const SLWCaptureFormatParam* r) {
  return r->idSource >= 0 && r->iSource >= 0;
}

// A crop whose margins are not negative and leave at least one pixel each way.
struct Crop {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool applies = false;
};

Crop CropOf(const SLWContentSource* source, int32_t width, int32_t height) {
  Crop crop;
  // A crop that is not applied has four zero margins, so callers can subtract them from the size
  // without testing applies.
  if (source == nullptr || (source->fCrop & 1u) == 0) return crop;
  const int32_t* m = source->crop;
  if (m[0] < 0 || m[1] < 0 || m[2] < 0 || m[3] < 0) return crop;
  // The sums are formed in 64 bits because two large margins could overflow an int32_t. With a
  // width of 100, margins of 60 and 40 leave nothing and the crop is ignored, while 60 and 39
  // leave one column.
  if (int64_t{m[0]} + m[2] >= width || int64_t{m[1]} + m[3] >= height) return crop;
  crop = {m[0], m[1], m[2], m[3], true};
  return crop;
}

// Bytes of one pixel for row copies; 0 for formats whose pixels are not whole bytes.
int32_t PixelBytes(const SLWImageDesc& desc) {
  return desc.BitPerPx > 0 && desc.BitPerPx % 8 == 0 ? desc.BitPerPx / 8 : 0;
}

// A rectangle of fractions turned into pixels: x0 = left x W, ... (truncated), the start raised
// to 0 and the end limited to the size. False for values that are not numbers or an empty result.
bool CutRect(const float* cut, int32_t width, int32_t height, int32_t* x0, int32_t* y0, int32_t* x1,
             int32_t* y1) {
  const double w = width, h = height;
  const double values[4] = {double{cut[0]} * w, double{cut[1]} * h, double{cut[2]} * w,
                            double{cut[3]} * h};
  for (double v : values) {
    // A NaN would pass through clamp unchanged, and converting it to int32_t is undefined, so it
    // is turned away before the casts below.
    if (!std::isfinite(v)) return false;
  }
  *x0 = static_cast<int32_t>(std::clamp(values[0], 0.0, w));
  *y0 = static_cast<int32_t>(std::clamp(values[1], 0.0, h));
  *x1 = static_cast<int32_t>(std::clamp(values[2], 0.0, w));
  *y1 = static_cast<int32_t>(std::clamp(values[3], 0.0, h));
  // Both ends are truncated the same way, so cuts that share an edge meet without gap or overlap.
  // For a width of 641, fractions 0.25 to 0.75 give 160.25 and 480.75, hence columns 160 up to but
  // not including 480. A reversed rectangle gives a negative extent and fails here.
  return *x1 - *x0 >= 1 && *y1 - *y0 >= 1;
}

// The descriptor of a ring image made from a writer's descriptor: one plane, top-down.
SLWImageDesc RingDescOf(const SLWImageDesc& desc) {
  SLWImageDesc d = desc;
  d.tDesired = 1;
  d.tOrientate = 0;
  return d;
}

// Orientation is left out on purpose: ring images are kept top-down whatever the writer delivers,
// so comparing it would make a writer with another orientation recreate the ring image on each
// frame. Callers that care about orientation compare it themselves.
bool SameImageLayout(const SLWImageDesc& a, const SLWImageDesc& b) {
  return a.Width == b.Width && a.Height == b.Height && a.tImage == b.tImage;
}

// A descriptor of size width x height in the layout of like (its name, time field, orientation).
bool SizedDesc(const SLWImageDesc& like, int32_t width, int32_t height, SLWImageDesc* out) {
  SLWImageDesc d = like;
  // Sizes derived from the new width and height are worked out by Set; copying like and changing
  // only Width and Height would leave them describing the old image.
  if (SLWImageDesc::Set(&d, like.Name, width, height, like.tImage, 1, like.TmPerBm, like.tOrientate,
                        0) != 1) {
    return false;
  }
  d.tContent = like.tContent;
  *out = d;
  return IsConsistentImageDesc(out) == 1;
}

// Destination image of a read or compose laid out as desc (recreated only when its size, format
// or orientation differ).
bool PrepareDestination(SLWImage* dst, const SLWImageDesc& desc, bool clear) {
  SLWImageBuffer* plane = SLWImage::GetPlane(dst, 0);
  // Matching descriptors are not enough for reuse; the plane's buffer must fit the descriptor too,
  // or the row copies could run past its end.
  if (plane != nullptr && SameImageLayout(dst->desc, desc) &&
      dst->desc.tOrientate == desc.tOrientate && PlaneMatchesDesc(dst->desc, plane)) {
    return true;
  }
  return SLWImage::Create(dst, &desc, clear ? 1 : 0) == 1 &&
         PlaneMatchesDesc(dst->desc, SLWImage::GetPlane(dst, 0));
}

// Copies a width x height block of bytesPerPixel pixels.
void CopyBlock(SLWImageBuffer* dst, int32_t dstLine, int32_t dx, int32_t dy,
               const SLWImageBuffer* src, int32_t srcLine, int32_t sx, int32_t sy, int32_t width,
               int32_t height, int32_t bytesPerPixel) {
  // Compose relies on this for sources that lie outside the cut, whose overlap comes out with a
  // width or height of zero or less.
  if (width < 1 || height < 1) return;
  // Offsets are computed as ptrdiff_t so that row times line length does not overflow 32 bits on
  // large images. The two line lengths are separate because source and destination usually differ
  // in width.
  FastCopyRows(
      dst->data + static_cast<ptrdiff_t>(dy) * dstLine + static_cast<ptrdiff_t>(dx) * bytesPerPixel,
      dstLine,
      src->data + static_cast<ptrdiff_t>(sy) * srcLine + static_cast<ptrdiff_t>(sx) * bytesPerPixel,
      srcLine, static_cast<size_t>(width) * bytesPerPixel, height);
}

// How many positions a walk back from the one before iWrite may visit. While the ring still
// grows the next write appends a new image, so the image at iWrite (the oldest) is delivered too;
// without it a source that wrote a single frame (a still picture) could never be read. Once the
// ring is full that image is the next one overwritten, and the walk stops short of it.
int32_t ReadablePositions(const SLWContentCacheEntry& entry) {
  // With qRing 4, a ring of 2 images gives 2 positions, and a full ring of 4 gives 3.
  const int32_t n = entry.RingSize();
  return static_cast<uint32_t>(n) < entry.qRing ? n : n - 1;
}

// These fields are scratch space for one Compose call. They hold pointers into the cache and the
// reader mark, so they are reset both before use and before the request returns; the caller's
// keys, crop and arrangement are left alone.
void ClearWorkingFields(SLWContentSource* source) {
  source->bLocked = 0;
  std::memset(source->placement, 0, sizeof(source->placement));
  source->pImage = nullptr;
  source->pEntry = nullptr;
  source->iCandidate = 0;
  source->qFound = 0;
  std::memset(source->candidates, 0, sizeof(source->candidates));
}

}  // namespace

// ---- entries

void SLWContentCacheEntry::SetTimeWindows(int64_t period) {
  // A writer that gives no period, or a negative one, gets the default, so the two windows never
  // rest on a zero period. tmLate is how far behind the requested time a read aims, and tmSync is
  // how far apart composed frames may lie.
  tmPeriod = period > 0 ? static_cast<uint64_t>(period) : kDefaultFramePeriod;
  tmLate = ScaledPeriod(tmPeriod, fLateFactor);
  tmSync = ScaledPeriod(tmPeriod, fSyncFactor);
}

// Takes no entry lock: callers hold the structure lock exclusively, which keeps transfers out. The
// reader count is tested besides the state because a dropped write can set a slot to empty while a
// reader still holds its image.
bool SLWContentCacheEntry::InUse() const {
  for (int32_t i = 0; i < slots.count; ++i) {
    const SLWContentCacheSlot& s = slots.data[i];
    if (s.state == kSlotReading || s.state == kSlotWriting || s.qReaders > 0) return true;
  }
  return false;
}

// Returns false both when the lock times out and when no slot holds a frame, and leaves *stamp
// untouched in either case.
bool SLWContentCacheEntry::NewestFilledStamp(uint64_t* stamp, uint32_t timeout) {
  if (lock.Wait(timeout) != 1) return false;
  bool found = false;
  for (int32_t i = 0; i < RingSize() && i < slots.count; ++i) {
    const SLWContentCacheSlot& s = slots.data[i];
    if (s.state != kSlotFilled && s.state != kSlotReading) continue;
    // The first hit is taken without comparing, so whatever the caller had in *stamp does not
    // count.
    if (!found || s.tmStamp > *stamp) *stamp = s.tmStamp;
    found = true;
  }
  lock.Set();
  return found;
}

// Lists the frames newest first, so candidate 0 is the latest and a higher index is an older
// frame; Compose depends on that order when it steps back. Returns 1 with candidates, 0 without,
// and -1 when the lock was not obtained. Nothing is held afterwards, which is why PlaceSource
// looks at the slot again.
int SLWContentCacheEntry::CollectCandidates(SLWContentSource* source, uint32_t timeout) {
  if (lock.Wait(timeout) != 1) return -1;
  source->qFound = 0;
  source->iCandidate = 0;
  const int32_t n = RingSize();
  if (n > 0 && iWrite >= 0 && iWrite < n) {
    const uint32_t limit = std::min(qCandidates, kMaxCandidates);
    const int32_t walk = ReadablePositions(*this);
    for (int32_t k = 1; k <= walk && static_cast<uint32_t>(source->qFound) < limit; ++k) {
      // Adding n keeps the left operand from going negative. With n = 4 and iWrite = 1 the walk
      // visits 0, 3, 2. While the ring grows iWrite stays 0, so the walk starts at n - 1, the
      // image appended last.
      const int32_t position = (iWrite - k + n) % n;
      const SLWContentCacheSlot& s = slots.data[position];
      if (s.state != kSlotFilled && s.state != kSlotReading) continue;
      SLWContentCandidate& c = source->candidates[source->qFound++];
      c.iPosition = position;
      c.reserved = 0;
      c.tmStamp = s.tmStamp;
    }
  }
  lock.Set();
  return source->qFound > 0 ? 1 : 0;
}

// Turns the chosen candidate into a held image and reports its size after cropping. On 1 the slot
// carries one more reader, and the caller owes one ReleaseImage for source->pImage; on 0 or -1
// nothing is held.
int SLWContentCacheEntry::PlaceSource(SLWContentSource* source, int32_t* width, int32_t* height,
                                      int32_t* format, uint32_t timeout) {
  if (lock.Wait(timeout) != 1) return -1;
  int result = 0;
  const int32_t position = source->candidates[source->iCandidate].iPosition;
  if (position >= 0 && position < RingSize()) {
    SLWContentCacheSlot& s = slots.data[position];
    SLWImage* image = ring.data[position];
    // The entry was unlocked since the candidates were collected, so a writer may have started on
    // this slot or emptied it.
    if ((s.state == kSlotFilled || s.state == kSlotReading) &&
        PlaneMatchesDesc(image->desc, SLWImage::GetPlane(image, 0))) {
      const Crop crop = CropOf(source, image->desc.Width, image->desc.Height);
      *width = image->desc.Width - crop.left - crop.right;
      *height = image->desc.Height - crop.top - crop.bottom;
      *format = image->desc.tImage;
      // The count lets several readers share a slot, and WriteImage will not overwrite one that
      // has any. Both changes must happen under the entry lock, together with the test above.
      ++s.qReaders;
      s.state = kSlotReading;
      source->pImage = image;
      source->bLocked = 1;
      result = 1;
    }
  }
  lock.Set();
  return result;
}

int SLWContentCacheEntry::ReleaseImage(const SLWImage* image, uint32_t) {
  // A reader is never left behind: the entry lock is only ever held for bookkeeping, so this
  // wait ends.
  if (lock.Wait(kInfinite) != 1) return -1;
  // The slot is found by image pointer because callers keep the image, not its position. An image
  // that is not in the ring changes nothing and still returns 1.
  for (int32_t i = 0; i < RingSize(); ++i) {
    if (ring.data[i] != image) continue;
    SLWContentCacheSlot& s = slots.data[i];
    if (s.qReaders > 0) --s.qReaders;
    // Only the last reader gives the slot back: with two readers the first release leaves it in
    // reading. A slot that a dropped write set to empty stays empty, since its stamp no longer
    // belongs to the image.
    if (s.qReaders == 0 && s.state == kSlotReading) s.state = kSlotFilled;
    break;
  }
  lock.Set();
  return 1;
}

// ---- requests

SLWContentCache::SLWContentCache() {
  // Without its events every request is refused as a lock failure.
  structure.Init(nullptr);
}

int SLWContentCache::HandleRequest(SLWContentCache* cache, SLWCaptureFormatParam* r,
                                   CLWAgent* caller) {
  if (r == nullptr) return 0;
  r->err = 0;
  // The range test relies on the operation numbers being consecutive from kCacheCreateEntry to
  // kCacheRemoveWait; it is also what lets the default case below stand for RemoveWait alone.
  if (cache == nullptr || r->tOp < kCacheCreateEntry || r->tOp > kCacheRemoveWait)
    return Refuse(r, kErrCacheBadRequest);
  switch (r->tOp) {
    case kCacheCreateEntry:
      // The operations called directly take the structure lock themselves. Compose, the dump and
      // FindContent expect it to be held already, so their cases take it here.
      return cache->CreateEntry(r);
    case kCacheDeleteEntry:
      return cache->DeleteEntry(r);
    case kCacheWriteImage:
      return cache->TransferImage(r, true);
    case kCacheReadImage:
      return cache->TransferImage(r, false);
    case kCacheCompose:
    case kCacheComposeCut: {
      StructureHold hold(cache->structure, r->timeout, false);
      if (!hold.Held()) return Refuse(r, kErrCacheReadFailed);
      return cache->Compose(r, r->tOp == kCacheComposeCut, caller);
    }
    case kCacheDumpBitmaps: {
      StructureHold hold(cache->structure, kInfinite, false);
      return cache->DumpBitmaps();
    }
    case kCacheFindContent: {
      if (r->idContent < 0) return Refuse(r, kErrCacheBadRequest);
      StructureHold hold(cache->structure, r->timeout, false);
      if (!hold.Held()) return Refuse(r, kErrCacheNotFound);
      return cache->FindContent(r);
    }
    case kCacheAddWait:
      return cache->AddWait(r);
    default:
      return cache->RemoveWait(r);
  }
}

// Finds the entry and moves one image in or out under a shared structure hold, so that the entry
// cannot be removed meanwhile and transfers on different entries can run side by side.
int SLWContentCache::TransferImage(SLWCaptureFormatParam* r, bool write) {
  if (!KeysValid(r)) return Refuse(r, kErrCacheBadRequest);
  const int32_t failed = write ? kErrCacheWriteFailed : kErrCacheReadFailed;
  StructureHold hold(structure, r->timeout, false);
  if (!hold.Held()) return Refuse(r, failed);
  SLWContentCacheEntry* entry = FindEntry(r->idSource, r->iSource);
  if (entry == nullptr) return Refuse(r, kErrCacheNotFound);
  // A return of 0 and one of -1 end alike here: the request carries the general write or read
  // error. A frame dropped because a reader held the slot is reported this way too.
  if ((write ? WriteImage(entry, r) : ReadImage(entry, r)) != 1) return Refuse(r, failed);
  // Runs only after a stored frame and after WriteImage let go of the entry lock, so an agent that
  // is told can read the frame at once. The shared hold is still on, which keeps the waits in the
  // list.
  if (write) NotifyWaits(r->idSource, r->iSource, r->tmStamp, r->timeout);
  return 1;
}

// The caller must hold the structure lock, and the pointer is good only as long as that hold
// lasts.
SLWContentCacheEntry* SLWContentCache::FindEntry(int32_t idSource, int32_t iSource) const {
  for (SLWContentCacheEntry* e = entries.head; e != nullptr; e = e->next) {
    if (e->idSource == idSource && e->iSource == iSource) return e;
  }
  return nullptr;
}

SLWContentWait* SLWContentCache::FindWait(const CLWAgent* agent) const {
  for (SLWContentWait* w = waits.head; w != nullptr; w = w->next) {
    if (w->pAgent == agent) return w;
  }
  return nullptr;
}

// Adds an empty ring under the request's key and replaces an entry that already has it. The images
// themselves and the time windows come with the first write.
int SLWContentCache::CreateEntry(SLWCaptureFormatParam* r) {
  // A full ring offers one position fewer than it has, so a ring of one could never be read. The
  // negated comparison refuses a NaN late factor as well as a negative one.
  if (!KeysValid(r) || r->qRing <= 1 || r->qCandidates == 0 || !(r->fLateFactor >= 0.0))
    return Refuse(r, kErrCacheBadRequest);
  StructureHold hold(structure, r->timeout, true);
  if (!hold.Held()) return Refuse(r, kErrCacheLockFailed);
  SLWContentCacheEntry* old = FindEntry(r->idSource, r->iSource);
  if (old != nullptr) {
    if (old->InUse()) return Refuse(r, kErrCacheInUse);
    if (old->lock.Wait(r->timeout) != 1) return Refuse(r, kErrCacheLockFailed);
  }
  // The new entry is made completely before the old one leaves the list, so running out of memory
  // keeps the existing content.
  auto* entry = new (std::nothrow) SLWContentCacheEntry;
  if (entry == nullptr || entry->lock.Init(false) != 1 || entry->slots.capacity == 0) {
    delete entry;
    if (old != nullptr) old->lock.Set();
    r->err = kErrCacheNoMemory;
    return 0;
  }
  if (old != nullptr) entries.Remove(old);
  entry->idSource = r->idSource;
  entry->iSource = r->iSource;
  entry->idContent = r->idContent;
  entry->tKind = r->tKind;
  entry->iInfo = r->iInfo;
  entry->qRing = r->qRing;
  // A full ring has at most qRing - 1 readable images: a request for 10 candidates on a ring of 4
  // becomes 3.
  entry->qCandidates = std::min({r->qCandidates, r->qRing - 1, kMaxCandidates});
  entry->fLateFactor = r->fLateFactor;
  entry->fSyncFactor = r->fSyncFactor;
  entries.PushBack(entry);
  return 1;
}

int SLWContentCache::DeleteEntry(SLWCaptureFormatParam* r) {
  if (!KeysValid(r)) return Refuse(r, kErrCacheBadRequest);
  StructureHold hold(structure, r->timeout, true);
  if (!hold.Held()) return Refuse(r, kErrCacheLockFailed);
  SLWContentCacheEntry* entry = FindEntry(r->idSource, r->iSource);
  if (entry == nullptr) return Refuse(r, kErrCacheNotFound);
  if (entry->InUse()) return Refuse(r, kErrCacheInUse);
  // Taken last and not given back on success, as the entry leaves the list with the next step.
  if (entry->lock.Wait(r->timeout) != 1) return Refuse(r, kErrCacheLockFailed);
  entries.Remove(entry);
  return 1;
}

// Translates a content id into the source key that the other requests need. When several entries
// carry the same id the first in the list wins, which is the one created earliest.
int SLWContentCache::FindContent(SLWCaptureFormatParam* r) const {
  for (SLWContentCacheEntry* e = entries.head; e != nullptr; e = e->next) {
    if (e->idContent != r->idContent) continue;
    r->idSource = e->idSource;
    r->iSource = e->iSource;
    r->tKind = e->tKind;
    r->iInfo = e->iInfo;
    return 1;
  }
  r->err = kErrCacheNotFound;
  return 0;
}

namespace {

// Ends the wait's batch once every item arrived: qArrived restarts, a kept item that counted more
// than one image stays arrived for the next batch, every other item waits again. Under the
// wait's lock; true when the batch was complete.
bool CompleteBatch(SLWContentWait* w) {
  if (w->qArrived < static_cast<uint32_t>(w->items.count)) return false;
  w->qArrived = 0;
  for (int32_t i = 0; i < w->items.count; ++i) {
    SLWContentWaitItem& it = w->items.data[i];
    // A kept item with extra images already has one in hand for the next batch. With item A kept
    // at 3 images and B at 1, A stays arrived with qImages 1 and qArrived restarts at 1, so the
    // next frame from B completes the batch.
    if (it.bKeep != 0 && it.qImages > 1) {
      it.state = 2;
      it.qImages = 1;
      ++w->qArrived;
    } else {
      it.state = 1;
      it.qImages = 0;
    }
  }
  return true;
}

// Message 72 to the wait's agent once it has been started; PostMessage queues only to a started
// agent and drops a 72 right behind another.
void TellContentReady(CLWAgent* agent, uint32_t timeout) {
  if (agent != nullptr && agent->LoadLifeState() >= 2) {
    CLWAgent::PostMessage(agent, AM_CONTENT_READY, 0, nullptr, timeout);
  }
}

}  // namespace

int SLWContentCache::AddWait(SLWCaptureFormatParam* r) {
  if (r->pOwner == nullptr || r->idOwner < 0 || r->pSources == nullptr || r->pSources->count <= 0 ||
      r->pSources->data == nullptr)
    return Refuse(r, kErrCacheBadRequest);
  // The wait is built before the structure lock is requested, so the exclusive hold stays short
  // and a failed allocation leaves the agent's earlier wait in force.
  auto* wait = new (std::nothrow) SLWContentWait;
  if (wait == nullptr || wait->lock.Init(false) != 1) {
    delete wait;
    r->err = kErrCacheNoMemory;
    return 0;
  }
  const int32_t n = r->pSources->count;
  if (wait->items.Reserve(static_cast<uint32_t>(n), false) != 1) {
    delete wait;
    r->err = kErrCacheWaitItems;
    return 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    const SLWContentSource& s = r->pSources->data[i];
    SLWContentWaitItem item{};
    item.idSource = s.idSource;
    item.iSource = s.iSource;
    item.state = 1;
    item.bKeep = (s.fArrange & kArrangeKeepArrived) != 0 ? 1 : 0;
    wait->items.PushBack(item);
  }
  wait->pAgent = r->pOwner;
  wait->idAgent = r->idOwner;
  StructureHold hold(structure, r->timeout, true);
  if (!hold.Held()) {
    delete wait;
    r->err = kErrCacheLockFailed;
    return 0;
  }
  // An agent has at most one wait; registering again replaces the old one together with its
  // arrival counts.
  if (SLWContentWait* old = FindWait(r->pOwner)) waits.Remove(old);
  // A source that already holds a frame has delivered it for this consumer's first batch: a
  // still picture written once before the consumer registered (a file's image, which the loader
  // shows once) would otherwise never arrive and the batch never complete.
  for (int32_t i = 0; i < wait->items.count; ++i) {
    SLWContentWaitItem& item = wait->items.data[i];
    SLWContentCacheEntry* entry = FindEntry(item.idSource, item.iSource);
    // The wait's own lock is not needed in this loop: the wait is not in the list yet, and the
    // exclusive hold keeps writers from notifying.
    if (entry == nullptr || !entry->NewestFilledStamp(&item.tmStamp, r->timeout)) continue;
    item.state = 2;
    item.qImages = 1;
    ++wait->qArrived;
  }
  // If every source already had a frame the batch is complete right here. The counts are restarted
  // before the wait becomes visible, so the first later write counts towards the second batch.
  const bool complete = CompleteBatch(wait);
  waits.PushBack(wait);
  if (complete) TellContentReady(r->pOwner, r->timeout);
  return 1;
}

int SLWContentCache::RemoveWait(SLWCaptureFormatParam* r) {
  if (r->pOwner == nullptr) return Refuse(r, kErrCacheBadRequest);
  StructureHold hold(structure, r->timeout, true);
  if (!hold.Held()) return Refuse(r, kErrCacheLockFailed);
  SLWContentWait* wait = FindWait(r->pOwner);
  if (wait == nullptr) return Refuse(r, kErrCacheNotFound);
  waits.Remove(wait);
  return 1;
}

// Removes the entries the agent feeds and the waits it registered. Returns 0 when some entry had
// to stay because it is in use or its lock could not be taken; the remaining entries and the waits
// are still handled.
int SLWContentCache::PurgeAgent(CLWAgent* agent) {
  if (agent == nullptr) return 1;
  const int32_t id = agent->entityId;
  StructureHold hold(structure, kInfinite, true);
  int result = 1;
  SLWContentCacheEntry* e = entries.head;
  while (e != nullptr) {
    // Read before a possible Remove, after which the node's link can no longer be relied on.
    SLWContentCacheEntry* next = e->next;
    if (e->idSource == id) {
      if (e->InUse()) {
        result = 0;
      } else if (e->lock.Wait(kInfinite) == 1) {
        entries.Remove(e);
      } else {
        result = 0;
      }
    }
    e = next;
  }
  SLWContentWait* w = waits.head;
  while (w != nullptr) {
    SLWContentWait* next = w->next;
    if (w->pAgent == agent || w->idAgent == id) waits.Remove(w);
    w = next;
  }
  return result;
}

// ---- write

int SLWContentCache::WriteImage(SLWContentCacheEntry* entry, SLWCaptureFormatParam* r) {
  const SLWImageDesc* desc = r->pDesc;
  SLWImageBuffer** holder = nullptr;
  if (entry == nullptr || desc == nullptr || r->pImage == nullptr ||
      IsConsistentImageDesc(desc) != 1) {
    return 0;
  }
  if (r->tTransfer == kTransferSwap) {
    holder = static_cast<SLWImageBuffer**>(r->pImage);
    // Checked before anything is claimed, because a swapped buffer becomes the ring image's plane
    // as it is and later readers copy from it by the descriptor.
    if (*holder == nullptr || !PlaneMatchesDesc(*desc, *holder)) return 0;
  } else if (r->tTransfer != kTransferCopy) {
    return 0;
  }
  if (entry->lock.Wait(r->timeout) != 1) return -1;

  const SLWImageDesc ringDesc = RingDescOf(*desc);
  // Remembered for the end of the call: only a write that overwrote may move iWrite. With qRing 3,
  // writes 1 to 3 append at 0, 1, 2 and leave iWrite at 0; write 4 overwrites 0 and sets it to 1.
  const bool wasFull = static_cast<uint32_t>(entry->RingSize()) >= entry->qRing;
  int32_t position = -1;
  int32_t previous = -1;
  if (!wasFull) {
    auto* image = new (std::nothrow) SLWImage;
    SLWContentCacheSlot* slot = nullptr;
    if (image == nullptr || SLWImage::Create(image, &ringDesc, 0) != 1 ||
        (slot = entry->slots.AddNew()) == nullptr) {
      delete image;
      entry->lock.Set();
      return 0;
    }
    if (entry->ring.PushBack(image) != 1) {
      // Slot i describes ring image i, so the slot added a moment ago is taken back when its image
      // cannot be appended.
      --entry->slots.count;
      delete image;
      entry->lock.Set();
      return 0;
    }
    entry->images.PushBack(image);
    position = entry->RingSize() - 1;
    previous = position - 1;
    *slot = SLWContentCacheSlot{};
    slot->state = kSlotWriting;
    if (position == 0) {
      // The first image makes the entry readable: readers turn away a write position outside the
      // ring.
      entry->iWrite = 0;
      entry->SetTimeWindows(static_cast<int64_t>(desc->TmPerBm));
    }
  } else {
    const int32_t n = entry->RingSize();
    if (entry->iWrite < 0 || entry->iWrite >= n) {
      entry->lock.Set();
      return 0;
    }
    position = entry->iWrite;
    SLWContentCacheSlot& slot = entry->slots.data[position];
    // iWrite moves only when a write finishes, so a second writer arriving meanwhile meets the
    // same slot and its frame is refused.
    if (slot.state == kSlotWriting) {
      entry->lock.Set();
      return 0;
    }
    previous = position == 0 ? n - 1 : position - 1;
    if (slot.state == kSlotReading || slot.qReaders > 0) {
      // A reader holds the image: the frame is dropped and the position stays.
      slot.tmStamp = r->tmStamp;
      // The new stamp does not belong to the image still there, so the slot must not be offered to
      // further readers. The reader that holds it is unaffected, and its release leaves the state
      // empty; the next write then tries this position again.
      slot.state = kSlotEmpty;
      entry->slots.data[previous].tmDuration = r->tmDuration;
      entry->lock.Set();
      return 0;
    }
    slot.state = kSlotWriting;
  }
  {
    SLWContentCacheSlot& slot = entry->slots.data[position];
    uint64_t interval = 0;
    if (previous >= 0) {
      SLWContentCacheSlot& before = entry->slots.data[previous];
      // The duration in the request is stored with the preceding frame; the new slot starts at 0
      // and gets its own value from the write after it.
      before.tmDuration = r->tmDuration;
      // The stamps are unsigned, so one that runs backwards would wrap to a huge interval. After
      // 1000, a stamp of 1400 gives 400; after 1400, a stamp of 1000 gives 0.
      if (r->tmStamp >= before.tmStamp) interval = r->tmStamp - before.tmStamp;
    }
    slot.tmInterval = interval;
    slot.tmStamp = r->tmStamp;
    slot.tmDuration = 0;
  }
  SLWImage* image = entry->ring.data[position];
  const bool swap = r->tTransfer == kTransferSwap;
  // A copy can take long, so the entry is unlocked for it and other slots stay readable. A swap
  // moves no pixels and keeps the lock to the end.
  if (!swap) entry->lock.Set();

  // The slot is in state 4: no reader touches the image while it is laid out and filled.
  bool done = true;
  bool rederive = false;
  // The source may change its size or format in mid-stream; ring images are adapted one by one as
  // their turn comes, so the ring can hold mixed layouts for a while.
  if (!SameImageLayout(image->desc, *desc)) {
    if (SLWImage::Create(image, &ringDesc, 0) == 1) {
      rederive = static_cast<int64_t>(desc->TmPerBm) > 0;
    } else {
      done = false;
    }
  }
  SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
  if (done && !PlaneMatchesDesc(image->desc, plane)) done = false;
  if (done && !swap) {
    // Orientation 0 is the ring's own, so the pixels can be filled in directly; any other goes
    // through ConvertImage, which writes them in the ring image's layout.
    if (desc->tOrientate == 0) {
      done = SLWImageBuffer::Fill(plane, r->pImage, static_cast<uint32_t>(desc->BytPerBm),
                                  &r->tmTick, plane->userWord) == 1;
    } else {
      done = ConvertImage(&image->desc, plane, r->pImage, desc) == 1;
      if (done) r->tmTick = SLWImageBuffer::Stamp(plane, r->tmTick);
    }
  } else if (done) {
    SLWImageBuffer* fresh = *holder;
    *holder = plane;
    image->planes.data[0] = fresh;
    fresh->state = 1;
    r->tmTick = SLWImageBuffer::Stamp(fresh, r->tmTick);
  }
  // The ring is never left with a slot in writing: the entry lock is only ever held for
  // bookkeeping, so this wait ends.
  if (!swap && entry->lock.Wait(kInfinite) != 1) return -1;
  // A new layout often comes with a new frame rate, so the late and sync windows follow it.
  if (rederive && desc->TmPerBm != entry->tmPeriod) {
    entry->SetTimeWindows(static_cast<int64_t>(desc->TmPerBm));
  }
  // A failed layout leaves no frame to deliver at this position.
  entry->slots.data[position].state = done ? kSlotFilled : kSlotEmpty;
  // Moves on even after a failed layout, so the next frame goes to the next oldest slot.
  if (wasFull) entry->iWrite = (entry->iWrite + 1) % entry->RingSize();
  entry->lock.Set();
  return done ? 1 : 0;
}

// ---- wait notification

bool SLWContentCache::NotifyWaits(int32_t idSource, int32_t iSource, uint64_t stamp,
                                  uint32_t timeout) {
  bool arrived = false;
  for (SLWContentWait* w = waits.head; w != nullptr; w = w->next) {
    SLWContentWaitItem* item = nullptr;
    for (int32_t i = 0; i < w->items.count; ++i) {
      if (w->items.data[i].idSource == idSource && w->items.data[i].iSource == iSource) {
        item = &w->items.data[i];
        break;
      }
    }
    // The item's key does not change once the wait is registered, so the search above goes without
    // the wait's lock. A lock that times out means this wait misses the frame, and the others are
    // still served.
    if (item == nullptr || w->lock.Wait(timeout) != 1) continue;
    if (item->state == 1) {
      item->state = 2;
      item->tmStamp = stamp;
      item->qImages = 1;
      ++w->qArrived;
      arrived = true;
    } else {
      // Further frames before the batch ends do not raise qArrived again; the count only tells
      // CompleteBatch whether a kept item has one to spare.
      ++item->qImages;
      item->tmStamp = stamp;
    }
    const bool complete = CompleteBatch(w);
    CLWAgent* agent = w->pAgent;
    w->lock.Set();
    // Sent after the wait's lock is released, so posting the message never holds up another writer
    // on it.
    if (complete) TellContentReady(agent, timeout);
  }
  return arrived;
}

// ---- read

int SLWContentCache::ReadImage(SLWContentCacheEntry* entry, SLWCaptureFormatParam* r) {
  // Texture targets need the render textures of the display output.
  if (entry == nullptr || r->tTransfer != kTransferCopy || r->pImage == nullptr) return 0;
  auto* dst = static_cast<SLWImage*>(r->pImage);
  const SLWContentSource* first =
      r->pSources != nullptr && r->pSources->count > 0 ? r->pSources->data : nullptr;

  if (entry->lock.Wait(r->timeout) != 1) return -1;
  const int32_t n = entry->RingSize();
  const int32_t w = entry->iWrite;
  if (n == 0 || w < 0 || w >= n) {
    entry->lock.Set();
    return 0;
  }
  int32_t chosen = -1;
  // A stamp of 0 asks for the newest frame. Any other asks for the frame nearest to that time less
  // tmLate, searched from the oldest image at iWrite towards the newest.
  if (r->tmStamp != 0) {
    // With stamps 100, 200, 300, 400 and tmLate 50, a request for 320 aims at 270: it lies 70 past
    // 200 and 30 before 300, so 300 is taken. A request for 290 aims at 240 and takes 200. A tie
    // goes to the older frame.
    const int64_t target = SignedStamp(r->tmStamp) - SignedStamp(entry->tmLate);
    auto stampAt = [&](int32_t p) { return SignedStamp(entry->slots.data[p].tmStamp); };
    if (stampAt(w) > target) {
      chosen = w;
    } else {
      int32_t p = w;
      for (int32_t k = 1; k < n; ++k) {
        const int32_t next = (w + k) % n;
        if (stampAt(next) >= target) {
          // Past the halfway point between the two stamps the newer one is nearer.
          const int64_t reached = target - stampAt(p);
          const int64_t left = stampAt(next) - target;
          chosen = reached > left ? next : p;
          break;
        }
        p = next;
      }
      // Every stamp lies before the target, so the newest image, the one just behind iWrite, is
      // the closest.
      if (chosen < 0) chosen = (w - 1 + n) % n;
    }
  } else {
    const int32_t walk = ReadablePositions(*entry);
    for (int32_t k = 1; k <= walk; ++k) {
      const int32_t p = (w - k + n) % n;
      const int32_t state = entry->slots.data[p].state;
      if (state == kSlotFilled || state == kSlotReading) {
        chosen = p;
        break;
      }
    }
  }
  // The search by time looks at stamps alone, so the slot it lands on may be empty or being
  // written; the read then fails instead of moving to a neighbour.
  if (chosen < 0 || (entry->slots.data[chosen].state != kSlotFilled &&
                     entry->slots.data[chosen].state != kSlotReading)) {
    entry->lock.Set();
    return 0;
  }
  SLWContentCacheSlot& slot = entry->slots.data[chosen];
  ++slot.qReaders;
  slot.state = kSlotReading;
  const SLWImage* src = entry->ring.data[chosen];
  entry->lock.Set();

  // The slot is held: no writer touches the image while it is copied.
  bool done = false;
  const SLWImageBuffer* plane = SLWImage::GetPlane(src, 0);
  const SLWImageDesc& sd = src->desc;
  if (PlaneMatchesDesc(sd, plane)) {
    const int32_t bpp = PixelBytes(sd);
    const Crop crop = CropOf(first, sd.Width, sd.Height);
    int32_t x0 = 0, y0 = 0, x1 = sd.Width, y1 = sd.Height;
    bool part = false;
    bool valid = true;
    // A cut given with the request takes precedence, and the first source's crop is then not
    // applied.
    if (r->pCut != nullptr) {
      valid = CutRect(r->pCut, sd.Width, sd.Height, &x0, &y0, &x1, &y1);
      part = true;
    } else if (crop.applies) {
      x0 = crop.left;
      y0 = crop.top;
      x1 = sd.Width - crop.right;
      y1 = sd.Height - crop.bottom;
      part = true;
    }
    // Whole images are copied as a buffer, so this path also serves formats whose pixels are not
    // whole bytes; cutting or cropping those fails because a column has no byte offset.
    if (valid && !part) {
      done = PrepareDestination(dst, RingDescOf(sd), false) &&
             SLWImageBuffer::CopyFrom(SLWImage::GetPlane(dst, 0), plane) == 1;
      if (done) r->tmTick = SLWImage::GetPlane(dst, 0)->fillTick;
    } else if (valid && bpp > 0) {
      SLWImageDesc d;
      if (SizedDesc(sd, x1 - x0, y1 - y0, &d) && PrepareDestination(dst, d, false)) {
        SLWImageBuffer* out = SLWImage::GetPlane(dst, 0);
        CopyBlock(out, dst->desc.BytPerLn, 0, 0, plane, sd.BytPerLn, x0, y0, x1 - x0, y1 - y0, bpp);
        out->state = 1;
        r->tmTick = SLWImageBuffer::Stamp(out, r->tmTick);
        done = true;
      }
    }
    if (done && r->pDesc != nullptr) CopyImageDesc(r->pDesc, &dst->desc);
  }
  // Reached on success and failure alike, as the slot has counted this reader since the lock was
  // released; leaving earlier would keep writers off the slot.
  if (entry->ReleaseImage(src, r->timeout) != 1) return -1;
  return done ? 1 : 0;
}

// ---- compose

int SLWContentCache::Compose(SLWCaptureFormatParam* r, bool cut, CLWAgent*) {
  if (r->pImage == nullptr || r->pSources == nullptr || (cut && r->pCut == nullptr))
    return Refuse(r, kErrCacheBadRequest);
  if (r->pSources->count <= 0 || r->pSources->data == nullptr)
    return Refuse(r, kErrCacheEmptySources);
  if (r->tTransfer != kTransferCopy) {
    // Texture targets need the render textures of the display output.
    r->err = kErrCacheReadFailed;
    return 0;
  }
  SLWContentSource* sources = r->pSources->data;
  const int32_t count = r->pSources->count;
  for (int32_t i = 0; i < count; ++i) ClearWorkingFields(&sources[i]);

  int32_t collected = 0;
  // Stops at the first source without an entry or a frame. The sources before it still form the
  // composite and those after it are left out, even if they have frames.
  for (; collected < count; ++collected) {
    SLWContentSource& s = sources[collected];
    SLWContentCacheEntry* entry = FindEntry(s.idSource, s.iSource);
    if (entry == nullptr || entry->CollectCandidates(&s, r->timeout) != 1) break;
    s.pEntry = entry;
  }
  if (collected == 0) return Refuse(r, kErrCacheNotFound);

  // Synchronisation: step back through the candidates until every source has one within the
  // tolerance of the oldest current one. Each pass that is not in step moves some candidate to
  // an older one, so the loop ends.
  if (collected >= 2) {
    for (;;) {
      int32_t ref = 0;
      for (int32_t i = 1; i < collected; ++i) {
        if (sources[i].candidates[sources[i].iCandidate].tmStamp <
            sources[ref].candidates[sources[ref].iCandidate].tmStamp) {
          ref = i;
        }
      }
      const int64_t tMin = SignedStamp(sources[ref].candidates[sources[ref].iCandidate].tmStamp);
      const SLWContentCacheEntry* refEntry = sources[ref].pEntry;
      bool allInStep = true;
      bool exhausted = false;
      for (int32_t i = 0; i < collected && !exhausted; ++i) {
        SLWContentSource& s = sources[i];
        // A second source on the reference entry is counted as in step.
        if (i == ref || s.pEntry == refEntry) continue;
        // The stricter of the two entries' windows decides. With tolerance 30, source A at 500,
        // 400, 300 and B at 420: B is the reference, A is 80 ahead and steps back to 400, which is
        // 20 behind, so the pair 400 and 420 is in step.
        const int64_t tolerance = SignedStamp(std::min(s.pEntry->tmSync, refEntry->tmSync));
        while (SignedStamp(s.candidates[s.iCandidate].tmStamp) - tMin > tolerance) {
          if (++s.iCandidate >= s.qFound) {
            exhausted = true;
            break;
          }
        }
        if (exhausted) break;
        // This source is now too far behind the reference, and as no frame can be moved forward,
        // the next pass takes the older frame as reference and steps the others back.
        if (tMin - SignedStamp(s.candidates[s.iCandidate].tmStamp) > tolerance) allInStep = false;
      }
      if (exhausted) {
        // No common time was found, so every source uses its newest frame. The reset is also
        // needed because the index that ran out points past the candidates found.
        for (int32_t i = 0; i < collected; ++i) sources[i].iCandidate = 0;
        break;
      }
      if (allInStep) break;
    }
  }

  // Placement.
  int32_t compositeWidth = 0, compositeHeight = 0, format = -1;
  int32_t cursorX = 0, cursorY = 0;
  int32_t placed = 0;
  bool released = true;
  for (int32_t i = 0; i < collected; ++i) {
    SLWContentSource& s = sources[i];
    int32_t w = 0, h = 0, f = -1;
    if (s.pEntry->PlaceSource(&s, &w, &h, &f, r->timeout) != 1) break;
    int32_t x = 0, y = 0;
    bool fits = true;
    if (i == 0) {
      compositeWidth = w;
      compositeHeight = h;
      format = f;
      cursorX = w;
      cursorY = 0;
    } else if (f != format) {
      fits = false;
    } else if ((s.fArrange & kArrangeRight) != 0) {
      x = compositeWidth;
      compositeWidth += w;
      compositeHeight = std::max(compositeHeight, h);
    } else if ((s.fArrange & kArrangeBelow) != 0) {
      y = compositeHeight;
      compositeHeight += h;
      compositeWidth = std::max(compositeWidth, w);
    } else if ((s.fArrange & (kArrangeTwoPerRow | kArrangeThreePerRow)) != 0) {
      const int32_t perRow = (s.fArrange & kArrangeTwoPerRow) != 0 ? 2 : 3;
      // Rows are counted by the source's index in the list. Four sources of 100 x 50 with two per
      // row land at (0,0), (100,0), (0,50) and (100,50), giving a composite of 200 x 100. A new
      // row starts below everything placed so far.
      if (i % perRow == 0) {
        cursorX = 0;
        cursorY = compositeHeight;
      }
      x = cursorX;
      y = cursorY;
      cursorX += w;
      compositeWidth = std::max(compositeWidth, x + w);
      compositeHeight = std::max(compositeHeight, y + h);
    } else {
      fits = false;
    }
    if (!fits) {
      if (s.pEntry->ReleaseImage(s.pImage, r->timeout) != 1) released = false;
      // Cleared so that the release loop at the end does not give the same reader back twice.
      s.bLocked = 0;
      s.pImage = nullptr;
      break;
    }
    s.placement[0] = x;
    s.placement[1] = y;
    s.placement[2] = w;
    s.placement[3] = h;
    ++placed;
  }

  bool done = false;
  if (placed > 0) {
    int32_t x0 = 0, y0 = 0, x1 = compositeWidth, y1 = compositeHeight;
    // The cut's fractions refer to the finished composite, so it can only be turned into pixels
    // once all sources are placed.
    bool valid = !cut || CutRect(r->pCut, compositeWidth, compositeHeight, &x0, &y0, &x1, &y1);
    const SLWImageDesc& like = sources[0].pImage->desc;
    const int32_t bpp = PixelBytes(like);
    SLWImageDesc d;
    auto* dst = static_cast<SLWImage*>(r->pImage);
    if (valid && bpp > 0 && SizedDesc(like, x1 - x0, y1 - y0, &d) &&
        PrepareDestination(dst, d, !cut)) {
      SLWImageBuffer* out = SLWImage::GetPlane(dst, 0);
      const int32_t outLine = dst->desc.BytPerLn;
      for (int32_t i = 0; i < placed; ++i) {
        const SLWContentSource& s = sources[i];
        const SLWImage* src = s.pImage;
        const SLWImageBuffer* plane = SLWImage::GetPlane(src, 0);
        const int32_t* p = s.placement;
        if (!cut) {
          const Crop crop = CropOf(&s, src->desc.Width, src->desc.Height);
          CopyBlock(out, outLine, p[0], p[1], plane, src->desc.BytPerLn, crop.left, crop.top, p[2],
                    p[3], bpp);
        } else {
          // The overlap of the source's place with the cut, in composite pixels. A source over
          // columns 100 to 200 and a cut over 150 to 250 share 150 to 200, so 50 columns go to
          // column 0 of the destination.
          const int32_t ix0 = std::max(p[0], x0), iy0 = std::max(p[1], y0);
          const int32_t ix1 = std::min(p[0] + p[2], x1), iy1 = std::min(p[1] + p[3], y1);
          CopyBlock(out, outLine, ix0 - x0, iy0 - y0, plane, src->desc.BytPerLn, ix0 - p[0],
                    iy0 - p[1], ix1 - ix0, iy1 - iy0, bpp);
        }
      }
      out->state = 1;
      r->tmTick = SLWImageBuffer::Stamp(out, r->tmTick);
      if (r->pDesc != nullptr) CopyImageDesc(r->pDesc, &dst->desc);
      done = true;
    }
  }
  // Runs over the collected sources rather than the placed ones, and whether or not the copy
  // succeeded, so every image still marked as locked is released.
  for (int32_t i = 0; i < collected; ++i) {
    SLWContentSource& s = sources[i];
    if (s.bLocked != 0 && s.pEntry->ReleaseImage(s.pImage, r->timeout) != 1) released = false;
    ClearWorkingFields(&s);
  }
  if (placed == 0) return Refuse(r, kErrCacheNotFound);
  if (!done || !released) return Refuse(r, kErrCacheReadFailed);
  r->err = 0;
  return 1;
}

// ---- dump

void FormatContentDumpName(char* out, size_t size, const char* folder, int32_t idSource,
                           int32_t iSource, uint64_t stamp, uint64_t duration, int32_t state,
                           int32_t position, bool isWritePosition) {
  // The stamp is read as a FILETIME, a count of 100-nanosecond units, split into its low and high
  // halves.
  lwos::FILETIME time{static_cast<uint32_t>(stamp), static_cast<uint32_t>(stamp >> 32)};
  lwos::SYSTEMTIME parts{};
  if (!lwos::FileTimeToSystemTime(&time, &parts)) parts = lwos::SYSTEMTIME{};
  int32_t remainder = 0;
  lwos::FILETIME rebuilt{};
  if (lwos::SystemTimeToFileTime(&parts, &rebuilt)) {
    // SYSTEMTIME stops at milliseconds, so converting back and subtracting leaves the units lost,
    // 0 to 9999. A stamp 1234567 units past a full second prints as 123 milliseconds and remainder
    // 4567. The low halves suffice because unsigned subtraction wraps correctly.
    remainder = static_cast<int32_t>(time.dwLowDateTime - rebuilt.dwLowDateTime);
  }
  // Slots in reading or writing are both labelled unknown.
  const char* text = state == kSlotFilled ? "filled" : state == kSlotEmpty ? "empty" : "unknown";
  std::snprintf(out, size, "%sCache_%i_%i__%i-%i-%i-%i--%i__%.0f__%s__%i%s.bmp",
                folder != nullptr ? folder : "", idSource, iSource, parts.wHour, parts.wMinute,
                parts.wSecond, parts.wMilliseconds, remainder, static_cast<double>(duration), text,
                position, isWritePosition ? "_F" : "");
}

int SLWContentCache::DumpBitmaps() {
  char path[1024];
  for (SLWContentCacheEntry* e = entries.head; e != nullptr; e = e->next) {
    for (int32_t i = 0; i < e->RingSize(); ++i) {
      const SLWImage* image = e->ring.data[i];
      // Images without valid content are passed over, so the positions in the file names may have
      // gaps. The result of a save is not looked at, and the dump goes on with the next image.
      if (SLWImage::IsValid(image) != 1) continue;
      const SLWContentCacheSlot& s = e->slots.data[i];
      FormatContentDumpName(path, sizeof(path), GlobalDefaultSavePath, e->idSource, e->iSource,
                            s.tmStamp, s.tmDuration, s.state, i, i == e->iWrite);
      SaveImagePlaneBmp(image, 0, path, 0);
    }
  }
  return 1;
}

}  // namespace lw

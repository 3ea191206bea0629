/*
 * Turns a master's presentation message into changes of the presenter's clients, slots and cached
 * pictures, and builds the display list offered in return. A message is first checked and mapped
 * by ParsePresentationMessage; ApplyContentRecords then takes its records in order, so a later
 * record sees what an earlier one changed. Most handlers store the new values in the addressed
 * clients and set dirty flags for a later push, while view modes and output masks go through the
 * INetOutputAccess object. Slots name pictures by cache id, so a cached picture is dropped through
 * the slot that lets go of it. Nothing here takes a lock.
 */
#include "core/presentation/net_presentation.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "core/imaging/images/image_files.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/runtime/files/file_names.h"

namespace LWRunTimeEnvironement {
namespace {

// The request code is at byte 0 of the header, the link count at byte 8 and the record count at
// byte 12; bytes 4 to 7 are not read.
constexpr size_t kHeaderBytes = 16;
constexpr int kErrMissing = 5;
constexpr int kErrNoRoom = 43;

// Copied rather than cast, because a word in a message need not be aligned: payloads of odd length
// shift what follows them.
int32_t ReadWord(const uint8_t* at) {
  int32_t value = 0;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

// A compound without a data set counts as no display at all, whatever its kind; BuildDisplayList
// skips those that give -1.
int32_t CompoundKind(const lw::SLWCalibCompound& c) {
  if (c.uidCompoundDS < 0) return -1;
  if (lw::IsCompoundOfKind(&c, kNetDisplayCompound)) return kNetDisplayCompound;
  if (lw::IsCompoundOfKind(&c, kNetDisplaySuperCompound)) return kNetDisplaySuperCompound;
  return -1;
}

// Copies at most 71 bytes of the name and writes no terminator. It relies on the descriptor having
// been zeroed by Reset, which its constructor does.
void FillCommon(SLWDisplayDesc* d, int32_t agentId, const char* coreName) {
  d->requestCode = kNetPresenterRequestCode;
  d->agentId = agentId;
  if (coreName != nullptr) {
    const size_t n = strnlen(coreName, sizeof(d->coreName) - 1);
    std::memcpy(d->coreName, coreName, n);
  }
}

// Without a matching client the link fields keep the zeros of Reset. Number and kind must both
// match, since a device and a compound may share a number.
void Mark(SLWDisplayDesc* d, const std::vector<SLWNetDisplayClient>& clients) {
  for (const SLWNetDisplayClient& c : clients) {
    if (c.number == d->number && c.kind == d->kind) {
      d->bLinked = 1;
      d->linkState = c.state;
    }
  }
}

const SLWDisplayDesc* FindDesc(const std::vector<SLWDisplayDesc>& list, int32_t number,
                               int32_t kind) {
  for (const SLWDisplayDesc& d : list) {
    if (d.number == number && d.kind == kind) return &d;
  }
  return nullptr;
}

}  // namespace

void SLWDisplayDesc::Reset() {
  // Clears padding and unused text too, so a descriptor sent as raw bytes carries no leftovers. It
  // also supplies the terminators that later copies into the text fields count on.
  std::memset(this, 0, sizeof(*this));
  requestCode = 39;
  agentId = -1;
}

// There is no range check here: i must be below the link count of a view that
// ParsePresentationMessage accepted. The same holds for Record and PayloadLength with the record
// count.
SLWNetLinkRequest SLWNetPresentationView::Link(uint32_t i) const {
  SLWNetLinkRequest request;
  std::memcpy(&request, base + kHeaderBytes + size_t{i} * sizeof(request), sizeof(request));
  return request;
}

lw::SLWNetCorrectionState SLWNetPresentationView::Record(uint32_t i) const {
  lw::SLWNetCorrectionState record;
  std::memcpy(&record, base + kHeaderBytes + size_t{i} * sizeof(record), sizeof(record));
  return record;
}

uint32_t SLWNetPresentationView::PayloadLength(uint32_t i) const {
  // The length is the word at byte 424 of a 428-byte record. For record 2 it lies at 16 + 2 * 428
  // + 424 = 1296. A negative word turns into a huge unsigned length, which the parser's comparison
  // with the remaining bytes refuses.
  return static_cast<uint32_t>(ReadWord(base + kHeaderBytes + size_t{i} * 428 + 424));
}

int ParsePresentationMessage(const void* data, size_t size, SLWNetPresentationView* view,
                             int* error) {
  *error = 0;
  if (data == nullptr || view == nullptr) {
    *error = kErrMissing;
    return 0;
  }
  *view = SLWNetPresentationView{};
  if (size < kHeaderBytes) {
    *error = kErrNoRoom;
    return -1;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  view->base = bytes;
  view->size = size;
  view->requestCode = ReadWord(bytes);
  view->links = static_cast<uint32_t>(ReadWord(bytes + 8));
  view->records = static_cast<uint32_t>(ReadWord(bytes + 12));
  // Cannot wrap, as a size below the header was refused above. The products that follow are 64
  // bits wide, so a huge count cannot overflow into a small one.
  const uint64_t room = size - kHeaderBytes;
  // Both lists begin at the header's end; senders put one kind per message.
  if (uint64_t{view->links} * sizeof(SLWNetLinkRequest) > room ||
      uint64_t{view->records} * sizeof(lw::SLWNetCorrectionState) > room) {
    *error = kErrNoRoom;
    return -1;
  }
  // Payloads lie back to back after the last record. With two records of payload lengths 10 and 20
  // they begin at 16 + 856 = 872 and 882, and end at 902.
  uint64_t at = kHeaderBytes + uint64_t{view->records} * sizeof(lw::SLWNetCorrectionState);
  view->payloadOffsets.reserve(view->records);
  for (uint32_t i = 0; i < view->records; ++i) {
    const uint64_t length = view->PayloadLength(i);
    // Compares with what is left instead of adding first. The position never passes size, so the
    // subtraction cannot wrap.
    if (length > size - at) {
      // With the offsets gone their number no longer equals the record count, so
      // ApplyContentRecords refuses this view too.
      view->payloadOffsets.clear();
      *error = kErrNoRoom;
      return -1;
    }
    view->payloadOffsets.push_back(static_cast<size_t>(at));
    at += length;
  }
  return 1;
}

SLWNetClientShapes* SLWNetDisplayClient::Shapes() {
  // Made on demand, so clients that get no grid or mask hold none. Callers test for null and then
  // leave the client unmarked.
  if (shapes == nullptr) shapes.reset(new (std::nothrow) SLWNetClientShapes);
  return shapes.get();
}

void NetPresentationContent::ResetSlots() {
  slots.assign(1, SLWNetContentSlot{});
}

// The result points into the vector of clients and is good only until that vector grows or
// shrinks.
SLWNetDisplayClient* NetPresentationContent::FindClient(int32_t number, int32_t kind) {
  for (SLWNetDisplayClient& c : clients) {
    if (c.number == number && c.kind == kind) return &c;
  }
  return nullptr;
}

void NetPresentationContent::ReleaseClientSlot(const SLWNetDisplayClient& client) {
  // A slot with number -1 serves a whole kind, so it must not go away with a single client.
  if (client.number < 0) return;
  std::erase_if(slots, [&](const SLWNetContentSlot& s) {
    return s.targetKind == client.kind && s.number == client.number;
  });
}

// An exact match wins wherever it stands in the list. With slots for numbers -1 and 2 of one kind,
// client 2 gets its own slot and client 5 the shared one; a kind without either gives null.
const SLWNetContentSlot* NetPresentationContent::SlotFor(const SLWNetDisplayClient& client) const {
  const SLWNetContentSlot* any = nullptr;
  for (const SLWNetContentSlot& s : slots) {
    if (s.targetKind != client.kind) continue;
    if (s.number == client.number) return &s;
    if (s.number == -1 && any == nullptr) any = &s;
  }
  return any;
}

// Kind and number filter first, then the state when activeOnly is set. The count is of the clients
// addressed, whatever apply did with them.
template <typename F>
int NetPresentationContent::ForTargets(const lw::SLWNetCorrectionState& record, bool activeOnly,
                                       F&& apply) {
  int count = 0;
  for (SLWNetDisplayClient& c : clients) {
    if (c.kind != record.iValue1) continue;
    if (record.iValue2 != -1 && c.number != record.iValue2) continue;
    if (activeOnly && c.state != kNetClientActive) continue;
    apply(c);
    ++count;
  }
  return count;
}

// Serves colour records, which touch active clients and mark as little as needed, and slot
// records, which store the values in inactive clients as well and always ask for a new picture.
int NetPresentationContent::ApplyColourRecord(const lw::SLWNetCorrectionState& record,
                                              bool activeOnly) {
  return ForTargets(record, activeOnly, [&](SLWNetDisplayClient& c) {
    if (activeOnly) {
      // Compared before the fields are overwritten below, or no difference would be left to see.
      // Of the flag word just bit 0x10 forces a rebuild: 0x01 to 0x11 does, 0x10 to 0x11 marks the
      // colour alone if value and mode are unchanged.
      const bool rebuild = ((c.fColour ^ record.iValue4) & 0x10) != 0 ||
                           c.colourValue != record.iValue5 || c.displayMode != record.iWord412;
      c.MarkDirty(rebuild ? kNetDirtyPicture | kNetDirtyColour : kNetDirtyColour);
    } else {
      c.MarkDirty(kNetDirtyPicture);
    }
    c.fColour = record.iValue4;
    c.colourValue = record.iValue5;
    c.colour = record.colorFactors;
    // Set but never cleared here, so a change stays noted when a second record with the same mode
    // follows.
    if (c.displayMode != record.iWord412) c.bModeChanged = 1;
    c.displayMode = record.iWord412;
    c.contentWidth = record.iWord416;
    c.contentHeight = record.iWord420;
  });
}

namespace {

constexpr uint32_t kImageDescBytes = sizeof(lw::SLWImageDesc);

// The descriptor at the head of a payload that holds its whole picture, or false.
bool PictureInPayload(const uint8_t* payload, uint32_t length, lw::SLWImageDesc* desc) {
  // Must come before the copy, which reads a full descriptor from the payload. A payload with a
  // descriptor and no pixels is refused as well.
  if (length <= kImageDescBytes) return false;
  std::memcpy(desc, payload, kImageDescBytes);
  // The descriptor comes from the message, so its own checks run before its byte count is used.
  // The sum is formed in 64 bits and cannot wrap.
  return lw::IsValidImageDesc(desc) == 1 && lw::IsConsistentImageDesc(desc) == 1 &&
         uint64_t{length} >= uint64_t{kImageDescBytes} + static_cast<uint64_t>(desc->BytPerBm);
}

std::string LastComponent(const char* name) {
  return lw::GetFileNamePart(name);
}

}  // namespace

SLWNetImageCacheEntry* NetPresentationContent::FindCacheEntry(int32_t id) {
  if (id < 0) return nullptr;
  for (SLWNetImageCacheEntry& e : cache) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

const lw::SLWImage* NetPresentationContent::CachedPicture(int32_t id) const {
  for (const SLWNetImageCacheEntry& e : cache) {
    if (e.id == id && id >= 0) return &e.picture;
  }
  return nullptr;
}

// The cache is a list, so the returned pointer stays good while other entries come and go.
SLWNetImageCacheEntry* NetPresentationContent::MakeCacheEntry(const lw::SLWImageDesc& desc,
                                                              const uint8_t* pixels,
                                                              const char* name) {
  lw::SLWImageDesc one = desc;
  one.tDesired = 1;
  if (lw::IsValidImageDesc(&one) != 1 || lw::IsConsistentImageDesc(&one) != 1) return nullptr;
  try {
    cache.emplace_back();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  SLWNetImageCacheEntry& entry = cache.back();
  // The entry is filled in place inside the list; a failure takes it out again, so no entry
  // without pixels or id remains.
  if (lw::SLWImage::Create(&entry.picture, &one, 0) != 1 ||
      lw::SLWImage::SetPlaneBytes(&entry.picture, 0, pixels) != 1) {
    cache.pop_back();
    return nullptr;
  }
  // Ids restart when the cache is empty or the counter runs over.
  if (cache.size() == 1 || lastImageId == INT32_MAX) lastImageId = -1;
  // The new entry is already counted in the size tested above, so a size of 1 means the cache was
  // empty; the counter then goes from -1 to 0 and the entry gets id 0.
  entry.id = ++lastImageId;
  if (name != nullptr) std::snprintf(entry.name, sizeof(entry.name), "%s", name);
  return &entry;
}

void NetPresentationContent::ReleaseSlot(SLWNetContentSlot* slot) {
  const int32_t id = slot->imageId;
  slot->contentKind = kNetContentNone;
  if (id < 0) return;
  // Cleared before the search below; otherwise this slot would itself count as naming the picture
  // and the entry would never go.
  slot->imageId = -1;
  const bool named = std::any_of(slots.begin(), slots.end(),
                                 [&](const SLWNetContentSlot& s) { return s.imageId == id; });
  if (!named) cache.remove_if([&](const SLWNetImageCacheEntry& e) { return e.id == id; });
}

void NetPresentationContent::ClearCache() {
  cache.clear();
  lastImageId = -1;
}

SLWNetImageCacheEntry* NetPresentationContent::LoadIntoCache(const char* path,
                                                             const char* name) {
  cv::Mat loaded;
  lw::SLWImageDesc desc;
  if (!lw::DecodeImageFile(path, lw::ImageDecoding::kColour, &loaded) || !loaded.isContinuous() ||
      lw::ImageDescFromIplImage(&loaded, &desc) != 1) {
    return nullptr;
  }
  // The decoder's lines are not padded; a cache picture's may be.
  const size_t line = loaded.cols * loaded.elemSize();
  // Rows are placed at multiples of BytPerLn, and the zeroed buffer supplies the padding. For 5
  // pixels of 3 bytes and a BytPerLn of 16, each row copies 15 bytes, one zero follows, and row 2
  // begins at byte 32.
  std::vector<uint8_t> pixels(static_cast<size_t>(desc.BytPerBm), 0);
  for (int y = 0; y < loaded.rows; ++y) {
    std::memcpy(pixels.data() + static_cast<size_t>(y) * desc.BytPerLn, loaded.ptr(y), line);
  }
  return MakeCacheEntry(desc, pixels.data(), name);
}

bool NetPresentationContent::TakeFilePicture(SLWNetContentSlot* slot, const uint8_t* payload,
                                             uint32_t length) {
  // A picture cached under this name wins over the payload, which is then not read. Inline
  // pictures are stored with their name as well and can match here. The name is not empty:
  // ApplySlotRecord turns a file slot without one into an empty slot first.
  for (const SLWNetImageCacheEntry& e : cache) {
    if (std::strncmp(e.name, slot->fileName, sizeof(e.name)) == 0) {
      slot->imageId = e.id;
      return true;
    }
  }
  lw::SLWImageDesc desc;
  SLWNetImageCacheEntry* entry = nullptr;
  if (PictureInPayload(payload, length, &desc)) {
    entry = MakeCacheEntry(desc, payload + kImageDescBytes, slot->fileName);
  } else if (outputs != nullptr) {
    const std::string folder = outputs->DataExchangeFolder();
    const std::string file = LastComponent(slot->fileName);
    // Only a plain name inside the exchange folder: the master names no other path here.
    if (!folder.empty() && !file.empty() && file != "." && file != ".." &&
        file.find('/') == std::string::npos) {
      entry = LoadIntoCache((folder + file).c_str(), slot->fileName);
    }
  }
  if (entry == nullptr) return false;
  slot->imageId = entry->id;
  return true;
}

bool NetPresentationContent::TakeInlinePicture(SLWNetContentSlot* slot, const char* name,
                                               const uint8_t* payload, uint32_t length) {
  lw::SLWImageDesc desc;
  if (!PictureInPayload(payload, length, &desc)) return false;
  desc.tDesired = 1;
  // The entry keeps its id through the refill, so the slot needs no change. If the refill fails,
  // the caller releases the slot and with it the entry, unless another slot names it.
  if (SLWNetImageCacheEntry* entry = FindCacheEntry(slot->imageId)) {
    // Refilled in place; made again only for another size or layout.
    lw::SLWImage& picture = entry->picture;
    const bool same = picture.desc.Width == desc.Width && picture.desc.Height == desc.Height &&
                      picture.desc.tImage == desc.tImage &&
                      picture.desc.tOrientate == desc.tOrientate &&
                      picture.desc.BytPerBm == desc.BytPerBm;
    if ((same || lw::SLWImage::Create(&picture, &desc, 0) == 1) &&
        lw::SLWImage::SetPlaneBytes(&picture, 0, payload + kImageDescBytes) == 1) {
      return true;
    }
    return false;
  }
  SLWNetImageCacheEntry* entry = MakeCacheEntry(desc, payload + kImageDescBytes, name);
  if (entry == nullptr) return false;
  slot->imageId = entry->id;
  return true;
}

// Works in a fixed order: find or make the slot, give up an outdated picture, store the new
// content, mark the clients, then fetch the picture. The clients are marked even when no picture
// can be had, so that they stop showing the old one.
int NetPresentationContent::ApplySlotRecord(const lw::SLWNetCorrectionState& record,
                                            const uint8_t* payload, uint32_t length) {
  const int32_t kind = record.iValue1;
  const int32_t number = record.iValue2 < -1 ? -1 : record.iValue2;
  if (number == -1) {
    // A record for every client of the kind replaces the per-display slots of that kind.
    for (SLWNetContentSlot& s : slots) {
      // Releasing comes before erasing, because ReleaseSlot is what drops the cached pictures that
      // no slot names any more.
      if (s.targetKind == kind && s.number >= 0) ReleaseSlot(&s);
    }
    std::erase_if(slots, [&](const SLWNetContentSlot& s) {
      return s.targetKind == kind && s.number >= 0;
    });
  }
  char name[260] = {};
  // One byte fewer than the array is copied, so the name ends in a zero even when the block is
  // full of text.
  std::memcpy(name, record.block, sizeof(name) - 1);
  SLWNetContentSlot* slot = nullptr;
  for (SLWNetContentSlot& s : slots) {
    if (s.targetKind == kind && s.number == number) slot = &s;
  }
  if (slot != nullptr) {
    // Sending the same file name again keeps the picture, and the load further down is skipped
    // since imageId is still set. Going from one file to another, or to another content kind,
    // releases it.
    const bool same = slot->contentKind == record.iCommandParam &&
                      (record.iCommandParam != kNetContentFile ||
                       std::strncmp(slot->fileName, name, sizeof(name)) == 0);
    // An inline picture keeps its entry to be refilled.
    if (!same) ReleaseSlot(slot);
  } else {
    // Leaves before the colour values are applied, so a record that finds no room changes no
    // client.
    if (slots.size() >= kMaxContentSlots) return 0;
    slots.push_back(SLWNetContentSlot{});
    // Taken after the insertion, which may move the whole vector.
    slot = &slots.back();
    slot->targetKind = kind;
    slot->number = number;
  }
  slot->contentKind = record.iCommandParam;
  slot->option = record.iValue3;
  if (slot->contentKind == kNetContentFile) {
    // Cleared first, so that no tail of a longer former name stays behind the new one.
    std::memset(slot->fileName, 0, sizeof(slot->fileName));
    std::memcpy(slot->fileName, name, strnlen(name, sizeof(name)));
    if (slot->fileName[0] == 0) slot->contentKind = kNetContentNone;
  }
  const int marked = ApplyColourRecord(record, false);
  bool pictured = true;
  if (slot->contentKind == kNetContentFile && slot->imageId < 0) {
    pictured = TakeFilePicture(slot, payload, length);
  } else if (slot->contentKind == kNetContentInline) {
    pictured = TakeInlinePicture(slot, name, payload, length);
  }
  // Sets the content kind to none as well, so the slot never claims a picture it does not have.
  if (!pictured) ReleaseSlot(slot);
  return marked;
}

// Needs four floats, 16 bytes; further bytes are ignored. Inactive clients are passed over and do
// not get the values later.
int NetPresentationContent::ApplyViewValues(const lw::SLWNetCorrectionState& record,
                                            const uint8_t* payload, uint32_t length) {
  if (length < 16) return 0;
  float values[4];
  std::memcpy(values, payload, sizeof(values));
  return ForTargets(record, true, [&](SLWNetDisplayClient& c) {
    std::memcpy(c.viewValues, values, sizeof(values));
    c.MarkDirty(kNetDirtyView);
  });
}

// Takes modes 0, 3 and 4 for own displays and drops the rest. It returns 0 even after a write,
// since no client is marked for a push.
int NetPresentationContent::ApplyViewMode(const lw::SLWNetCorrectionState& record) {
  const int32_t mode = record.iValue3;
  if ((mode != 0 && mode != 3 && mode != 4) || record.iValue1 != kNetDisplayOwn) return 0;
  const auto await = [&](int32_t number) { AwaitViewMode(number, mode); };
  // The view mode goes straight into an active output's view record, not through a push; a
  // display not active yet keeps it for its output, and so does one whose output could not take
  // it (an output that ends under the presenter, whose display is then linked again).
  ForTargets(record, false, [&](SLWNetDisplayClient& c) {
    if (c.state != kNetClientActive) {
      await(c.number);
    } else if (outputs != nullptr && c.pOutputDataSet != nullptr &&
               outputs->WriteViewMode(&c, mode) < 0) {
      await(c.number);
    }
  });
  // A display whose link request still waits in the queue has no client yet.
  if (FindClient(record.iValue2, kNetDisplayOwn) == nullptr) await(record.iValue2);
  return 0;
}

void NetPresentationContent::AwaitViewMode(int32_t number, int32_t mode) {
  // Also covers a view mode record addressed to every display: its number -1 can reach this point
  // and must not become a key.
  if (number < 0) return;
  try {
    // At the bound of 64 a display already in the map still gets its newer mode; a new one is left
    // out.
    if (awaitedViewModes.size() < kMaxAwaitedViewModes || awaitedViewModes.contains(number)) {
      awaitedViewModes[number] = mode;
    }
  } catch (const std::bad_alloc&) {
    // Without memory the mode is not kept: the display opens at the level it had.
  }
}

// The mode is handed out once. A second call for the same display gives -1 until another mode is
// kept.
int32_t NetPresentationContent::TakeAwaitedViewMode(int32_t number) {
  const auto found = awaitedViewModes.find(number);
  if (found == awaitedViewModes.end()) return -1;
  const int32_t mode = found->second;
  awaitedViewModes.erase(found);
  return mode;
}

SLWNetDisplayClient* NetPresentationContent::ActiveClient(int32_t number, int32_t kind) {
  SLWNetDisplayClient* c = number >= 0 ? FindClient(number, kind) : nullptr;
  return c != nullptr && c->state == kNetClientActive ? c : nullptr;
}

namespace {

// A grid read whole or not at all: a payload cut short leaves the client's grid as it was.
bool ReadGridInto(lw::SLWWarpGrid* target, const uint8_t* payload, uint32_t length) {
  lw::SLWWarpGrid scratch;
  const uint8_t* cursor = payload;
  return lw::SLWWarpGrid::ReadFromMemory(&scratch, &cursor, payload + length) == 1 &&
         lw::SLWWarpGrid::Assign(target, &scratch) == 1;
}

}  // namespace

int NetPresentationContent::ApplyGridA(const lw::SLWNetCorrectionState& record,
                                       const uint8_t* payload, uint32_t length) {
  // Grid A goes to one own display at a time: number -1 finds no client in ActiveClient, unlike
  // for grid B.
  if (record.iValue1 != kNetDisplayOwn) return 0;
  SLWNetDisplayClient* c = ActiveClient(record.iValue2, kNetDisplayOwn);
  SLWNetClientShapes* shapes = c != nullptr ? c->Shapes() : nullptr;
  if (shapes == nullptr || !ReadGridInto(&shapes->gridA, payload, length)) return 0;
  c->MarkDirty(kNetDirtyGridA);
  return 1;
}

int NetPresentationContent::ApplyGridB(const lw::SLWNetCorrectionState& record,
                                       const uint8_t* payload, uint32_t length) {
  if (length == 0) return 0;
  // For command parameter 9 the flags are 0x08 | 0x01 = 0x09, otherwise 0x08.
  const int32_t dirty =
      record.iCommandParam == kNetGridRebuildsPicture ? kNetDirtyGridB | kNetDirtyPicture
                                                      : kNetDirtyGridB;
  if (record.iValue2 != -1) {
    SLWNetDisplayClient* c = ActiveClient(record.iValue2, record.iValue1);
    SLWNetClientShapes* shapes = c != nullptr ? c->Shapes() : nullptr;
    if (shapes == nullptr || !ReadGridInto(&shapes->gridB, payload, length)) return 0;
    c->MarkDirty(dirty);
    return 1;
  }
  // One grid for every client of the kind: read once, copied into each.
  lw::SLWWarpGrid scratch;
  const uint8_t* cursor = payload;
  if (lw::SLWWarpGrid::ReadFromMemory(&scratch, &cursor, payload + length) != 1) return 0;
  return ForTargets(record, true, [&](SLWNetDisplayClient& c) {
    SLWNetClientShapes* shapes = c.Shapes();
    if (shapes != nullptr && lw::SLWWarpGrid::Assign(&shapes->gridB, &scratch) == 1) {
      c.MarkDirty(dirty);
    }
  });
}

// Updates the mask layer of one active super compound and switches the client into or out of mask
// mode as the layer gains or loses its picture. It returns 1 once the layer is taken, even if
// nothing had to be marked.
int NetPresentationContent::ApplyClientMask(const lw::SLWNetCorrectionState& record,
                                            const uint8_t* payload, uint32_t length) {
  if (record.iValue1 != kNetDisplaySuperCompound) return 0;
  SLWNetDisplayClient* c = ActiveClient(record.iValue2, kNetDisplaySuperCompound);
  if (c == nullptr || c->idCompoundDataSet < 0) return 0;
  SLWNetClientShapes* shapes = c->Shapes();
  // Read over a copy, so that a layer cut short leaves the client's as it was.
  lw::SLWMaskLayer scratch;
  const uint8_t* cursor = payload;
  // The order of the chain matters: the scratch layer starts as the client's, the entry is read
  // over it, and the client's layer is replaced last.
  if (shapes == nullptr || !scratch.CopyFrom(shapes->maskLayer) ||
      lw::ReadCorrectionEntry(&cursor, payload + length, &scratch) != 1 ||
      !shapes->maskLayer.CopyFrom(scratch)) {
    return 0;
  }
  const uint32_t flags = shapes->maskLayer.changeBits;
  const bool picture = lw::SLWImage::GetFirstPlane(&shapes->maskLayer.image) != nullptr;
  bool toMask = false;
  bool shown = false;
  if ((flags & lw::kLayerChangedImage) != 0) {
    if (picture) {
      toMask = c->displayMode != kNetModeMask;
      // The mode is saved only on entering mask mode; a second picture would otherwise save 6 over
      // it. From mode 3 the first picture gives saved 3 and shown 6, a second leaves both, and
      // removing the picture restores 3 and sets saved to 0.
      if (toMask) c->savedMode = c->displayMode;
      c->displayMode = kNetModeMask;
      shown = true;
    } else if (c->displayMode == kNetModeMask) {
      c->displayMode = c->savedMode;
      c->savedMode = 0;
      shown = true;
    }
  }
  if (shown) {
    c->MarkDirty(kNetDirtyPicture);
    c->bModeChanged = 1;
  }
  // Entering mask mode marks a reset in place of the plain mask flag, giving 0x01 | 0x40 = 0x41
  // for a clean client. A layer with both changes that arrives in mask mode gives 0x01 | 0x20 =
  // 0x21.
  if (toMask) {
    c->MarkDirty(kNetDirtyMaskReset);
  } else if ((flags & lw::kLayerChangedMask) != 0) {
    c->MarkDirty(kNetDirtyMask);
  }
  return 1;
}

int NetPresentationContent::ApplyContentRecords(const SLWNetPresentationView& view, int* error,
                                                int* changes) {
  *error = 0;
  *changes = 0;
  // A message of link requests has no records and ends here. The second test catches a view whose
  // payload offsets were not filled, which Payload would index past the end.
  if (view.records == 0 || view.payloadOffsets.size() != view.records) {
    *error = kErrMissing;
    return 0;
  }
  for (uint32_t i = 0; i < view.records; ++i) {
    const lw::SLWNetCorrectionState record = view.Record(i);
    switch (record.tCommand) {
      case kNetRecordSlot:
        *changes += ApplySlotRecord(record, view.Payload(i), view.PayloadLength(i));
        break;
      case kNetRecordColour:
        *changes += ApplyColourRecord(record, true);
        break;
      case kNetRecordViewValues:
        *changes += ApplyViewValues(record, view.Payload(i), view.PayloadLength(i));
        break;
      case kNetRecordViewMode:
        ApplyViewMode(record);
        break;
      case kNetRecordGridA:
        *changes += ApplyGridA(record, view.Payload(i), view.PayloadLength(i));
        break;
      case kNetRecordGridB:
        *changes += ApplyGridB(record, view.Payload(i), view.PayloadLength(i));
        break;
      case kNetRecordOutputMask:
        if (outputs != nullptr && record.iValue1 == kNetDisplayOwn) {
          SLWNetDisplayClient* c = ActiveClient(record.iValue2, kNetDisplayOwn);
          if (c != nullptr) outputs->ReadOutputMask(c, view.Payload(i), view.PayloadLength(i));
        }
        break;
      case kNetRecordClientMask:
        *changes += ApplyClientMask(record, view.Payload(i), view.PayloadLength(i));
        break;
      // An unknown record type is passed over, and the records after it are still applied.
      default:
        break;
    }
  }
  return 1;
}

bool BuildDisplayList(const DeviceInfoArray& devices, const CalibCompoundArray& compounds,
                      const std::vector<SLWNetDisplayClient>& clients, int32_t agentId,
                      const char* coreName, const std::vector<SLWDisplayDesc>& previous,
                      std::vector<SLWDisplayDesc>* list) {
  list->clear();
  for (int32_t i = 0; i < devices.count; ++i) {
    const lw::SLWDeviceInfo& dev = devices.data[i];
    if (dev.bPresent == 0) continue;
    SLWDisplayDesc d;
    d.number = dev.resID;
    d.iMonitor = dev.iWord0;
    d.kind = kNetDisplayOwn;
    d.iSysEnum = dev.iSysEnum;
    d.iDevWord = dev.iIndex;
    d.fDevValue = static_cast<float>(dev.refreshRate);
    d.tDevClass = dev.tDevClass;
    d.width = dev.rDimW;
    d.height = dev.rDimH;
    const int32_t split[6] = {dev.splitRow, dev.splitCol, dev.splitRowQ,
                              dev.splitColQ, dev.splitOrgDispW, dev.splitOrgDispH};
    std::memcpy(d.split, split, sizeof(split));
    std::memcpy(d.descStr, dev.descStr, sizeof(d.descStr));
    // The source text may fill all 128 characters, so the last one is given up for a terminator.
    d.descStr[127] = 0;
    FillCommon(&d, agentId, coreName);
    Mark(&d, clients);
    list->push_back(d);
  }
  for (int32_t i = 0; i < compounds.count; ++i) {
    const lw::SLWCalibCompound& c = compounds.data[i];
    const int32_t kind = CompoundKind(c);
    if (kind < 0) continue;
    SLWDisplayDesc d;
    d.number = lw::CompoundKeyOfKind(&c, kind);
    d.kind = kind;
    d.iSysEnum = -1;
    d.tDevClass = 2;
    std::memcpy(d.compoundTime, reinterpret_cast<const uint8_t*>(&c) + 8, sizeof(d.compoundTime));
    FillCommon(&d, agentId, coreName);
    Mark(&d, clients);
    list->push_back(d);
  }
  // Size plus a search for each new entry is enough while number and kind identify an entry: from
  // {1, 2} to {1, 3} the sizes agree, but 3 is not found. A device whose width or refresh rate
  // alone changed does not count as a difference.
  bool changed = list->size() != previous.size();
  for (const SLWDisplayDesc& d : *list) {
    const SLWDisplayDesc* old = FindDesc(previous, d.number, d.kind);
    changed = changed || old == nullptr || old->bLinked != d.bLinked ||
              old->linkState != d.linkState;
  }
  return changed;
}

}  // namespace LWRunTimeEnvironement

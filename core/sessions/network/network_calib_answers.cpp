/*
 * Turns what other cores answer into session state: file lists for the front end, resource lists,
 * compound ids, front-end visibility, and the blend data, bounds, masks, manual displays and poses
 * of their displays. A data answer enters through StoreDataAnswer, which splits the header from
 * the data. StoreRemoteData then checks the kind against the addressing and hands it to the store
 * for that kind. The stores return 1, or 0 with an error code in err. Wire data are copied out
 * with memcpy and measured against the payload size before use. The correction record and the
 * manual state are reached only through the access functions in the target, which run the work
 * handed to them.
 */
#include "core/sessions/network/network_calib_answers.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/session_start_ctrl_data.h"
#include "core/formats/file_lists.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/runtime/records/display_pose_record.h"
#include "core/runtime/records/resource_list_io.h"
#include "core/runtime/records/validity_checks.h"
#include "core/sessions/network/network_calib_transfer.h"
#include "core/sessions/network/network_extern_params.h"
#include "core/sessions/network/network_pose_files.h"
#include "core/sessions/network/network_remote_commands.h"

namespace LWRunTimeEnvironement {
namespace {

// Copies the bytes instead of writing through an int pointer, so the target needs no alignment;
// the word lands in the host's byte order.
void PutWord(uint8_t* at, int32_t value) { std::memcpy(at, &value, 4); }

// Given when the answering core is not in the run, when it reports an error of its own, or when an
// index answer is too short for its header.
constexpr int kErrNetAnswerRefused = 11;

// A null buffer or a negative count becomes 0, so callers can compare the result with unsigned
// sizes and need no null check of their own before reading.
uint32_t PayloadSize(const lw::SLWNetCtrlRequest& answer) {
  return answer.payload.data != nullptr && answer.payload.count > 0
             ? static_cast<uint32_t>(answer.payload.count)
             : 0;
}

}  // namespace

// The result points into the vector, so it holds only until the vector grows or is reordered. With
// duplicate names the first node wins.
SLWNetCalibCoreNode* CoreNamed(std::vector<SLWNetCalibCoreNode>* cores, std::string_view name) {
  auto node = std::find_if(cores->begin(), cores->end(),
                           [name](const SLWNetCalibCoreNode& n) { return n.name == name; });
  return node != cores->end() ? &*node : nullptr;
}

SLWNetCalibCoreNode* CoreOf(std::vector<SLWNetCalibCoreNode>* cores,
                            const lw::SLWNetCtrlRequest& answer) {
  // The name sits in a fixed character array that a full-length name may fill without a
  // terminator, so strnlen bounds the read.
  return CoreNamed(cores, std::string_view(answer.remoteCore,
                                           strnlen(answer.remoteCore, sizeof answer.remoteCore)));
}

bool IsCalibSetFileName(const char* name) {
  if (name == nullptr) return false;
  // Only the last dot counts: "a.b.LWS" leaves ".LWS", four characters, and passes, while
  // "set.lws.bak" leaves ".bak" and fails. A bare ".lws" passes too.
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || std::strlen(dot) != 4) return false;
  return strcasecmp(dot + 1, "lws") == 0 || strcasecmp(dot + 1, "lwe") == 0;
}

int32_t KeepCalibSetFiles(lwos::FindDataA* records, int32_t n) {
  int32_t kept = 0;
  for (int32_t i = 0; records != nullptr && i < n; ++i) {
    char* name = records[i].cFileName;
    // The terminator is forced in before the name is read as a string, since the record came from
    // another core and may lack one.
    name[sizeof records[i].cFileName - 1] = '\0';
    if (IsCalibSetFileName(name)) {
      ++kept;
    } else {
      // The record stays in its place; the empty first character is the mark by which
      // MakeCoreSetFileList skips it later. A kept name is never empty, so the mark is
      // unambiguous.
      name[0] = '\0';
    }
  }
  return kept;
}

int MakeCoreSetFileList(const std::string& coreName, const uint8_t* payload, uint32_t size,
                        lw::SLWUMA_GUICtrlData* member) {
  lw::SLWArray<lwos::FindDataA> found;
  // Evaluated in order, so the init buffer is made only once the list has been read, and its size
  // is looked at only once it exists. A failure of any of the three frees the member.
  if (lw::ReadFoundFiles(payload, size, &found) != 1 ||
      lw::CreateGUICtrlInitBuffer(member, kCtrlTypeCoreSetFiles, nullptr, 0) != 1 ||
      member->initSize < kCoreSetFilesInitBytes) {
    member->Free();
    return -1;
  }
  const int32_t kept = KeepCalibSetFiles(found.data, found.count);
  // The first word is passed on as the core sent it, or 0 without a payload. It can therefore
  // differ from the number of kept sets in word 21.
  int32_t first = 0;
  if (payload != nullptr && size >= 4) std::memcpy(&first, payload, 4);
  uint8_t* init = member->initBuffer;
  PutWord(init, first);
  // At most 71 characters go into the 72-character field, bytes 4 to 75, so its last byte is not
  // touched here. An 80-character name loses its last 9.
  std::memcpy(init + 4, coreName.data(), std::min<size_t>(coreName.size(), 71));
  PutWord(init + 80, kCoreSetFilesMark);
  PutWord(init + 84, kept);
  // Any work buffer is dropped first, so a member without kept sets ends up with none.
  lw::DestroyGUICtrlWorkBuffer(member);
  int result = 1;
  if (kept > 0) {
    if (lw::CreateGUICtrlWorkBuffer(member, static_cast<uint32_t>(kept) * sizeof(lwos::FindDataA),
                                    nullptr) != 1) {
      member->Free();
      result = -1;
    } else {
      // Packs the kept records together. The loop skips exactly the names KeepCalibSetFiles
      // cleared, so it writes kept records and fills the buffer made above: 3 kept of 10 found
      // take 3 x 320 = 960 bytes.
      uint8_t* out = member->workBuffer;
      for (int32_t i = 0; i < found.count; ++i) {
        if (found.data[i].cFileName[0] == '\0') continue;
        std::memcpy(out, &found.data[i], sizeof(lwos::FindDataA));
        out += sizeof(lwos::FindDataA);
      }
    }
  }
  return result;
}

bool NetDataKindFitsAddressing(int32_t kind, int32_t addressing) {
  switch (kind) {
    case 1:
    case 11:
    case 15:
      return addressing == 3;
    case 0:
    case 2:
    case 18:
    case 19:
      return addressing != 3;
    case 10:
      return true;
    default:
      return false;
  }
}

int ReadDisplayBounds(const uint8_t* data, uint32_t size, int32_t count, int32_t itemSize,
                      std::vector<SLWNetDisplayBounds>* bounds) {
  bounds->clear();
  // The product is taken in 64 bits: 300,000,000 items need 6,000,000,000 bytes, which in 32 bits
  // would wrap to 1,705,032,704 and could pass for a size that fits.
  if (itemSize != static_cast<int32_t>(kNetBoundsItemBytes) || count < 0 ||
      (count > 0 && data == nullptr) ||
      static_cast<uint64_t>(count) * kNetBoundsItemBytes > size) {
    return 0;
  }
  // Items are read into a local vector and moved out at the end, so a bad item late in the data
  // leaves bounds empty and not half filled.
  std::vector<SLWNetDisplayBounds> read(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    SLWNetDisplayBounds& b = read[static_cast<size_t>(i)];
    const uint8_t* at = data + static_cast<size_t>(i) * kNetBoundsItemBytes;
    std::memcpy(&b.iDisplay, at, 4);
    std::memcpy(&b.left, at + 4, 4);
    std::memcpy(&b.top, at + 8, 4);
    std::memcpy(&b.right, at + 12, 4);
    std::memcpy(&b.bottom, at + 16, 4);
    // Needed besides the order test below: comparisons with NaN are false, so a NaN edge would
    // pass that test. A rectangle of zero width or height is accepted.
    const bool finite = std::isfinite(b.left) && std::isfinite(b.top) &&
                        std::isfinite(b.right) && std::isfinite(b.bottom);
    if (b.iDisplay < 0 || !finite || b.right < b.left || b.bottom < b.top) return 0;
  }
  *bounds = std::move(read);
  return 1;
}

SLWNetGuiAnswer ApplyNetGuiAnswer(const lw::SLWUMA_GUICtrlData* stateMember, int32_t decision,
                                  SLWNetCalibState* state) {
  SLWNetGuiAnswer answer;
  if (stateMember != nullptr) {
    lw::SLWSessionStart chosen;
    // Starts from the run's present option bits, so the conversion below works on the current
    // choice and not on a blank one.
    chosen.fOptions = state->fRunFlags & kRunFlagsMask;
    int32_t accepted = 0;
    if (lw::CtrlDataToSessionStart(stateMember, &accepted, &chosen) == 1) {
      // Replaces just the masked bits and keeps the rest of the run flags. This happens before the
      // decision is looked at, so going back in the same answer already sees the front-end bit set
      // here.
      state->fRunFlags = (state->fRunFlags & ~kRunFlagsMask) | chosen.fOptions | kRunFrontend;
      answer.publish = true;
    }
  }
  if (decision == LW_NOTIFY_BACK) {
    answer.decision = ENetGuiDecision::kBack;
    // A run with flags 0x1 becomes 0x3 on going back and is published again; one that already has
    // 0x2 or 0x4 goes back with its flags unchanged.
    const int32_t flags = state->fRunFlags;
    if ((flags & kRunFrontend) != 0 && (flags & (kRunInteractive | kRunManualFine)) == 0) {
      state->fRunFlags |= kRunInteractive;
      answer.publish = true;
    }
  } else if (decision == LW_NOTIFY_NEXT) {
    answer.decision = ENetGuiDecision::kFinish;
  }
  return answer;
}

int TakeResourceListAnswer(const uint8_t* payload, uint32_t size, SLWNetCalibCoreNode* node) {
  int32_t head[3] = {};
  if (payload == nullptr || size < kResourceAnswerHeadBytes) return 0;
  std::memcpy(head, payload, sizeof head);
  // Up to here the node's list is untouched, which is what 0 tells the caller. From the clear
  // below on, a failure returns -1 and the list is empty.
  if (head[0] != 0) return 0;
  node->resourceList.clear();
  // Without a list the size must be 0 as well; a size with no list is malformed.
  if (head[1] == 0) return head[2] == 0 ? 1 : -1;
  // The subtraction cannot wrap because size was checked to be at least 12 above. A payload of 112
  // bytes can hold a list of up to 100.
  if (head[2] < 0 || static_cast<uint32_t>(head[2]) > size - kResourceAnswerHeadBytes) return -1;
  const uint8_t* cursor = payload + kResourceAnswerHeadBytes;
  const uint8_t* end = cursor + head[2];
  lw::SLWPresentStartList list;
  // Every exit after the list exists goes through this, so whatever was read into it is freed on
  // success and failure alike.
  const auto done = [&list](int result) {
    list.Free();
    return result;
  };
  // The reader must stop exactly at the end the head announced; bytes left over count as a
  // malformed list.
  if (lw::ReadResourceList(&list, &cursor, end) != 1 || cursor != end) return done(-1);
  if (list.nodes.count == 0) return done(1);
  // Written again from what was read: the list the session keeps is one of its own forms.
  std::vector<uint8_t> form;
  try {
    form.assign(static_cast<size_t>(lw::GetResourceListSize(&list)), 0);
  } catch (const std::bad_alloc&) {
    return done(-1);
  }
  uint8_t* out = form.data();
  // The form becomes the node's list only after it was written in full, so a failed write leaves
  // the list empty, never partial.
  if (lw::WriteResourceList(&list, &out, form.data() + form.size()) != 1) return done(-1);
  node->resourceList = std::move(form);
  return done(1);
}

int TakeCoreResourceAnswer(std::vector<SLWNetCalibCoreNode>* cores,
                           const lw::SLWNetCtrlRequest& answer, int* error) {
  int ignored = 0;
  int* err = error != nullptr ? error : &ignored;
  *err = 0;
  // An answer to another request is no error here: 0 with err 0 tells the caller that it was not
  // meant for this function.
  if (answer.command != kNetRequestProcessDescriptions) return 0;
  SLWNetCalibCoreNode* node = CoreOf(cores, answer);
  if (node == nullptr) {
    *err = kErrNetDataNoTarget;
    return 0;
  }
  if (answer.error != 0) {
    *err = answer.error;
    return 0;
  }
  // Both 0 and -1 give the same error code, so the return value is what tells a list left as it
  // was from one that was emptied.
  const int taken = TakeResourceListAnswer(answer.payload.data, PayloadSize(answer), node);
  if (taken != 1) *err = kErrNetDataMalformed;
  return taken;
}

int TakeRemoteIndexAnswer(std::vector<SLWNetCalibCoreNode>* cores,
                          const lw::SLWNetCtrlRequest& answer, int* err) {
  // Unlike the two functions that test the answer's command, this one relies on the caller to pass
  // only data-block answers, and err must not be null.
  SLWNetCalibCoreNode* node = CoreOf(cores, answer);
  if (node == nullptr || answer.error != 0 || PayloadSize(answer) < sizeof(SLWRemoteEntry)) {
    *err = kErrNetAnswerRefused;
    return 0;
  }
  SLWRemoteEntry header;
  std::memcpy(&header, answer.payload.data, sizeof header);
  if (header.tAddressing != 3 || header.iCompound < 0) {
    *err = kErrNetDataMalformed;
    return 0;
  }
  try {
    // Ids are appended in the order the answers arrive, with no check for duplicates.
    node->receivedIds.push_back(header.iCompound);
  } catch (const std::bad_alloc&) {
    *err = kErrNetDataMemory;
    return 0;
  }
  *err = 0;
  return 1;
}

int TakeFrontendAnswer(std::vector<SLWNetCalibCoreNode>* cores, const lw::SLWNetCtrlRequest& answer,
                       int* error) {
  int ignored = 0;
  int* err = error != nullptr ? error : &ignored;
  *err = 0;
  if (answer.command != kNetRequestShowFrontend) return 0;
  SLWNetCalibCoreNode* node = CoreOf(cores, answer);
  if (node == nullptr || answer.error != 0) {
    *err = kErrNetAnswerRefused;
    return 0;
  }
  // Seven 32-bit words, the same record ShowCoreFrontendAgain sends. A longer payload is accepted
  // and its rest ignored.
  constexpr uint32_t kRecordBytes = 28;
  int32_t record[7] = {};
  if (PayloadSize(answer) < kRecordBytes) {
    *err = kErrNetDataMalformed;
    return 0;
  }
  std::memcpy(record, answer.payload.data, kRecordBytes);
  if (record[1] != kShowFrontendMessage) {
    *err = kErrNetDataMalformed;
    return 0;
  }
  // Word 3 is the visibility: 0 marks the front end hidden, any other value clears the mark.
  node->bFrontendHidden = record[3] == 0 ? 1 : 0;
  *err = 0;
  return 1;
}

int ShowCoreFrontendAgain(SLWNetCalibCoreNode* node, const SLWNetRequestSender& send) {
  if (node->bFrontendHidden == 0) return 1;
  const int32_t show[7] = {0, kShowFrontendMessage, 0, 1, 0, 0, 0};
  const auto* at = reinterpret_cast<const uint8_t*>(show);
  // An empty sender counts as not handed over. The mark is cleared only after a successful send,
  // so a later call can try again.
  if (!send || send(kNetRequestShowFrontend, node->name.c_str(), {at, at + sizeof show}) != 1) {
    return 0;
  }
  node->bFrontendHidden = 0;
  return 1;
}

namespace {

constexpr uint32_t kHeadBytes = sizeof(lw::SLWImageDesc);
// Image heads are copied straight between wire and struct, so a change in the size of the struct
// would shift all data behind them. The build stops here instead.
static_assert(kHeadBytes == 128);
constexpr size_t kPoseBytes = static_cast<size_t>(lw::kDisplayPoseSize);

// Lets a refusal be written as one return statement. It writes through err unchecked, so the
// functions that use it need a non-null err.
int Refuse(int* err, int code) {
  *err = code;
  return 0;
}

// The head as this core lays out an image of its size, format and planes: a head whose sizes are
// not its own is refused (false).
bool OwnLayout(const lw::SLWImageDesc& head, int32_t planes, lw::SLWImageDesc* own) {
  if (head.Width <= 0 || head.Height <= 0 || planes < 1) return false;
  if (lw::SLWImageDesc::Set(own, "remote", head.Width, head.Height, head.tImage, planes,
                            head.TmPerBm, head.tOrientate, 0) != 1) {
    return false;
  }
  // Plane and line sizes, channel count and channel type are computed here and compared with the
  // sender's. Later copies use the computed layout, so a head cannot claim a plane size its
  // dimensions do not give.
  return own->BytPerBm > 0 && own->BytPerBm == head.BytPerBm && own->BytPerLn == head.BytPerLn &&
         own->ChnPerPx == head.ChnPerPx && own->tChannel == head.tChannel;
}

// planes planes of the head's layout from data into image (each marked filled); the sizes were
// checked before, so only memory can fail (the image then emptied). 1; 0 err set.
int ImageFrom(const lw::SLWImageDesc& own, int32_t planes, const uint8_t* data,
              lw::SLWImage* image, int* err) {
  if (lw::SLWImage::Create(image, &own, 0) != 1 || image->planes.count < planes) {
    lw::SLWImage::Reset(image);
    return Refuse(err, kErrNetDataNoImage);
  }
  const auto bytes = static_cast<size_t>(own.BytPerBm);
  for (int32_t i = 0; i < planes; ++i) {
    // Planes lie back to back: with 400 bytes each, plane 2 starts at byte 800. The caller must
    // have run PlanesFollow for the same number of planes.
    if (lw::SLWImage::SetPlaneBytes(image, i, data + bytes * static_cast<size_t>(i)) != 1) {
      lw::SLWImage::Reset(image);
      return Refuse(err, kErrNetDataNoImage);
    }
    lw::SLWImage::GetPlane(image, i)->state = 1;
  }
  return 1;
}

// The head and what follows it: the head read, and whether planes planes of it follow whole.
bool ReadHead(const uint8_t* data, uint32_t size, lw::SLWImageDesc* head) {
  if (data == nullptr || size < kHeadBytes) return false;
  std::memcpy(static_cast<void*>(head), data, kHeadBytes);
  return true;
}

// Call only after ReadHead succeeded: it guarantees size is at least 128, without which the
// subtraction would wrap. The product is taken in 64 bits, and bytes beyond the planes are
// tolerated.
bool PlanesFollow(const lw::SLWImageDesc& head, int32_t planes, uint32_t size) {
  return static_cast<uint64_t>(static_cast<uint32_t>(head.BytPerBm)) *
             static_cast<uint64_t>(planes) <=
         size - kHeadBytes;
}

// Kinds 0 and 2: one image, float RGB or a grid of cells, into image.
int StoreOneImage(const SLWNetDataTarget& target, float ratio, const uint8_t* data,
                  uint32_t size, lw::SLWImage* image, int* err) {
  lw::SLWImageDesc head, own;
  if (!ReadHead(data, size, &head)) return Refuse(err, kErrNetDataMalformed);
  const bool cells = head.tImage == lw::LW_PF_WARP_GRID;
  if ((head.tImage != lw::LW_PF_FLOAT_RGB && !cells) || !OwnLayout(head, 1, &own) ||
      !PlanesFollow(own, 1, size)) {
    return Refuse(err, kErrNetDataMalformed);
  }
  // Float RGB goes straight into the node's image. A grid of cells is first built in a local
  // image, because it is only the input of the renderer.
  if (!cells) return ImageFrom(own, 1, data + kHeadBytes, image, err);
  lw::SLWImage grid;
  if (ImageFrom(own, 1, data + kHeadBytes, &grid, err) != 1) return 0;
  // Written as a negated comparison so that NaN is refused along with 0, the value CellRatio gives
  // when no ratio is known.
  if (!target.renderCells || !(ratio > 0.0f)) return Refuse(err, kErrNetDataNotRendered);
  lw::SLWImage rendered;
  const int result = target.renderCells(grid, ratio, &rendered);
  if (result < 0) return Refuse(err, kErrNetDataNoGrid);
  if (result == 0) return Refuse(err, kErrNetDataNotRendered);
  // The rendered image is checked for format and plane layout before it touches the node, so a
  // refusal up to this point leaves the node's earlier image in place.
  if (rendered.desc.tImage != lw::LW_PF_FLOAT_RGB || rendered.planes.count < 1 ||
      !lw::PlaneMatchesDesc(rendered.desc, rendered.planes[0])) {
    return Refuse(err, kErrNetDataNoImage);
  }
  if (!image->CopyFrom(rendered)) {
    lw::SLWImage::Reset(image);
    return Refuse(err, kErrNetDataNoImage);
  }
  return 1;
}

// Kind 1: the head with its plane count, then each plane of float channels.
int StorePlanarImage(const uint8_t* data, uint32_t size, lw::SLWImage* image, int* err) {
  lw::SLWImageDesc head, own;
  if (!ReadHead(data, size, &head)) return Refuse(err, kErrNetDataMalformed);
  // This field carries the plane count, and 0 or a negative value is taken as one plane. Four
  // planes of 1000 bytes need a payload of at least 128 + 4000 = 4128 bytes.
  const int32_t planes = std::max(head.tDesired, 1);
  if (head.tChannel != lw::LW_CH_FLOAT || !OwnLayout(head, planes, &own) ||
      !PlanesFollow(own, planes, size)) {
    return Refuse(err, kErrNetDataMalformed);
  }
  return ImageFrom(own, planes, data + kHeadBytes, image, err);
}

// The width / height of the node's compound camera image (kind 0), of its display image (kind 2).
float CellRatio(const SLWNetDisplayNode& node, int32_t kind) {
  // Gives 0 when the node has no compound or the image no size. That matters for grids of cells
  // alone, since StoreOneImage does not use the ratio for float RGB. A 1920 x 1080 image gives
  // about 1.78.
  if (node.compound == nullptr) return 0.0f;
  const lw::SLWCalibCompound& compound = node.compound->compound;
  const lw::SLWImageDesc& image = kind == kNetDataBlendImage ? compound.PrjBmp : compound.CamBmp;
  return image.Width > 0 && image.Height > 0
             ? static_cast<float>(image.Width) / static_cast<float>(image.Height)
             : 0.0f;
}

// Kind 11: the bounds of the received compound's displays.
int StoreBounds(const SLWNetDataTarget& target, const SLWRemoteEntry& header, const uint8_t* data,
                uint32_t size, int* err) {
  // The range check has to come before std::next, which must not step past the end of the list.
  if (target.receivedSets == nullptr || target.qCoreIndex >= target.receivedSets->size()) {
    return Refuse(err, kErrNetDataNoTarget);
  }
  SLWNetCompoundNode& compound = *std::next(target.receivedSets->begin(),
                                            static_cast<std::ptrdiff_t>(target.qCoreIndex));
  // The index alone is not enough: the answer must name the compound now held at that place, or
  // its bounds would land on another one.
  if (compound.compound.compoundID != header.iCompound) return Refuse(err, kErrNetDataNoTarget);
  // For this kind these two header fields hold the number of items and the size of each.
  int32_t count = header.bPayload;
  int32_t itemSize = header.qPayloadSize;
  if (count == 0 && itemSize == 0) {
    // The core gave the request's own header back: the data are whole items.
    if (size % kNetBoundsItemBytes != 0) return Refuse(err, kErrNetDataMalformed);
    // 60 bytes make 3 items, while 50 bytes were refused just above. No data at all gives 0 items,
    // and the answer succeeds without changing a display.
    count = static_cast<int32_t>(size / kNetBoundsItemBytes);
    itemSize = static_cast<int32_t>(kNetBoundsItemBytes);
  }
  std::vector<SLWNetDisplayBounds> bounds;
  if (ReadDisplayBounds(data, size, count, itemSize, &bounds) != 1) {
    return Refuse(err, kErrNetDataMalformed);
  }
  // Collects the target of each item first, in the same order as bounds, so an unknown display
  // index refuses the whole answer before anything is written.
  std::vector<SLWNetDisplayNode*> displays;
  for (const SLWNetDisplayBounds& b : bounds) {
    auto found = std::find_if(compound.displays.begin(), compound.displays.end(),
                              [&b](const SLWNetDisplayNode& d) { return d.displayIndex == b.iDisplay; });
    if (found == compound.displays.end()) return Refuse(err, kErrNetDataNoTarget);
    displays.push_back(&*found);
  }
  // Every item was found before any display changes.
  for (size_t i = 0; i < bounds.size(); ++i) {
    const SLWNetDisplayBounds& b = bounds[i];
    // The order left, top, right, bottom is the one in which the display node keeps its bounds. If
    // two items name the same display, the later one stays.
    const float box[4] = {b.left, b.top, b.right, b.bottom};
    std::copy(box, box + 4, displays[i]->bounds);
  }
  return 1;
}

// The bytes of the image that follow a pose record: its head's plane when that head is valid.
uint64_t PoseImageBytes(const uint8_t* record) {
  lw::SLWImageDesc head, own;
  std::memcpy(static_cast<void*>(&head), record + kPoseRecordImage1At, kHeadBytes);
  // 0 stands for an invalid head, and the walk in StorePoses then expects the next record directly
  // behind this one.
  return OwnLayout(head, 1, &own) ? static_cast<uint32_t>(own.BytPerBm) : 0;
}

// Kinds 18 and 19: the valid poses with their images into the node's pose buffer.
int StorePoses(const SLWNetDataTarget& target, const uint8_t* data, uint32_t size,
               SLWNetDisplayNode* node, int* err) {
  std::vector<uint8_t> poses;
  size_t at = 0;
  try {
    // at never passes size, so the unsigned difference cannot wrap. A tail shorter than one record
    // ends the walk without an error.
    while (data != nullptr && size - at >= kPoseBytes) {
      const uint8_t* record = data + at;
      const uint64_t image = PoseImageBytes(record);
      // An image that runs past the end stops the walk; the poses gathered before it are still
      // stored.
      if (image > size - at - kPoseBytes) break;
      const size_t whole = kPoseBytes + static_cast<size_t>(image);
      // An invalid pose is not copied, but the step below still passes over it and its image. A
      // 2904-byte record with a 100-byte image puts the next record 3004 bytes on, valid or not.
      if (lw::IsValidDisplayPose(record, kPoseBytes) == 1) {
        const size_t start = poses.size();
        poses.insert(poses.end(), record, record + whole);
        if (image > 0) {
          // The stamp is written into the copy, located by offset since the insert may have moved
          // the buffer. It goes byte by byte because the records have no guaranteed alignment.
          std::memcpy(poses.data() + start + kPoseRecordImage1At +
                          offsetof(lw::SLWImageDesc, TmPerBm),
                      &target.startStamp, sizeof target.startStamp);
        }
      }
      at += whole;
    }
  } catch (const std::bad_alloc&) {
    return Refuse(err, kErrNetDataMemory);
  }
  // Replaces the earlier poses as a whole, with an empty buffer if none was valid. When memory ran
  // out above, the node keeps what it had.
  node->poseBuffer = std::move(poses);
  return 1;
}

// Kind 10: the mask marks the correction record's entry, at the step that collects them.
int StoreMask(const SLWNetDataTarget& target, const std::string& coreName,
              const SLWRemoteEntry& header, const uint8_t* data, uint32_t size, int* err) {
  if (target.step != kNetStepCorrectionMasks) return 1;
  if (!target.correction) return Refuse(err, kErrNetDataOwnSetNotHeld);
  // The work captures its arguments by reference, so the access function has to run it before it
  // returns and must not keep it for later.
  return target.correction(
      [&](lw::SLWDisplayCorrection* record, int* workErr) {
        return MarkCorrectionMask(record, coreName, header.iDisplay, data, size, workErr);
      },
      err);
}

// Kind 15: the core's manual displays into the manual-adjustment state.
int StoreManualDisplays(const SLWNetDataTarget& target, const std::string& coreName,
                        int32_t compoundID, const uint8_t* data, uint32_t size, int* err) {
  if (!target.manualState) return Refuse(err, kErrNetDataOwnSetNotHeld);
  // A target without a list of cores makes every core unknown, which MergeManualDisplays refuses
  // before it reads any data.
  const bool known =
      target.cores != nullptr &&
      std::any_of(target.cores->begin(), target.cores->end(),
                  [&coreName](const SLWNetCalibCoreNode& n) { return n.name == coreName; });
  return target.manualState(
      [&](lw::SLWManualMPState* state, int* workErr) {
        return MergeManualDisplays(state, coreName, known, compoundID, data, size, workErr);
      },
      err);
}

SLWNetDisplayNode* TargetNode(const SLWNetDataTarget& target, int32_t kind) {
  if (target.set == nullptr) return nullptr;
  // Poses are found by core index at any step: kind 18 with core index 2 and part index 0 takes
  // the third entry of vCompounds. An index out of range gives null, as can an empty slot, so the
  // caller tests for it.
  const bool all = target.step == kNetStepDisplayBlend || kind == kNetDataPose ||
                   kind == kNetDataModelPose;
  const std::vector<SLWNetDisplayNode*>& nodes =
      all ? target.set->vCompounds : target.set->vSuperParts;
  const size_t index = all ? target.qCoreIndex : target.qPartIndex;
  return index < nodes.size() ? nodes[index] : nullptr;
}

}  // namespace

int MarkCorrectionMask(lw::SLWDisplayCorrection* record, const std::string& coreName,
                       int32_t display, const uint8_t* data, uint32_t size, int* err) {
  lw::SLWRemoteDisplayEntry* entry = nullptr;
  // A null record simply has no cores to search, so it ends in the same refusal as a core or
  // display that is not listed.
  for (lw::SLWRemoteCoreDisplays* core = record != nullptr ? record->remoteCores.head : nullptr;
       core != nullptr && entry == nullptr; core = core->next) {
    // Comparing the lengths first keeps a stored name from matching one that merely begins alike,
    // and both calls stay within the array if it has no terminator.
    if (strnlen(core->coreName, sizeof core->coreName) != coreName.size() ||
        std::strncmp(core->coreName, coreName.c_str(), sizeof core->coreName) != 0) {
      continue;
    }
    for (int32_t i = 0; i < core->displays.count; ++i) {
      if (core->displays.data[i].resID == display) entry = &core->displays.data[i];
    }
  }
  if (entry == nullptr) return Refuse(err, kErrNetDataNoEntry);
  lw::SLWMask mask;
  const uint8_t* cursor = data;
  // The mask must use up the data exactly; bytes left behind it are refused like a mask that does
  // not read.
  if (data == nullptr || lw::SLWMask::ReadFromMemory(&mask, &cursor, data + size) != 1 ||
      cursor != data + size) {
    return Refuse(err, kErrNetDataNotRead);
  }
  // The mask is kept for the core's display: the mapping goes back to it with the displays'
  // parameters.
  if (KeepCorrectionMask(record, coreName, *entry, mask) != 1) return Refuse(err, kErrNetDataMemory);
  // Comes after the mask was kept, so this line never marks an entry whose mask could not be kept.
  // A mask without mapping data is kept but sets no bit.
  if (lw::HasMappingData(&mask) != 0) entry->iFurther |= kCorrectionEntryMapped;
  *err = 0;
  return 1;
}

namespace {

using TransferRecords = std::vector<std::unique_ptr<lw::SLWTransferCalib>>;

// Every record of the data, each read whole: 1; 0 with err 75 (the first does not read) or 13.
int ReadTransferRecords(const uint8_t* data, uint32_t size, TransferRecords* records, int* err) {
  const uint8_t* cursor = data;
  const uint8_t* end = data != nullptr ? data + size : nullptr;
  try {
    while (cursor != nullptr && cursor < end) {
      auto record = std::make_unique<lw::SLWTransferCalib>();
      // The reader moves the cursor on by one record, and the loop ends when it reaches the end. A
      // cut-off last record therefore refuses the whole answer, including the records read before
      // it.
      if (lw::SLWTransferCalib::ReadFromMemory(&cursor, record.get(), end) != 1) {
        return Refuse(err, records->empty() ? kErrNetDataNoEntry : kErrNetDataMalformed);
      }
      records->push_back(std::move(record));
    }
  } catch (const std::bad_alloc&) {
    return Refuse(err, kErrNetDataMemory);
  }
  return records->empty() ? Refuse(err, kErrNetDataNoEntry) : 1;
}

}  // namespace

int MergeManualDisplays(lw::SLWManualMPState* state, const std::string& coreName, bool coreKnown,
                        int32_t compoundID, const uint8_t* data, uint32_t size, int* err) {
  if (!coreKnown) return Refuse(err, kErrNetDataNoTarget);
  uint32_t count = 0;
  if (data == nullptr || size < sizeof count) return Refuse(err, kErrNetDataNoEntry);
  // This count is only compared with the number of records found, never used to size anything, so
  // a wrong one cannot cause a large allocation.
  std::memcpy(&count, data, sizeof count);
  TransferRecords records;
  // Success means at least one record, which the use of the first record below depends on. A core
  // that sends a count of 0 and nothing else is refused here.
  if (ReadTransferRecords(data + sizeof count, size - sizeof count, &records, err) != 1) return 0;
  // The canvas is the layout's, which the session made the state ready with before it asked.
  if (records.size() != count || state->canvasW <= 0 || state->canvasH <= 0) {
    return Refuse(err, kErrNetDataMalformed);
  }
  // A display placed on a rectangle of the layout comes as its grid image; one that shows its
  // part of the content without one, as its part rectangle (the rectangle mode).
  const auto rectangle = [](const lw::SLWTransferCalib& r) {
    return lw::SLWImage::IsValid(&r.image1) != 1 || r.image1.desc.tImage != lw::LW_PF_WARP_GRID;
  };
  // The first displays decide the mode for all later ones. If an empty state gets a first record
  // without a grid image, the mode is 1, and a second record with a grid image is refused.
  const int32_t mode =
      state->devices.count == 0 ? (rectangle(*records.front()) ? 1 : 0) : state->bRectMode;
  // All records are checked against compound and mode before the state is touched, so a mismatch
  // leaves it unchanged.
  for (const auto& record : records) {
    if (record->compound.compoundID != compoundID || (rectangle(*record) ? 1 : 0) != mode) {
      return Refuse(err, kErrNetDataMalformed);
    }
  }
  state->bRectMode = mode;
  const float ratio = static_cast<float>(state->canvasW) / static_cast<float>(state->canvasH);
  for (const auto& record : records) {
    lw::SLWEntityName entry;
    // The entry joins the core's name with the display's own id, which tells apart displays of
    // different cores that carry the same id.
    lw::SLWEntityName::Set(coreName.c_str(), &entry, record->compound.PrjInfo.resID);
    if (lw::SLWManualMPState::AddTransferCalib(state, record.get(), ratio, &entry) != 1) {
      return Refuse(err, kErrNetDataNotRead);
    }
  }
  // Set only after every display was added.
  state->bValid = 1;
  *err = 0;
  return 1;
}

int StoreRemoteData(const SLWNetDataTarget& target, const std::string& coreName,
                    const SLWRemoteEntry& header, const uint8_t* data, uint32_t size, int* err) {
  *err = 0;
  const int32_t kind = header.iKind;
  // The same kinds appear in NetDataKindFitsAddressing. A new kind has to be added in both places
  // and given a branch of its own, because the switch at the end treats whatever is left as poses.
  const bool stored = kind == kNetDataBlend || kind == kNetDataPartBlend ||
                      kind == kNetDataBlendImage || kind == kNetDataBounds || kind == kNetDataMask ||
                      kind == kNetDataManualDisplays ||
                      kind == kNetDataPose || kind == kNetDataModelPose;
  if (!stored || !NetDataKindFitsAddressing(kind, header.tAddressing)) {
    return Refuse(err, kErrNetDataMalformed);
  }
  // Bounds, masks and manual displays leave before the node lookup: they go to a received compound
  // or a shared record, not to a display node of the working set.
  if (kind == kNetDataBounds) return StoreBounds(target, header, data, size, err);
  if (kind == kNetDataMask) return StoreMask(target, coreName, header, data, size, err);
  if (kind == kNetDataManualDisplays) {
    return StoreManualDisplays(target, coreName, header.iCompound, data, size, err);
  }
  SLWNetDisplayNode* node = TargetNode(target, kind);
  // The node is chosen by the session's present position, so its display index is compared with
  // the header's. An answer about another display is refused and not stored on the wrong node.
  if (node == nullptr || node->displayIndex != header.iDisplay) {
    return Refuse(err, kErrNetDataNoTarget);
  }
  switch (kind) {
    case kNetDataBlend:
      return StoreOneImage(target, CellRatio(*node, kind), data, size, &node->blendData, err);
    case kNetDataBlendImage:
      return StoreOneImage(target, CellRatio(*node, kind), data, size, &node->blendImage, err);
    case kNetDataPartBlend:
      return StorePlanarImage(data, size, &node->blendData, err);
    default:
      return StorePoses(target, data, size, node, err);
  }
}

int StoreDataAnswer(const SLWNetDataTarget& target, const lw::SLWNetCtrlRequest& answer, int* err) {
  // The core's own error code is passed on unchanged, so the caller sees the core's reason and not
  // a local one.
  if (answer.error != 0) return Refuse(err, answer.error);
  const uint32_t size = PayloadSize(answer);
  // A header with nothing behind it is refused too. This also keeps the size passed on below at 1
  // byte or more.
  if (size <= sizeof(SLWRemoteEntry)) {
    return Refuse(err, kErrNetDataMalformed);
  }
  SLWRemoteEntry header;
  std::memcpy(&header, answer.payload.data, sizeof header);
  const std::string core(answer.remoteCore, strnlen(answer.remoteCore, sizeof answer.remoteCore));
  return StoreRemoteData(target, core, header, answer.payload.data + sizeof header,
                         size - static_cast<uint32_t>(sizeof header), err);
}

}  // namespace LWRunTimeEnvironement

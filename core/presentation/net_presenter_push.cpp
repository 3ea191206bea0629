// The network presenter's pushes: what the master gave each linked client (its picture, colour
// parameters, view values, grids and mask) written into the client's output data set, which the
// output agent then renders. The first push waits for the output; later pushes do not: a busy
// output keeps its marks and the push comes again, waiting a little for the output then.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/core_folders.h"
#include "core/imaging/images/cairo_text.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/resource_pictures.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/output/correction/lw_correction_grid_picture.h"
#include "core/output/display/display_data_sets.h"
#include "core/presentation/net_presenter.h"

namespace LWRunTimeEnvironement {
namespace {

// The colour flag word of a generated picture: shown as it is.
constexpr uint32_t kGeneratedColourFlags = 0x100;
// A reset mask covers a view of this size.
constexpr int32_t kMaskViewWidth = 1920;
constexpr int32_t kMaskViewHeight = 1200;
constexpr int32_t kWhiteSize = 64;
constexpr int32_t kCheckerSize = 512;
// The pattern tests this value as a single bit, so it must stay a power of two. With 32,
// coordinates 0 to 31 have the bit clear and 32 to 63 have it set, which gives 16 squares across
// 512 pixels.
constexpr int32_t kCheckerSquare = 32;
constexpr int32_t kFormatGrey = 2;
constexpr int32_t kFormatColour = 0;
constexpr int32_t kNumberSize = 512;
constexpr int32_t kNumberFontHeight = 384;

// A result of 1 means the first plane exists, so callers write through GetFirstPlane without
// checking it again.
int MakePicture(lw::SLWImage* image, int32_t width, int32_t height, int32_t format) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "", width, height, format, 1, 0, 0, 0) != 1) return 0;
  return lw::SLWImage::Create(image, &desc, 1) == 1 && lw::SLWImage::GetFirstPlane(image) != nullptr
             ? 1
             : 0;
}

// The content kind a client shows: its display mode first, else its slot's.
int32_t ShownKind(const SLWNetContentSlot& slot, const SLWNetDisplayClient& client) {
  switch (client.displayMode) {
    case kNetModeNothing:
      // BuildClientPicture has no case for this kind; it falls to the default there, which empties
      // the picture and counts as success.
      return kNetContentNone;
    case kNetModeTestPattern:
    // The grid is not part of this picture. PushClient draws it into a second record, so here the
    // mode yields the plain test pattern.
    case kNetModeGridOverTestPattern:
      return kNetContentTestPattern;
    case kNetModeCanvas:
      return kNetContentCanvas;
    case kNetModeMask:
      return kNetContentMask;
    default:
      return slot.contentKind;
  }
}

}  // namespace

int RenderCheckerboard(lw::SLWImage* image, float level) {
  if (MakePicture(image, kCheckerSize, kCheckerSize, kFormatGrey) != 1) return 0;
  // The clamp comes before the cast because converting a float outside the range of uint8_t is
  // undefined. The cast cuts off the fraction: level 0.5 gives 127.5 and is stored as 127.
  const auto grey = static_cast<uint8_t>(std::clamp(level * 255.0f, 0.0f, 255.0f));
  lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(image);
  for (int32_t y = 0; y < kCheckerSize; ++y) {
    // Rows are stepped by the image's own line length, which may be larger than the width.
    uint8_t* row = plane->data + static_cast<size_t>(y) * image->desc.BytPerLn;
    for (int32_t x = 0; x < kCheckerSize; ++x) {
      // A pixel is lit when the square bits of x and y agree: (0,0) and (32,32) are lit, (32,0)
      // and (0,32) are black.
      const bool lit = (((y & kCheckerSquare) == 0) == ((x & kCheckerSquare) == 0));
      row[x] = lit ? grey : 0;
    }
  }
  plane->state = 1;
  return 1;
}

int RenderNumberPicture(lw::SLWImage* image, int32_t number) {
  if (MakePicture(image, kNumberSize, kNumberSize, kFormatColour) != 1) return 0;
  // Drawn in 32 bits (black), then packed into the picture's 24.
  std::vector<uint8_t> canvas(static_cast<size_t>(kNumberSize) * kNumberSize * 4, 0);
  // Declared after the canvas it draws into, so it is destroyed first and does not outlive that
  // memory.
  lw::PictureTextLayout t;
  if (!t.Open(canvas.data(), kNumberSize, kNumberSize, kNumberSize * 4)) return 0;
  lw::FontDescriptionPtr font(pango_font_description_new());
  pango_font_description_set_family(font.get(), "Verdana");
  pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(600));
  // An absolute size is in Pango units per device pixel, so the digits are 384 pixels high
  // whatever the font resolution is.
  pango_font_description_set_absolute_size(font.get(), kNumberFontHeight * PANGO_SCALE);
  pango_layout_set_font_description(t.layout.get(), font.get());
  const std::string text = std::to_string(number);
  pango_layout_set_text(t.layout.get(), text.c_str(), -1);
  int width = 0;
  int height = 0;
  // The text has to be measured after the font and the text are set, since the size is what
  // centres it below.
  pango_layout_get_pixel_size(t.layout.get(), &width, &height);
  cairo_set_source_rgb(t.cr.get(), 0xE6 / 255.0, 0xE6 / 255.0, 0xE6 / 255.0);
  // Half of the free space goes on either side. A text wider than the picture gets a negative
  // start and is cut at both ends: width 600 starts at -44.
  cairo_move_to(t.cr.get(), (kNumberSize - width) >> 1, (kNumberSize - height) >> 1);
  pango_cairo_show_layout(t.cr.get(), t.layout.get());
  // Cairo may hold drawing back; without the flush the loop below could read canvas bytes that are
  // not drawn yet.
  cairo_surface_flush(t.surface.get());
  lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(image);
  for (int32_t y = 0; y < kNumberSize; ++y) {
    const uint8_t* from = canvas.data() + static_cast<size_t>(y) * kNumberSize * 4;
    uint8_t* to = plane->data + static_cast<size_t>(y) * image->desc.BytPerLn;
    // Copies the first three bytes of a four-byte pixel and drops the fourth, so 2048 canvas bytes
    // become 1536 picture bytes per row.
    for (int32_t x = 0; x < kNumberSize; ++x) std::memcpy(to + x * 3, from + x * 4, 3);
  }
  plane->state = 1;
  return 1;
}

// Fills the record's picture for the kind ShownKind picks, together with its source and, except
// for a mask, its colour values. Change flags are OR-ed in, so the caller must set fChanged to its
// starting value first. Returns 0 when the picture could not be made, but 1 when there is simply
// nothing to show.
int CLWSA_NetPresenter::BuildClientPicture(const SLWNetContentSlot& slot,
                                           const SLWNetDisplayClient& client,
                                           SLWDxContent* record) {
  const int32_t kind = ShownKind(slot, client);
  int made = 1;
  bool generated = false;
  switch (kind) {
    case kNetContentWhite:
      made = MakePicture(&record->image, kWhiteSize, kWhiteSize, kFormatGrey);
      // One byte per pixel in this format, so filling the whole bitmap with 255 makes it white.
      if (made == 1) {
        std::memset(lw::SLWImage::GetFirstPlane(&record->image)->data, 255,
                    static_cast<size_t>(record->image.desc.BytPerBm));
      }
      generated = true;
      break;
    case kNetContentCheckerboard:
      made = RenderCheckerboard(&record->image, 1.0f);
      generated = true;
      break;
    case kNetContentNumber:
      made = RenderNumberPicture(&record->image, slot.option);
      generated = true;
      break;
    case kNetContentTestPattern: {
      const lw::SLWImageDesc* desc = nullptr;
      const uint8_t* pixels = nullptr;
      // The chain stops at the first failure, so the description and the pixels are used only
      // after both are known to be there.
      made = lw::LoadStdTestPatternWide(&desc, &pixels) == 1 && desc != nullptr &&
                     pixels != nullptr && lw::SLWImage::Create(&record->image, desc, 0) == 1 &&
                     lw::SLWImage::SetPlaneBytes(&record->image, 0, pixels) == 1
                 ? 1
                 : 0;
      // A content size of 0 keeps the pattern at its own size, and an equal size skips the resize.
      if (made == 1 && client.contentWidth > 0 && client.contentHeight > 0 &&
          (client.contentWidth != desc->Width || client.contentHeight != desc->Height)) {
        made = lw::ResizeImage(&record->image, client.contentWidth, client.contentHeight);
      }
      break;
    }
    case kNetContentCanvas:
      made = lw::CopyImage(&canvas, &record->image);
      break;
    case kNetContentFile:
    case kNetContentInline: {
      // The slot holds only an id; a picture that is not in the cache counts as not made and ends
      // in the failure branch below.
      const lw::SLWImage* picture = content.CachedPicture(slot.imageId);
      made = picture != nullptr ? lw::CopyImage(picture, &record->image) : 0;
      break;
    }
    case kNetContentMask:
      made = client.shapes != nullptr
                 ? lw::CopyImage(&client.shapes->maskLayer.image, &record->image)
                 : 0;
      break;
    default:
      lw::SLWImage::Reset(&record->image);
      record->tSource = 0;
      record->iUploadParam = 0;
      record->fChanged |= kContentImageChanged | kContentParamsChanged;
      record->fContent = kGeneratedColourFlags;
      record->colorFactors = lw::SLWColorFactors::Defaults();
      record->bAspectFromCalib = 0;
      return 1;
  }
  // The image may be partly built here. Source 0 with the image marked as changed withdraws it,
  // while the colour values stay as they were.
  if (made != 1) {
    record->fChanged |= kContentImageChanged;
    record->tSource = 0;
    return 0;
  }
  record->tSource = kContentSourcePlanes;
  record->bDelivered = 0;
  record->bAspectFromCalib = 0;
  // A mask leaves before the colour step: the colour flags and factors in the record are
  // untouched, and no parameter change is reported.
  if (kind == kNetContentMask) {
    record->fChanged |= kContentImageChanged;
    record->iUploadParam = 0;
    return 1;
  }
  record->fChanged |= kContentImageChanged | kContentParamsChanged;
  // Generated pictures get default colour values whatever the client's settings are. The test
  // pattern, canvas and file pictures take the client's.
  if (generated) {
    record->fContent = kGeneratedColourFlags;
    record->colorFactors = lw::SLWColorFactors::Defaults();
    record->iUploadParam = kind == kNetContentNumber ? 1 : 0;
  } else {
    record->fContent = static_cast<uint32_t>(client.fColour);
    record->colorFactors = client.colour;
    record->iUploadParam = client.colourValue;
  }
  return 1;
}

// Returns the client's data set locked for writing; the caller must release it, which both pushes
// do through a hold. On null, busy tells a lock that was not free (try again) from an output that
// is not there (give up).
CLWDataSet* CLWSA_NetPresenter::LockClientOutput(const SLWNetDisplayClient& client,
                                                 uint32_t lockTimeout, bool* busy) {
  *busy = false;
  CLWDataSet* set = nullptr;
  if (core == nullptr) return nullptr;
  if (client.kind == kNetDisplayOwn) {
    set = client.pOutputDataSet;
    if (set == nullptr) return nullptr;
    const int locked = set->Lock(true, this, lockTimeout);
    if (locked != 1) {
      *busy = locked == 0;
      return nullptr;
    }
    return set;
  }
  int error = 0;
  // A compound is known only by the id of its data set, so finding and locking happen in one call,
  // unlike the direct pointer used above.
  const int locked = core->dataSetRegistry.LockById(client.idCompoundDataSet, this, true, &set,
                                                    lockTimeout, &error);
  if (locked != 1 || set == nullptr) {
    *busy = locked == 0;
    return nullptr;
  }
  // A compound's data set tells its correction agent what changed.
  set->WriteLocked(this, kChannelStatus.number, nullptr);
  return set;
}

int CLWSA_NetPresenter::FirstPush(SLWNetDisplayClient* client) {
  if (client->state != kNetClientActive) return 0;
  // The result describes the first content alone; the awaited level is written even if that
  // content failed.
  const int pushed = PushFirstContent(client);
  // The level comes after the first content: an output opened in a compound's content takes the
  // picture the compound holds when it opens it, and a first content written after that would
  // cover it until the compound's next picture (never, for a still one).
  WriteAwaitedViewMode(client);
  return pushed;
}

int CLWSA_NetPresenter::PushFirstContent(SLWNetDisplayClient* client) {
  bool busy = false;
  // Here a busy output and a missing one both end as -1: the busy flag is not handed on.
  CLWDataSet* set = LockClientOutput(*client, timeout, &busy);
  if (set == nullptr) return -1;
  SLWDataSetHold hold;
  // The hold takes over the lock already taken, so the early return below needs no unlock of its
  // own.
  hold.Adopt(set, this);
  SLWDxContent* record = nullptr;
  if (set->ReadLocked(this, kChannelCalibStateAEdit, &record) != 1 || record == nullptr) {
    return -1;
  }
  // Assigned, not OR-ed: the record starts afresh, and BuildClientPicture then adds its own flags
  // to this one.
  record->fChanged = kContentGeometryChanged;
  record->fGeometry = kGeometryCalibId;
  record->iUploadParam = 0;
  record->bAspectFromCalib = 0;
  record->bDelivered = 0;
  const float subRect[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(record->subRect, subRect, sizeof(subRect));
  record->calibId = 0;
  const SLWNetContentSlot* slot = content.SlotFor(*client);
  // A client without a slot gets a default one that stays in the content. PushClient, in the same
  // case, uses a temporary one.
  if (slot == nullptr) {
    SLWNetContentSlot added;
    added.targetKind = client->kind;
    added.number = client->number;
    content.slots.push_back(added);
    slot = &content.slots.back();
  }
  // The result is not needed: a picture that failed leaves the record with source 0, and that
  // state is published too.
  BuildClientPicture(*slot, *client, record);
  // The picture is in; colour and view values follow with the next push.
  client->dirty &= ~(kNetDirtyPicture | kNetDirtyColour);
  hold.Unlock(true);
  if (client->dirty != 0) QueuePush();
  return 1;
}

void CLWSA_NetPresenter::QueuePush() {
  // One queued push serves every client marked by then, so a second message is not posted. The
  // flag must be cleared before PushDirtyClients runs, or its request for another round would be
  // dropped here.
  if (bPushPending != 0) return;
  int ignored = 0;
  // The queue's lock is waited for: another poster holds it only for a moment, and a push that
  // is not queued leaves its marks with nothing to take them.
  if (PostMessage(this, kNetPresenterMsgPush, 0, &ignored, timeout) == 1) bPushPending = 1;
}

// Writes one client's marked changes under one lock and clears the marks it served. Marks that are
// left set pending, so the caller queues another round.
int CLWSA_NetPresenter::PushClient(SLWNetDisplayClient* client, bool* pending, bool* busy) {
  bool held = false;
  CLWDataSet* set = LockClientOutput(*client, pushLockWait, &held);
  if (set == nullptr) {
    if (held) {
      *pending = true;
      *busy = true;
    } else {
      // With no output to write to, keeping the marks would queue pushes over and over.
      client->dirty = 0;
    }
    return 0;
  }
  SLWDataSetHold hold;
  hold.Adopt(set, this);
  bool written = false;
  SLWNetClientShapes* shapes = client->shapes.get();
  // With mode 0 this runs once after a mode change, to clear the second picture; with another mode
  // it runs at each push that gets the lock.
  if (client->displayMode != 0 || client->bModeChanged != 0) {
    SLWDxContent* second = nullptr;
    if (set->ReadLocked(this, kChannelCalibStateCEdit, &second) == 1 && second != nullptr) {
      const int32_t mode = client->displayMode;
      if ((mode == kNetModeCanvas || mode == 4 || mode == kNetModeGridOverTestPattern) &&
          shapes != nullptr) {
        lw::DrawGridPicture(shapes->gridB, client->rDimW, client->rDimH, false, &second->image);
        second->tSource = kContentSourcePlanes;
      } else {
        lw::SLWImage::Reset(&second->image);
        second->tSource = 0;
      }
      second->fChanged = kContentImageChanged;
      second->bDelivered = 0;
      client->bModeChanged = 0;
      written = true;
    }
  }
  SLWDxContent* record = nullptr;
  if (set->ReadLocked(this, kChannelCalibStateAEdit, &record) != 1 || record == nullptr) {
    client->dirty = 0;
    // The second record may already have been changed above, so the unlock still passes on whether
    // something was written.
    hold.Unlock(written);
    return 0;
  }
  // The flags must describe this push alone; BuildClientPicture and the steps below only add to
  // them.
  record->fChanged = 0;
  record->fGeometry = 0;
  if ((client->dirty & kNetDirtyPicture) != 0) {
    const SLWNetContentSlot* slot = content.SlotFor(*client);
    BuildClientPicture(slot != nullptr ? *slot : SLWNetContentSlot{}, *client, record);
    // Both marks go, so the colour step below is skipped. Otherwise it would replace the defaults
    // a generated picture, such as a number, has just been given.
    client->dirty &= ~(kNetDirtyPicture | kNetDirtyColour);
    written = true;
  }
  if ((client->dirty & kNetDirtyColour) != 0) {
    record->fChanged |= kContentParamsChanged;
    record->iUploadParam = client->colourValue;
    record->fContent = static_cast<uint32_t>(client->fColour);
    record->colorFactors = client->colour;
    client->dirty &= ~kNetDirtyColour;
    written = true;
  }
  if ((client->dirty & kNetDirtyView) != 0) {
    record->fChanged |= kContentGeometryChanged;
    record->fGeometry |= kGeometryRecord;
    // The size comes from the record, so viewValues must be at least as large as its geometry.
    std::memcpy(record->geometry, client->viewValues, sizeof(record->geometry));
    client->dirty &= ~kNetDirtyView;
    written = true;
  }
  // One shape per push: the grids before the mask.
  auto take = [&](int32_t bit, uint32_t geometry, bool copied) {
    // A shape that could not be copied keeps its mark, so it is tried again with the next push.
    if (!copied) return;
    record->fChanged |= kContentGeometryChanged;
    record->fGeometry |= geometry;
    client->dirty &= ~bit;
    written = true;
  };
  // Both grids travel in the record's single grid field, and the geometry flag tells which one it
  // is; two in one push would overwrite each other. A client with grid B, grid A and a mask marked
  // needs three pushes. The reset goes before the mask, so it cannot wipe a mask sent after it.
  if ((client->dirty & kNetDirtyGridB) != 0) {
    take(kNetDirtyGridB, kGeometryWarpGrid,
         shapes != nullptr && lw::SLWWarpGrid::Assign(&record->grid, &shapes->gridB) == 1);
  } else if ((client->dirty & kNetDirtyGridA) != 0) {
    take(kNetDirtyGridA, kGeometrySecondGrid,
         shapes != nullptr && lw::SLWWarpGrid::Assign(&record->grid, &shapes->gridA) == 1);
  } else if ((client->dirty & kNetDirtyMaskReset) != 0) {
    take(kNetDirtyMaskReset, kGeometryMask,
         lw::SLWMask::Init(&record->mask, kMaskViewWidth, kMaskViewHeight, 1, 1) == 1);
  } else if ((client->dirty & kNetDirtyMask) != 0) {
    take(kNetDirtyMask, kGeometryMask,
         shapes != nullptr && lw::SLWMask::Assign(&record->mask, &shapes->maskLayer.mask) == 1);
  }
  hold.Unlock(written);
  // Leftover shapes ask for another round without setting busy, so by themselves they do not make
  // that round wait for locks.
  if (client->dirty != 0) *pending = true;
  return 1;
}

int CLWSA_NetPresenter::PushDirtyClients() {
  bool pending = false;
  bool busy = false;
  for (SLWNetDisplayClient& c : content.clients) {
    // Bits outside the known marks are removed first: no step of PushClient clears them, so they
    // would keep the push pending.
    c.dirty &= kNetDirtyMaskAll;
    if (c.dirty == 0) continue;
    if (c.state != kNetClientActive) {
      c.dirty = 0;
      continue;
    }
    PushClient(&c, &pending, &busy);
  }
  // Only a push that comes again for a busy output waits for it; the first one never does.
  if (busy) ++busyPushes;
  // Set anew each round and used by the next one for all its clients: a single busy output makes
  // the next round wait, and a round without one brings the wait back to 0.
  pushLockWait = busy ? kBusyPushWaitMs : 0;
  if (pending) QueuePush();
  return 1;
}

// Returns the folder with a closing slash, so a file name can be appended directly, or an empty
// string when there is no folder.
std::string CLWSA_NetPresenter::DataExchangeFolder() {
  char folder[260] = {};
  int error = 0;
  if (LWGetDefaultNTHDataExchangePath(folder, sizeof(folder), &error, timeout) != 1 ||
      folder[0] == 0) {
    return {};
  }
  std::string path(folder);
  // back() needs a non-empty string, which the check of the first character above ensures.
  if (path.back() != '/') path += '/';
  return path;
}

// Reads a mask entry for the client's display into the layer list of its output, adding a layer if
// the display has none. Returns 1 only for an entry that was read, carries changes and belongs to
// this display.
int CLWSA_NetPresenter::ReadOutputMask(SLWNetDisplayClient* client, const uint8_t* payload,
                                       uint32_t length) {
  CLWDataSet* set = client->pOutputDataSet;
  SLWDataSetHold hold;
  if (set == nullptr || hold.Lock(set, true, this, timeout) != 1) return 0;
  lw::SLWMaskLayerList* layers = nullptr;
  if (set->ReadLocked(this, kChannelCorrectionEntriesAddress, &layers) != 1 || layers == nullptr) {
    return 0;
  }
  lw::SLWMaskLayer* layer = nullptr;
  // The walk does not stop at a match, so with two layers for one display the later one is used.
  for (lw::SLWMaskLayer* l = layers->head; l != nullptr; l = l->next) {
    if (l->displayId == client->number) layer = l;
  }
  if (layer == nullptr) {
    layer = new (std::nothrow) lw::SLWMaskLayer;
    if (layer == nullptr) return 0;
    // The layer joins the list before the payload is read, so it stays there, marked unused, if
    // reading fails.
    layers->PushBack(layer);
    layer->displayId = client->number;
    layer->width = client->rDimW;
    layer->height = client->rDimH;
  }
  const uint8_t* cursor = payload;
  // The number is compared again because reading the entry can replace the layer's displayId with
  // the one in the payload.
  if (lw::ReadCorrectionEntry(&cursor, payload + length, layer) == 1 && layer->changeBits != 0 &&
      layer->displayId == client->number) {
    hold.Unlock(true);
    return 1;
  }
  // A layer that did not come whole is left unused rather than half-read.
  layer->displayId = client->number;
  layer->changeBits = 0;
  set->WriteLocked(this, kChannelStatus.number, nullptr);
  hold.Unlock(false);
  return 0;
}

}  // namespace LWRunTimeEnvironement

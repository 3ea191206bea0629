#include "core/imaging/images/image_xml.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "core/runtime/files/record_xml.h"
#include "platform/xml/variant.h"

namespace lw {

namespace {

using lwos::xml::Node;

std::string NameText(const SLWImageDesc& desc) {
  return std::string(desc.Name, strnlen(desc.Name, sizeof(desc.Name)));
}

void WriteLeadingAttributes(const SLWImageDesc& d, Node& element) {
  element.SetAttribute("_Width", d.Width);
  element.SetAttribute("_Height", d.Height);
  element.SetAttribute("_ChnPerPx", d.ChnPerPx);
  element.SetAttribute("_BitPerPx", d.BitPerPx);
  element.SetAttribute("_BytPerBm", d.BytPerBm);
  element.SetAttribute("_BytPerLn", d.BytPerLn);
  element.SetAttribute("_PadPerLn", d.PadPerLn);
  element.SetAttribute("_tChannel", d.tChannel);
  element.SetAttribute("_tImage", d.tImage);
  element.SetAttribute("_tOrientate", d.tOrientate);
  element.SetAttribute("_tContent", d.tContent);
  element.SetAttribute("_tDesired", d.tDesired);
}

void WriteStampAttributes(const SLWImageDesc& d, Node& element) {
  element.SetAttribute("_TmPerBmHi", static_cast<int32_t>(static_cast<uint32_t>(d.TmPerBm >> 32)));
  element.SetAttribute("_TmPerBmLo", static_cast<uint32_t>(d.TmPerBm & 0xFFFFFFFFu));
}

void WriteNameAttribute(const SLWImageDesc& d, Node& element) {
  element.SetAttribute("_Name", lwos::xml::Utf8ToUtf16(NameText(d)));
}

std::optional<uint64_t> ReadUInt64(const Node& element, const char* name) {
  const std::optional<std::string> text = element.Attribute(name);
  return text ? lwos::xml::ToUInt64(*text) : std::nullopt;
}

std::optional<int32_t> ReadInt32(const Node& element, const char* name) {
  const std::optional<std::string> text = element.Attribute(name);
  return text ? lwos::xml::ToInt32(*text) : std::nullopt;
}

// The high half of the stamp is written as a signed number; read back either form of it.
std::optional<uint32_t> ReadStampHalf(const Node& element, const char* name) {
  const std::optional<std::string> text = element.Attribute(name);
  if (!text) return std::nullopt;
  if (const std::optional<uint32_t> value = lwos::xml::ToUInt32(*text)) return value;
  if (const std::optional<int32_t> value = lwos::xml::ToInt32(*text)) {
    return static_cast<uint32_t>(*value);
  }
  return std::nullopt;
}

// Copies UTF-8 text into the 72-byte name: at most 71 bytes, never a split character.
void StoreName(SLWImageDesc* desc, const std::string& text) {
  size_t length = std::min(text.size(), sizeof(desc->Name) - 1);
  while (length > 0 && length < text.size() &&
         (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
    --length;
  }
  std::memset(desc->Name, 0, sizeof(desc->Name));
  std::memcpy(desc->Name, text.data(), length);
}

// Deflate codes a run of 258 bytes in at best 2 bits: no stream inflates to more than this
// many times its length.
constexpr uint64_t kMaxInflateRatio = 1032;

void DropPlane(SLWImage* image, int32_t index) {
  SLWImageBuffer::Delete(image->planes.data[index]);
  image->planes.data[index] = nullptr;
}

// True when the block can fill a plane of planeBytes: its bytes are all there, and raw it holds
// the whole plane, compressed it could inflate to it. Checked before the plane is allocated, so
// that a descriptor claiming a huge plane costs nothing when its block is small.
bool BlockCanFill(const BinSectionBlock& block, uint64_t binSize, bool compressed,
                  uint32_t planeBytes) {
  if (block.bytes == nullptr || block.size < binSize) return false;  // truncated block
  if (!compressed) return binSize >= planeBytes;
  return binSize <= std::numeric_limits<uLong>::max() && planeBytes / kMaxInflateRatio < binSize;
}

// Gives slot index a plane of the image's layout, reusing the node there (which keeps its bytes
// when it already has that layout). fresh tells whether the bytes are new. False when no
// memory.
bool PlaneForSlot(SLWImage* image, int32_t index, SLWImageBuffer** plane, bool* fresh) {
  SLWImageBuffer*& slot = image->planes.data[index];
  if (slot == nullptr) {
    slot = new (std::nothrow) SLWImageBuffer();
    if (slot == nullptr) return false;
  }
  const uint32_t planeBytes = static_cast<uint32_t>(image->desc.BytPerBm);
  *fresh = slot->data == nullptr || slot->size != planeBytes;
  if (!SLWImageBuffer::Alloc(slot, planeBytes, image->desc.Height, 0)) return false;
  *plane = slot;
  return true;
}

// Fills a plane from its block. A compressed block that inflates short (or fails part way)
// leaves the rest of the plane as it was; bytes that were never written (a fresh plane) become 0.
void FillPlaneFromBlock(SLWImageBuffer* plane, bool fresh, const Node& data,
                        BinSectionMap* blocks) {
  const uint32_t planeBytes = plane->size;
  const DataBlockResult taken = TakeDataBlock(data, blocks, plane->data, planeBytes);
  const uint64_t produced = std::min<uint64_t>(taken.written, planeBytes);
  if (fresh && produced < planeBytes) std::memset(plane->data + produced, 0, planeBytes - produced);
}

// Lays the image out for n plane slots of desc: the descriptor is copied, nodes already there
// stay (extra ones are deleted), missing slots are null. False (image emptied) when no memory.
bool LayOutSlots(SLWImage* image, const SLWImageDesc& desc, int32_t n) {
  SLWImagePlaneArray& planes = image->planes;
  while (planes.count > n) {
    SLWImageBuffer::Delete(planes.data[planes.count - 1]);
    planes.count--;
  }
  if (!SLWImage::ReservePlanes(image, n)) {
    SLWImage::FreePlanes(image);
    return false;
  }
  while (planes.count < n) {
    if (!planes.PushBack(nullptr)) {
      SLWImage::FreePlanes(image);
      return false;
    }
  }
  CopyImageDesc(&image->desc, &desc);
  image->currentPlane = n == 1 ? 0 : -1;
  return true;
}

// An allocation failure part way leaves nothing half-made: no planes, a cleared descriptor.
int FailRead(SLWImage* image) {
  SLWImage::FreePlanes(image);
  std::memset(static_cast<void*>(&image->desc), 0, sizeof(SLWImageDesc));
  return -1;
}

}  // namespace

int WriteImageToXml(const SLWImage* image, Node element) {
  if (image == nullptr) throw lwos::xml::DomError(lwos::xml::E_POINTER);
  if (element.OwnerDocument().IsEmpty()) throw lwos::xml::DomError(lwos::xml::E_POINTER);
  const SLWImageDesc& d = image->desc;
  WriteLeadingAttributes(d, element);
  WriteNameAttribute(d, element);
  WriteStampAttributes(d, element);
  for (int32_t i = 0; i < d.tDesired; ++i) {
    const SLWImageBuffer* plane = SLWImage::GetPlane(image, i);
    if (plane == nullptr || plane->data == nullptr || plane->size == 0) {
      element.AppendElement("data");
      continue;
    }
    Node data = AppendDataBlock(element, plane->data, static_cast<uint32_t>(d.BytPerBm));
    data.SetAttribute("bFilled", int32_t{plane->state == 1 ? 1 : 0});
    data.SetAttribute("tData", plane->userWord);
  }
  return 1;
}

int WriteImageDescToXml(const SLWImageDesc* desc, Node element) {
  if (desc == nullptr) throw lwos::xml::DomError(lwos::xml::E_POINTER);
  if (element.OwnerDocument().IsEmpty()) throw lwos::xml::DomError(lwos::xml::E_POINTER);
  WriteLeadingAttributes(*desc, element);
  WriteStampAttributes(*desc, element);
  WriteNameAttribute(*desc, element);
  return 1;
}

int ReadImageDescFromXml(SLWImageDesc* desc, Node element) {
  if (desc == nullptr || element.IsEmpty()) throw lwos::xml::DomError(lwos::xml::E_POINTER);
  struct Field {
    const char* name;
    int32_t* field;
  };
  const Field kFields[] = {
      {"_Width", &desc->Width},       {"_Height", &desc->Height},
      {"_ChnPerPx", &desc->ChnPerPx}, {"_BitPerPx", &desc->BitPerPx},
      {"_BytPerBm", &desc->BytPerBm}, {"_BytPerLn", &desc->BytPerLn},
      {"_PadPerLn", &desc->PadPerLn}, {"_tChannel", &desc->tChannel},
      {"_tImage", &desc->tImage},     {"_tOrientate", &desc->tOrientate},
      {"_tContent", &desc->tContent}, {"_tDesired", &desc->tDesired},
  };
  for (const Field& f : kFields) {
    if (const std::optional<int32_t> value = ReadInt32(element, f.name)) *f.field = *value;
  }
  if (const std::optional<uint32_t> high = ReadStampHalf(element, "_TmPerBmHi")) {
    desc->TmPerBm = uint64_t{*high} << 32;
  }
  if (const std::optional<uint32_t> low = ReadStampHalf(element, "_TmPerBmLo")) {
    desc->TmPerBm += *low;
  }
  if (const std::optional<std::u16string> name = element.Attribute16("_Name")) {
    StoreName(desc, lwos::xml::Utf16ToUtf8(*name));
  }
  return 1;
}

int ReadImageFromXml(BinSectionMap* blocks, SLWImage* image, Node element) {
  if (image == nullptr || element.IsEmpty()) throw lwos::xml::DomError(lwos::xml::E_POINTER);
  SLWImageDesc desc;
  std::memset(static_cast<void*>(&desc), 0, sizeof(desc));
  desc.tDesired = -1;
  ReadImageDescFromXml(&desc, element);
  const lwos::xml::NodeList data = element.SelectNodes("data");
  const int32_t n = static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX));

  if (n < 1 || desc.tDesired == -1) {
    const int32_t planes = desc.tDesired;
    desc.tDesired = -1;
    if (!IsValidImageDesc(&desc) || SLWImage::Create(image, &desc, 1) != 1) {
      // A descriptor without layout (an empty image) is kept as it was written.
      SLWImage::Reset(image);
      CopyImageDesc(&image->desc, &desc);
    }
    if (planes >= 0) image->desc.tDesired = 0;
    return 1;
  }
  if (n != desc.tDesired) return -1;
  // Planes are laid out only for a descriptor its format lays out, and each only once its block
  // is known to fill it.
  if (!IsConsistentImageDesc(&desc)) return -1;
  if (!LayOutSlots(image, desc, n)) return FailRead(image);

  const uint32_t planeBytes = static_cast<uint32_t>(desc.BytPerBm);
  for (int32_t i = 0; i < n; ++i) {
    const Node& block = data[static_cast<size_t>(i)];
    const std::optional<uint64_t> binSize = ReadUInt64(block, "binSize");
    const std::optional<uint64_t> binOffset = ReadUInt64(block, "binOffset");
    const bool compressed = ReadInt32(block, "bCompressed").value_or(0) != 0;
    if (!binSize || !binOffset || *binSize == 0 || blocks == nullptr) {
      DropPlane(image, i);
      continue;
    }
    const auto found = blocks->find(*binOffset);
    if (found == blocks->end()) {
      DropPlane(image, i);
      continue;
    }
    if (!BlockCanFill(found->second, *binSize, compressed, planeBytes)) {
      DropPlane(image, i);
      blocks->erase(found);
      continue;
    }
    SLWImageBuffer* plane = nullptr;
    bool fresh = false;
    if (!PlaneForSlot(image, i, &plane, &fresh)) return FailRead(image);
    const std::optional<int32_t> filled = ReadInt32(block, "bFilled");
    plane->state = !filled || *filled != 0 ? 1 : 0;
    plane->userWord = ReadInt32(block, "tData").value_or(0);
    FillPlaneFromBlock(plane, fresh, block, blocks);
  }
  return 1;
}

}  // namespace lw

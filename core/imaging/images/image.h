#pragma once
// Image records: the descriptor SLWImageDesc (size, pixel layout, orientation, plane count), the
// plane node SLWImageBuffer (one owned block of pixel bytes with row pointers, fill state and
// stamps) and the image SLWImage (a descriptor and its planes).
//
// Operations are static members taking the record first, so that a null record is a refused
// call rather than undefined behaviour. Results: 1 done, 0 refused (bad arguments, wrong state or
// layout), -1 where noted (allocation failure). Nothing here locks: an image is owned by one
// agent at a time or guarded by the data set that holds it.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"

namespace lw {

// 128 bytes, stored as they stand in the binary image file and memory form.
struct SLWImageDesc {
  int32_t Width;
  int32_t Height;
  int32_t ChnPerPx;
  int32_t BitPerPx;
  int32_t BytPerBm;  // bytes of one plane = BytPerLn x Height
  int32_t BytPerLn;  // bytes of one line including padding
  int32_t PadPerLn;
  int32_t tChannel;    // channel type 0..10
  int32_t tImage;      // pixel format 0..46 (pixel_formats.h)
  int32_t tOrientate;  // 0 top-down, 1 bottom-up
  int32_t tContent;    // content kind set by the producer
  int32_t tDesired;    // plane count: -1 none, 0 or 1 one plane, n > 1 n planes
  char Name[72];
  uint64_t TmPerBm;  // time stamp (100 ns units), or the frame duration of video descriptors

  SLWImageDesc() { Reset(this); }

  // Every field 0, tDesired -1, time stamp 0.
  static void Reset(SLWImageDesc* desc);
  // Fills the layout from a pixel format (see image.cpp); 0 leaves the descriptor untouched,
  // except for a format without layout, which resets it. A layout whose byte counts do not fit
  // 32 bits is refused as well.
  static int Set(SLWImageDesc* desc, const char* name, int32_t width, int32_t height,
                 int32_t format, int32_t planeCount, uint64_t timeStamp, int32_t orientation,
                 int32_t conversionTarget);
  // Width, height, channels, bits per pixel, channel type and orientation agree.
  static int SameGeometry(const SLWImageDesc* a, const SLWImageDesc* b);
  static int SameGeometryAndPlanes(const SLWImageDesc* a, const SLWImageDesc* b);
  // 0 when SameGeometryAndPlanes holds and the pixel formats agree, else 1 (also for a null a).
  static int Differs(const SLWImageDesc* a, const SLWImageDesc* b);
  // The same test with its arguments the other way round.
  static int DiffersFrom(const SLWImageDesc* b, const SLWImageDesc* a) { return Differs(a, b); }
  static int Equals(const SLWImageDesc* a, const SLWImageDesc* b) { return !Differs(a, b); }
  // Fills a caller's 40-byte bitmap information header (bitmap_info.h) without palette; 1 when
  // the format has a bitmap compression code (the fields are written all the same).
  static int ToBitmapInfoHeader(void* header, const SLWImageDesc* desc);
};
static_assert(sizeof(SLWImageDesc) == 128);

// Copies all 128 bytes; a null destination (or source) does nothing.
void CopyImageDesc(SLWImageDesc* dst, const SLWImageDesc* src);
// Two (width, height) pairs are equal; 0 for a null first pair.
int SizeEquals(const int32_t* a, const int32_t* b);
// Positive width, height, channels, bits per pixel, BytPerBm and BytPerLn, non-negative
// PadPerLn, tChannel 0..10, tImage 0..46, tOrientate 0..1. 0 for a null descriptor.
int IsValidImageDesc(const SLWImageDesc* desc);
inline int IsValidImageDesc(const SLWImageDesc& desc) {
  return IsValidImageDesc(&desc);
}
// IsValidImageDesc, and the descriptor is one its pixel format lays out: channel type, channel
// count and bits per pixel are the format's, a line holds Width pixels of the format's size and
// is a multiple of its channel values' size (2 bytes for 16-bit, 4 for 32-bit and float
// channels), and BytPerBm = BytPerLn x Height. Formats without a layout never pass. Readers of
// outside data check this before they trust a descriptor's sizes.
int IsConsistentImageDesc(const SLWImageDesc* desc);

// One plane: a block of pixel bytes with one row pointer per line. Always on the heap, owned by
// the image that lists it. A new node has every field zero.
struct SLWImageBuffer {
  uint32_t size = 0;        // bytes in the data block
  uint8_t* data = nullptr;  // owned
  int32_t rowCount = 0;
  uint8_t** rows = nullptr;   // owned; row i = data + i x (size / rowCount)
  int32_t state = 0;          // 1 filled, 0 empty, negative invalid
  uint32_t fillTick = 0;      // tick count (ms) of the last fill
  uint32_t fillInterval = 0;  // ms since the caller's previous tick; 0 when none was given
  int64_t fillCounter = 0;    // performance counter of the last fill
  int32_t userWord = 0;       // caller's tag of the plane, kept by copies, files and memory forms

  // (Re)allocates the data block and row pointers; size 0 frees. 1, 0 on allocation failure
  // (the node is then freed).
  static int Alloc(SLWImageBuffer* buf, uint32_t size, int32_t rowCount, int zero);
  // Frees rows and data and zeroes every field.
  static void Free(SLWImageBuffer* buf);
  // Frees the node's blocks and the node itself; null is ignored.
  static void Delete(SLWImageBuffer* buf);
  // Zeroes the data, state 0, stamps 0; the user word is kept.
  static int Clear(SLWImageBuffer* buf);
  // Copies min(length, size) bytes and stamps the plane (state 1), or with no source or length
  // 0 empties it. prevTick (in/out, may be null) is the caller's previous fill tick.
  static int Fill(SLWImageBuffer* buf, const void* src, uint32_t length, uint32_t* prevTick,
                  int32_t userWord);
  // Deep copy of bytes, stamps, state and user word; a null source frees dst.
  static int CopyFrom(SLWImageBuffer* dst, const SLWImageBuffer* src);
  // Stamps tick, interval since prevTick (0 for none) and counter; returns the new tick.
  static uint32_t Stamp(SLWImageBuffer* buf, uint32_t prevTick);
  static int IsFilled(const SLWImageBuffer* buf);
  static int IsValid(const SLWImageBuffer* buf);
  static int LayoutEquals(const SLWImageBuffer* a, const SLWImageBuffer* b);
  static int LayoutDiffers(const SLWImageBuffer* a, const SLWImageBuffer* b) {
    return !LayoutEquals(a, b);
  }
  // Copies the first lineBytes bytes of row 0 into every further row.
  static int ReplicateFirstRow(SLWImageBuffer* buf, uint32_t lineBytes);
};

// Stamps a plane as filled now: tick count, ticks since prevTick (0 when prevTick is 0) and the
// performance counter. Returns the new tick (0 for a null buffer).
inline uint32_t StampImageBuffer(uint32_t prevTick, SLWImageBuffer* buffer) {
  return buffer != nullptr ? SLWImageBuffer::Stamp(buffer, prevTick) : 0;
}

// The plane is valid and its bytes hold the image's lines as desc says (a consistent
// descriptor, BytPerBm bytes, Height rows): fills, copies and pixel loops check this before
// they touch a plane.
bool PlaneMatchesDesc(const SLWImageDesc& desc, const SLWImageBuffer* plane);

using SLWImagePlaneArray = SLWArray<SLWImageBuffer*, ZeroFilledValues<SLWImageBuffer*>>;

// Counters of SLWImage::GetPlaneInfo.
struct SLWImagePlaneInfo {
  int32_t reserved0;
  int32_t planeCount;  // tDesired
  int32_t reserved2;
  int32_t currentFilled;  // 1 when the current plane is filled
};

struct SLWImage {
  SLWImageDesc desc;
  SLWImagePlaneArray planes;  // entries may be null (a missing plane)
  int32_t currentPlane = -1;
  // Links of the lists that hold images.
  SLWImage* next = nullptr;
  SLWImage* previous = nullptr;

  // Descriptor cleared (tDesired 0), no planes, current plane -1.
  SLWImage();
  // An empty image, then CopyImage from the source (current plane -1). A failed plane copy
  // leaves null entries, as CopyImage does.
  SLWImage(const SLWImage& other);
  SLWImage& operator=(const SLWImage&) = delete;
  ~SLWImage();
  // Deep copy for lists of images; false when a plane could not be copied.
  bool CopyFrom(const SLWImage& other);

  // Frees the planes; descriptor all zero (tDesired 0 too), current plane -1.
  static void Reset(SLWImage* image);
  // Frees every plane and the array storage; count 0, current plane -1.
  static void FreePlanes(SLWImage* image);
  // Lays the image out as desc says (planes reused when their layout matches). A null desc
  // empties the image (1); an invalid one is refused (0, image unchanged); an allocation
  // failure frees everything and clears the descriptor (0).
  static int Create(SLWImage* image, const SLWImageDesc* desc, int zero);
  // Room for n plane entries at once (the entries kept), so that appending many planes does not
  // copy the entry array again every few planes. 1, also when there is room; 0 when no memory.
  static int ReservePlanes(SLWImage* image, int32_t n);
  // Brings the plane count to n >= 0; -1 when fewer planes could be allocated.
  static int SetPlaneCount(SLWImage* image, int32_t n);
  // (Re)allocates plane index (zeroed without source) and fills it with BytPerBm bytes of src.
  static int SetPlaneBytes(SLWImage* image, int32_t index, const void* src);
  // Deep copy of a plane array; failed plane copies leave null entries.
  static int CopyPlanesFrom(SLWImage* image, const SLWImagePlaneArray* srcPlanes);
  static int IsValid(const SLWImage* image);

  // Fills of plane 0 (or the given plane).
  static int FillColor(SLWImage* image, int32_t c1, int32_t c2, int32_t c3, int32_t c4);
  static int FillPlaneValue(SLWImage* image, int32_t index, float value);
  static int FillPlaneGrey(SLWImage* image, int32_t index, int32_t grey);
  // Every value of a plane raised to exponent (8-bit: 255 (v / 255) ^ exponent); ApplyGamma.
  static int PowPlane(SLWImage* image, int32_t plane, float exponent);
  // Marks pixels without signal (near black) in a preview colour.
  static int MarkDarkPixels(SLWImage* image);

  static SLWImageBuffer* GetPlane(const SLWImage* image, int32_t index);
  static SLWImageBuffer* GetFirstPlane(const SLWImage* image);
  static int SelectPlane(SLWImage* image, int32_t index);
  static SLWImageBuffer* GetCurrentPlane(SLWImage* image);
  static int32_t GetCurrentIndex(const SLWImage* image);
  static int NextPlane(SLWImage* image);
  static int32_t FindPlaneByUserWord(const SLWImage* image, int32_t word);
  static int HasPlaneWithUserWord4(const SLWImage* image);
  static int ReorderPlanes(SLWImage* image, const int32_t* words, int32_t n);
  static int ZeroPlanes(SLWImage* image);
  static int GetPlaneInfo(SLWImage* image, SLWImagePlaneInfo* out);
  static int CollectUserWords(const SLWImage* image, SLWArray<int32_t>* words);
  // Number of plane entries (null entries included).
  static int32_t PlaneCount(const SLWImage* image) {
    return image != nullptr ? image->planes.count : 0;
  }
};

// Copies the descriptor and a deep copy of the planes; dst's current plane is kept.
int CopyImage(const SLWImage* src, SLWImage* dst);
// Without perRow: min(BytPerLn, length) bytes into row 0 of plane 0, replicated into all rows.
// With perRow (8-bit images): row i is filled with the i-th pixel value of bytes.
int FillImageRows(SLWImage* image, const uint8_t* bytes, int32_t length, int perRow);

}  // namespace lw

/*
 * Describes capture formats as DirectShow media types and carries frames from a device to a sample
 * callback. The filter builds its modes once from the device's formats; a media type handed to
 * SetFormat is matched against them to find the capture format to set. While the filter runs, the
 * device's capture thread calls the grabber, which passes the bytes on unchanged or converts them
 * to RGB first, depending on the media type it was given.
 */
#include "platform/capture/dsh_filters.h"

#include <cstring>

#include "platform/capture/frame_convert.h"

namespace lwos::capture {
namespace {

// Lookup goes by fourcc, which is unique in the table. The subtype is not: two capture formats
// share RGB24 and two share RGB32, so a subtype alone does not identify a capture format.
struct SubtypeEntry {
  uint32_t fourcc;
  GUID subtype;
  uint16_t bits;
  uint32_t compression;  // the bitmap header's compression word (0 for RGB)
};

constexpr uint32_t kBitFields = 3;  // the bitmap header's compression word of 16-bit RGB565

// Every format the capture layer converts, as the platform names what it carries: the RGB
// orders of V4L2 all become the platform's RGB types (blue first), whose frames the grabber
// turns into that order.
const SubtypeEntry kSubtypes[] = {
    {kFormatYuyv, FourCCSubtype(FourCC("YUY2")), 16, FourCC("YUY2")},
    {kFormatUyvy, FourCCSubtype(FourCC("UYVY")), 16, FourCC("UYVY")},
    {kFormatMjpeg, FourCCSubtype(FourCC("MJPG")), 24, FourCC("MJPG")},
    {kFormatNv12, FourCCSubtype(FourCC("NV12")), 12, FourCC("NV12")},
    {kFormatYuv420, FourCCSubtype(FourCC("I420")), 12, FourCC("I420")},
    {kFormatYvu420, FourCCSubtype(FourCC("YV12")), 12, FourCC("YV12")},
    {kFormatBgr24, MEDIASUBTYPE_RGB24, 24, 0},
    {kFormatRgb24, MEDIASUBTYPE_RGB24, 24, 0},
    {kFormatXbgr32, MEDIASUBTYPE_RGB32, 32, 0},
    {kFormatBgr32, MEDIASUBTYPE_RGB32, 32, 0},
    {kFormatAbgr32, MEDIASUBTYPE_ARGB32, 32, 0},
    {kFormatRgb565, MEDIASUBTYPE_RGB565, 16, kBitFields},
    {kFormatGrey, FourCCSubtype(FourCC("Y800")), 8, FourCC("Y800")},
};

}  // namespace

MediaMode& MediaMode::operator=(const MediaMode& other) {
  if (this == &other) return *this;
  type = other.type;
  block = other.block;
  caps = other.caps;
  format = other.format;
  // The copied type still points into the other mode's block, so it is redirected to this object's
  // own bytes; otherwise it would dangle once the other mode is gone.
  type.pbFormat = block.empty() ? nullptr : block.data();
  type.cbFormat = static_cast<uint32_t>(block.size());
  return *this;
}

// Returns a view into block, valid until block changes, or null when the block is too short to
// hold a header.
const VideoInfoHeader* MediaMode::Header() const {
  return block.size() >= sizeof(VideoInfoHeader)
             ? reinterpret_cast<const VideoInfoHeader*>(block.data())
             : nullptr;
}

// Each output may be null when the caller does not need it, and none is written when the format is
// unknown.
bool SubtypeOfFourcc(uint32_t fourcc, GUID* subtype, uint16_t* bits, uint32_t* compression) {
  for (const SubtypeEntry& e : kSubtypes) {
    if (e.fourcc != fourcc) continue;
    if (subtype != nullptr) *subtype = e.subtype;
    if (bits != nullptr) *bits = e.bits;
    if (compression != nullptr) *compression = e.compression;
    return true;
  }
  return false;
}

// Multiplies in 64 bits before dividing, and drops the fraction: 1/30 second gives 333333. A zero
// denominator gives 0, which means no known frame time to the code below.
int64_t FrameTime100ns(const CaptureFormat& format) {
  if (format.intervalDenominator == 0) return 0;
  return static_cast<int64_t>(format.intervalNumerator) * 10000000 / format.intervalDenominator;
}

// An unknown format returns false before anything is written to mode.
bool MediaModeOf(const CaptureFormat& format, MediaMode* mode) {
  GUID subtype{};
  uint16_t bits = 0;
  uint32_t compression = 0;
  if (!SubtypeOfFourcc(format.fourcc, &subtype, &bits, &compression)) return false;
  VideoInfoHeader header{};
  const int32_t width = static_cast<int32_t>(format.width);
  const int32_t height = static_cast<int32_t>(format.height);
  header.rcSource = {0, 0, width, height};
  header.rcTarget = header.rcSource;
  header.AvgTimePerFrame = FrameTime100ns(format);
  BitmapHeader& bmi = header.bmiHeader;
  bmi.biSize = sizeof(BitmapHeader);
  bmi.biWidth = width;
  bmi.biHeight = height;
  bmi.biPlanes = 1;
  bmi.biBitCount = bits;
  bmi.biCompression = compression;
  // RGB rows are padded to four bytes; 4:2:0 frames hold 12 bits per pixel in their planes.
  const bool rgb = compression == 0 || compression == kBitFields;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // For example, an RGB24 row 3 pixels wide has 9 bytes and is padded to 12, while NV12 at 640 by
  // 480 takes 307200 * 12 / 8 = 460800 bytes.
  bmi.biSizeImage = static_cast<uint32_t>(rgb ? (static_cast<uint64_t>(width) * bits / 8 + 3) / 4 *
                                                    4 * static_cast<uint64_t>(height)
                                              : pixels * bits / 8);
  // A frame time of 0 gives a rate of 0 instead of a division by zero, and so a bit rate of 0.
  const double fps =
      header.AvgTimePerFrame > 0 ? 1e7 / static_cast<double>(header.AvgTimePerFrame) : 0.0;
  header.dwBitRate = static_cast<uint32_t>(bmi.biSizeImage * 8.0 * fps);
  mode->block.assign(reinterpret_cast<const uint8_t*>(&header),
                     reinterpret_cast<const uint8_t*>(&header) + sizeof header);
  mode->type = AM_MEDIA_TYPE{};
  mode->type.majortype = MEDIATYPE_Video;
  mode->type.subtype = subtype;
  // Compressed MJPEG frames vary in length, so for them the sample size set below is only nominal.
  mode->type.bFixedSizeSamples = compression == FourCC("MJPG") ? 0 : 1;
  mode->type.bTemporalCompression = 0;
  mode->type.lSampleSize = bmi.biSizeImage;
  mode->type.formattype = FORMAT_VideoInfo;
  mode->type.cbFormat = static_cast<uint32_t>(mode->block.size());
  // Taken after block is filled, since assign may move its storage.
  mode->type.pbFormat = mode->block.data();
  StreamConfigCaps& caps = mode->caps;
  caps = StreamConfigCaps{};
  caps.guid = FORMAT_VideoInfo;
  // Minimum and maximum are equal throughout, so each mode offers exactly one size and one frame
  // interval.
  caps.InputSize[0] = caps.MinCroppingSize[0] = caps.MaxCroppingSize[0] = width;
  caps.InputSize[1] = caps.MinCroppingSize[1] = caps.MaxCroppingSize[1] = height;
  caps.MinOutputSize[0] = caps.MaxOutputSize[0] = width;
  caps.MinOutputSize[1] = caps.MaxOutputSize[1] = height;
  caps.CropGranularityX = caps.CropGranularityY = caps.CropAlignX = caps.CropAlignY = 1;
  caps.OutputGranularityX = caps.OutputGranularityY = 1;
  caps.MinFrameInterval = caps.MaxFrameInterval = header.AvgTimePerFrame;
  caps.MinBitsPerSecond = caps.MaxBitsPerSecond = static_cast<int32_t>(header.dwBitRate);
  mode->format = format;
  return true;
}

// ---- sample grabber

bool SampleGrabber::SetMediaType(const AM_MEDIA_TYPE& type) {
  std::lock_guard<std::mutex> lock(mutex_);
  // depth_ is the bytes per pixel to convert to, and 0 passes frames through unchanged. Subtypes
  // other than these three, RGB565 included, take the 0 path and are accepted too.
  if (IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB24)) {
    depth_ = 3;
  } else if (IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB32) ||
             IsEqualGUID(type.subtype, MEDIASUBTYPE_ARGB32)) {
    depth_ = 4;
  } else {
    depth_ = 0;
  }
  return true;
}

void SampleGrabber::SetCallback(SampleCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

void SampleGrabber::Deliver(const CaptureFrame& frame) {
  // The lock is held through the callback, so SetCallback returns only when a delivery under way
  // has ended. The callback must not call back into this grabber's locking methods, which would
  // deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!callback_) return;
  if (depth_ == 0) {
    callback_(frame.timestamp, frame.data, frame.size);
    return;
  }
  // Rows of the platform's RGB bitmaps are padded to four bytes.
  const uint32_t stride = (frame.format.width * depth_ + 3) / 4 * 4;
  // With 3 bytes per pixel, a frame 5 pixels wide has 15-byte rows padded to 16, so 4 rows take 64
  // bytes.
  const size_t size = static_cast<size_t>(stride) * frame.format.height;
  // The buffer is reused from frame to frame, so a callback that needs the pixels later must copy
  // them.
  if (converted_.size() != size) converted_.resize(size);
  const RgbTarget target{converted_.data(), size, stride, depth_, true};
  if (ConvertFrameToRgb(frame, target) != kCaptureOk) return;  // nothing that does not convert
  callback_(frame.timestamp, converted_.data(), size);
}

// ---- capture filter

CaptureFilter::CaptureFilter(std::unique_ptr<CaptureDevice> device) : device_(std::move(device)) {
  // Formats without a subtype are left out, so an index into modes_ can differ from the one in the
  // device's own list.
  for (const CaptureFormat& format : device_->Formats()) {
    MediaMode mode;
    if (MediaModeOf(format, &mode)) modes_.push_back(std::move(mode));
  }
}

CaptureFilter::~CaptureFilter() {
  // Ends streaming while the device still exists, since members are destroyed after this body.
  Stop();
}

// Valid indexes run from 0 to CapabilityCount() - 1; any other returns false and leaves mode
// alone.
bool CaptureFilter::StreamCaps(int32_t index, MediaMode* mode) const {
  if (index < 0 || index >= CapabilityCount()) return false;
  *mode = modes_[static_cast<size_t>(index)];
  return true;
}

int32_t CaptureFilter::SetFormat(const AM_MEDIA_TYPE& type) {
  if (type.pbFormat == nullptr || type.cbFormat < sizeof(VideoInfoHeader)) {
    return kCaptureBadArgument;
  }
  VideoInfoHeader asked;
  // Copied out because a byte pointer from the caller need not be aligned for the header.
  std::memcpy(&asked, type.pbFormat, sizeof asked);
  for (const MediaMode& mode : modes_) {
    // Not checked for null: the constructor keeps only modes filled by MediaModeOf, which writes a
    // whole header.
    const VideoInfoHeader* header = mode.Header();
    if (!IsEqualGUID(mode.type.subtype, type.subtype) ||
        header->bmiHeader.biWidth != asked.bmiHeader.biWidth ||
        header->bmiHeader.biHeight != asked.bmiHeader.biHeight) {
      continue;
    }
    // A frame time of 0 accepts any rate. The first mode that fits wins, so the order of the
    // device's formats decides between equal sizes, and between capture formats that share a
    // subtype.
    if (asked.AvgTimePerFrame != 0 && header->AvgTimePerFrame != asked.AvgTimePerFrame) continue;
    return device_->SetFormat(mode.format);
  }
  return kCaptureBadArgument;
}

// Built afresh from the device's present format, so it also reflects a change not made through
// this filter.
bool CaptureFilter::CurrentFormat(MediaMode* mode) const {
  return MediaModeOf(device_->Format(), mode);
}

// The grabber is captured as a plain pointer, so it must stay alive until Stop has returned. A
// device already streaming answers kCaptureBusy.
int32_t CaptureFilter::Run(SampleGrabber* grabber) {
  return device_->Start([grabber](const CaptureFrame& frame) { grabber->Deliver(frame); });
}

int32_t CaptureFilter::Stop() {
  return device_->Stop();
}

bool CaptureFilter::Running() const {
  return device_->Streaming();
}

// Null when no device could be opened, so the filter's constructor, which uses the device at once,
// gets a real one.
std::unique_ptr<CaptureFilter> BindCaptureDevice(const std::u16string& path) {
  std::unique_ptr<CaptureDevice> device = OpenCaptureDevice(path);
  if (!device) return nullptr;
  return std::make_unique<CaptureFilter>(std::move(device));
}

}  // namespace lwos::capture

#pragma once
// The output's device textures on OpenGL: Direct3D format, pool and usage numbers stay those of
// the records, mapped to GL in one table. A default-pool texture is a GL texture of the context
// current at creation; a system-memory texture (pool 2) is a CPU buffer. Both are reference
// counted like the device objects the records own one reference of.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <epoxy/egl.h>

namespace lw {

// Direct3D format numbers the output uses.
enum : int32_t {
  kD3DFmtUnknown = 0,
  kD3DFmtR8G8B8 = 20,
  kD3DFmtA8R8G8B8 = 21,
  kD3DFmtX8R8G8B8 = 22,
  kD3DFmtR5G6B5 = 23,
  kD3DFmtX1R5G5B5 = 24,
  kD3DFmtA8B8G8R8 = 32,
  kD3DFmtX8B8G8R8 = 33,
  kD3DFmtA2R10G10B10 = 35,
  kD3DFmtL8 = 50,
  kD3DFmtD32 = 71,
  kD3DFmtD24X8 = 77,
  kD3DFmtD16 = 80,
  kD3DFmtD32FLockable = 82,
  kD3DFmtR16F = 111,
  kD3DFmtA16B16G16R16F = 113,
  kD3DFmtR32F = 114,
  kD3DFmtA32B32G32R32F = 116,
  kD3DFmtUYVY = 0x59565955,  // 'U' 'Y' 'V' 'Y'
  kD3DFmtYUY2 = 0x32595559,  // 'Y' 'U' 'Y' '2'
};

inline constexpr int32_t kPoolDefault = 0;
inline constexpr int32_t kPoolManaged = 1;
inline constexpr int32_t kPoolSystemMemory = 2;
inline constexpr uint32_t kUsageRenderTarget = 0x1;
inline constexpr uint32_t kUsageDynamic = 0x200;

// How a Direct3D format is held in GL: internal format, upload format and type, bytes per texel
// of the rows as the records hold them. Depth formats have a zero upload format.
struct SLWGlFormat {
  int32_t d3dFormat;
  uint32_t internalFormat;
  uint32_t format;
  uint32_t type;
  int32_t bytesPerTexel;
  int32_t bGrey;  // one channel shown as grey (red copied into green and blue)
};

// The table entry of a format; null for a format the output cannot hold.
const SLWGlFormat* FindGlFormat(int32_t d3dFormat);

class SLWDeviceTexture {
 public:
  // Width x height of the format in the pool; a default-pool texture needs a current GL context.
  // Reference count 1; null for an unknown format, a size not above 0 or a GL failure.
  static SLWDeviceTexture* Create(int32_t width, int32_t height, int32_t d3dFormat, int32_t pool,
                                  uint32_t usage);
  // A system-memory texture whose rows are the caller's memory (pitch = width x texel bytes);
  // the memory must outlive the texture. Null for an unknown format, a size not above 0 or no
  // memory.
  static SLWDeviceTexture* WrapMemory(void* memory, int32_t width, int32_t height,
                                      int32_t d3dFormat);
  // Takes over an existing GL texture of the current context (for borrowed textures and tests).
  static SLWDeviceTexture* Wrap(uint32_t glName, int32_t width, int32_t height, int32_t d3dFormat,
                                uint32_t usage);
  // Stands for a caller's GL texture of the current context for as long as the caller lends it:
  // size and format are read from the texture, and the last reference never deletes it. Null for
  // a name that is no 2D texture of the current context or a format the output cannot hold.
  static SLWDeviceTexture* Borrow(uint32_t glName);

  SLWDeviceTexture(const SLWDeviceTexture&) = delete;
  SLWDeviceTexture& operator=(const SLWDeviceTexture&) = delete;

  void AddRef() { ++refs_; }
  // The last reference deletes the texture (its GL name only while its context is current).
  uint32_t Release();

  // Level 0 rows in the record layout (pitch bytes apart, top row first) in and out. False for a
  // short pitch or a GL error.
  bool WriteRows(const void* rows, ptrdiff_t pitch);
  // The top-left width x height texels of level 0 from rows of the given pitch (within the
  // texture; false otherwise or on a GL error).
  // as: the rows' own format when it differs from the texture's (GL converts on the way).
  bool WriteRegion(const void* rows, ptrdiff_t pitch, int32_t width, int32_t height,
                   const SLWGlFormat* as = nullptr);
  bool ReadRows(void* rows, ptrdiff_t pitch) const;
  // Bytes per row of level 0 in the layout WriteRows and ReadRows use without padding.
  ptrdiff_t pitch() const { return static_cast<ptrdiff_t>(width_) * glFormat_->bytesPerTexel; }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t d3dFormat() const { return glFormat_->d3dFormat; }
  int32_t pool() const { return pool_; }
  uint32_t usage() const { return usage_; }
  uint32_t glName() const { return glName_; }  // 0 in system memory
  // The CPU rows of a system-memory texture (empty otherwise; see bits() for wrapped memory).
  std::vector<uint8_t>& memory() { return memory_; }
  // The first CPU row of a system-memory texture, owned or wrapped; null for a GL texture.
  uint8_t* bits() { return external_ != nullptr ? external_ : memory_.data(); }
  const uint8_t* bits() const { return external_ != nullptr ? external_ : memory_.data(); }
  const void* wrappedMemory() const { return external_; }
  const SLWGlFormat& glFormat() const { return *glFormat_; }
  // The sampling states last set on the GL texture (filter, addressing, border colour packed),
  // so that a draw sets them only when they change; 0 before the first.
  uint64_t samplingKey = 0;

 private:
  SLWDeviceTexture(const SLWGlFormat* format, int32_t width, int32_t height, int32_t pool,
                   uint32_t usage)
      : glFormat_(format), width_(width), height_(height), pool_(pool), usage_(usage) {}
  ~SLWDeviceTexture();

  const SLWGlFormat* glFormat_;
  int32_t width_;
  int32_t height_;
  int32_t pool_;
  uint32_t usage_;
  uint32_t glName_ = 0;
  EGLContext owner_ = EGL_NO_CONTEXT;
  std::vector<uint8_t> memory_;
  uint8_t* external_ = nullptr;
  uint32_t refs_ = 1;
};

}  // namespace lw

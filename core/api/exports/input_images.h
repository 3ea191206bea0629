#pragma once
// The current image of an input data set (a camera's, the file loader's, the desktop grab's) for
// front ends: a device-independent bitmap in a control-data block of type 5.
#include <cstdint>

#include "core/api/lw_api.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

inline constexpr ELWUMA_GUICtrlTyp kCtrlInputImage = 5;

struct SLWFrontendObject;

// The block becomes type 5: init words {1, the plane's user word, width, height}, work buffer a
// bitmap information header (with a grey palette for one channel) and the pixel rows; formats
// the bitmap cannot carry are converted to 24-bit colour with rows padded to 4 bytes. 1 with 0;
// 0 with 13 (no block or id < 0; the work buffer freed); -1 with 12, 40 (no memory), 74 (the
// conversion failed), 75 (no image) or the data set look-up's error.
int GetCurrentInputStreamImage(SLWFrontendObject& f, SLWUMA_GUICtrlData* block, int32_t dataSetId,
                               int* err, uint32_t timeout);

// The surface form: the image written into a surface of the host's lent device.
struct SLWInputSurfaceDesc {
  int32_t surfaceWidth;
  int32_t surfaceHeight;
  int32_t format;  // Direct3D format number
  int32_t imageWidth;
  int32_t imageHeight;
  float aspect;  // image width / image height
};
struct SLWInputSurfaceFormat {
  int32_t format;  // Direct3D format number
  int32_t usable;
};
// The device table: the lent device, the power-of-two flag and formatCount format pairs that
// follow the record in memory.
struct SLWInputSurfaceDevices {
  void** device;
  int32_t powerOfTwo;
  int32_t formatCount;
  const SLWInputSurfaceFormat* Formats() const {
    return reinterpret_cast<const SLWInputSurfaceFormat*>(this + 1);
  }
};
struct SLWUMA_GUIGetImageParam {
  int32_t outcome;               // 1 when the surface was filled
  SLWUMA_GUICtrlData* fallback;  // the bitmap form when the surface cannot be used
  void** surface;                // the caller's surface variable: created, replaced, released
  SLWInputSurfaceDesc* desc;
  SLWInputSurfaceDevices* devices;
};

// The device's surfaces, answered by the display output, which owns the device: create one of
// width x height in a Direct3D format (null on failure), write rows of the given pitch into its
// top-left width x height, release it. Without them every image takes the bitmap form.
struct SLWInputSurfaceOps {
  void* (*create)(void* device, int32_t width, int32_t height, int32_t format);
  bool (*write)(void* device, void* surface, const void* rows, int32_t pitch, int32_t width,
                int32_t height);
  void (*release)(void* device, void* surface);
};
void SetInputSurfaceOps(const SLWInputSurfaceOps* ops);

// The Direct3D format of a pixel format's surface, 0 for none.
int32_t SurfaceFormatOf(int32_t pixelFormat);

// 1; 0 with 13 (id < 0); -1 with 12, 37 (no surface), 74 (not written), 40, 75. The outcome word
// tells whether the surface or the fallback block holds the image.
int GetCurrentInputStreamImageSurface(SLWFrontendObject& f, SLWUMA_GUIGetImageParam* param,
                                      int32_t dataSetId, int* err, uint32_t timeout);

}  // namespace lw

LW_API int LWGetCurrentInputStreamImageD3D9(lw::SLWUMA_GUIGetImageParam* param, int32_t dataSetId,
                                            int* err, uint32_t timeout);
LW_API int LWGetCurrentInputStreamImage(lw::SLWUMA_GUICtrlData* block, int32_t dataSetId, int* err,
                                        uint32_t timeout);

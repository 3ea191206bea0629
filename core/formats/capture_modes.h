#pragma once
// The capture modes and properties of a capture device as the core keeps them: binding a
// device's capture filter, reading its modes into mode records ordered for selection (24-bit
// modes first, largest image first, then deeper, then shallower ones), reading its properties,
// and exporting them into the stored property block of a device information.
#include <cstdint>
#include <memory>

#include "core/runtime/base/array.h"
#include "core/runtime/capture/camera_props.h"
#include "core/runtime/capture/capture_device_info.h"
#include "platform/capture/dsh_filters.h"

namespace lw {

using CaptureFilterPtr = std::unique_ptr<lwos::capture::CaptureFilter>;

// A mode record of the platform's mode: supported, capability index, the format block (the
// first 10,240 bytes, zero-padded), the derived header size, kind and pixel format, the media
// type without its pointers and the stream capabilities.
void ModeFromMediaMode(const lwos::capture::MediaMode& media, int32_t capabilityIndex,
                       SLWCaptureMode* mode);
// The platform's media type of a mode record, with a private copy of the format block of
// cbFormat bytes (at most the 10,240 stored ones, zeros beyond); a stored size above 1 MiB gives
// no block at all.
void MediaTypeFromMode(const SLWCaptureMode& mode, lwos::capture::MediaMode* media);

// Empties modes and keeps every capability of the filter whose media type has a format block,
// the video major type, a known pixel format, a known format kind and video-info capabilities;
// then orders them. 1; 0 without filter or when memory runs short.
int ReadModes(const lwos::capture::CaptureFilter* filter, SLWArray<SLWCaptureMode>* modes);
// Largest first by bits per pixel, then by image size; then the 24-bit modes move in front.
void OrderModes(SLWArray<SLWCaptureMode>* modes);

// Binds the device of that path and reads its modes: 1 with the filter, 0 (no filter) when the
// device is not there or its modes cannot be read.
int BindCaptureFilter(const char16_t* path, SLWArray<SLWCaptureMode>* modes,
                      CaptureFilterPtr* filter);

// Clears props and reads the video-processing, camera-control and video-control groups. 0
// without filter or when all three groups fail, else 1 with filled set.
int ReadCameraProps(SLWCameraProps* props, const lwos::capture::CaptureFilter* filter);
// The stored block of the current properties: per available entry {1, number, value, default,
// flags}, the video-control words, filled 1. 0 (block cleared) without filled props.
int ExportProps(SLWDSHParam* block, const SLWCameraProps& props);

}  // namespace lw

#pragma once
// Building blocks of the binary transfer form, written once for both carriers of
// core/runtime/files/transfer_io.h (instantiated for the memory and stream writers and readers in
// calib_transfer.cpp). Writers give false as soon as an item does not fit or a write is short.
// Readers give 1, or -1 for short data, a count that cannot be there, an image that cannot be
// created or memory that runs out.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/files/transfer_io.h"

namespace lw {

// Bytes of an image's raw planes: plane count x BytPerBm, 0 when either is not positive.
uint64_t RawPlanesSize(const SLWImageDesc* desc);

// The 128-byte descriptor as it lies in memory.
template <typename Writer>
bool PutImageDesc(Writer& writer, const SLWImageDesc& desc);
// The planes only, BytPerBm bytes each, as many as the descriptor says; a missing plane (or the
// part of one that is short of BytPerBm) travels as zeros.
template <typename Writer>
bool PutRawPlanes(Writer& writer, const SLWImage& image);
// The image with its descriptor, planes, states and user words (the image memory form).
template <typename Writer>
bool PutImageBlock(Writer& writer, const SLWImage& image);
template <typename Writer>
bool PutGridBlock(Writer& writer, const SLWWarpGrid& grid);
template <typename Writer>
bool PutMaskBlock(Writer& writer, const SLWMask& mask);

// Lays the image out as desc says and reads its raw planes (each marked filled). A descriptor
// with no planes to read gives an image without planes: laid out with plane count -1 when the
// descriptor is valid, else holding the descriptor as it came. On failure the image is reset.
template <typename Reader>
int GetRawPlanes(Reader& reader, SLWImage* image, const SLWImageDesc& desc);
template <typename Reader>
int GetImageBlock(Reader& reader, SLWImage* image);
template <typename Reader>
int GetGridBlock(Reader& reader, SLWWarpGrid* grid);
template <typename Reader>
int GetMaskBlock(Reader& reader, SLWMask* mask);

}  // namespace lw

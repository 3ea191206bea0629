#pragma once
// Thumbnails that front ends keep in the core under a fixed-length key and fetch as bitmaps.
#include <cstdint>

#include "core/api/exports/image_exports.h"
#include "core/api/lw_api.h"
#include "core/imaging/images/thumbnail_cache.h"

// 1 found (the bitmap, when given, filled with a copy from the library's allocator); 0 not found
// or not initialised; -1 the lock or memory failed.
LW_API int LWGetThumbnail(lw::BITMAP* bitmap, const lw::SLWThumbnailKey& key, uint32_t timeout);
// Stores a copy of a 24- or 32-bit bitmap. 1; 0 not initialised or a bitmap that cannot be read
// (no bits, width not above 0, height 0, another depth, lines shorter than their pixels); -1 the
// lock or the store failed.
LW_API int LWSetThumbnail(const lw::SLWThumbnailKey& key, const lw::BITMAP* bitmap,
                          uint32_t timeout);
// 1; 0 not initialised; -1 the lock failed.
LW_API int LWRemoveThumbnail(const lw::SLWThumbnailKey& key, uint32_t timeout);

/*
 * Builds, copies, resets and transfers warp grids: a 180-byte header block followed by an array of
 * 52-byte entries. Generated grids, grids from image pixels and grids read from memory or a file
 * follow one path: the header and point count are reset first, then ExtendPoints takes the
 * storage, then the entries are filled. Because ExtendPoints adds to the count, the reset has to
 * come first, or entries would be written from index 0 while the count covered old points too. The
 * header moves as raw bytes, so the field order in the struct is also the stored format.
 */
#include "core/imaging/grid/warp_grid.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/files/transfer_io.h"

namespace lw {

// These offsets fix the stored form: thirteen 4-byte fields take 52 bytes, the 128-byte camera
// model follows, and 52 + 128 = 180 is where headerSize begins. A field added or moved within that
// span changes how existing transfers are read.
static_assert(offsetof(SLWWarpGrid, viewRatio) == 24);
static_assert(offsetof(SLWWarpGrid, tPtTopo) == 32);
static_assert(offsetof(SLWWarpGrid, qPtCols) == 48);
static_assert(offsetof(SLWWarpGrid, camModel) == 52);
static_assert(offsetof(SLWWarpGrid, headerSize) == kWarpGridHeaderBytes);
static_assert(offsetof(SLWIntrinsicCamModel, ICPolarParam) == 48);
static_assert(offsetof(SLWIntrinsicCamModel, ICPolarRadius) == 112);
static_assert(offsetof(SLWVCPoint, TangenteY) == 40);

namespace {

constexpr uint32_t kEntryBytes = sizeof(SLWGridEntry);
// Values at or below this count as unset ratios.
constexpr double kRatioEpsilon = 1e-7;

void* HeaderBytes(SLWWarpGrid* grid) {
  return static_cast<void*>(grid);
}
const void* HeaderBytes(const SLWWarpGrid* grid) {
  return static_cast<const void*>(grid);
}

// The memset stops before headerSize, so the point array and the list links survive. It zeroes the
// camera model too, focal lengths included; a caller that wants the unit values runs
// InitTransformRecord afterwards.
void ResetHeader(SLWWarpGrid* grid) {
  std::memset(HeaderBytes(grid), 0, kWarpGridHeaderBytes);
  grid->tPtTopo = kGridTopoEmpty;
  grid->viewRatio = 1.0f;
  grid->prjRatio = 1.0f;
}

// The comparison is false for a negative ratio and for one that is not a number, so both become
// 1.0 as zero does.
float RatioOrOne(float ratio) {
  return static_cast<double>(ratio) > kRatioEpsilon ? ratio : 1.0f;
}

// Grows the point count by n; false when the array cannot hold or allocate that many.
bool ExtendPoints(SLWWarpGrid* grid, uint64_t n) {
  if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  try {
    return grid->points.Extend(static_cast<int32_t>(n)) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Position has y upward while v runs downward: u 0.25, v 1 gives position (-0.25, -0.5).
void SetGeneratedEntry(SLWGridEntry* entry, float u, float v, int32_t edges) {
  InitGridEntry(entry);
  entry->fPos = edges;
  entry->Position = {u - 0.5f, 0.5f - v, 0.0f};
  entry->Texture = {u, v, 1.0f};
}

int BuildRegularGrid(SLWWarpGrid* grid, float viewRatio, uint32_t interpolate, uint32_t rows,
                     uint32_t cols) {
  // Two is the least that keeps cols - 1 and rows - 1 above zero in the divisions below, and it
  // keeps the first and last line distinct for the edge flags.
  rows = rows < 2 ? 2 : rows;
  cols = cols < 2 ? 2 : cols;
  grid->qPtRows = rows;
  grid->qPtCols = cols;
  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and slip past the limit.
  const uint64_t total = uint64_t{rows} * cols;
  if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    SLWWarpGrid::Clear(grid);
    return 0;
  }
  std::vector<float> columnParams;
  std::vector<float> rowParams;
  try {
    columnParams.resize(cols);
    rowParams.resize(rows);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (uint32_t j = 0; j < cols; ++j) {
    columnParams[j] = static_cast<float>(j) / static_cast<float>(cols - 1);
  }
  for (uint32_t i = 0; i < rows; ++i) {
    rowParams[i] = static_cast<float>(i) / static_cast<float>(rows - 1);
  }
  if (!ExtendPoints(grid, total)) {
    SLWWarpGrid::Clear(grid);
    return 0;
  }
  grid->viewRatio = RatioOrOne(viewRatio);
  grid->tPtInterpolate = interpolate <= 2 ? static_cast<int32_t>(interpolate) : 0;
  grid->tPtTopo = kGridTopoRegular;
  grid->tPtExtrapolate = 0;
  SLWGridEntry* entry = grid->points.data;
  for (uint32_t i = 0; i < rows; ++i) {
    // Row and column flags are different bits, so adding them is the same as combining them: the
    // corners get 6 and 10 in the top row, 20 and 24 in the bottom row.
    const int32_t rowEdges = i == 0 ? kGridEdgeTop : (i == rows - 1 ? kGridEdgeBottom : 0);
    for (uint32_t j = 0; j < cols; ++j, ++entry) {
      const int32_t columnEdges = j == 0 ? kGridEdgeLeft : (j == cols - 1 ? kGridEdgeRight : 0);
      SetGeneratedEntry(entry, columnParams[j], rowParams[i], rowEdges + columnEdges);
    }
  }
  return 1;
}

int BuildPointList(SLWWarpGrid* grid, float viewRatio) {
  grid->tPtTopo = kGridTopoPointList;
  grid->tPtInterpolate = 0;
  grid->qPtRows = 0;
  grid->qPtCols = 0;
  grid->viewRatio = RatioOrOne(viewRatio);
  // Corners from the bottom left counter-clockwise, then the centre.
  struct Corner {
    float x, y, u, v;
  };
  static constexpr Corner kPoints[5] = {{-0.5f, -0.5f, 0.0f, 1.0f},
                                        {0.5f, -0.5f, 1.0f, 1.0f},
                                        {0.5f, 0.5f, 1.0f, 0.0f},
                                        {-0.5f, 0.5f, 0.0f, 0.0f},
                                        {0.0f, 0.0f, 0.5f, 0.5f}};
  if (!ExtendPoints(grid, 5)) {
    SLWWarpGrid::Clear(grid);
    return 0;
  }
  for (int k = 0; k < 5; ++k) {
    SLWGridEntry* entry = InitGridEntry(&grid->points.data[k]);
    entry->Position = {kPoints[k].x, kPoints[k].y, 0.0f};
    entry->Texture = {kPoints[k].u, kPoints[k].v, 1.0f};
  }
  return 1;
}

// The transfer form on either carrier of transfer_io.h: the header bytes, the point count,
// the entries. short is the result of a form that ends early or a count whose entries cannot be
// had; the entries must be there before any storage is taken for them, so that a corrupt count
// cannot ask for gigabytes, and the grid never keeps points whose entries were not read.
template <typename Reader>
int ReadGrid(Reader& reader, SLWWarpGrid* grid, int shortResult) {
  // Both callers clear the grid first, so a form that ends here leaves no points, and the
  // extension below gives exactly the count read.
  if (!reader.Get(HeaderBytes(grid), kWarpGridHeaderBytes)) return shortResult;
  int32_t count = 0;
  if (!reader.GetValue(&count)) return shortResult;
  // A count of zero or less is a complete form of a grid without points, not an error.
  if (count < 1) return 1;
  const uint64_t n = static_cast<uint64_t>(count);
  if (!RoomFor(reader, n, kEntryBytes) || !ExtendPoints(grid, n)) return shortResult;
  if (!reader.Get(static_cast<void*>(grid->points.data), n * kEntryBytes)) {
    grid->points.count = 0;
    return shortResult;
  }
  return 1;
}

// Mirrors ReadGrid field for field. A negative count goes out as 0, as WarpGridTransferSize
// assumes, and the byte product is 64-bit because 52 x count passes 32 bits above 82,595,524
// points.
template <typename Writer>
bool WriteGrid(Writer& writer, const SLWWarpGrid* grid) {
  const int32_t count = grid->points.count > 0 ? grid->points.count : 0;
  if (!writer.Put(HeaderBytes(grid), kWarpGridHeaderBytes) || !writer.PutValue(count)) {
    return false;
  }
  return count < 1 ||
         writer.Put(static_cast<const void*>(grid->points.data), uint64_t{kEntryBytes} * count);
}

}  // namespace

void InitTransformRecord(SLWIntrinsicCamModel* model) {
  if (model == nullptr) return;
  std::memset(static_cast<void*>(model), 0, sizeof(*model));
  model->ICImgW = 1;
  model->ICImgH = 1;
  model->ICFocal0 = 1.0f;
  model->ICFocal1 = 1.0f;
  model->ICPolarRadius = 1.0f;
}

void SLWVCPoint::CopyTo(const SLWVCPoint* source, SLWVCPoint* destination) {
  if (source == nullptr || destination == nullptr) return;
  std::memcpy(static_cast<void*>(destination), source, sizeof(SLWVCPoint));
}

void SLWVCPoint::Assign(SLWVCPoint* destination, const SLWVCPoint* source) {
  if (destination == nullptr) return;
  if (source == nullptr) {
    *destination = SLWVCPoint();
    return;
  }
  CopyTo(source, destination);
}

void SLWVCPoint::CopyUseAndTangents(SLWVCPoint* destination, const SLWVCPoint* source) {
  if (destination == nullptr) return;
  const SLWVCPoint defaults;
  if (source == nullptr) source = &defaults;
  destination->fUse = source->fUse;
  destination->fPos = source->fPos;
  destination->TangenteX = source->TangenteX;
  destination->TangenteY = source->TangenteY;
}

void SLWVCPoint::SwapPositionTexture(SLWVCPoint* point) {
  if (point == nullptr) return;
  std::swap(point->Position, point->Texture);
}

SLWGridEntry* InitGridEntry(SLWGridEntry* entry) {
  if (entry != nullptr) *entry = SLWGridEntry();
  return entry;
}

SLWWarpGrid::SLWWarpGrid() {
  points.Init();
}

void SLWWarpGrid::Clear(SLWWarpGrid* grid) {
  if (grid == nullptr) return;
  grid->points.Reserve(0, false);
  ResetHeader(grid);
}

void InitWarpGrid(SLWWarpGrid* grid) {
  if (grid == nullptr) return;
  grid->points.count = 0;
  ResetHeader(grid);
}

int SLWWarpGrid::Assign(SLWWarpGrid* destination, const SLWWarpGrid* source) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    Clear(destination);
    return 1;
  }
  // Must return before the copy: memcpy does not allow the two ranges to overlap.
  if (source == destination) return 1;
  std::memcpy(HeaderBytes(destination), HeaderBytes(source), kWarpGridHeaderBytes);
  try {
    return destination->points.Assign(source->points) == 1 ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Refusing null here keeps a missing source from clearing the destination, which Assign would do.
int SLWWarpGrid::CopyFrom(SLWWarpGrid* destination, const SLWWarpGrid* source) {
  if (source == nullptr) return 0;
  return Assign(destination, source);
}

int SLWWarpGrid::InitRegular(SLWWarpGrid* grid, float viewRatio, int32_t kind, uint32_t interpolate,
                             uint32_t rows, uint32_t cols) {
  if (grid == nullptr) return 0;
  // This zeroes the flags and the camera model, so bDummyVC and the camera values are set after
  // it. viewRatio arrives by value, so a caller may pass the grid's own ratio.
  InitWarpGrid(grid);
  grid->bDummyVC = 1;
  const int built = kind == kGridTopoRegular
                        ? BuildRegularGrid(grid, viewRatio, interpolate, rows, cols)
                        : BuildPointList(grid, viewRatio);
  if (built != 1) return 0;
  InitTransformRecord(&grid->camModel);
  return 1;
}

int SLWWarpGrid::SetFromImageData(SLWWarpGrid* grid, const SLWImageDesc* desc, const void* data,
                                  float viewRatio, float prjRatio) {
  if (grid == nullptr || desc == nullptr || data == nullptr) return 0;
  // The lower bound also rejects negative sizes, which makes the unsigned conversions below exact.
  if (desc->tImage != LW_PF_WARP_GRID || desc->Width <= 1 || desc->Height <= 1) return 0;
  const uint64_t width = static_cast<uint32_t>(desc->Width);
  const uint64_t height = static_cast<uint32_t>(desc->Height);
  const uint64_t lineBytes = width * kEntryBytes;
  // The descriptor may come from outside: its line and plane sizes must hold the entries, so
  // that no byte past the plane is read.
  if (desc->BytPerLn < 0 || static_cast<uint64_t>(desc->BytPerLn) < lineBytes ||
      desc->BytPerBm < 0 ||
      static_cast<uint64_t>(desc->BytPerBm) < static_cast<uint64_t>(desc->BytPerLn) * height) {
    return 0;
  }
  // Only now is the grid touched, so each refusal above leaves it as it was. The camera model
  // stays all zero here, while InitRegular gives it unit values.
  InitWarpGrid(grid);
  if (!ExtendPoints(grid, width * height)) return -1;
  grid->tPtInterpolate = desc->tContent == 16 ? 1 : (desc->tContent == 17 ? 2 : 0);
  grid->tPtTopo = kGridTopoRegular;
  grid->tPtExtrapolate = 0;
  grid->qPtRows = static_cast<uint32_t>(height);
  grid->qPtCols = static_cast<uint32_t>(width);
  grid->prjRatio = RatioOrOne(prjRatio);
  grid->viewRatio = RatioOrOne(viewRatio);
  const auto* source = static_cast<const uint8_t*>(data);
  auto* target = reinterpret_cast<uint8_t*>(grid->points.data);
  // Source lines may be padded, the points are not: at width 3 a row is 156 bytes, and with
  // BytPerLn 160 the second one is read from byte 160 but written to byte 156.
  for (uint64_t r = 0; r < height; ++r) {
    std::memcpy(target + r * lineBytes, source + r * static_cast<uint64_t>(desc->BytPerLn),
                lineBytes);
  }
  return 1;
}

int ImageToWarpGrid(const SLWImage* image, SLWWarpGrid* grid, float viewRatio, float prjRatio) {
  if (image == nullptr) return 0;
  if (image->planes.count < 1 || image->planes.data == nullptr) return 0;
  const SLWImageBuffer* plane = image->planes.data[0];
  if (plane == nullptr || plane->data == nullptr) return 0;
  // SetFromImageData measures its reads against BytPerBm alone, so the buffer must hold at least
  // that much.
  if (image->desc.BytPerBm < 0 || plane->size < static_cast<uint32_t>(image->desc.BytPerBm)) {
    return 0;
  }
  return SLWWarpGrid::SetFromImageData(grid, &image->desc, plane->data, viewRatio, prjRatio);
}

int SLWWarpGrid::ReadFromMemory(SLWWarpGrid* grid, const uint8_t** cursor, const uint8_t* end) {
  MemoryTransferReader reader(cursor, end);
  // The cursor is checked before the clear, so an unusable one leaves the grid as it was;
  // ReadFromFile clears first and empties the grid even without a file.
  if (grid == nullptr || !reader.Usable()) return 0;
  Clear(grid);
  return ReadGrid(reader, grid, -1);
}

int SLWWarpGrid::ReadFromFile(SLWWarpGrid* grid, FILE* file) {
  if (grid == nullptr) return 0;
  Clear(grid);
  StreamTransferReader reader(file);
  if (!reader.Usable()) return 0;
  return ReadGrid(reader, grid, 0);
}

// Must match what WriteGrid puts out, as WarpGridToMemory decides by it whether the form fits.
// Five points take 180 + 4 + 5 x 52 = 444 bytes.
uint64_t WarpGridTransferSize(const SLWWarpGrid* grid) {
  if (grid == nullptr) return 0;
  const uint64_t count = grid->points.count > 0 ? static_cast<uint64_t>(grid->points.count) : 0;
  return kWarpGridHeaderBytes + sizeof(int32_t) + count * kEntryBytes;
}

uint64_t WarpGridSize(const SLWWarpGrid* grid) {
  return WarpGridTransferSize(grid);
}

int WarpGridToMemory(uint8_t** cursor, const uint8_t* end, const SLWWarpGrid* grid) {
  MemoryTransferWriter writer(cursor, end);
  if (grid == nullptr || !writer.Usable()) return 0;
  // Nothing is written unless the whole form fits.
  if (static_cast<uint64_t>(end - *cursor) < WarpGridTransferSize(grid)) return -1;
  return WriteGrid(writer, grid) ? 1 : -1;
}

int WarpGridToFile(FILE* file, const SLWWarpGrid* grid) {
  StreamTransferWriter writer(file);
  if (grid == nullptr || !writer.Usable()) return 0;
  return WriteGrid(writer, grid) ? 1 : 0;
}

}  // namespace lw

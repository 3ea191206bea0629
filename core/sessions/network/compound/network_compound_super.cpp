/*
 * Builds the super compound of a network run from the compounds received from the cores, and sends
 * it to them. The free function BuildSuperCompound takes the coverage image, chooses or fits a
 * grid, writes a table with one row per core in use, adds method, blend and mask, and serialises
 * the result last. The member of the same name gathers the inputs from the session and leaves the
 * message in sendBuffer. SendSuperCompound then hands that buffer to one connected core per call,
 * so it needs a successful build first; an empty buffer is the sign that there was none.
 */
#include "core/sessions/network/compound/network_compound_super.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/imaging/geometry/inscribed_rect.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {
namespace {

// Stores the code when the caller gave a place for it and yields -1, so that a failing step can be
// written as a single return.
int Fail(int* err, int code) {
  if (err != nullptr) *err = code;
  return -1;
}

// Copies byte by byte because a position inside a row or message need not be aligned for a 32-bit
// word.
void PutWord(uint8_t* at, int32_t value) {
  std::memcpy(at, &value, sizeof(value));
}

// Copies at most room - 1 bytes and writes no terminator; the row must have been zeroed
// beforehand. With a room of 260, a path of 300 bytes is cut to 259 and the last byte stays zero.
void PutText(uint8_t* at, size_t room, const char* text, size_t length) {
  std::memcpy(at, text, std::min(length, room - 1));
}

// Fills one row; false when the core contributed no compound.
bool FillRow(uint8_t* row, const SLWNetCoreDescriptor& descriptor,
             const std::list<SLWNetCompoundNode>& receivedSets, const std::string& superSetFile) {
  // Zeroing first gives the texts their terminators and leaves the unused reference pairs at zero.
  std::memset(row, 0, kSuperTableRowSize);
  const size_t nameLength = strnlen(descriptor.coreName, sizeof(descriptor.coreName));
  PutText(row + kSuperTableCoreNameAt, kSuperTableCountAt - kSuperTableCoreNameAt,
          descriptor.coreName, nameLength);
  // Bounded by the field's size, as the name may fill it without a terminator. A core without a
  // set file of its own gets the super compound's path instead.
  const size_t setLength = strnlen(descriptor.setFile, sizeof(descriptor.setFile));
  if (setLength > 0)
    PutText(row + kSuperTableSetPathAt, 260, descriptor.setFile, setLength);
  else
    PutText(row + kSuperTableSetPathAt, 260, superSetFile.c_str(), superSetFile.size());
  int32_t count = 0;
  // Each compound of this core that takes part becomes a pair of 8 bytes, its id and -1, so the
  // third pair starts 16 bytes into the references. Compounds beyond kSuperTableMaxReferences are
  // left out without an error.
  for (const SLWNetCompoundNode& node : receivedSets) {
    if (node.takingPart == 0 || count == kSuperTableMaxReferences ||
        std::strncmp(node.coreName, descriptor.coreName, sizeof(node.coreName)) != 0)
      continue;
    uint8_t* pair = row + kSuperTableReferencesAt + static_cast<size_t>(count) * 8;
    PutWord(pair, node.compound.compoundID);
    PutWord(pair + 4, -1);
    ++count;
  }
  PutWord(row + kSuperTableCountAt, count);
  return count > 0;
}

}  // namespace

// The table is an image one pixel wide whose lines are the records, one for each descriptor in use
// and in their order. Errors are 21 with no core in use, 40 when the image cannot be made and 81
// when a core in use contributed no compound; in the last case the rows before it are already
// written.
int BuildSuperDisplayTable(const std::vector<SLWNetCoreDescriptor>& descriptors,
                           const std::list<SLWNetCompoundNode>& receivedSets,
                           const std::string& superSetFile, lw::SLWImage* table, int* err) {
  std::vector<const SLWNetCoreDescriptor*> inUse;
  for (const SLWNetCoreDescriptor& descriptor : descriptors)
    if (descriptor.inUse != 0) inUse.push_back(&descriptor);
  if (inUse.empty()) return Fail(err, 21);
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "display table", 1, static_cast<int32_t>(inUse.size()),
                            lw::LW_PF_RECORD596, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(table, &desc, 1) != 1 || table->planes.count < 1)
    return Fail(err, 40);
  uint8_t* rows = table->planes[0]->data;
  for (size_t i = 0; i < inUse.size(); ++i) {
    // Steps by the image's line size and not by the record size, so padding at the end of a line
    // would not shift the following rows.
    if (!FillRow(rows + i * static_cast<size_t>(desc.BytPerLn), *inUse[i], receivedSets,
                 superSetFile))
      return Fail(err, 81);
  }
  *err = 0;
  return 1;
}

}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// Shares its index with every corners array in this file; changing the order here alone would put
// a flag on the wrong corner.
constexpr int32_t kCornerFlags[4] = {6, 10, 20, 24};  // top left, top right, bottom left, right

// The grids are pointers into the received compounds, so this must not outlive the list it was
// collected from. Width and height are those of the first compound taking part.
struct GridSources {
  std::vector<const lw::SLWWarpGrid*> grids;
  int32_t width = 0, height = 0;
  bool sameCamera = true;
  float viewRatio = 1.0f;
};

GridSources CollectGrids(const std::list<SLWNetCompoundNode>& receivedSets) {
  GridSources sources;
  bool first = true;
  for (const SLWNetCompoundNode& node : receivedSets) {
    if (node.takingPart == 0) continue;
    const lw::SLWImageDesc& camera = node.compound.CamBmp;
    if (first) {
      sources.width = camera.Width;
      sources.height = camera.Height;
      first = false;
    } else if (camera.Width != sources.width || camera.Height != sources.height) {
      // Positions from cameras of different sizes cannot be compared, so collecting stops here.
      // The view ratio is still 1 at this point, and the caller falls back to a regular grid.
      sources.sameCamera = false;
      return sources;
    }
    for (const SLWNetDisplayNode& display : node.displays)
      if (display.warpGrid.points.count > 3) sources.grids.push_back(&display.warpGrid);
  }
  if (!sources.grids.empty()) {
    // The common view ratio holds only if all grids agree on it and it is not close to zero.
    // Ratios of 1.5, 1.5 and 1.6 give 1.0, and once it is 1.0 no later grid can change it to
    // another value.
    sources.viewRatio = sources.grids[0]->viewRatio;
    for (const lw::SLWWarpGrid* g : sources.grids)
      if (std::fabs(g->viewRatio - sources.viewRatio) >= 1e-7f || g->viewRatio < 1e-7f)
        sources.viewRatio = 1.0f;
  }
  return sources;
}

// The grid points nearest to the corners (0, 0), (w, 0), (0, h), (w, h); the first point is
// every corner's first candidate, and only a strictly nearer one replaces it.
void NearestToCorners(const GridSources& sources, double w, double h, double corners[4][2]) {
  // Needs at least one grid with a point. Squared distances are enough for finding the nearest.
  // For the corner (0, 0), a point at (10, 20) scores 100 + 400 = 500 and gives way to one at (12,
  // 18) with 144 + 324 = 468.
  const double targets[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  double best[4];
  const lw::SLWGridEntry& start = sources.grids[0]->points.data[0];
  for (int k = 0; k < 4; ++k) {
    corners[k][0] = start.Position.X;
    corners[k][1] = start.Position.Y;
    const double dx = corners[k][0] - targets[k][0], dy = corners[k][1] - targets[k][1];
    best[k] = dx * dx + dy * dy;
  }
  for (const lw::SLWWarpGrid* g : sources.grids) {
    for (int32_t i = 0; i < g->points.count; ++i) {
      const double x = g->points.data[i].Position.X, y = g->points.data[i].Position.Y;
      for (int k = 0; k < 4; ++k) {
        const double dx = x - targets[k][0], dy = y - targets[k][1];
        if (dx * dx + dy * dy < best[k]) {
          best[k] = dx * dx + dy * dy;
          corners[k][0] = x;
          corners[k][1] = y;
        }
      }
    }
  }
}

// The coverage image's first channel at (x, y) when it is a float image of the camera's size.
class Coverage {
 public:
  // An image that does not fit leaves plane_ null, so Usable must be asked before Covered. The
  // plane count is tested before the first plane is touched.
  Coverage(const lw::SLWImage* image, int32_t width, int32_t height) {
    if (image == nullptr || image->desc.Width != width || image->desc.Height != height ||
        image->desc.tChannel != 3 || image->planes.count < 1 ||
        !lw::PlaneMatchesDesc(image->desc, image->planes[0]) || image->desc.ChnPerPx < 1)
      return;
    plane_ = image->planes[0]->data;
    line_ = static_cast<size_t>(image->desc.BytPerLn);
    pixel_ = static_cast<size_t>(image->desc.BitPerPx / 8);
  }
  bool Usable() const { return plane_ != nullptr; }
  // Does not check the range: x and y must lie within the camera's size.
  bool Covered(int32_t x, int32_t y) const {
    float value = 0;
    // With pixels of 16 bytes and lines of 1600, the pixel (2, 3) is read at 3 * 1600 + 2 * 16 =
    // 4832.
    std::memcpy(&value, plane_ + static_cast<size_t>(y) * line_ + static_cast<size_t>(x) * pixel_,
                sizeof(value));
    return value >= 0.9f;
  }

 private:
  const uint8_t* plane_ = nullptr;
  size_t line_ = 0, pixel_ = 0;
};

// Trims [x0, x1] x [y0, y1] to its first wholly covered row from the top and the bottom, then
// column from the left and the right; false (nothing changed) when a side finds none.
bool TrimToCoverage(const Coverage& coverage, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  const auto rowCovered = [&](int32_t y, int32_t a, int32_t b) {
    for (int32_t x = a; x <= b; ++x)
      if (!coverage.Covered(x, y)) return false;
    return true;
  };
  const auto columnCovered = [&](int32_t x, int32_t a, int32_t b) {
    for (int32_t y = a; y <= b; ++y)
      if (!coverage.Covered(x, y)) return false;
    return true;
  };
  // Works on copies so that a false result leaves the caller's rectangle alone. Rows are tested
  // over the full width and columns only over the rows kept, so the order matters: a column
  // uncovered over the whole height makes every row fail.
  int32_t top = *y0, bottom = *y1, left = *x0, right = *x1;
  while (top <= bottom && !rowCovered(top, left, right)) ++top;
  // From here on the top row is known to be covered, so the search from the bottom stops there at
  // the latest and needs no failure test; the right side relies on the left column in the same
  // way.
  if (top > bottom) return false;
  while (bottom > top && !rowCovered(bottom, left, right)) --bottom;
  while (left <= right && !columnCovered(left, top, bottom)) ++left;
  if (left > right) return false;
  while (right > left && !columnCovered(right, top, bottom)) --right;
  *x0 = left;
  *y0 = top;
  *x1 = right;
  *y1 = bottom;
  return true;
}

// Moves the corners inwards to the covered part of the largest rectangle in temp. Without a usable
// coverage image, a rectangle or a covered side, both the corners and temp stay as they were.
void TrimCorners(const lw::SLWImage* image, const GridSources& sources, lw::SLWWarpGrid* temp,
                 double corners[4][2]) {
  const Coverage coverage(image, sources.width, sources.height);
  int32_t rect[4] = {0, 0, 0, 0};
  if (!coverage.Usable() || lw::FitInscribedRect(temp, rect, 0.0) != 1) return;
  // The rectangle is x, y, width, height and may reach past the image, where Covered must not
  // read. On a camera 1000 wide, x -5 with width 1010 gives x0 = 0 and x1 = 999. Using x0 as the
  // lower bound for x1 keeps the sides in order.
  int32_t x0 = std::clamp(rect[0], 0, sources.width - 1);
  int32_t y0 = std::clamp(rect[1], 0, sources.height - 1);
  int32_t x1 = std::clamp(rect[0] + rect[2], x0, sources.width - 1);
  int32_t y1 = std::clamp(rect[1] + rect[3], y0, sources.height - 1);
  if (!TrimToCoverage(coverage, &x0, &y0, &x1, &y1)) return;
  const double trimmed[4][2] = {{double(x0), double(y0)},
                                {double(x1), double(y0)},
                                {double(x0), double(y1)},
                                {double(x1), double(y1)}};
  // The grid is rebuilt along with the corners because the fit that follows reads temp and not the
  // array.
  std::memcpy(corners, trimmed, sizeof(trimmed));
  FourCornerGrid(corners, temp);
}

// Gives 0 when a regular grid stands in for a fitted one and -1 when even that cannot be made;
// SuperGrid treats only the negative result as a failure.
int RegularFallback(lw::SLWWarpGrid* grid, float aspect, float viewRatio) {
  if (lw::SLWWarpGrid::InitRegular(grid, viewRatio, 2, 1, 2, 2) != 1) return -1;
  grid->prjRatio = aspect;
  return 0;
}

}  // namespace

// Replaces whatever the grid held. The positions are stored in the unit they come in, which is
// camera pixels for the callers here. False means that no room for four points could be had, and
// the grid is then already cleared.
bool FourCornerGrid(const double corners[4][2], lw::SLWWarpGrid* grid) {
  lw::SLWWarpGrid::Clear(grid);
  if (grid->points.Resize(4) != 1) return false;
  grid->tPtTopo = lw::kGridTopoFourCorners;
  for (int k = 0; k < 4; ++k) {
    lw::SLWGridEntry& e = grid->points.data[k];
    lw::InitGridEntry(&e);
    e.fPos = kCornerFlags[k];
    e.Position = {static_cast<float>(corners[k][0]), static_cast<float>(corners[k][1]), 0.0f};
  }
  return true;
}

// Gives 1 for a grid fitted to the received ones, 0 for the regular substitute and -1 for none.
// The fit runs in camera pixels, and the positions are scaled to fractions of the image at the
// end.
int FitSuperCompoundGrid(const std::list<SLWNetCompoundNode>& receivedSets,
                         const lw::SLWImage* coverage, double contentRatio, lw::SLWWarpGrid* grid) {
  const GridSources sources = CollectGrids(receivedSets);
  if (!sources.sameCamera) return RegularFallback(grid, 1.0f, sources.viewRatio);
  const float aspect = sources.height > 0 ? float(sources.width) / float(sources.height) : 1.0f;
  // The product is widened to 64 bits so that a large camera cannot overflow it. An unset size of
  // 0 by 0 also ends here, before w and h would become -1.
  if (sources.grids.empty() || sources.width * int64_t{sources.height} <= 1)
    return RegularFallback(grid, aspect, sources.viewRatio);
  const double w = sources.width - 1, h = sources.height - 1;
  double corners[4][2];
  NearestToCorners(sources, w, h, corners);
  lw::SLWWarpGrid temp;
  if (!FourCornerGrid(corners, &temp)) return RegularFallback(grid, aspect, sources.viewRatio);
  TrimCorners(coverage, sources, &temp, corners);
  if (lw::FitInscribedRectWarpGrid(&temp, grid, 1, 1, contentRatio) != 1)
    return RegularFallback(grid, aspect, sources.viewRatio);
  grid->viewRatio = sources.viewRatio;
  grid->prjRatio = aspect;
  // Divides by the last pixel's index, not by the size: on a camera 1000 wide w is 999, so pixel
  // 999 becomes 1.0 and 499.5 becomes 0.5.
  for (int32_t i = 0; i < grid->points.count; ++i) {
    grid->points.data[i].Position.X = static_cast<float>(grid->points.data[i].Position.X / w);
    grid->points.data[i].Position.Y = static_cast<float>(grid->points.data[i].Position.Y / h);
  }
  return 1;
}

int PackSuperCompound(const lw::SLWCalibData& superCompound, std::vector<uint8_t>* buffer,
                      int* err) {
  buffer->clear();
  constexpr size_t kHead = sizeof(lw::SLWRemoteEntry) + sizeof(int32_t);
  constexpr size_t kCompound = sizeof(lw::SLWCalibCompound);
  const uint64_t payload = lw::CalibDataMemorySize(&superCompound);
  // The entry's payloadBytes is a signed 32-bit count that covers the compound record, the size
  // word and the calibration, so the sum of the three must not pass INT32_MAX.
  if (payload > static_cast<uint64_t>(INT32_MAX) - kCompound - sizeof(int32_t)) {
    *err = 43;
    return -1;
  }
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  lw::MakeCalibCompound(&superCompound, compound.get());
  try {
    // kHead counts the size word although it is written behind the compound record; only the sum
    // matters here. The buffer ends in one extra zero byte that payloadBytes does not include.
    buffer->assign(kHead + kCompound + static_cast<size_t>(payload) + 1, 0);
  } catch (const std::bad_alloc&) {
    *err = 43;
    return -1;
  }
  lw::SLWRemoteEntry entry;
  lw::SLWRemoteEntry::Reset(&entry);
  entry.kind = 12;
  entry.payloadWord = 1;
  entry.payloadBytes = static_cast<int32_t>(payload + kCompound + sizeof(int32_t));
  std::memcpy(buffer->data(), &entry, sizeof entry);
  // As the cores read it: the compound record, the size of the serialised calibration behind
  // it, then that calibration (a leading word before the record would shift it past the reader).
  std::memcpy(buffer->data() + sizeof entry, compound.get(), kCompound);
  const auto bytes = static_cast<int32_t>(payload);
  std::memcpy(buffer->data() + sizeof entry + kCompound, &bytes, sizeof bytes);
  uint8_t* cursor = buffer->data() + kHead + kCompound;
  if (lw::CalibDataToMemory(&cursor, cursor + payload, &superCompound) != 1) {
    // Drops the half-written message, since an empty buffer is what keeps SendSuperCompound from
    // sending it.
    buffer->clear();
    *err = 75;
    return -1;
  }
  *err = 0;
  return 1;
}

bool ApplyNetGeoMethod(const SLWNetGeoMethod& geo, uint32_t mask, lw::SLWMethDesc* method) {
  // The record's fields are the option block's values: one mapping onto the description.
  SLWCalibRequestOptions block;
  block.fFlags = geo.fFlags;
  block.iWords1[1] = geo.fields[0];  // calibration type (method class)
  block.iWords1[2] = geo.fields[1];  // camera-space conversion
  block.iWords1[3] = geo.fields[2];  // display arrangement
  // The two ratios travel as the bits of a float in a word, so they are copied and not cast: 1.5
  // is stored as 0x3FC00000, which a cast would turn into 1069547520.
  std::memcpy(&block.fDefCntRatio, &geo.fields[3], sizeof(float));
  std::memcpy(&block.fGeomCorrAreaSz, &geo.fields[4], sizeof(float));
  for (int k = 0; k < 4; ++k) block.iWords7[k] = geo.fields[5 + k];
  return ApplyCalibRequestOptions(block, mask, method);
}

namespace {

constexpr uint32_t kSuperClearedMethodBits = 0x403;

// The compound found here is the model for the super compound: its camera image description and
// its method description are taken over.
const SLWNetCompoundNode* FirstTakingPart(const std::list<SLWNetCompoundNode>& sets) {
  for (const SLWNetCompoundNode& node : sets) {
    if (node.takingPart != 0) return &node;
  }
  return nullptr;
}

// The coverage image: the one collected (its uncovered pixels marked), else one of the camera's
// size in the mark colour. Its aspect; 0 when it could not be made.
double CoverageImage(const lw::SLWImageDesc& camera, lw::SLWImage* coverage) {
  // A reference to the image's own description, so the size must be read before Create below
  // replaces it.
  const lw::SLWImageDesc& d = coverage->desc;
  if (d.Width > 0 && d.Height > 0 && coverage->planes.count > 0) {
    lw::SLWImage::MarkDarkPixels(coverage);
    return static_cast<double>(d.Width) / d.Height;
  }
  if (lw::SLWImage::Create(coverage, &camera, 1) != 1) return 0.0;
  lw::SLWImage::FillColor(coverage, 20, 20, 200, 255);
  // A height of 0 gives -1 and not 0, which the caller keeps for an image that could not be made;
  // the two lead to errors 81 and 40.
  return camera.Height > 0 ? static_cast<double>(camera.Width) / camera.Height : -1.0;
}

// The super compound's grid; false when none could be made.
bool SuperGrid(const SLWNetSuperRequest& request, const lw::SLWImage& coverage, double aspect,
               lw::SLWWarpGrid* grid) {
  // The first source that applies decides: the manual grid, the previous super compound's, a
  // regular grid for display poses, then the fit. A copy that fails ends the search with false and
  // does not move on to the next source.
  if (request.geo.CalibType() == kNetCalibTypeManual && request.manualGrid != nullptr &&
      request.manualGrid->points.count > 3) {
    return lw::SLWWarpGrid::CopyFrom(grid, request.manualGrid) == 1;
  }
  if (request.previous != nullptr && request.previous->VCDef.points.count > 0) {
    return lw::SLWWarpGrid::CopyFrom(grid, &request.previous->VCDef) == 1;
  }
  if (request.displayPoses) {
    if (lw::SLWWarpGrid::InitRegular(grid, static_cast<float>(aspect), 2, 1, 2, 2) != 1) {
      return false;
    }
  } else if (FitSuperCompoundGrid(*request.receivedSets, &coverage,
                                  request.geo.FloatField(kNetGeoFieldAspect, 4.0f / 3.0f),
                                  grid) < 0) {
    return false;
  }
  return true;
}

// The counter runs from its own start while the fallback is a file time, so values from the two
// paths cannot be compared with each other.
uint64_t NowIn100ns() {
  int64_t counter = 0;
  int64_t frequency = 0;
  if (lwos::QueryPerformanceCounter(&counter) && lwos::QueryPerformanceFrequency(&frequency) &&
      frequency > 0) {
    // In 64-bit integers the product would overflow once the counter passes about 922 billion,
    // roughly 25 hours at 10 MHz. At 3 MHz a counter of 6,000,000 gives 20,000,000 units, which is
    // 2 seconds.
    return static_cast<uint64_t>(static_cast<long double>(counter) * 10000000.0L / frequency);
  }
  lwos::FILETIME now{};
  lwos::GetSystemTimeAsFileTime(&now);
  return lwos::FileTimeToUint64(now);
}

// Edge blend, colour and mask: the previous super compound's, else the defaults.
int TakeBlendColourAndMask(const lw::SLWCalibData* previous, int32_t width, int32_t height,
                           lw::SLWCalibData* super) {
  if (previous != nullptr) {
    super->colorAdjustment = previous->colorAdjustment;
    super->EdgeBlend = previous->EdgeBlend;
  } else {
    super->colorAdjustment = lw::SLWColorFactors::Defaults();
    super->EdgeBlend = lw::SLWEdgeBlendParam{1, 0.5f, 0.2f, 0.5f};
  }
  // The earlier mask is taken over only if it has a bitmap and its bit 0x1 is set. Otherwise the
  // mask is left without a bitmap, with that bit set and the camera's size as its view.
  if (previous != nullptr && lw::SLWMask::HasBitmap(&previous->PrjMask) == 1 &&
      (previous->PrjMask._fKindOf & 0x1) != 0) {
    return lw::SLWMask::CopyFrom(&super->PrjMask, &previous->PrjMask) == 1 ? 1 : -1;
  }
  lw::SLWMask::Clear(&super->PrjMask);
  super->PrjMask._fKindOf |= 0x1;
  super->PrjMask._ViewW = std::max(width, 0);
  super->PrjMask._ViewH = std::max(height, 0);
  return 1;
}

}  // namespace

// The super compound is filled in place and is not rolled back, so after a failure it may be half
// built. The send buffer is empty after every failure, and the stamp is written only once the
// message is complete.
int BuildSuperCompound(const SLWNetSuperRequest& request, SLWNetWorkingSet* set,
                       lw::SLWCalibData* superCompound, std::vector<uint8_t>* sendBuffer,
                       SLWNetSuperStamp* stamp, int* err) {
  if (err != nullptr) *err = 0;
  // A failed build leaves no earlier message to send.
  sendBuffer->clear();
  const bool inUse =
      request.descriptors != nullptr &&
      std::any_of(request.descriptors->begin(), request.descriptors->end(),
                  [](const SLWNetCoreDescriptor& d) { return d.inUse != 0; });
  if (!inUse) return Fail(err, 21);
  const SLWNetCompoundNode* first =
      request.receivedSets != nullptr ? FirstTakingPart(*request.receivedSets) : nullptr;
  if (first == nullptr) return Fail(err, 81);
  const double aspect = CoverageImage(first->compound.CamBmp, &set->cameraImage);
  if (aspect == 0.0) return Fail(err, 40);
  if (aspect <= 1e-7) return Fail(err, 81);
  if (!SuperGrid(request, set->cameraImage, aspect, &superCompound->VCDef)) return Fail(err, 37);
  // A local code, because the table builder writes its result even when this function's caller
  // passed no err.
  int tableErr = 0;
  if (BuildSuperDisplayTable(*request.descriptors, *request.receivedSets, request.superSetFile,
                             &superCompound->Map3DBmp, &tableErr) != 1) {
    return Fail(err, tableErr);
  }
  superCompound->tmCreated = request.startTime;
  superCompound->timeStamp = NowIn100ns();
  // The copied description comes first and the run's own geometry settings are laid over it; the
  // other way round the copy would wipe them out.
  superCompound->MethDesc = first->compound.MethDesc;
  // Clears the bits 0x403 and then marks the result as a super compound; a value of 0x407 keeps
  // 0x4 before the mark is added.
  superCompound->MethDesc.fExtCalib =
      (superCompound->MethDesc.fExtCalib & ~kSuperClearedMethodBits) | lw::kExtCalibSuperCompound;
  if (!ApplyNetGeoMethod(request.geo, kNetGeoMethodMask, &superCompound->MethDesc)) {
    return Fail(err, 79);
  }
  const lw::SLWImageDesc& camera = set->cameraImage.desc;
  if (TakeBlendColourAndMask(request.previous, camera.Width, camera.Height, superCompound) != 1 ||
      lw::CopyImage(&set->cameraImage, &superCompound->CamBmp) != 1) {
    return Fail(err, 40);
  }
  // Has to stay behind every change to the super compound, as the cores receive this serialised
  // state and nothing set later.
  if (PackSuperCompound(*superCompound, sendBuffer, err) != 1) return -1;
  stamp->state = kNetSuperStampState;
  // A start time that does not convert leaves the stamp's time at zero, but the build still
  // succeeds.
  if (!lwos::SystemTimeToFileTime(&superCompound->tmCreated, &stamp->created)) {
    stamp->created = lwos::FILETIME{};
  }
  if (err != nullptr) *err = 0;
  return 1;
}

int CLWSA_NetCalib::BuildSuperCompound(int* error) {
  SLWNetSuperRequest request;
  request.descriptors = &vCoreDescriptors;
  request.receivedSets = &receivedSets;
  request.superSetFile = strSuperSetFile;
  request.geo = geoParam;
  request.startTime = startTime;
  // extCompound counts as the previous super compound only when its method carries that mark;
  // otherwise grid, blend and mask are chosen as in a first run.
  const bool previous = (extCompound.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0;
  request.previous = previous ? &extCompound : nullptr;
  request.displayPoses = UsesDisplayPoses();
  lw::SLWCalibData::Clear(&superCompound);
  superStamp = SLWNetSuperStamp{};
  int err = 0;
  int built = -1;
  {
    // A manual run's grid is the adjustment's result, read while it is held.
    SLWDataSetHold hold(pOwnDs, false, this, timeout);
    // Without the hold or a valid state the manual grid stays null, and SuperGrid goes on to its
    // next source.
    lw::SLWManualMPState* manual = nullptr;
    if (hold.IsHeld() && geoParam.CalibType() == kNetCalibTypeManual &&
        pOwnDs->ReadLocked(this, kChannelManualMPStateAddress, &manual) == 1 && manual != nullptr &&
        manual->bValid != 0) {
      request.manualGrid = &manual->grid;
    }
    // Runs inside the block because manualGrid points into the held data. The namespace has to be
    // named, as the member of the same name hides the free function.
    built = LWRunTimeEnvironement::BuildSuperCompound(request, &workingSet, &superCompound,
                                                      &sendBuffer, &superStamp, &err);
  }
  if (error != nullptr) *error = err;
  return built;
}

// Serves one core per call: 0 when the message is sent and its answer awaited, 1 when no connected
// core is left, -1 on an error. qCoreIndex stays on the core just served, so it has to be advanced
// before the next call.
int CLWSA_NetCalib::SendSuperCompound(int* error) {
  auto fail = [error](int code, int result) {
    if (error != nullptr) *error = code;
    return result;
  };
  while (qCoreIndex < remoteCores.size() && remoteCores[qCoreIndex].bConnected == 0) ++qCoreIndex;
  // Tested before the buffer, so a round with no core left ends with 1 even when there is nothing
  // to send.
  if (qCoreIndex >= remoteCores.size()) return fail(kNetOutMissing, 1);
  if (sendBuffer.empty()) return fail(81, -1);
  SLWNetCalibCoreNode& node = remoteCores[qCoreIndex];
  if (SendRemoteRequest(kNetCtrlChangeCompounds, node.name.c_str(), 1,
                        static_cast<uint32_t>(sendBuffer.size()), sendBuffer.data()) != 1) {
    return fail(kErrNetNotWritten, -1);
  }
  AwaitAnswerOf(&node, kNetCtrlChangeCompounds);
  return fail(0, 0);
}

}  // namespace LWRunTimeEnvironement

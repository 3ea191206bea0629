/*
 * Collects chessboard views in a calibration record, solves them for the lens intrinsics and
 * exchanges results and set-ups with the front end. SetupIntrinsicCalib followed by
 * DrawIntrinsicChessboard prepares the expected corners that AddView later completes, while
 * DetectChessboardInFile activates an idle record itself and adds a view for a picture with a
 * found board. On both paths a grid entry pairs a board-plane Position with a pixel in Texture,
 * and CalibrateIntrinsics uses these pairs without regard to their source. bActive gates drawing
 * and solving, and patternImage supplies the one image size used for all views.
 */
#include "core/imaging/records/intrinsic_chessboard.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/images/image_files.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_set_content.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/shared_record_helpers.h"

namespace lw {
namespace {

constexpr uint32_t kResultInitSize = 176;

// The file as 8-bit grey: as an image file of another program, else through the system's own
// image reader; empty when neither reads it.
cv::Mat LoadGrey(const char* path, bool* bottomUp) {
  *bottomUp = false;
  cv::Mat grey;
  if (DecodeImageFile(path, ImageDecoding::kGrey, &grey)) return grey;
  SLWImage own;
  if (ReadImageFile(path, &own) != 1) return {};
  // The matrix refers to the pixels of the local image, so whatever is returned must have its own
  // data: a clone for grey input, or the converted matrix for colour. Depths other than 8 bits and
  // other channel counts come back empty.
  const cv::Mat pixels = PlaneMat(&own, 0);
  *bottomUp = own.desc.tOrientate == 1;
  try {
    if (pixels.channels() == 1 && pixels.depth() == CV_8U) return pixels.clone();
    if (pixels.depth() != CV_8U || (pixels.channels() != 3 && pixels.channels() != 4)) return {};
    cv::cvtColor(pixels, grey, pixels.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
  } catch (const cv::Exception&) {
    return {};
  }
  return grey;
}

// "parent-file" of a path, or the file name alone without a parent folder.
std::string AnnotatedName(const std::string& path) {
  // For "a/b/c.png" the last slash is at 3 and the one before at 1, which gives "b-c.png";
  // "/c.png" has an empty parent and gives "c.png".
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return path;
  const std::string file = path.substr(slash + 1);
  // A slash at index 0 needs its own case: slash - 1 would wrap round and the search would find
  // the same slash again.
  const size_t before = slash == 0 ? std::string::npos : path.find_last_of('/', slash - 1);
  const std::string parent = path.substr(before == std::string::npos ? 0 : before + 1,
                                         slash - (before == std::string::npos ? 0 : before + 1));
  return parent.empty() ? file : parent + "-" + file;
}

// The record's colour pattern image made from the first file's size.
int MakeColourPattern(SLWIntrinsicCalibRecord* record, const cv::Mat& grey, bool bottomUp) {
  // Clearing also drops old views and sets bActive to 0. It becomes 1 only once the image exists,
  // so after a failure the next file starts afresh and sets the size.
  SLWIntrinsicCalibRecord::Clear(record);
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, grey.cols, grey.rows, LW_PF_BGR24, 1, 0, bottomUp ? 1 : 0,
                        -1) != 1 ||
      SLWImage::Create(&record->patternImage, &desc, 0) != 1) {
    return -1;
  }
  record->bActive = 1;
  return 1;
}

// The view of the found corners: board coordinates of square size s, image points the corners.
std::unique_ptr<SLWWarpGrid> ViewOfCorners(const std::vector<cv::Point2f>& corners, float s,
                                           int32_t n1, int32_t n2) {
  auto grid = std::make_unique<SLWWarpGrid>();
  // Squares become inner corners: 5 x 7 squares give 4 rows of 6, 24 corners in all.
  const int32_t rows = n1 - 1, cols = n2 - 1;
  if (grid->points.Resize(rows * cols) != 1) return nullptr;
  grid->qPtRows = uint32_t(rows);
  grid->qPtCols = uint32_t(cols);
  grid->tPtTopo = kGridTopoRegular;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) {
      SLWGridEntry& e = grid->points.data[i * cols + j];
      InitGridEntry(&e);
      // X falls along a row while Y grows from row to row. With 6 columns and s = 30 the first
      // corner is at (180, 30) and the last of that row at (30, 30). The corners are read row by
      // row, the order in which the board finder lists them.
      e.Position = {float(cols - j) * s, float(i + 1) * s, 0.0f};
      const cv::Point2f& c = corners[size_t(i) * cols + j];
      e.Texture.X = c.x;
      e.Texture.Y = c.y;
    }
  }
  return grid;
}

}  // namespace

int SetupIntrinsicCalib(SLWIntrinsicCalibRecord* record, const SLWPoseRecord* pose, int32_t w,
                        int32_t h, uint8_t bright) {
  if (record == nullptr) return 0;
  // Done before the arguments are checked, so a refused call also leaves the record empty and
  // inactive.
  SLWIntrinsicCalibRecord::Clear(record);
  if (SLWPoseRecord::IsValid(pose) != 1 || pose->bCalcParam == 0 || w < 1 || h < 1 || bright == 0) {
    return 0;
  }
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, w, h, LW_PF_GREY8, 1, 0, 0, -1) != 1) return 0;
  try {
    if (SLWImage::Create(&record->patternImage, &desc, 0) != 1) return -1;
    // Clear has given up the storage of the sizes, so the array is initialised again before it is
    // filled. Failure codes are turned into bad_alloc so that they share one clean-up with thrown
    // failures.
    if (record->patternSizes.Init() != 1) throw std::bad_alloc();
    for (const int32_t size : {5, 7, 9}) {
      if (record->patternSizes.PushBack(size) != 1) throw std::bad_alloc();
    }
  } catch (const std::bad_alloc&) {
    SLWIntrinsicCalibRecord::Clear(record);
    return -1;
  }
  record->brightValue = bright;
  record->patternIndex = 0;
  // 1920 x 1080 gives a margin of 108; a shorter side of 150 would give 15 and is raised to 20.
  record->margin = std::max(20, int32_t(0.1 * std::min(w, h)));
  record->pose = *pose;
  // Set last, so the record counts as active only when it is complete.
  record->bActive = 1;
  return 1;
}

int DrawIntrinsicChessboard(SLWIntrinsicCalibRecord* record) {
  if (record == nullptr || record->bActive == 0 || record->patternIndex < 0 ||
      record->patternIndex >= record->patternSizes.count) {
    return 0;
  }
  cv::Mat image = PlaneMat(&record->patternImage, 0);
  const int32_t p = record->patternSizes.data[record->patternIndex];
  if (image.empty() || image.type() != CV_8UC1 || p <= 0) return 0;
  const int32_t width = image.cols, height = image.rows;
  // p is the least number of squares along the tighter direction, and the other direction takes as
  // many of the same size as fit. For 1920 x 1080, margin 108 and p = 5, the usable area is 1704 x
  // 864, f is 172 and the board has 9 x 5 squares.
  const int32_t usableW = width - 2 * record->margin, usableH = height - 2 * record->margin;
  const int32_t f = std::min(usableW, usableH) / p;
  if (f <= 0) return 0;
  int32_t cols = usableW / f, rows = usableH / f;
  // Equal counts lose one row or column, so that a quarter turn cannot map the corner grid onto
  // itself. A square image loses a row: 5 x 5 becomes 5 columns by 4 rows.
  if (cols == rows) (width > height ? cols : rows) -= 1;
  // At least three squares each way are needed, which leaves two or more inner corners per
  // direction.
  if (cols <= 2 || rows <= 2) return 0;

  image.setTo(cv::Scalar(record->brightValue));
  // Centres the board, sharing out what the integer divisions left over. In the example above left
  // is 186 and top is 110, so the first inner corner gets the texture position (357.5, 281.5).
  const int32_t left = (width - f * cols) / 2, top = (height - f * rows) / 2;
  for (int32_t r = 0; r < rows; ++r) {
    // Black squares start at column 0 in even rows and at column 1 in odd ones; the rest keeps the
    // bright background.
    for (int32_t c = r % 2; c < cols; c += 2) {
      image(cv::Rect(left + c * f, top + r * f, f, f)).setTo(cv::Scalar(0));
    }
  }
  SLWWarpGrid& corners = record->expectedCorners;
  // Corners of the previous board go first. The new entries carry only the display pixel in
  // Texture; their measured Position is filled in by AddView, which requires exactly this number
  // of points.
  SLWWarpGrid::Clear(&corners);
  if (corners.points.Resize((cols - 1) * (rows - 1)) != 1) return -1;
  corners.qPtCols = uint32_t(cols - 1);
  corners.qPtRows = uint32_t(rows - 1);
  corners.tPtTopo = kGridTopoRegular;
  for (int32_t i = 1; i < rows; ++i) {
    for (int32_t j = 1; j < cols; ++j) {
      SLWGridEntry& e = corners.points.data[(i - 1) * (cols - 1) + (j - 1)];
      InitGridEntry(&e);
      // The corner lies between two pixels: half a pixel before the first pixel of the next
      // square where pixels are counted by their centres, as the board finder and the camera
      // calibration count them.
      e.Texture.X = float(left + j * f) - 0.5f;
      e.Texture.Y = float(top + i * f) - 0.5f;
    }
  }
  return 1;
}

int DetectChessboardInFile(const char* prefix, float s, SLWIntrinsicCalibRecord* record,
                           const char* path, int32_t n1, int32_t n2) {
  if (record == nullptr || path == nullptr || n1 <= 1 || n2 <= 1 || s == 0.0f) return 0;
  bool bottomUp = false;
  const cv::Mat grey = LoadGrey(path, &bottomUp);
  if (grey.empty()) return -1;
  // The solver takes a single image size, so the first file that loads fixes it for the record,
  // even if no board is found in it. Later files of another size are refused.
  if (record->bActive != 0) {
    if (grey.cols != record->patternImage.desc.Width ||
        grey.rows != record->patternImage.desc.Height) {
      return 0;
    }
  } else if (MakeColourPattern(record, grey, bottomUp) != 1) {
    return -1;
  }
  // Inner corners per row come first, then the rows: 5 x 7 squares ask for a 6 x 4 pattern.
  // ViewOfCorners relies on the same layout.
  const cv::Size pattern(n2 - 1, n1 - 1);
  std::vector<cv::Point2f> corners;
  int result = 0;
  try {
    const bool found = cv::findChessboardCorners(
        grey, pattern, corners, cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_FILTER_QUADS);
    if (found) {
      // Refines each corner within 11 pixels to either side, stopping after 30 rounds or when the
      // shift drops below 0.01 pixel.
      cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
      std::unique_ptr<SLWWarpGrid> view = ViewOfCorners(corners, s, n1, n2);
      if (view == nullptr) return -1;
      record->views.PushBack(view.release());
      // Set once the view is stored, so that a vision library exception while annotating or saving
      // still reports the board as found.
      result = 1;
    }
    if (prefix != nullptr) {
      cv::Mat colour = PlaneMat(&record->patternImage, 0);
      if (!colour.empty() && colour.size() == grey.size()) {
        cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
        // Without a full board, corners found in part are still drawn, so the saved picture shows
        // how far detection got.
        if (!corners.empty()) cv::drawChessboardCorners(colour, pattern, corners, result == 1);
        cv::imwrite(std::string(prefix) + AnnotatedName(path), colour);
      }
    }
  } catch (const cv::Exception&) {
    return result;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return result;
}

int CalibrateIntrinsics(SLWIntrinsicCalibRecord* record) {
  if (record == nullptr || record->bActive == 0 || record->views.count < 1) return 0;
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<std::vector<cv::Point2f>> images;
  try {
    for (const SLWWarpGrid* v = record->views.head; v != nullptr; v = v->next) {
      // Empty grids are skipped in both lists at once, because the solver matches objects[k] with
      // images[k] by index and length.
      if (v->points.count < 1) continue;
      objects.emplace_back();
      images.emplace_back();
      for (int32_t i = 0; i < v->points.count; ++i) {
        const SLWGridEntry& e = v->points.data[i];
        objects.back().emplace_back(e.Position.X, e.Position.Y, e.Position.Z);
        images.back().emplace_back(e.Texture.X, e.Texture.Y);
      }
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (objects.empty()) return 0;
  const cv::Size size(record->patternImage.desc.Width, record->patternImage.desc.Height);
  // Solved into local matrices, so a failure leaves the record's earlier result and error
  // untouched.
  cv::Mat K = cv::Mat::eye(3, 3, CV_64F), distortion = cv::Mat::zeros(5, 1, CV_64F);
  double error = 0.0;
  try {
    std::vector<cv::Mat> rotations, translations;
    error = cv::calibrateCamera(objects, images, size, K, distortion, rotations, translations, 0);
  } catch (const cv::Exception&) {
    // Too few or degenerate views: nothing the vision library can solve.
    return -1;
  }
  SLWIntrinsicParameter& r = record->result;
  r.width = size.width;
  r.height = size.height;
  r.vFocalLength[0] = float(K.at<double>(0, 0));
  r.vFocalLength[1] = float(K.at<double>(1, 1));
  r.vPrincipalPoint[0] = float(K.at<double>(0, 2));
  r.vPrincipalPoint[1] = float(K.at<double>(1, 2));
  // The library orders the coefficients k1, k2, p1, p2, k3, so the third radial one is at index 4,
  // behind the two tangential ones.
  const double* d = distortion.ptr<double>();
  r.vRadialDistorsion[0] = float(d[0]);
  r.vRadialDistorsion[1] = float(d[1]);
  r.vRadialDistorsion[2] = float(d[4]);
  r.vTangentialDistorsion[0] = float(d[2]);
  r.vTangentialDistorsion[1] = float(d[3]);
  record->calibError = error;
  record->bResult = 1;
  return 1;
}

int IntrinsicResultToCtrlData(SLWUMA_GUICtrlData* block, const SLWIntrinsicCalibRecord* record,
                              int32_t state) {
  if (block == nullptr || block->initBuffer == nullptr || record == nullptr ||
      block->type != kIntrinsicResultCtrlType || block->initSize < kResultInitSize) {
    return 0;
  }
  // The whole answer fits in the init buffer, so a work buffer from earlier use is dropped.
  DestroyGUICtrlWorkBuffer(block);
  uint8_t* init = block->initBuffer;
  const int32_t views = record->views.count;
  // Byte layout: state at 0, view count at 4, set-up from 8, error at 120. The set-up therefore
  // has 112 bytes before the error begins. State is passed on as the caller gave it.
  std::memcpy(init, &state, 4);
  std::memcpy(init + 4, &views, 4);
  SLWIntrinsicCalibSetup setup;
  InitIntrinsicCalibSetup(&setup, &record->result);
  std::memcpy(init + 8, &setup, sizeof setup);
  std::memcpy(init + 120, &record->calibError, sizeof record->calibError);
  return 1;
}

int IntrinsicSetupsToCtrlData(SLWUMA_GUICtrlData* block, const SLWCalibSetContent* content) {
  if (block == nullptr || block->initBuffer == nullptr || content == nullptr) return 0;
  if (block->type != kIntrinsicSetupsCtrlType || block->initSize < 4) return -1;
  const SLWArray<SLWCalibSetDisplay*>& displays = content->displays;
  int32_t written = 0;
  if (displays.count <= 0) {
    DestroyGUICtrlWorkBuffer(block);
  } else {
    // Computed in 64 bits, so a large count is refused instead of wrapping when the size is
    // narrowed to 32 bits.
    const uint64_t bytes = uint64_t(displays.count) * sizeof(SLWIntrinsicDisplayEntry);
    if (bytes > UINT32_MAX || CreateGUICtrlWorkBuffer(block, uint32_t(bytes), nullptr) != 1) {
      return -1;
    }
    for (int32_t i = 0; i < displays.count; ++i) {
      const SLWCalibSetDisplay* d = displays.data[i];
      // Null displays leave no gap. With three displays and the middle one null, the buffer has
      // room for 2112 bytes, the entries lie at 0 and 704, and the count is 2.
      if (d == nullptr) continue;
      SLWIntrinsicDisplayEntry entry;
      // Zeroing also sets fFlags to 0, so an entry sent back untouched is ignored by
      // CtrlDataToIntrinsicSetups.
      std::memset(&entry, 0, sizeof entry);
      entry.displayId = d->displayId;
      CopyFixedField(entry.displayName, d->compound.PrjInfo.descStr);
      CopyFixedField(entry.coreName, d->name);
      SLWIntrinsicParameter stored;
      std::memcpy(&stored, d->block44, sizeof stored);
      InitIntrinsicCalibSetup(&entry.setup, &stored);
      SLWPoseRecord pose;
      std::memcpy(&pose, d->pose, sizeof pose);
      ExportPerspViewPose(&entry.pose, &pose);
      std::memcpy(block->workBuffer + size_t(written) * sizeof entry, &entry, sizeof entry);
      ++written;
    }
  }
  // Written last and equal to the entries actually filled; after a failure the init buffer keeps
  // its old count.
  std::memcpy(block->initBuffer, &written, sizeof written);
  return 1;
}

int CtrlDataToIntrinsicSetups(const SLWUMA_GUICtrlData* block, int32_t* changed,
                              SLWArray<SLWIntrinsicDisplayEntry>* list) {
  if (block == nullptr || block->initBuffer == nullptr || block->workBuffer == nullptr ||
      block->type != kIntrinsicSetupsCtrlType || block->initSize < 4 || list == nullptr) {
    return 0;
  }
  int32_t n = 0;
  std::memcpy(&n, block->initBuffer, sizeof n);
  // Never more entries than the work buffer holds, whatever the count says.
  n = std::clamp<int64_t>(n, 0, block->workSize / sizeof(SLWIntrinsicDisplayEntry));
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    SLWIntrinsicDisplayEntry entry;
    std::memcpy(&entry, block->workBuffer + size_t(i) * sizeof entry, sizeof entry);
    // Only the two change bits decide; an entry with neither is passed over and not counted.
    const int32_t bits = entry.fFlags & 0x3;
    if (bits == 0) continue;
    SLWIntrinsicDisplayEntry* match = nullptr;
    for (int32_t k = 0; k < list->count && match == nullptr; ++k) {
      SLWIntrinsicDisplayEntry& e = list->data[k];
      if (e.displayId == entry.displayId && FieldView(e.coreName) == FieldView(entry.coreName)) {
        match = &e;
      }
    }
    if (match != nullptr) {
      // Flags accumulate, and a bare 0x2 leaves the stored set-up alone. If one display arrives
      // first with 0x1 and then with 0x2, the list holds a single entry with flags 0x3 and the
      // first set-up, while the count is 2.
      match->fFlags |= bits;
      if (bits & 0x1) match->setup = entry.setup;
    } else if (list->PushBack(entry) != 1) {
      return -1;
    }
    ++count;
  }
  // Reached only when all entries went in; on -1 changed is not written, though entries merged
  // before the failure stay in the list.
  if (changed != nullptr) *changed = count;
  return 1;
}

}  // namespace lw

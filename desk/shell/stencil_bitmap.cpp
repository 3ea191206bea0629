/*
 * Holds the stencil picture and turns mouse events into changes to it. Begin, Move and End drive a
 * state machine in mode_: 0 is idle, 1-2 freehand, 3-4 a pressed line tool, 5-6 a running
 * polyline, 7-8 a polyline snapped to a recorded point, 9-10 a press with Alt and 11-12 a fill.
 * Odd modes paint and even ones erase. working_ is the visible picture; during a polyline backup_
 * holds it without the rubber band. Create has to succeed before the other calls have an effect,
 * and Release returns to the empty state. In masks, black means clear and any other colour
 * stencilled.
 */
#include "desk/shell/stencil_bitmap.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace lumadesk {
namespace {

// Size of the header ExportDIB writes and the least ImportDIB accepts. A longer header is skipped
// by the size stated in its first field.
constexpr int kHeaderBytes = 40;

// Copies bytes instead of casting the pointer, so the offset needs no alignment. The caller must
// have checked that four bytes exist there.
int32_t Word(const std::vector<uint8_t>& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutWord(std::vector<uint8_t>* b, size_t at, int32_t v) {
  std::memcpy(b->data() + at, &v, 4);
}
void PutShort(std::vector<uint8_t>* b, size_t at, int16_t v) {
  std::memcpy(b->data() + at, &v, 2);
}

// Measures each axis on its own: with distance 4, an offset of (4, 4) is near and (5, 0) is not.
bool Near(cv::Point a, cv::Point b, int distance) {
  return std::abs(a.x - b.x) <= distance && std::abs(a.y - b.y) <= distance;
}

bool IsBlack(const cv::Vec3b& p) {
  return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

}  // namespace

// Channels are in blue, green, red order, the order of a 24-bit bitmap row, so ExportDIB can copy
// rows unchanged.
const cv::Vec3b CStencilBitmap::kPaint(128, 150, 255);
const cv::Vec3b CStencilBitmap::kErase(0, 0, 0);
const cv::Vec3b CStencilBitmap::kFrame(255, 150, 128);

// Asks for the keyboard's state at the moment of the call, not the state as of the last delivered
// event.
CStencilBitmap::CStencilBitmap()
    : altHeld([] { return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0; }) {}

CStencilBitmap::~CStencilBitmap() {
  Release();
}

// captured_ keeps grabs and releases paired when a call is repeated. Without a window only the
// flag changes.
void CStencilBitmap::Capture(bool on) {
  if (on && !captured_) {
    if (window_ != nullptr) window_->grabMouse();
    captured_ = true;
  } else if (!on && captured_) {
    if (window_ != nullptr) window_->releaseMouse();
    captured_ = false;
  }
}

// The mouse is let go first because that needs window_, which is cleared further down.
void CStencilBitmap::Release() {
  Capture(false);
  working_.release();
  backup_.release();
  paintPath_.clear();
  erasePath_.clear();
  hasImage_ = false;
  mode_ = 0;
  lastInside_ = false;
  window_ = nullptr;
  drawing_ = QRect();
  width_ = height_ = 0;
  last_ = snap_ = cv::Point();
  modified_ = false;
}

// Nearest-neighbour scaling invents no mixed colours. Blended edges would be neither black nor an
// exact paint colour, and both are tested for.
cv::Mat CStencilBitmap::Stretched(int width, int height) const {
  cv::Mat out;
  cv::resize(working_, out, cv::Size(width, height), 0, 0, cv::INTER_NEAREST);
  return out;
}

int CStencilBitmap::Create(QWidget* window, const QRect& drawing, const std::vector<uint8_t>* dib,
                           int frame) {
  // An empty area is refused before anything is touched, so the present picture survives the call.
  if (drawing.width() <= 0 || drawing.height() <= 0) return 0;
  cv::Mat old;
  // A modified picture outlives a resize and takes precedence over dib and frame. It must be
  // copied before Release drops it.
  if (IsModified()) old = working_.clone();
  Release();
  try {
    working_ = cv::Mat::zeros(drawing.height(), drawing.width(), CV_8UC3);
    backup_ = cv::Mat::zeros(drawing.height(), drawing.width(), CV_8UC3);
  } catch (const cv::Exception&) {
    Release();
    return 0;
  }
  window_ = window;
  drawing_ = drawing;
  width_ = drawing.width();
  height_ = drawing.height();
  // Must be set before the calls below, since ImportDIB and AddFrame refuse to work without an
  // image.
  hasImage_ = true;
  if (!old.empty()) {
    cv::resize(old, working_, working_.size(), 0, 0, cv::INTER_NEAREST);
    modified_ = true;
  } else if (dib != nullptr && ImportDIB(*dib) == 1) {
  } else {
    AddFrame(frame);
  }
  return 1;
}

int CStencilBitmap::AddFrame(int w) {
  if (w <= 0 || !hasImage_ || working_.channels() != 3) return 0;
  // Limits the frame to half the smaller side: 40 on a 100 x 50 picture becomes 25, and the upper
  // and lower bands meet. A side of one pixel gives 0 and no frame.
  w = std::min(w, std::min(width_, height_) / 2);
  if (w <= 0) return 0;
  working_.rowRange(0, w).setTo(kFrame);
  working_.rowRange(height_ - w, height_).setTo(kFrame);
  working_(cv::Rect(0, w, w, height_ - 2 * w)).setTo(kFrame);
  working_(cv::Rect(width_ - w, w, w, height_ - 2 * w)).setTo(kFrame);
  modified_ = true;
  return 1;
}

int CStencilBitmap::ExportDIB(std::vector<uint8_t>* dib) {
  if (!IsModified() || dib == nullptr) return 0;
  const int channels = working_.channels();
  // Rounds the row up to a multiple of four bytes: 50 pixels of three bytes are 150, stored as
  // 152.
  const size_t stride = (static_cast<size_t>(width_) * channels + 3) / 4 * 4;
  const size_t palette = channels == 1 ? 1024 : 0;
  std::vector<uint8_t> out(kHeaderBytes + palette + stride * height_, 0);
  PutWord(&out, 0, kHeaderBytes);
  PutWord(&out, 4, width_);
  // The negative height declares the rows as top-down, the order in which working_ holds them.
  PutWord(&out, 8, -height_);
  PutShort(&out, 12, 1);
  PutShort(&out, 14, static_cast<int16_t>(8 * channels));
  PutWord(&out, 20, static_cast<int32_t>(stride * height_));
  for (size_t i = 0; i < palette / 4; ++i) {
    out[kHeaderBytes + i * 4] = out[kHeaderBytes + i * 4 + 1] = out[kHeaderBytes + i * 4 + 2] =
        static_cast<uint8_t>(i);
  }
  for (int y = 0; y < height_; ++y) {
    std::memcpy(out.data() + kHeaderBytes + palette + y * stride, working_.ptr(y),
                static_cast<size_t>(width_) * channels);
  }
  *dib = std::move(out);
  return 1;
}

int CStencilBitmap::ImportDIB(const std::vector<uint8_t>& dib) {
  // The length is tested first, so the header fields can be read without running past the block.
  if (!hasImage_ || dib.size() < kHeaderBytes || Word(dib, 0) < kHeaderBytes) return 0;
  const int32_t w = Word(dib, 4);
  const int32_t rawHeight = Word(dib, 8);
  int16_t bits = 0;
  std::memcpy(&bits, dib.data() + 14, 2);
  // The most negative height has no positive counterpart.
  if (rawHeight == INT32_MIN) return 0;
  const int32_t h = rawHeight < 0 ? -rawHeight : rawHeight;
  if (w <= 0 || h <= 0 || w > 1 << 15 || h > 1 << 15 || (bits != 8 && bits != 24 && bits != 32)) {
    return 0;
  }
  const int bytes = bits / 8;
  const size_t stride = (static_cast<size_t>(w) * bytes + 3) / 4 * 4;
  const size_t palette = bits == 8 ? 1024 : 0;
  // Pixels follow the header's stated length and, for 8 bits, a full palette of 256 entries. The
  // palette is skipped: only the pixel value counts.
  const size_t start = static_cast<size_t>(Word(dib, 0)) + palette;
  if (dib.size() < start + stride * h) return 0;
  cv::Mat picture(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y) {
    // A bottom-up bitmap stores its last row first.
    const uint8_t* row = dib.data() + start + stride * (rawHeight < 0 ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      cv::Vec3b& p = picture.at<cv::Vec3b>(y, x);
      if (bits == 8) {
        // Pixel value 0 is stencilled, every other value clear.
        p = row[x] == 0 ? kPaint : kErase;
      } else {
        p = cv::Vec3b(row[x * bytes], row[x * bytes + 1], row[x * bytes + 2]);
      }
    }
  }
  // The picture is fitted to the existing size, so width_, height_ and the mouse coordinates stay
  // valid.
  cv::resize(picture, working_, working_.size(), 0, 0, cv::INTER_NEAREST);
  modified_ = true;
  return 1;
}

int CStencilBitmap::LoadMaskFile(const std::string& file, int threshold) {
  if (!hasImage_) return 0;
  cv::Mat grey;
  try {
    grey = cv::imread(file, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    return 0;
  }
  // Reading the file unchanged keeps its type, so a colour file is refused here and not converted.
  // Nothing has been written to working_ yet.
  if (grey.empty() || grey.type() != CV_8UC1 || grey.cols < 16 || grey.rows < 16) return 0;
  cv::Mat colour(grey.size(), CV_8UC3, cv::Scalar(0, 0, 0));
  colour.setTo(kPaint, grey > threshold);
  cv::resize(colour, working_, working_.size(), 0, 0, cv::INTER_NEAREST);
  modified_ = true;
  return 1;
}

int CStencilBitmap::SaveMaskFile(const std::string& file) {
  if (!hasImage_ || working_.channels() != 3) return 0;
  cv::Mat channels[3];
  cv::split(working_, channels);
  // Any non-zero channel gives 255, so the frame is saved as stencilled too and comes back from
  // LoadMaskFile in the paint colour.
  const cv::Mat any = (channels[0] | channels[1] | channels[2]) != 0;
  try {
    return cv::imwrite(file, any) ? 1 : 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

// buffer must hold height rows of width rounded up to four bytes. The values are the reverse of a
// saved file: stencilled is 0 and clear is 255.
int CStencilBitmap::RenderMask(uint8_t* buffer, int width, int height, int mode) {
  if (!hasImage_ || buffer == nullptr || mode != 1 || width <= 0 || height <= 0) return 0;
  const cv::Mat stretched = Stretched(width, height);
  const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = buffer + stride * y;
    std::memset(row, 0, stride);
    for (int x = 0; x < width; ++x) row[x] = IsBlack(stretched.at<cv::Vec3b>(y, x)) ? 255 : 0;
  }
  return 1;
}

// Both forms admit the far edge: with width_ 100, x may be 100, one past the last pixel. Code that
// touches pixels therefore limits the point once more. Without clamp, *out is set even when the
// result is false.
bool CStencilBitmap::Convert(QPoint window, bool clamp, cv::Point* out) const {
  int x = window.x() - drawing_.left();
  int y = window.y() - drawing_.top();
  if (!clamp) {
    *out = cv::Point(x, y);
    return x >= 0 && x <= width_ && y >= 0 && y <= height_;
  }
  x = x < 1 ? 0 : std::min(x, width_);
  y = y < 1 ? 0 : std::min(y, height_);
  *out = cv::Point(x, y);
  return true;
}

// The caller chooses the image: working_ for strokes and the rubber band, backup_ for committed
// segments. The colour comes from mode_, so this has to run before the mode is reset.
void CStencilBitmap::DrawSegment(cv::Mat& image, cv::Point a, cv::Point b) const {
  // A point on the far edge is drawn one pixel inside.
  const auto inside = [this](cv::Point p) {
    return cv::Point(std::min(p.x, width_ - 1), std::min(p.y, height_ - 1));
  };
  const cv::Vec3b c = ColourOf(mode_);
  cv::line(image, inside(a), inside(b), cv::Scalar(c[0], c[1], c[2]), 1, cv::LINE_4);
}

// Restoring backup_ removes the rubber band. The path then gets the polyline's end, or loses its
// start if no segment was committed, since last_ is still that start.
void CStencilBitmap::FinishPath(std::vector<cv::Point>* path) {
  backup_.copyTo(working_);
  if (!path->empty() && path->back() == last_) {
    path->pop_back();
  } else {
    path->push_back(last_);
  }
}

// Forgets points whose pixel has since been erased, filled or replaced by a loaded picture, so
// snapping does not lead to something no longer visible.
void CStencilBitmap::PrunePath(std::vector<cv::Point>* path, const cv::Vec3b& colour) {
  std::erase_if(*path, [&](const cv::Point& p) {
    const cv::Point q(std::min(p.x, width_ - 1), std::min(p.y, height_ - 1));
    return working_.at<cv::Vec3b>(q) != colour;
  });
}

// Picks the smallest squared distance with no upper limit; on a tie the earlier point wins. An
// empty path leaves *point as it was.
int CStencilBitmap::SnapToPath(cv::Point* point, const std::vector<cv::Point>& path) {
  if (path.empty()) return 0;
  long best = -1;
  cv::Point found;
  for (const cv::Point& p : path) {
    const long dx = p.x - point->x, dy = p.y - point->y;
    const long d = dx * dx + dy * dy;
    if (best < 0 || d < best) {
      best = d;
      found = p;
      if (d == 0) break;
    }
  }
  *point = found;
  return 1;
}

int CStencilBitmap::Begin(QPoint point, int code) {
  if (!hasImage_ || !drawing_.contains(point)) return 0;
  // In these modes a button is already down, so a second press is refused until End has run.
  if ((mode_ >= 1 && mode_ <= 4) || (mode_ >= 9 && mode_ <= 12)) return 0;
  const bool alt = altHeld && altHeld();
  if (mode_ >= 5 && mode_ <= 8) {
    // The same button continues the polyline; its segment is committed by End. Any other code ends
    // the polyline in the next branch.
    if ((mode_ == 5 && code == kLinePaint) || (mode_ == 6 && code == kLineErase)) return 1;
    if (mode_ == 5 || mode_ == 6) {
      FinishPath(PathOf(mode_));
      Capture(false);
      mode_ = 0;
      return 1;
    }
    if ((mode_ == 7 && code == kFreePaint && alt) || (mode_ == 8 && code == kFreeErase && alt)) {
      return 1;
    }
    mode_ -= 2;
    return Move(point, kMoveLine);
  }
  cv::Point p;
  Convert(point, true, &p);
  switch (code) {
    case kFreePaint:
      mode_ = alt ? 9 : 1;
      if (!alt) paintPath_.push_back(p);
      break;
    case kFreeErase:
      mode_ = alt ? 10 : 2;
      if (!alt) erasePath_.push_back(p);
      break;
    case kLinePaint:
      mode_ = 3;
      break;
    case kLineErase:
      mode_ = 4;
      break;
    case kFill:
      mode_ = 11;
      break;
    case kDefill:
      mode_ = 12;
      break;
    default:
      mode_ = 0;
      return 1;
  }
  // Grabbing the mouse keeps moves and the release coming when the cursor leaves the window.
  Capture(true);
  last_ = p;
  return 1;
}

int CStencilBitmap::Move(QPoint point, int /*code*/) {
  if (!hasImage_ || mode_ == 0) return 0;
  cv::Point p;
  Convert(point, true, &p);
  if (p == last_) return 1;
  const bool alt = altHeld && altHeld();
  switch (mode_) {
    case 1:
    case 2:
      DrawSegment(working_, last_, p);
      last_ = p;
      modified_ = true;
      break;
    case 5:
    case 6: {
      // Each move starts again from the picture without the band, otherwise old bands would pile
      // up. Pruning after this step judges committed pixels only.
      backup_.copyTo(working_);
      if (alt) {
        PrunePath(PathOf(mode_), ColourOf(mode_));
        cv::Point snapped = p;
        if (SnapToPath(&snapped, *PathOf(mode_)) == 1 && snapped != last_) {
          p = snapped;
          snap_ = snapped;
          mode_ += 2;
        }
      }
      DrawSegment(working_, last_, p);
      modified_ = true;
      break;
    }
    case 7:
    case 8: {
      cv::Point snapped = p;
      if (SnapToPath(&snapped, *PathOf(mode_)) == 1 && snapped != snap_) {
        snap_ = snapped;
        backup_.copyTo(working_);
        DrawSegment(working_, last_, snap_);
      }
      break;
    }
    default:
      break;
  }
  return 1;
}

int CStencilBitmap::End(QPoint point, int code) {
  if (!hasImage_ || mode_ < 1 || mode_ > 12) return 0;
  const bool alt = altHeld && altHeld();
  cv::Point p;
  switch (mode_) {
    case 1:
    case 2:
      Convert(point, true, &p);
      PathOf(mode_)->push_back(p);
      Capture(false);
      mode_ = 0;
      return 1;
    case 3:
    case 4: {
      const bool inside = Convert(point, false, &p);
      if (code == kMoveLine && inside && Near(p, last_, 4)) {
        // From here backup_ is the picture without the band. The mouse stays captured between the
        // clicks of a polyline.
        working_.copyTo(backup_);
        PathOf(mode_)->push_back(last_);
        mode_ += 2;
      } else {
        Capture(false);
        mode_ = 0;
      }
      return 1;
    }
    case 5:
    case 6:
      if (code == kMoveLine) {
        Convert(point, true, &p);
        DrawSegment(backup_, last_, p);
        backup_.copyTo(working_);
        last_ = p;
        modified_ = true;
      }
      return 1;
    case 7:
    case 8:
      if (alt) {
        // The closing segment ends at a point already in the path, so nothing is added to it.
        DrawSegment(backup_, last_, snap_);
        backup_.copyTo(working_);
        last_ = snap_;
        modified_ = true;
        Capture(false);
        mode_ = 0;
        return 1;
      }
      mode_ -= 2;
      return Move(point, code);
    case 9:
    case 10: {
      const bool inside = Convert(point, false, &p);
      if (code == kMoveFree && alt && inside && Near(p, last_, 4)) {
        working_.copyTo(backup_);
        std::vector<cv::Point>* path = PathOf(mode_);
        PrunePath(path, ColourOf(mode_));
        cv::Point start = last_;
        const bool found = SnapToPath(&start, *path) == 1;
        last_ = start;
        path->push_back(last_);
        const int lineMode = mode_ - 4;
        // With no point to snap to, the start pixel is drawn at once. PrunePath would otherwise
        // drop the new point at the next move with Alt.
        if (!found) {
          const cv::Point q(std::min(last_.x, width_ - 1), std::min(last_.y, height_ - 1));
          backup_.at<cv::Vec3b>(q) = ColourOf(lineMode);
        }
        mode_ = lineMode;
        return Move(point, kMoveLine);
      }
      Capture(false);
      mode_ = 0;
      return 1;
    }
    default: {  // 11, 12
      const int fillMode = mode_;
      Capture(false);
      mode_ = 0;
      const bool inside = Convert(point, false, &p);
      if (!inside || std::abs(p.x - last_.x) >= 5 || std::abs(p.y - last_.y) >= 5) return 1;
      const cv::Point seed(std::min(last_.x, width_ - 1), std::min(last_.y, height_ - 1));
      const bool black = IsBlack(working_.at<cv::Vec3b>(seed));
      if ((fillMode == 11 && !black) || (fillMode == 12 && black)) return 1;
      const cv::Vec3b c = fillMode == 11 ? kPaint : kErase;
      // Zero tolerances spread only over pixels of the same colour, so a fill stops at paint and
      // frame alike, and a defill of paint leaves an adjoining frame.
      cv::floodFill(working_, seed, cv::Scalar(c[0], c[1], c[2]), nullptr, cv::Scalar(),
                    cv::Scalar(), 4);
      modified_ = true;
      return 1;
    }
  }
}

}  // namespace lumadesk

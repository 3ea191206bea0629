#pragma once
// The drawing engine of the camera stencil (CStencilBitmap): a 24-bit picture at the size of the
// control's drawing area into which the user paints the parts of the camera picture calibration
// must ignore, with freehand strokes, polylines with a rubber band (snapping to earlier path
// points while Alt is held), flood fills and a frame; loaded from and saved to 8-bit image
// files, converted to and from bitmaps (a 40-byte header, a palette for 8 bits, rows of 4-byte
// multiples, top-down), and rendered as an 8-bit mask of any size for the core.
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

class QWidget;

namespace lumadesk {

class CStencilBitmap {
 public:
  // Tool codes at button down, and at move and button up.
  enum : int {
    kFreePaint = 1,
    kFreeErase = 2,
    kLinePaint = 5,
    kLineErase = 6,
    kFill = 9,
    kDefill = 10
  };
  enum : int { kMoveFree = 0, kMoveLine = 4, kMoveFill = 8 };

  CStencilBitmap();
  ~CStencilBitmap();
  CStencilBitmap(const CStencilBitmap&) = delete;
  CStencilBitmap& operator=(const CStencilBitmap&) = delete;

  // dib: a bitmap block as ExportDIB makes it, or null. 1 made.
  int Create(QWidget* window, const QRect& drawing, const std::vector<uint8_t>* dib, int frame);
  void Release();
  bool HasImage() const { return hasImage_; }
  bool IsModified() const { return hasImage_ && modified_; }
  bool IsDrawingPolyline() const { return hasImage_ && (mode_ == 5 || mode_ == 6); }
  int AddFrame(int width);
  int ExportDIB(std::vector<uint8_t>* dib);
  int ImportDIB(const std::vector<uint8_t>& dib);
  int LoadMaskFile(const std::string& file, int threshold);
  int SaveMaskFile(const std::string& file);
  int RenderMask(uint8_t* buffer, int width, int height, int mode);
  int Begin(QPoint point, int code);
  int Move(QPoint point, int code);
  int End(QPoint point, int code);

  int Mode() const { return mode_; }
  const cv::Mat& Working() const { return working_; }
  const std::vector<cv::Point>& PaintPath() const { return paintPath_; }
  const std::vector<cv::Point>& ErasePath() const { return erasePath_; }
  // Whether Alt is held (the keyboard's state unless replaced).
  std::function<bool()> altHeld;

  static const cv::Vec3b kPaint, kErase, kFrame;

 private:
  bool Convert(QPoint window, bool clamp, cv::Point* out) const;
  void DrawSegment(cv::Mat& image, cv::Point a, cv::Point b) const;
  void FinishPath(std::vector<cv::Point>* path);
  void PrunePath(std::vector<cv::Point>* path, const cv::Vec3b& colour);
  static int SnapToPath(cv::Point* point, const std::vector<cv::Point>& path);
  std::vector<cv::Point>* PathOf(int mode) { return mode % 2 == 1 ? &paintPath_ : &erasePath_; }
  const cv::Vec3b& ColourOf(int mode) const { return mode % 2 == 1 ? kPaint : kErase; }
  void Capture(bool on);
  // Stretched colour on colour into width x height, 3 channels.
  cv::Mat Stretched(int width, int height) const;

  bool hasImage_ = false;
  int mode_ = 0;
  bool lastInside_ = false;
  QWidget* window_ = nullptr;
  QRect drawing_;
  int width_ = 0, height_ = 0;
  cv::Point last_, snap_;
  bool captured_ = false;
  bool modified_ = false;
  cv::Mat working_, backup_;
  std::vector<cv::Point> paintPath_, erasePath_;
};

}  // namespace lumadesk

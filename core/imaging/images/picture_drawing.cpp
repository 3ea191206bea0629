// The window pictures' drawing: images through the vision library's resize, text with Pango on
// a Cairo surface laid over the picture.
#include "core/imaging/images/picture_drawing.h"

#include <algorithm>
#include <new>
#include <opencv2/imgproc.hpp>

#include "core/imaging/images/cairo_text.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

bool Usable(const SLWPicture* picture) {
  return picture != nullptr && picture->pixels != nullptr && picture->width > 0 &&
         picture->height > 0 && picture->stride >= picture->width * 4;
}

cv::Mat PictureMat(SLWPicture* picture) {
  return cv::Mat(picture->height, picture->width, CV_8UC4, picture->pixels,
                 static_cast<size_t>(picture->stride));
}

// The plane converted into scratch as a one-plane top-down image of format; empty when the pair
// cannot be converted.
cv::Mat Converted(const SLWImageDesc& desc, const SLWImageBuffer* plane, int32_t format, int cvType,
                  SLWImage* scratch) {
  SLWImageDesc upright;
  if (SLWImageDesc::Set(&upright, "", desc.Width, desc.Height, format, 1, 0, 0, 0) != 1 ||
      SLWImage::Create(scratch, &upright, 0) != 1) {
    return {};
  }
  SLWImageBuffer* pixels = SLWImage::GetPlane(scratch, 0);
  if (pixels == nullptr || ConvertImage(&upright, pixels, plane->data, &desc) != 1) return {};
  return cv::Mat(upright.Height, upright.Width, cvType, pixels->data,
                 static_cast<size_t>(upright.BytPerLn));
}

// The plane as top-down 32-bit pixels: a header over its bytes when it is laid out so, else a
// converted copy held by scratch (through 24 bits for the formats, such as the camera's YUV
// ones, that convert only to those); empty when the format cannot be converted.
cv::Mat TopDownPixels(const SLWImageDesc& desc, const SLWImageBuffer* plane, SLWImage* scratch) {
  if (desc.tImage == LW_PF_BGRA32 && desc.tOrientate == 0) {
    return cv::Mat(desc.Height, desc.Width, CV_8UC4, plane->data,
                   static_cast<size_t>(desc.BytPerLn));
  }
  cv::Mat pixels = Converted(desc, plane, LW_PF_BGRA32, CV_8UC4, scratch);
  if (!pixels.empty()) return pixels;
  const cv::Mat bgr = Converted(desc, plane, LW_PF_BGR24, CV_8UC3, scratch);
  if (bgr.empty()) return {};
  cv::cvtColor(bgr, pixels, cv::COLOR_BGR2BGRA);
  return pixels;
}

// Copies the part of source placed at (x, y) that lies inside target.
void PlaceClipped(const cv::Mat& source, cv::Mat* target, int32_t x, int32_t y) {
  const cv::Rect placed(x, y, source.cols, source.rows);
  const cv::Rect inside = placed & cv::Rect(0, 0, target->cols, target->rows);
  if (inside.empty()) return;
  source(inside - placed.tl()).copyTo((*target)(inside));
}

}  // namespace

void FillPictureRect(SLWPicture* picture, const int32_t* rect, uint32_t colour) {
  if (!Usable(picture) || rect == nullptr || rect[2] < 1 || rect[3] < 1) return;
  cv::Mat target = PictureMat(picture);
  const cv::Rect inside =
      cv::Rect(rect[0], rect[1], rect[2], rect[3]) & cv::Rect(0, 0, target.cols, target.rows);
  if (inside.empty()) return;
  target(inside).setTo(cv::Scalar(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 0));
}

int DrawImageToDC(const SLWImageDesc* desc, SLWPicture* dc, const SLWImageBuffer* plane, int32_t x,
                  int32_t y, int32_t width, int32_t height, int32_t stretchMode) {
  if (!Usable(dc) || desc == nullptr || SLWImageBuffer::IsValid(plane) != 1 ||
      !PlaneMatchesDesc(*desc, plane)) {
    return 0;
  }
  int32_t fitted[4] = {x, y, width, height};
  if (FitRectToAspect(desc->Width, desc->Height, fitted) != 1 || fitted[2] < 1 || fitted[3] < 1) {
    return 0;
  }
  SLWImage scratch;
  cv::Mat source;
  try {
    source = TopDownPixels(*desc, plane, &scratch);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (source.empty()) return 0;
  const int interpolation = stretchMode == kStretchHalftone ? cv::INTER_LINEAR : cv::INTER_NEAREST;
  cv::Mat target = PictureMat(dc);
  const cv::Rect placed(fitted[0], fitted[1], fitted[2], fitted[3]);
  if ((placed & cv::Rect(0, 0, target.cols, target.rows)) == placed) {
    cv::Mat area = target(placed);
    cv::resize(source, area, area.size(), 0.0, 0.0, interpolation);
  } else {
    cv::Mat stretched;
    cv::resize(source, stretched, placed.size(), 0.0, 0.0, interpolation);
    PlaceClipped(stretched, &target, placed.x, placed.y);
  }
  // The frame: the fitted rectangle's outermost pixels.
  const int32_t edges[4][4] = {{fitted[0], fitted[1], fitted[2], 1},
                               {fitted[0], fitted[1] + fitted[3] - 1, fitted[2], 1},
                               {fitted[0], fitted[1], 1, fitted[3]},
                               {fitted[0] + fitted[2] - 1, fitted[1], 1, fitted[3]}};
  for (const auto& edge : edges) FillPictureRect(dc, edge, kWhite);
  return 1;
}

bool DrawPictureText(SLWPicture* picture, int32_t x, int32_t y, const char* text, uint32_t colour) {
  if (!Usable(picture) || text == nullptr) return false;
  if (text[0] == '\0') return true;
  PictureTextLayout t;
  if (!t.Open(picture->pixels, picture->width, picture->height, picture->stride)) return false;
  FontDescriptionPtr font(pango_font_description_new());
  pango_font_description_set_family(font.get(), "Sans");
  pango_font_description_set_absolute_size(font.get(), 13 * PANGO_SCALE);
  pango_layout_set_font_description(t.layout.get(), font.get());
  pango_layout_set_text(t.layout.get(), text, -1);
  cairo_set_source_rgb(t.cr.get(), ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       (colour & 0xFF) / 255.0);
  cairo_move_to(t.cr.get(), x, y);
  pango_cairo_show_layout(t.cr.get(), t.layout.get());
  cairo_surface_flush(t.surface.get());
  return true;
}

}  // namespace lw

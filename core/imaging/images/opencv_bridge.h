#pragma once
// The bridge between image records and the vision library: matrix headers laid over a plane's
// bytes (through the image header of ipl_header.h, without copying) and descriptors of decoded
// images. The one header of the image records that includes the vision library.
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "core/imaging/images/image.h"
#include "core/imaging/images/ipl_header.h"

namespace lw {

// A matrix header over the attached bytes (empty without data). Bottom-up origins are not
// turned: row 0 is the first line in memory.
cv::Mat MatFromIplHeader(const SLWIplHeader& header);

// Descriptor (one plane, top-down) of an image decoded by the vision library; 0 for depths and
// channel counts without a pixel format.
int ImageDescFromIplImage(const cv::Mat* image, SLWImageDesc* desc);

// OpenCV element type of one pixel of a format that OpenCV can hold; -1 for the others.
int CvTypeOfPixelFormat(int32_t format);

// A matrix header over plane index of the image (no copy) when the plane holds the image's
// lines; empty otherwise or when the format has no matrix type.
cv::Mat PlaneMat(const SLWImage* image, int32_t index);

}  // namespace lw

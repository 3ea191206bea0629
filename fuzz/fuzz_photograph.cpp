// Image files of other programs by path, as their readers take them: the chessboard detection of
// the camera intrinsics (8-bit grey), the images of media items and sequences (as stored, then
// used as the system uses an image) and the front end's image load (8-bit colour).
#include <opencv2/core/mat.hpp>

#include "core/imaging/images/image_files.h"
#include "core/imaging/records/intrinsic_chessboard.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lw::fuzz::InputFilePath(data, size);
  {
    lw::SLWIntrinsicCalibRecord record;
    lw::DetectChessboardInFile(nullptr, 30.0f, &record, path.c_str(), 5, 4);
  }
  {
    lw::SLWImage image;
    if (lw::LoadImageFile(path.c_str(), &image) == 1) lw::fuzz::UseImage(&image);
  }
  cv::Mat colour;
  lw::DecodeImageBytes(data, size, lw::ImageDecoding::kColour, &colour);
  return 0;
}

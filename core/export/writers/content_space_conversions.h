#pragma once
// The conversions of the export task into a custom content space (format 9) and the camera
// content-space translation (format 13). Both see the task's content space through the pose of
// the compound's camera (the camera's pose record for its image size becomes the space's model
// pose) and have the display output render the space's model through it. The steps have the
// form of the writer table's conversion steps (export_writers.h): 1 done, 0 the compound is
// skipped, -1 failed with error.
#include <cstdint>

#include "core/export/writers/export_writers.h"

namespace lw {

// A content-space operation of the display output failed.
inline constexpr int32_t kConvertErrorContentSpace = 53;
// The camera has no pose for its image size: the compound is skipped.
inline constexpr int32_t kConvertErrorNoCameraPose = 75;

// The camera content-space translation (format 13): once per compound the space's model is
// rendered as the camera sees it (TranslateCameraContentSpace, run by the initialising step,
// since the translation builds no export displays); the write-back stores the model's positions
// and texture coordinates per camera pixel as the compound record's camera-space image, with the
// space's size, and makes the compound's grid a regular 2 x 2 grid of kind 5 drawn without the
// model's render feature. Errors: 75 no camera pose (skipped), 53 the render failed, 13 maps not
// of the camera image's size, 21 the compound's record missing, 40 the image, 37 the grid.
int InitCameraSpaceConversion(SLWExportConversionStep* step, int32_t* error);
int TranslateCameraContentSpace(SLWExportConversionStep* step, int32_t* error);
int StoreCameraSpaceMaps(SLWExportConversionStep* step, int32_t* error);

// The custom content-space conversion (format 9): each display's camera map becomes a map into
// the space's texture coordinates (a second mapping's prediction likewise), its model positions
// go into the map's fourth plane and the space's inverse map into the display's content-space
// image (content-space size, made by the initialising step); the write-back stores the maps
// with bounds on the content space's pixel grid and the model positions as the records' 3D
// plane; a display whose second image has an auxiliary plane keeps the inverse map there (the
// image made anew at the content space's size, its plane 1 the display's coverage) and takes the
// content space's plain grid, and the compound gets the coverage of all of them as its second
// image and the same grid. Errors: 75 no camera pose (skipped), 40 an image, 53 the conversion
// failed, 13 no content-space size or a content image of another size, 74 a plane not copied,
// 37 a grid, 21 a record.
int InitContentSpaceConversion(SLWExportConversionStep* step, int32_t* error);
int ApplyCustomContentSpace(SLWExportConversionStep* step, int32_t* error);
int StoreContentSpaceMaps(SLWExportConversionStep* step, int32_t* error);

}  // namespace lw

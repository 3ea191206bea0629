#pragma once
// The homography between a display's camera and projector pixels as a flat list of attributes
// (`LoD0Plane` of the calibration payload): the filled flag, both sizes and the nine matrix
// coefficients row by row as _HomoMat3x30 .. _HomoMat3x38.
#include "core/imaging/geometry/homography.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// All fourteen attributes, whatever the filled flag says. Returns 1.
int WriteHomographyRecord(const SLWHomography* homography, lwos::xml::Node element);
// The attributes present; absent ones keep their field (the record is not reset). Returns 1.
int ReadHomographyRecord(SLWHomography* homography, const lwos::xml::Node& element);

}  // namespace lw

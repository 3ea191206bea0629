#pragma once
// The calibration side's name for the content record of an output's data set
// (SLWDisplayCalibState is SLWDxContent).
#include "core/imaging/records/dx_content.h"

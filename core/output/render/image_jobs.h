#pragma once
// The GPU image job of message 32 (the record is kept with the images, below the output).
#include "core/imaging/images/map_render_request.h"

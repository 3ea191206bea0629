#pragma once
// The output's GL device lives in the platform library, which hosts link too: a host makes the
// device it lends to an output there, and a lent device's handle is found in the one table of
// live devices of the process.
#include "platform/gfx/gl_device.h"

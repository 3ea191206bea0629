#pragma once
// The DisplayAdapter element of a calibration set read back: one display-adapter definition per
// DisplayAdapterDef child, holding the display's identification text, its interface name and the
// monitor rectangle and work area it had on the PC that saved the set. Matching them with this
// PC's displays is the display set-up's work (ResolveDisplayAdapterDefs).
#include "core/runtime/records/display_enumeration.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Empties definitions (storage kept), then appends one definition per DisplayAdapterDef child
// of element in document order: strDispID is required (text, 1 to 259 characters; a child
// without it is skipped), interfaceName is parsed when given, and a rectangle is taken (x and y
// 0 when absent) only when its width and height are both at least 1, else it stays all 0. The
// rectangles go into expectedArea: the monitor's x, y, width, height, then the work area's.
// 1 when definitions holds at least one afterwards, 0 when none or without element. Memory that
// runs out raises std::bad_alloc with the definitions appended so far.
int ReadDisplayAdapterDefs(const lwos::xml::Node& element, DisplayAdapterDefArray* definitions);

}  // namespace lw

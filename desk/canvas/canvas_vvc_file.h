#pragma once
// The virtual-canvas file (.vvc): one grid of the virtual-canvas control as an XML document,
// root element WarpGrid with the grid's size, kinds, header flags and view ratio, then one
// VCPoint element per node (row by row) with its flags, position, texture and two tangents.
#include <string>
#include <string_view>

#include "desk/canvas/canvas_grid.h"

namespace lumadesk {

// The most nodes a file may announce: far more than any grid the control edits, far fewer than
// would let a hostile file make the control allocate without bound.
inline constexpr int64_t kVvcMaxNodes = 256 * 256;

// The document's text (UTF-8, the XML declaration first, no white space between elements).
std::string VvcText(const CanvasGrid& grid);
// Writes the document to path; false when it cannot be written.
bool SaveVvcFile(const CanvasGrid& grid, const std::string& path);

// Reads a document into the grid: the size (the nodes start from zero when it differs from the
// grid's, else they keep their values), the kinds that are present and, node by node, the fields
// that are present; the header and its flags and view ratio stay. A float that does not begin
// with a number reads as 0.0. 1 taken; 0 refused with the grid unchanged: not well-formed, no
// WarpGrid root, a width or height that is missing, not an integer, negative, 1, above
// kCanvasMaxSide or making more than kVvcMaxNodes nodes, only one of them 0, a topology other than
// 0, 1, 2 or 7 or one that does not fit the size, more VCPoint elements than nodes, an integer
// attribute that does not convert, or a number that is not finite.
int ReadVvcText(std::string_view bytes, CanvasGrid* grid);
int LoadVvcFile(const std::string& path, CanvasGrid* grid);

}  // namespace lumadesk

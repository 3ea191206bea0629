#pragma once
// WarpGrid XML: the text form of one warp grid, a root element WarpGrid with the header values
// and one VCPoint element per point. The writer builds the text from fixed templates (no DOM);
// the reader goes through the XML DOM. The camera model, the header-size word and the reserved
// word of each entry have no form in the file. Numbers never depend on the process locale.
#include <cstdint>
#include <string_view>

#include "core/imaging/grid/warp_grid.h"
#include "platform/xml/xml_text_buffer.h"

namespace lw {

// The templates of the root's start tag and of one point, exactly as the file format has them.
inline constexpr std::string_view kWarpGridXmlRootStart =
    "<WarpGrid version=\"1.0\"  width=\"%u\" height=\"%u\"  topology=\"%i\" interpolate=\"%i\" "
    "extrapolate=\"%i\" \n bKeepRatio=\"%i\" bCWOrientate=\"%i\" bDummyVC=\"%i\" "
    "bAsGUIDefault=\"%i\" bPrjAlignedWS=\"%i\" bVolatileState=\"%i\" \n viewRatio=\"%1.9f\" "
    "prjRatio=\"%1.9f\" >\n";
inline constexpr std::string_view kWarpGridXmlPoint =
    "  <VCPoint fUse=\"%i\" fPos=\"%i\" >\n"
    "    <Position X=\"%1.9f\" Y=\"%1.9f\" Z=\"%1.9f\" />\n"
    "    <Texture  X=\"%1.9f\" Y=\"%1.9f\" Z=\"%1.9f\" />\n"
    "    <TangenteX distance=\"%1.9f\" degree=\"%1.9f\" />\n"
    "    <TangenteY distance=\"%1.9f\" degree=\"%1.9f\" />\n"
    "  </VCPoint>\n";

// The text of the XML text writers: a character array whose new room is left uninitialised,
// filled by the functions of xml_text_buffer.h.
using XmlTextBuffer = SLWArray<char, UninitializedElements<char>>;

// The whole document as text; 1, or -1 when the text cannot grow.
int WarpGridToXmlText(const SLWWarpGrid* grid, XmlTextBuffer* text);

// Writes the document to path (created or truncated); 1 when all of it was written, 0 for a
// null grid, no path, no memory, a file that cannot be opened or a short write.
int WriteWarpGridXml(const SLWWarpGrid* grid, const char* path);

// Reads a WarpGrid document into grid. 1 when the document loaded: with a WarpGrid root the
// grid is emptied (camera model zero) and takes the attributes present; the points only when
// width x height equals the number of VCPoint elements (a point list therefore reads back
// without points). Without a WarpGrid root the grid is untouched. 0 for no path; -1 when the
// file does not load or an integer attribute does not convert (the grid is then untouched).
int ReadWarpGridXml(const char* path, SLWWarpGrid* grid);
// The same from a text in memory.
int ReadWarpGridXmlText(std::string_view text, SLWWarpGrid* grid);

}  // namespace lw

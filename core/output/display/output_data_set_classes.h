#pragma once
// The data-set classes of the output folder that lower folders make by type number through the
// data-set factory. The library's entry registers them when it is loaded; a program linking the
// static core calls this itself before it starts the core.
namespace lw {

// Registers the content board ("CURRENT_IMGCNTBOARD"), which the root scheduler creates among
// its shared data sets, and the warp mesh's rebuild of a warp grid's rows and columns, which
// the grid's control data uses. 1 when every registration took; calling it again is harmless.
int RegisterOutputDataSetClasses();

}  // namespace lw

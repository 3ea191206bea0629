#include "core/output/display/output_data_set_classes.h"

#include <new>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/output/display/content_board_data_set.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/input_surfaces.h"
#include "core/output/warp/warp_grid_resample.h"

namespace lw {
namespace {

LWRunTimeEnvironement::CLWDataSet* MakeContentBoard() {
  return new (std::nothrow) LWRunTimeEnvironement::CLWDS_ImgCntBoard();
}

// Display outputs and the compound data sets of the root scheduler.
LWRunTimeEnvironement::CLWDataSet* MakeDxDisplay() {
  return new (std::nothrow) LWRunTimeEnvironement::CLWDS_DxDisplay();
}

}  // namespace

int RegisterOutputDataSetClasses() {
  // The input-image export writes into textures of the host's device through the output's.
  InstallInputSurfaceOps();
  const int board = LWRunTimeEnvironement::RegisterDataSetConstructor(
      LWRunTimeEnvironement::kDataSetTypeImgCntBoard, &MakeContentBoard);
  const int display = LWRunTimeEnvironement::RegisterDataSetConstructor(
      LWRunTimeEnvironement::kDataSetTypeDxDisplay, &MakeDxDisplay);
  SetWarpGridLineResampler(&ResampleGridThroughMesh);
  return board == 1 && display == 1 ? 1 : 0;
}

}  // namespace lw

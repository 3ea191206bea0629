/*
 * Registers a constructor for the content board data set under its type constant and passes the
 * registration's result on; the constructor gives nullptr, not an exception, when memory runs out.
 */
#include "core/output/output_data_set_classes.h"

#include <new>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/output/content_board_data_set.h"

namespace lw {
namespace {

LWRunTimeEnvironement::CLWDataSet* MakeContentBoard() {
  return new (std::nothrow) LWRunTimeEnvironement::CLWDS_ImgCntBoard();
}

}  // namespace

int RegisterOutputDataSetClasses() {
  return LWRunTimeEnvironement::RegisterDataSetConstructor(
      LWRunTimeEnvironement::kDataSetTypeImgCntBoard, &MakeContentBoard);
}

}  // namespace lw

/*
 * Stores a warp grid in an XML element and loads it again: the scalar fields become attributes,
 * the points one data block. Both directions walk the same member-pointer tables and the same list
 * of camera-model names, so a change there reaches writer and reader alike. The order of the
 * writer's calls is the order of the attributes in the element. The reader fills the header first
 * and checks the point count and the block afterwards, so a result of 0 still leaves the new
 * header values in the grid.
 */
#include "core/calibset_xml/warp_grid_record.h"

#include <new>
#include <string>
#include <vector>

#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

// A polar radius at or below the single-precision 1e-7 is no radius.
constexpr double kMinPolarRadius = static_cast<double>(1e-7f);

struct FlagField {
  const char* name;
  int32_t SLWWarpGrid::*field;
};

// Table order is write order: these six entries put _ViewRatio at index 6.
constexpr FlagField kFlags[] = {
    {"_bKeepRatio", &SLWWarpGrid::bKeepRatio},
    {"_bCWOrientate", &SLWWarpGrid::bCWOrientate},
    {"_bDummyVC", &SLWWarpGrid::bDummyVC},
    {"_bAsGUIDefault", &SLWWarpGrid::bAsGUIDefault},
    {"_bPrjAlignedWS", &SLWWarpGrid::bPrjAlignedWS},
    {"_bVolatileState", &SLWWarpGrid::bVolatileState},
};

// Kept apart from the flags because the two ratios are written between the groups.
constexpr FlagField kKinds[] = {
    {"_tPtTopo", &SLWWarpGrid::tPtTopo},
    {"_tPtInterpolate", &SLWWarpGrid::tPtInterpolate},
    {"_tPtExtrapolate", &SLWWarpGrid::tPtExtrapolate},
};

// The camera-model floats from ICFocal0 to ICPolarParam33, in header order, with their names.
struct ModelFloat {
  // Owned text, because the polar names are put together at run time and a plain pointer to them
  // would dangle.
  std::string name;
  float* value;
};

// The entries point into *m, so the list must not outlive the model. The reader fills the grid's
// own model through these pointers.
std::vector<ModelFloat> ModelFloats(SLWIntrinsicCamModel* m) {
  std::vector<ModelFloat> out = {
      {"ICFocal0", &m->ICFocal0},           {"ICFocal1", &m->ICFocal1},
      {"ICPrincipal0", &m->ICPrincipal0},   {"ICPrincipal1", &m->ICPrincipal1},
      {"ICRadial0", &m->ICRadial0},         {"ICRadial1", &m->ICRadial1},
      {"ICRadial2", &m->ICRadial2},         {"ICTangential0", &m->ICTangential0},
      {"ICTangential1", &m->ICTangential1},
  };
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Row digit first, then column: r = 1 and c = 2 give ICPolarParam12.
      out.push_back(
          {"ICPolarParam" + std::to_string(r) + std::to_string(c), &m->ICPolarParam[r][c]});
    }
  }
  return out;
}

std::string ObserverName(int i) {
  return "ICPolarObserver" + std::to_string(i);
}

}  // namespace

int WriteWarpGridRecord(const SLWWarpGrid* grid, Node element) {
  if (grid == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  for (const FlagField& f : kFlags)
    SetRecordAttribute(element, f.name, RecordValue::Int(grid->*f.field));
  SetRecordAttribute(element, "_ViewRatio", RecordValue::Float(grid->viewRatio));
  SetRecordAttribute(element, "_PrjRatio", RecordValue::Float(grid->prjRatio));
  for (const FlagField& f : kKinds)
    SetRecordAttribute(element, f.name, RecordValue::Int(grid->*f.field));
  SetRecordAttribute(element, "_qPtRows", RecordValue::UI4(grid->qPtRows));
  SetRecordAttribute(element, "_qPtCols", RecordValue::UI4(grid->qPtCols));
  // ModelFloats needs a model it may write to, which a const grid cannot give, so it gets a copy.
  SLWIntrinsicCamModel model = grid->camModel;
  SetRecordAttribute(element, "bUseIC", RecordValue::Int(model.bUseIC));
  SetRecordAttribute(element, "ICImgW", RecordValue::I4(model.ICImgW));
  SetRecordAttribute(element, "ICImgH", RecordValue::I4(model.ICImgH));
  for (const ModelFloat& f : ModelFloats(&model)) {
    SetRecordAttribute(element, f.name, RecordValue::Float(*f.value));
  }
  SetRecordAttribute(element, "ICPolarRadius", RecordValue::Float(model.ICPolarRadius));
  for (int i = 0; i < 3; ++i) {
    SetRecordAttribute(element, ObserverName(i), RecordValue::Float(model.ICPolarObserver[i]));
  }
  // A negative count is written as 0; cast directly it would wrap to a huge point count and block
  // size.
  const uint32_t points = grid->points.count > 0 ? static_cast<uint32_t>(grid->points.count) : 0;
  SetRecordAttribute(element, "qPoints", RecordValue::UI4(points));
  AppendDataBlock(element, grid->points.data, uint64_t{points} * sizeof(SLWGridEntry));
  return 1;
}

int ReadWarpGridRecord(SLWWarpGrid* grid, const Node& element, BinSectionMap* blocks) {
  if (grid == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  for (const FlagField& f : kFlags) ReadRecordAttribute(element, f.name, &(grid->*f.field));
  ReadRecordAttribute(element, "_ViewRatio", &grid->viewRatio);
  ReadRecordAttribute(element, "_PrjRatio", &grid->prjRatio);
  for (const FlagField& f : kKinds) ReadRecordAttribute(element, f.name, &(grid->*f.field));
  ReadRecordAttribute(element, "_qPtRows", &grid->qPtRows);
  ReadRecordAttribute(element, "_qPtCols", &grid->qPtCols);

  SLWIntrinsicCamModel& model = grid->camModel;
  // Reset before the flag is looked at, so an element without bUseIC does not leave the model of
  // an earlier read in the grid.
  InitTransformRecord(&model);
  // Presence decides, not the value: bUseIC="0" still lets the rest of the model be read.
  if (ReadRecordAttribute(element, "bUseIC", &model.bUseIC)) {
    ReadRecordAttribute(element, "ICImgW", &model.ICImgW);
    ReadRecordAttribute(element, "ICImgH", &model.ICImgH);
    for (const ModelFloat& f : ModelFloats(&model)) ReadRecordAttribute(element, f.name, f.value);
    // Read into a local, so that a radius of 0 does not overwrite the reset value. The observer is
    // then skipped as well.
    float radius = model.ICPolarRadius;
    if (ReadRecordAttribute(element, "ICPolarRadius", &radius) &&
        static_cast<double>(radius) > kMinPolarRadius) {
      model.ICPolarRadius = radius;
      for (int i = 0; i < 3; ++i) {
        ReadRecordAttribute(element, ObserverName(i), &model.ICPolarObserver[i]);
      }
    }
  }

  uint32_t points = 0;
  if (!ReadRecordAttribute(element, "qPoints", &points) || points == 0 ||
      points >= kMaxStoredGridPoints) {
    return 0;
  }
  // The old points are given up before the block is looked for, so a missing or short block leaves
  // an empty grid and not stale points under a new header.
  grid->points.count = 0;
  const Node data = FindRecordChild(element, "data");
  if (data.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  // The largest accepted count, 9999999, asks for 519999948 bytes.
  const uint64_t bytes = uint64_t{points} * sizeof(SLWGridEntry);
  // Room is made only for points that the block can give.
  const std::optional<DataBlockInfo> block = FindDataBlock(data, blocks);
  if (!block || !DataBlockCanFill(*block, bytes)) {
    TakeDataBlock(data, blocks, nullptr, 0);  // a block is taken once, used or not
    return 0;
  }
  try {
    // The cast keeps the value, as points is below 10000000 here. Extend has to raise count as
    // well as make room, since nothing after it does.
    if (!grid->points.Extend(static_cast<int32_t>(points))) return 0;
  } catch (const std::bad_alloc&) {
    grid->points.count = 0;
    return 0;
  }
  TakeDataBlock(data, blocks, grid->points.data, bytes);
  return 1;
}

}  // namespace lw

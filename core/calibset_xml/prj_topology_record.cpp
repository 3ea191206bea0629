/*
 * Moves the scatter points and calibration bitmap of a display node to XML and back. The writer
 * puts the header values and point count on one element, adds one sibling element per point and
 * ends with the bitmap. The reader first takes from the compound's entry what the XML does not
 * hold, then reads header, points and bitmap. Null arguments and absent required children throw,
 * while points that cannot be allocated are skipped.
 */
#include "core/calibset_xml/prj_topology_record.h"

#include <cstring>
#include <new>
#include <string>

#include "core/imaging/images/image_xml.h"
#include "core/runtime/base/time_stamp.h"
#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

// Index i belongs to a[i] of a point here and to b[i] in the next table. Writer and reader share
// both, so a changed name makes stored sets unreadable for that value.
constexpr const char* kOriginNames[3] = {"vOrigin0", "vOrigin1", "vOrigin2"};
constexpr const char* kDiagonalNames[3] = {"vDiagonal0", "vDiagonal1", "vDiagonal2"};
// Header values read back; the others keep the constructor's.
constexpr int kReadHeaderValues = 6;

std::string HeaderName(int i) {
  return "TP" + std::to_string(i);
}

// Turns the empty node of a failed lookup into an exception, so callers can use the result
// unchecked.
Node RequiredChild(const Node& element, const char* name) {
  Node child = FindRecordChild(element, name);
  if (child.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  return child;
}

// Folds both kinds of failure, a result other than 1 and a bad_alloc, into false, so that the
// caller can go on to the bitmap.
bool GrowPoints(SLWScatterPointArray* points, int32_t n) {
  try {
    return points->Extend(n) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

int WritePrjTopologyRecord(const SLWCalibDisplayNode* node, Node element) {
  if (node == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  const SLWScatterPointSet& set = node->scatterCalib;
  Node topology = AppendRecordElement(element, "_lPrjTopo");
  for (int i = 0; i < kScatterHeaderValues; ++i) {
    SetRecordAttribute(topology, HeaderName(i), RecordValue::Float(set.header[i]));
  }
  // A negative count is taken as 0, which keeps nSurAreas and the loop below consistent.
  const int32_t count = set.points.count > 0 ? set.points.count : 0;
  SetRecordAttribute(topology, "nSurAreas", RecordValue::Int(count));
  for (int32_t k = 0; k < count; ++k) {
    const SLWScatterPoint& point = set.points.data[k];
    // Appended to element and not to topology: the reader looks for the points beside the header.
    Node area = AppendRecordElement(element, "surfArea");
    SetRecordAttribute(area, "fSurfacePos", RecordValue::Int(point.id));
    for (int i = 0; i < 3; ++i)
      SetRecordAttribute(area, kOriginNames[i], RecordValue::I4(point.a[i]));
    for (int i = 0; i < 3; ++i) {
      SetRecordAttribute(area, kDiagonalNames[i], RecordValue::I4(point.b[i]));
    }
  }
  WriteImageToXml(&node->calibBMP, AppendRecordElement(element, "_CalibBmp"));
  return 1;
}

int ReadPrjTopologyRecord(SLWCalibDisplayNode* node, const Node& element,
                          const SLWScatterCalibInfo* entry, BinSectionMap* blocks) {
  if (node == nullptr || entry == nullptr || element.IsEmpty()) {
    throw DomError(lwos::xml::E_POINTER);
  }
  // The time of reading, not a stored value.
  node->timeStamp = GetTimeStamp100ns();
  node->tScatterCorr = entry->tScatterCorr;
  std::memcpy(node->measuredPrimColor, entry->measuredPrimColor, sizeof(node->measuredPrimColor));
  std::memcpy(node->primColor, entry->primColor, sizeof(node->primColor));
  std::memcpy(node->topLevelPrimColor, entry->topLevelPrimColor, sizeof(node->topLevelPrimColor));
  node->dstPrjInfo = entry->dstPrjInfo;
  node->srcPrjInfo = entry->srcPrjInfo;
  node->tileID = entry->tileID;

  // Throws if the child is absent, by which time the fields above are already overwritten.
  const Node topology = RequiredChild(element, "_lPrjTopo");
  SLWScatterPointSet& set = node->scatterCalib;
  for (int i = 0; i < kReadHeaderValues; ++i) {
    ReadRecordAttribute(topology, HeaderName(i), &set.header[i]);
  }

  const lwos::xml::NodeList areas = FindRecordChildren(element, "surfArea");
  // New points go behind those already present. The size test below keeps first plus the number of
  // elements under INT32_MAX, so neither the casts nor the index can overflow.
  const int32_t first = set.points.count > 0 ? set.points.count : 0;
  // Points that cannot be had are skipped: the array is never written past its room.
  if (!areas.empty() && areas.size() < static_cast<size_t>(INT32_MAX - first) &&
      GrowPoints(&set.points, static_cast<int32_t>(areas.size()))) {
    for (size_t k = 0; k < areas.size(); ++k) {
      SLWScatterPoint& point = set.points.data[first + static_cast<int32_t>(k)];
      // Cleared before reading so that a missing attribute gives 0 whatever the new room held.
      point = SLWScatterPoint{};
      ReadRecordAttribute(areas[k], "fSurfacePos", &point.id);
      for (int i = 0; i < 3; ++i) ReadRecordAttribute(areas[k], kOriginNames[i], &point.a[i]);
      for (int i = 0; i < 3; ++i) ReadRecordAttribute(areas[k], kDiagonalNames[i], &point.b[i]);
    }
  }

  // Reached even when the points were skipped.
  ReadImageFromXml(blocks, &node->calibBMP, RequiredChild(element, "_CalibBmp"));
  return 1;
}

}  // namespace lw

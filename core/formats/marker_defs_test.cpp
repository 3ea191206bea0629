#include "core/formats/marker_defs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace lw {
namespace {

struct Parsed {
  int result;
  std::vector<int32_t> ids;
};

Parsed Read(const std::string& markers, SLW3DMarkerList* list) {
  lwos::xml::Document document;
  EXPECT_TRUE(document.LoadXml("<Orvane><File version=\"1.0.0\"/>" + markers + "</Orvane>"));
  Parsed parsed{ReadMarkerElements(document.SelectSingleNode("/Orvane"), list), {}};
  for (int32_t i = 0; i < list->markers.count; ++i) parsed.ids.push_back(list->markers.data[i].id);
  return parsed;
}

TEST(MarkerDefs, ReadsUsableMarkersAndReportsBadCoordinates) {
  struct Case {
    const char* what;
    std::string markers;
    int result;
    std::vector<int32_t> ids;
  } cases[] = {
      {"none", "", 1, {}},
      {"a negative id without coordinates is skipped",
       R"(<Marker id="-1"/><Marker id="4" X="1" Y="2" Z="3"/>)",
       1,
       {4}},
      {"an id that is no number", R"(<Marker id="x" X="1" Y="2" Z="3"/>)", 1, {}},
      {"a missing Z",
       R"(<Marker id="1" X="0" Y="0" Z="0"/><Marker id="2" X="1.5" Y="2"/>)"
       R"(<Marker id="3" X="0" Y="0" Z="0"/>)",
       -1,
       {1, 3}},
      {"a coordinate that is no number", R"(<Marker id="2" X="1.5" Y="two" Z="0"/>)", -1, {}},
      {"duplicates stay",
       R"(<Marker id="7" X="0" Y="0" Z="0"/><Marker id="7" X="1" Y="1" Z="1"/>)",
       1,
       {7, 7}},
  };
  for (const Case& c : cases) {
    SLW3DMarkerList list;
    const Parsed parsed = Read(c.markers, &list);
    EXPECT_EQ(parsed.result, c.result) << c.what;
    EXPECT_EQ(parsed.ids, c.ids) << c.what;
  }
  SLW3DMarkerList list;
  EXPECT_EQ(ReadMarkerElements(lwos::xml::Node(), &list), 0);
}

TEST(MarkerDefs, CoordinatesReadWithAPointWhateverTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  SLW3DMarkerList list;
  EXPECT_EQ(Read(R"(<Marker id="0" X="1.5" Y="-2.25" Z="1e3"/>)", &list).result, 1);
  ASSERT_EQ(list.markers.count, 1);
  EXPECT_FLOAT_EQ(list.markers.data[0].x, 1.5f);
  EXPECT_FLOAT_EQ(list.markers.data[0].y, -2.25f);
  EXPECT_FLOAT_EQ(list.markers.data[0].z, 1000.0f);
  EXPECT_FLOAT_EQ(list.markers.data[0].w, 1.0f);
  if (previous != nullptr) std::setlocale(LC_NUMERIC, "C");
}

TEST(MarkerDefs, RunsOfConsecutiveIdsAreCopiedWhole) {
  SLW3DMarkerList list;
  Read(R"(<Marker id="3" X="0" Y="0" Z="0"/><Marker id="4" X="0" Y="0" Z="0"/>)"
       R"(<Marker id="5" X="0" Y="0" Z="0"/>)",
       &list);
  SLW3DMarkerArray run;
  EXPECT_EQ(CopyMarkerRun(&run, list.markers, 3, 3), 1);
  EXPECT_EQ(run.count, 3);
  EXPECT_EQ(CopyMarkerRun(&run, list.markers, 4, 3), 0);
  EXPECT_EQ(run.count, 2) << "4 and 5 were copied";
  EXPECT_EQ(CopyMarkerRun(&run, list.markers, -1, 1), 0);
  EXPECT_EQ(CopyMarkerRun(&run, list.markers, 3, 0), 0);
  int32_t index = 5;
  EXPECT_EQ(FindMarkerIndex(&index, list, 5), 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(FindMarkerIndex(&index, list, 9), 0);
  EXPECT_EQ(index, -1);
}

}  // namespace
}  // namespace lw

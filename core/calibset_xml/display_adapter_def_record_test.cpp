/*
 * Checks what ReadDisplayAdapterDefs makes of incomplete or odd attributes. Each table row becomes
 * a document with a single DisplayAdapterDef, read into a new array and compared field by field.
 * The part after the table uses one array for several calls in a row, to show that a call starts
 * by emptying what it was given.
 */
#include "core/calibset_xml/display_adapter_def_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/base/fixed_text.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

TEST(DisplayAdapterDefXml, TheReaderSkipsChildrenWithoutIdAndKeepsRectanglesOnlyWithArea) {
  struct Case {
    const char* what;
    const char* attributes;
    bool kept;
    // The eight words of expectedArea in order: x, y, width, height of the monitor, then the same
    // four of the work area. Rows that are not kept leave this empty, as their check ends at the
    // count.
    std::vector<int32_t> area;
    // Set where the interfaceName text must still arrive in szName although it cannot be parsed.
    bool named = false;
  };
  const Case cases[] = {
      {"no id", R"(monW="1920" monH="1080")", false},
      {"an empty id", R"(strDispID="" monW="1920" monH="1080")", false},
      {"a mis-cased id", R"(StrDispID="A" monW="1920")", false},
      {"no width: a zero monitor rectangle, the work area still read",
       R"(strDispID="A" monX="5" monY="6" monH="1080" wrkX="1" wrkY="2" wrkW="3" wrkH="4")",
       true,
       {0, 0, 0, 0, 1, 2, 3, 4}},
      {"a zero width",
       R"(strDispID="A" monX="5" monY="6" monW="0" monH="1080")",
       true,
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a width that is no number",
       R"(strDispID="A" monW="wide" monH="1080")",
       true,
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"no position: at 0",
       R"(strDispID="A" monW="1920" monH="1080")",
       true,
       {0, 0, 1920, 1080, 0, 0, 0, 0}},
      {"left of and above the primary",
       R"(strDispID="A" monX="-1920" monY="-200" monW="1920" )"
       R"(monH="1080")",
       true,
       {-1920, -200, 1920, 1080, 0, 0, 0, 0}},
      {"a position that is no number",
       R"(strDispID="A" monX="left" monW="1920" monH="1080")",
       true,
       {0, 0, 1920, 1080, 0, 0, 0, 0}},
      {"an interface name without its parts is kept, not parsed",
       R"(strDispID="A" interfaceName="DISPLAY1")",
       true,
       {0, 0, 0, 0, 0, 0, 0, 0},
       true},
  };
  for (const Case& c : cases) {
    Document document;
    ASSERT_TRUE(document.LoadXml(std::string("<DisplayAdapter><DisplayAdapterDef ") + c.attributes +
                                 "/></DisplayAdapter>"))
        << c.what;
    DisplayAdapterDefArray definitions;
    definitions.Init();
    EXPECT_EQ(ReadDisplayAdapterDefs(document.DocumentElement(), &definitions), c.kept ? 1 : 0)
        << c.what;
    ASSERT_EQ(definitions.count, c.kept ? 1 : 0) << c.what;
    if (!c.kept) continue;
    const SLWDisplayAdapterDef& d = definitions.data[0];
    EXPECT_EQ(std::vector<int32_t>(d.expectedArea, d.expectedArea + 8), c.area) << c.what;
    // The reader does not set iOsDisplay, so it keeps the value ClearDisplayAdapterDef gave it: a
    // definition just read is tied to no display.
    EXPECT_EQ(d.iOsDisplay, -1) << c.what;
    EXPECT_EQ(d.pathName.bValid, 0) << c.what;
    EXPECT_EQ(std::u16string(FieldView(d.pathName.szName)), c.named ? u"DISPLAY1" : u"") << c.what;
  }

  // Three children of which one lacks its id; a stale array is emptied first.
  Document three;
  ASSERT_TRUE(three.LoadXml(R"(<DisplayAdapter><DisplayAdapterDef strDispID="A"/>)"
                            R"(<DisplayAdapterDef monW="1"/><DisplayAdapterDef strDispID="C"/>)"
                            R"(<Other strDispID="D"/></DisplayAdapter>)"));
  DisplayAdapterDefArray definitions;
  definitions.Init();
  ASSERT_EQ(definitions.Extend(4), 1);
  ASSERT_EQ(ReadDisplayAdapterDefs(three.DocumentElement(), &definitions), 1);
  ASSERT_EQ(definitions.count, 2);
  // C sits at index 1: the child without an id leaves no gap, and the Other element is not taken
  // although it has an id.
  EXPECT_EQ(std::u16string(FieldView(definitions.data[1].szDevicePath)), u"C");
  Document none;
  ASSERT_TRUE(
      none.LoadXml(R"(<DisplayAdapter><DisplayAdapterDef strDispID=""/></DisplayAdapter>)"));
  EXPECT_EQ(ReadDisplayAdapterDefs(none.DocumentElement(), &definitions), 0);
  EXPECT_EQ(definitions.count, 0);
  // Gives the array an entry again, so that the count of 0 below shows that the array is emptied
  // before the null element is turned down.
  ASSERT_EQ(definitions.Extend(1), 1);
  EXPECT_EQ(ReadDisplayAdapterDefs(Node(), &definitions), 0);
  EXPECT_EQ(definitions.count, 0);
}

}  // namespace
}  // namespace lw

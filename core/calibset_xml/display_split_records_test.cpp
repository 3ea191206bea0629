/*
 * Exercises split comparison, re-binding, the XML of splits and adapter definitions, and the
 * adapter lookups on data built in memory. Split, Fill and Definition make the inputs, Written
 * returns a split list's document as text, and Adapters builds a device list together with the
 * monitor records it points at. Whether a split is usable can depend on the global
 * GlobalUseStringID, so tests that need a given value hold a UseStringId for their scope.
 * Read-back tests write a document, load its text into another and compare the results.
 */
#include "core/calibset_xml/display_split_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/calibset_xml/display_adapter_def_record.h"
#include "core/calibset_xml/fixed_text_test_support.h"
#include "core/runtime/base/fixed_text.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lw::testing::SetText;
using lwos::xml::Document;
using lwos::xml::Node;

// Sets the length word along with the text, as the code under test cuts the id at that length.
// Without an interface name Parse is not called, which leaves bValid at 0 and so gives the tests a
// split that has none.
SLWDisplaySplit Split(int32_t adapter, const std::u16string& id, int32_t h, int32_t v,
                      const std::u16string& interfaceName = u"") {
  SLWDisplaySplit split;
  split.iAdapter = adapter;
  SetText(split.strDispID, id);
  split.qDispIDLength = static_cast<int32_t>(id.size());
  if (!interfaceName.empty()) split.interfaceName.Parse(interfaceName.c_str());
  split.qHorizontal = h;
  split.qVertical = v;
  return split;
}

// A failed ASSERT returns from this helper only. A test that must stop there wraps the call in
// ASSERT_NO_FATAL_FAILURE.
void Fill(DisplaySplitArray* array, const std::vector<SLWDisplaySplit>& splits) {
  array->count = 0;
  for (const SLWDisplaySplit& split : splits) ASSERT_EQ(array->PushBack(split), 1);
}

// The option that lets a split name its display by id text alone, set for one test.
class UseStringId {
 public:
  // Remembers the current value of the process-wide option and puts it back at the end of the
  // scope, so nested or later tests see what was there before.
  explicit UseStringId(int32_t value) : saved_(GlobalUseStringID) { GlobalUseStringID = value; }
  ~UseStringId() { GlobalUseStringID = saved_; }

 private:
  int32_t saved_;
};

// The two names differ in a single character, UID1 against UID2, so a comparison of less than the
// whole text would take them for the same monitor.
constexpr char16_t kNameA[] = u"\\\\?\\DISPLAY#ABC0001#5&1a&0&UID1#{e6f07b5f}";
constexpr char16_t kNameB[] = u"\\\\?\\DISPLAY#ABC0001#5&1a&0&UID2#{e6f07b5f}";

TEST(SplitListsEqual, ComparesAsSetsWithTheInterfaceNameOnlyWhereTheFirstHasOne) {
  const SLWDisplaySplit a = Split(0, u"MONITOR\\ABC\\0001", 2, 1, kNameA);
  const SLWDisplaySplit b = Split(1, u"MONITOR\\ABC\\0002", 1, 3);
  // The id text stays as it is and only its length word drops by one, so a difference here comes
  // from the length alone.
  SLWDisplaySplit shorter = a;
  shorter.qDispIDLength -= 1;
  SLWDisplaySplit otherName = a;
  otherName.interfaceName.Parse(kNameB);
  SLWDisplaySplit bNamed = b;
  bNamed.interfaceName.Parse(kNameA);
  SLWDisplaySplit otherCount = b;
  otherCount.qVertical = 2;
  // The two rows with b and bNamed are the same pair in both orders. With b first there is no
  // interface name to compare and the result is 1; with bNamed first its name meets an empty one
  // and the result is 0.
  const struct {
    const char* what;
    std::vector<SLWDisplaySplit> first, second;
    int equal;
  } cases[] = {
      {"both empty", {}, {}, 1},
      {"same order", {a, b}, {a, b}, 1},
      {"other order", {a, b}, {b, a}, 1},
      {"other length", {a, b}, {a}, 0},
      {"one split more", {a}, {a, b}, 0},
      {"id length differs", {a}, {shorter}, 0},
      {"interface names differ", {a}, {otherName}, 0},
      {"the first has no interface name", {b}, {bNamed}, 1},
      {"the second has none", {bNamed}, {b}, 0},
      {"a count differs", {b}, {otherCount}, 0},
  };
  for (const auto& c : cases) {
    DisplaySplitArray first, second;
    first.Init();
    second.Init();
    Fill(&first, c.first);
    Fill(&second, c.second);
    EXPECT_EQ(SplitListsEqual(first, second), c.equal) << c.what;
  }
}

// A display of -1 makes a definition that did not resolve. The pathName stays cleared, so a split
// bound to a definition without monitorName ends up with no interface name from either source.
SLWDisplayAdapterDef Definition(const std::u16string& id, int32_t display,
                                const std::u16string& monitorId,
                                const std::u16string& monitorName = u"") {
  SLWDisplayAdapterDef definition;
  ClearDisplayAdapterDef(&definition);
  SetText(definition.szDevicePath, id);
  definition.iOsDisplay = display;
  SetText(definition.device.desc.DeviceID, monitorId);
  if (!monitorName.empty()) definition.device.interfaceName.Parse(monitorName.c_str());
  return definition;
}

TEST(RebindSplitList, LeadingUnknownSplitsGoAndTheFirstKnownOneTakesThisPcsDisplay) {
  // The set knew this display as OLD\0001; here it is display 3 with the id NEW\0007 and the
  // second interface name. A rebound split must therefore change its index, id and name together.
  const auto known = Definition(u"MONITOR\\OLD\\0001", 3, u"MONITOR\\NEW\\0007", kNameB);
  const auto unresolved = Definition(u"MONITOR\\OLD\\0002", -1, u"");
  const SLWDisplaySplit first = Split(0, u"MONITOR\\OLD\\0001", 2, 1, kNameA);
  const SLWDisplaySplit gone = Split(1, u"MONITOR\\GONE\\0001", 2, 2);
  const SLWDisplaySplit notResolved = Split(2, u"MONITOR\\OLD\\0002", 3, 1);
  struct Case {
    const char* what;
    std::vector<SLWDisplayAdapterDef> definitions;
    std::vector<SLWDisplaySplit> splits;
    // What is left: the ids in order, and whether the first was rebound.
    std::vector<std::u16string> ids;
    bool rebound;
  };
  // In the row with two unknown splits in front, binding stops at position 2 and three splits
  // shrink to one. In the row after it the first split binds at once, so the two behind it stay,
  // though neither would bind itself: only leading splits are tested.
  const Case cases[] = {
      {"no definitions: every split goes", {}, {first, gone}, {}, false},
      {"the known one rebound", {known}, {first}, {u"MONITOR\\NEW\\0007"}, true},
      {"unknown ones before it go",
       {known},
       {gone, notResolved, first},
       {u"MONITOR\\NEW\\0007"},
       true},
      {"those behind it stay as loaded",
       {unresolved, known},
       {first, gone, notResolved},
       {u"MONITOR\\NEW\\0007", u"MONITOR\\GONE\\0001", u"MONITOR\\OLD\\0002"},
       true},
      {"an unresolved definition does not bind", {unresolved}, {notResolved}, {}, false},
      {"an empty list", {known}, {}, {}, false},
  };
  for (const Case& c : cases) {
    DisplayAdapterDefArray definitions;
    definitions.Init();
    for (const auto& d : c.definitions) ASSERT_EQ(definitions.PushBack(d), 1);
    SLWDisplaySplitList list;
    ASSERT_NO_FATAL_FAILURE(Fill(&list.vSplits, c.splits));
    // Starts the flag as a read would leave it, so the rows that lose all their splits show it
    // falling from 1 to 0.
    list.bValid = list.vSplits.count > 0 ? 1 : 0;
    EXPECT_EQ(RebindSplitList(&list, definitions), 1) << c.what;
    ASSERT_EQ(list.vSplits.count, static_cast<int32_t>(c.ids.size())) << c.what;
    EXPECT_EQ(list.bValid, c.ids.empty() ? 0 : 1) << c.what;
    for (size_t i = 0; i < c.ids.size(); ++i) {
      const SLWDisplaySplit& split = list.vSplits.data[i];
      EXPECT_EQ(std::u16string(FieldView(split.strDispID)), c.ids[i]) << c.what << " " << i;
      EXPECT_EQ(split.qDispIDLength, static_cast<int32_t>(c.ids[i].size())) << c.what;
    }
    if (c.rebound) {
      const SLWDisplaySplit& split = list.vSplits.data[0];
      EXPECT_EQ(split.iAdapter, 3) << c.what;
      EXPECT_EQ(split.interfaceName.bValid, 1) << c.what;
      EXPECT_EQ(std::u16string(FieldView(split.interfaceName.szName)), kNameB) << c.what;
      // The part counts belong to the loaded split, 2 by 1, and must come through the re-binding
      // unchanged.
      EXPECT_EQ(split.qHorizontal, 2) << c.what;
      EXPECT_EQ(split.qVertical, 1) << c.what;
    }
  }
}

// A document with lumacore/SplitInformation, the splits written into it.
std::string Written(const std::vector<SLWDisplaySplit>& splits, int* result) {
  Document document;
  Node root = document.AppendElement("orvane");
  Node core = root.AppendElement("lumacore");
  Node info = core.AppendElement("SplitInformation");
  SLWDisplaySplitList list;
  Fill(&list.vSplits, splits);
  *result = WriteDisplaySplits(list, info);
  return document.ToUtf8();
}

// A set file's text may hold hundreds of thousands of splits and adapter definitions. Reading
// grew the list a few splits at a time, binding removed the leading splits one at a time (a copy
// of the list each) and looked each one up through every definition: a file of a few thousand
// took minutes.
TEST(RebindSplitList, ManySplitsAndDefinitionsReadAndBindInOnePass) {
  UseStringId on(1);
  // Decimal digits have the same code in char and char16_t, so widening them one by one gives the
  // right text.
  const auto Number = [](int32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
  };
  constexpr int32_t kCount = 20000;
  std::string text = "<orvane><lumacore><SplitInformation>";
  for (int32_t i = 0; i < kCount; ++i) {
    text +=
        "<DisplaySplit iAdapter=\"0\" strDispID=\"S" + std::to_string(i) + "\" qHorizontal=\"2\"/>";
  }
  text += "</SplitInformation></lumacore></orvane>";
  Document document;
  ASSERT_TRUE(document.LoadXml(text));
  SLWDisplaySplitList list;
  ASSERT_EQ(ReadDisplaySplits(&list, &document), 1);
  ASSERT_EQ(list.vSplits.count, kCount);

  DisplayAdapterDefArray definitions;
  ASSERT_EQ(definitions.Reserve(kCount + 1), 1);
  for (int32_t i = 0; i < kCount; ++i) {
    // These definitions are resolved, with display 0, but their ids start with D while the splits'
    // start with S. Each of the first 19999 lookups therefore misses.
    ASSERT_EQ(definitions.PushBack(Definition(u"D" + Number(i), 0, u"MONITOR\\X")), 1);
  }
  // Only the last split is named by a resolved definition: every split ahead of it goes.
  const std::u16string last = u"S" + Number(kCount - 1);
  ASSERT_EQ(definitions.PushBack(Definition(last, 4, u"MONITOR\\NEW\\0001")), 1);
  ASSERT_EQ(RebindSplitList(&list, definitions), 1);
  // 20000 splits less the 19999 ahead of the bound one leave a single split.
  ASSERT_EQ(list.vSplits.count, 1);
  EXPECT_EQ(std::u16string(FieldView(list.vSplits.data[0].strDispID)), u"MONITOR\\NEW\\0001");
  EXPECT_EQ(list.vSplits.data[0].iAdapter, 4);
  EXPECT_EQ(list.bValid, 1);
}

TEST(DisplaySplitXml, OnlyUsableSplitsAreWrittenWithTheirAttributesInOrder) {
  int result = 0;
  {
    UseStringId off(0);
    EXPECT_EQ(Written({Split(-1, u"MONITOR\\ABC\\0001", 2, 0)}, &result),
              "<orvane><lumacore><SplitInformation/></lumacore></orvane>")
        << "a split without index does not name its display without the option";
    EXPECT_EQ(result, 1);
  }
  // The inner scope has ended, so the option is back at its earlier value. The first split has
  // neither index nor id and is left out; the second is written without strDispID because its
  // length is 0.
  EXPECT_EQ(Written({Split(-1, u"", 2, 0), Split(0, u"", 2, 0)}, &result),
            "<orvane><lumacore><SplitInformation>"
            R"(<DisplaySplit iAdapter="0" qHorizontal="2" qVertical="0"/>)"
            "</SplitInformation></lumacore></orvane>");
  EXPECT_EQ(result, 1);
  // Relies on the option being on by default: the first split has index -1 and is named by its id
  // alone. The interface name shows the DOM escaping each ampersand, while backslashes pass
  // through as they are.
  EXPECT_EQ(
      Written({Split(-1, u"MONITOR\\ABC\\0001", 0, 3, kNameA), Split(4, u"X", 0, 0)}, &result),
      "<orvane><lumacore><SplitInformation>"
      R"(<DisplaySplit iAdapter="-1" strDispID="MONITOR\ABC\0001" )"
      R"(interfaceName="\\?\DISPLAY#ABC0001#5&amp;1a&amp;0&amp;UID1#{e6f07b5f}" )"
      R"(qHorizontal="0" qVertical="3"/>)"
      "</SplitInformation></lumacore></orvane>")
      << "with the option an id names the display; a split of no parts is not written";
  EXPECT_EQ(result, 1);
  SLWDisplaySplitList list;
  // The null parent is turned down before the list is looked at.
  EXPECT_EQ(WriteDisplaySplits(list, Node()), 0);
}

TEST(DisplaySplitXml, WrittenSplitsReadBackEqual) {
  lw::testing::ScopedCommaLocale comma;
  Document document;
  Node root = document.AppendElement("orvane");
  Node core = root.AppendElement("lumacore");
  Node info = core.AppendElement("SplitInformation");
  SLWDisplaySplitList written;
  // One split named by its index alone, one with index, id and interface name, and one with only
  // an id, so each way of naming a display makes the round trip.
  ASSERT_NO_FATAL_FAILURE(
      Fill(&written.vSplits, {Split(0, u"", 2, 0), Split(3, u"MONITOR\\ABC\\0001", 4, 3, kNameA),
                              Split(-1, u"MONITOR\\ABC\\0002", 1, 2)}));
  ASSERT_EQ(WriteDisplaySplits(written, info), 1);
  Document back;
  ASSERT_TRUE(back.LoadXml(document.ToUtf8()));
  SLWDisplaySplitList read;
  ASSERT_EQ(ReadDisplaySplits(&read, &back), 1);
  EXPECT_EQ(read.bValid, 1);
  // Compared both ways because the interface name counts only when the first list has it: this
  // order notices a name lost on the way, the next one a name that was added.
  EXPECT_EQ(SplitListsEqual(written, read), 1);
  EXPECT_EQ(SplitListsEqual(read, written), 1);
  // The list still holds the three splits from the read above, so the count of 0 proves that it
  // was emptied.
  EXPECT_EQ(ReadDisplaySplits(&read, nullptr), 0);
  EXPECT_EQ(read.vSplits.count, 0);
}

TEST(DisplaySplitXml, BadAttributesLeaveResetValuesAndUnusableSplitsAreDropped) {
  UseStringId on(1);
  struct Case {
    const char* what;
    const char* element;
    bool kept;
    // Rows that are not kept leave these at 0, and they are not compared.
    int32_t adapter, horizontal, vertical;
    std::u16string id;
  };
  // Attribute names count only in their exact case, so QHorizontal is the same as no attribute. In
  // the row with the count "three" the split is still usable: the horizontal count stays 0 and the
  // vertical 1 is enough.
  const Case cases[] = {
      {"all there", R"(iAdapter="2" strDispID="A\B" qHorizontal="3" qVertical="1")", true, 2, 3, 1,
       u"A\\B"},
      {"no counts: not usable", R"(iAdapter="2")", false},
      {"mis-cased counts", R"(iAdapter="2" QHorizontal="3" qvertical="1")", false},
      {"a count that is no number", R"(iAdapter="2" qHorizontal="three" qVertical="1")", true, 2, 0,
       1},
      {"an index that is no number names no display",
       R"(iAdapter="x" qHorizontal="2" qVertical="1")", false},
      {"mis-cased index, but an id", R"(IADAPTER="2" strDispID="A\B" qHorizontal="2")", true, -1, 2,
       0, u"A\\B"},
      {"an id too long for its field", nullptr, false},
  };
  for (const Case& c : cases) {
    // The null row is built here: an id of 260 characters does not fit and is not taken. As the
    // row gives no index either, nothing names a display and the split is dropped.
    std::string element = c.element != nullptr
                              ? c.element
                              : R"(strDispID=")" + std::string(260, 'x') + R"(" qHorizontal="2")";
    Document document;
    ASSERT_TRUE(document.LoadXml("<orvane><lumacore><SplitInformation><DisplaySplit " + element +
                                 "/></SplitInformation></lumacore></orvane>"))
        << c.what;
    SLWDisplaySplitList list;
    // The result is 1 for the dropped rows as well: an unusable split is no failure, only the
    // count and bValid tell.
    ASSERT_EQ(ReadDisplaySplits(&list, &document), 1) << c.what;
    ASSERT_EQ(list.vSplits.count, c.kept ? 1 : 0) << c.what;
    EXPECT_EQ(list.bValid, c.kept ? 1 : 0) << c.what;
    if (!c.kept) continue;
    const SLWDisplaySplit& split = list.vSplits.data[0];
    EXPECT_EQ(split.iAdapter, c.adapter) << c.what;
    EXPECT_EQ(split.qHorizontal, c.horizontal) << c.what;
    EXPECT_EQ(split.qVertical, c.vertical) << c.what;
    EXPECT_EQ(std::u16string(FieldView(split.strDispID)), c.id) << c.what;
    EXPECT_EQ(split.qDispIDLength, static_cast<int32_t>(c.id.size())) << c.what;
  }
  // Elements anywhere else are not splits of the set.
  Document elsewhere;
  ASSERT_TRUE(elsewhere.LoadXml(
      R"(<orvane><lumacore><DisplaySplit iAdapter="1" qHorizontal="2"/></lumacore></orvane>)"));
  // The element sits directly under lumacore, outside SplitInformation, so the path does not
  // select it. Finding nothing still counts as a completed read.
  SLWDisplaySplitList list;
  ASSERT_EQ(ReadDisplaySplits(&list, &elsewhere), 1);
  EXPECT_EQ(list.vSplits.count, 0);
}

// --- the adapters of the PC that saved a set ------------------------------------------------

struct Adapters {
  DisplayAdapterList list;
  // Held by pointer so that a record keeps its address when the vector grows; each adapter's
  // pMonitor is a plain pointer to one of them.
  std::vector<std::unique_ptr<SLWMonitorModeRecord>> monitors;

  // Runs before the members are destroyed, so the list is emptied while the monitor records still
  // exist.
  ~Adapters() { list.Clear(); }

  // An adapter with one monitor entry per id (present when its flag is set) and, with a
  // rectangle, a monitor record.
  SLWOutDevice* Add(const std::vector<std::pair<std::u16string, bool>>& entries,
                    const int32_t* monitorRect, const int32_t* workRect,
                    const std::u16string& name = u"") {
    auto* adapter = new SLWOutDevice();
    adapter->index = list.count;
    for (const auto& [id, present] : entries) {
      OSDisplayDevice* entry = adapter->monitorDevices.AddNew();
      entry->Init();
      entry->interfaceName.Clear();
      entry->iState = present ? 1 : 0;
      SetText(entry->desc.DeviceID, id);
      // Entries of one adapter share the same interface name, so a lookup by it can tell them
      // apart only by their state.
      if (!name.empty()) entry->interfaceName.Parse(name.c_str());
    }
    // A monitor rectangle needs a work rectangle with it, since both are copied here. Without them
    // pMonitor is left as the new adapter has it, which is the case of no monitor record.
    if (monitorRect != nullptr) {
      monitors.push_back(std::make_unique<SLWMonitorModeRecord>());
      ResetMonitorModeRecord(monitors.back().get());
      std::copy(monitorRect, monitorRect + 4, monitors.back()->monitor.rcMonitor);
      std::copy(workRect, workRect + 4, monitors.back()->monitor.rcWork);
      adapter->pMonitor = monitors.back().get();
    }
    list.PushBack(adapter);
    return adapter;
  }
};

TEST(DisplayAdapterDefXml, OneElementPerAdapterWithAMonitorAndAPresentEntry) {
  lw::testing::ScopedCommaLocale comma;
  Adapters adapters;
  // Edges, not sizes: left, top, right, bottom. The width expected below is 0 minus -1920, or
  // 1920.
  const int32_t left[4] = {-1920, 0, 0, 1080};
  const int32_t leftWork[4] = {-1920, 0, 0, 1040};
  const int32_t main[4] = {0, 0, 2560, 1440};
  // Its first entry is absent, so the element must carry the id of the second. Of the four
  // adapters added here only this one and the last meet both conditions.
  adapters.Add({{u"MONITOR\\AAA\\0001", false}, {u"MONITOR\\AAA\\0002", true}}, left, leftWork,
               kNameA);
  adapters.Add({{u"MONITOR\\BBB\\0001", true}}, nullptr, nullptr);  // no monitor record
  adapters.Add({{u"MONITOR\\CCC\\0001", false}}, main, main);       // nothing present
  const SLWOutDevice* last = adapters.Add({{u"MONITOR\\DDD\\0001", true}}, main, main);
  Document document;
  Node parent = document.AppendElement("DisplayAdapter");
  ASSERT_EQ(WriteDisplayAdapterDefs(parent, &adapters.list), 1);
  EXPECT_EQ(document.ToUtf8(),
            "<DisplayAdapter>"
            R"(<DisplayAdapterDef strDispID="MONITOR\AAA\0002" )"
            R"(interfaceName="\\?\DISPLAY#ABC0001#5&amp;1a&amp;0&amp;UID1#{e6f07b5f}" )"
            R"(monX="-1920" monY="0" monW="1920" monH="1080" )"
            R"(wrkX="-1920" wrkY="0" wrkW="1920" wrkH="1040"/>)"
            R"(<DisplayAdapterDef strDispID="MONITOR\DDD\0001" )"
            R"(monX="0" monY="0" monW="2560" monH="1440" )"
            R"(wrkX="0" wrkY="0" wrkW="2560" wrkH="1440"/>)"
            "</DisplayAdapter>");
  EXPECT_EQ(WriteDisplayAdapterDefs(Node(), &adapters.list), 0);
  EXPECT_EQ(WriteDisplayAdapterDefs(parent, nullptr), 0);

  // What was written reads back as definitions.
  DisplayAdapterDefArray definitions;
  definitions.Init();
  ASSERT_EQ(ReadDisplayAdapterDefs(document.DocumentElement(), &definitions), 1);
  ASSERT_EQ(definitions.count, 2);
  EXPECT_EQ(std::u16string(FieldView(definitions.data[0].szDevicePath)), u"MONITOR\\AAA\\0002");
  EXPECT_EQ(definitions.data[0].pathName.bValid, 1);
  // The edges written as position and size come back as the same eight words: the monitor 1080
  // high and its work area 1040.
  EXPECT_EQ(
      std::vector<int32_t>(definitions.data[0].expectedArea, definitions.data[0].expectedArea + 8),
      (std::vector<int32_t>{-1920, 0, 1920, 1080, -1920, 0, 1920, 1040}));
  // The last adapter was added without an interface name, so its element has no such attribute and
  // the field stays empty.
  EXPECT_EQ(definitions.data[1].pathName.szName[0], 0);

  // The lookups by the monitor's names.
  int32_t entry = 7;
  EXPECT_EQ(FindAdapterByMonitorId(&adapters.list, u"MONITOR\\AAA\\0002", &entry),
            adapters.list.head);
  EXPECT_EQ(entry, 1);
  EXPECT_EQ(FindAdapterByMonitorId(&adapters.list, u"MONITOR\\DDD\\0001", &entry), last);
  EXPECT_EQ(entry, 0);
  EXPECT_EQ(FindAdapterByMonitorId(&adapters.list, u"MONITOR\\AAA\\0001", &entry), nullptr)
      << "an entry that is not present";
  EXPECT_EQ(entry, -1);
  // Both entries of this adapter carry the name, but the one at index 0 is not present and is
  // passed over, which gives 1.
  EXPECT_EQ(FindAdapterByInterfaceName(&adapters.list, kNameA, &entry), adapters.list.head);
  EXPECT_EQ(entry, 1);
  EXPECT_EQ(FindAdapterByInterfaceName(&adapters.list, kNameB, &entry), nullptr);
  EXPECT_EQ(entry, -1);
}

}  // namespace
}  // namespace lw

/*
 * Runs the keyword lookups and the small text parsers on tables of input and expected result. Each
 * table loop adds the input text to the failure message, so one bad row can be found without
 * splitting the test. The numeric ids are written out as literals, so renumbering a keyword breaks
 * a row here even if the constants were changed along with it.
 */
#include "core/scripting/script_keywords.h"

#include <gtest/gtest.h>

#include <string>

namespace lw {
namespace {

TEST(ScriptKeywords, LookupsMatchWholeValuesIgnoringCase) {
  struct Case {
    int32_t (*lookup)(std::optional<std::string_view>);
    const char* text;
    int32_t id;
  };
  // The rows with a blank before or after the word expect 0, so the lookups do not trim. In the
  // same way "interact" finds nothing although "interact.export" is a keyword.
  const Case cases[] = {
      {LookupScriptType, "behaviour", 1},
      {LookupScriptType, "TRANSFER", 13},
      {LookupScriptType, "3dmodel", 10},
      {LookupScriptType, "behaviour ", 0},
      {LookupScriptSubtype, "QUAV.INI", 4},
      {LookupScriptSubtype, "lws", 7},
      {LookupScriptSubtype, " lws", 0},
      {LookupScriptSubtype, "abort", 12},
      {LookupScriptState, "interact.export", 10},
      {LookupScriptState, "Finished", 8},
      {LookupScriptState, "interact", 0},
      {LookupScriptAction, "StopAll", 8},
      {LookupScriptAction, "transfer", 17},
      {LookupScriptAction, "", 0},
      {LookupDeviceKind, "DC", 3},
      {LookupDeviceKind, "camera", 2},
      {LookupDeviceKind, "monitor", 5},
      {LookupArrangement, "vstrip", 3},
      {LookupArrangement, "diagonal", 4},
      {LookupCalibMethod, "extern3dmodel", 9},
      {LookupCalibMethod, "singlemanual", 0},
      {LookupCalibMethod, "best", 10},
      {LookupConvertKind, "MPCDI V1", 7},
      {LookupConvertKind, "none", 0},
      {LookupConvertKind, "undefined", 0},
      {LookupConvertKind, "lbx", 2},
      {LookupConvertKind, "limit mapping conversion", 23},
      {IsSrcToDst, "SrcToDst", 1},
      {IsSrcToDst, "dsttosrc", 0},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(c.lookup(text), c.id) << c.text;
  }
  // Without a text each lookup returns its own fallback. For devices, arrangements and calibration
  // methods it lies just past the range that the parameter checks accept: 5 after 0 to 4, 4 after
  // 0 to 3 and 10 after 0 to 9.
  EXPECT_EQ(LookupScriptType(std::nullopt), 0);
  EXPECT_EQ(LookupDeviceKind(std::nullopt), 5);
  EXPECT_EQ(LookupArrangement(std::nullopt), 4);
  EXPECT_EQ(LookupCalibMethod(std::nullopt), 10);
  // The names do not all convert back: 24 is called "undefined", while looking up "undefined"
  // gives 0.
  EXPECT_STREQ(ConvertKindName(24), "undefined");
  EXPECT_EQ(ConvertKindName(25), nullptr);
}

TEST(ScriptKeywords, SchedulerKindsOfSubtypes) {
  EXPECT_EQ(SchedulerKindOfSubtype(LWSWS_SUBTYPE_PRESENTER), 14);
  EXPECT_EQ(SchedulerKindOfSubtype(LWSWS_SUBTYPE_3DMODELTREAT), 12);
  EXPECT_EQ(SchedulerKindOfSubtype(LWSWS_SUBTYPE_SINGLECLIENTCALIB), 6);
  EXPECT_EQ(SchedulerKindOfSubtype(LWSWS_SUBTYPE_EXPORT), 24);
  // A subtype without a scheduler and an invalid subtype share 39, the value of
  // kSchedulerKindNone.
  EXPECT_EQ(SchedulerKindOfSubtype(LWSWS_SUBTYPE_LWS), 39);
  EXPECT_EQ(SchedulerKindOfSubtype(-1), 39);
}

TEST(ScriptKeywords, InteractLevels) {
  // The first word gives the base level and the options add 8 (nointerresult) and 16
  // (nofinalresult), so "less" with both is 1 + 8 + 16 = 25. The first word may run on, as in
  // "manyfold", but an option with an extra letter is ignored.
  const std::pair<const char*, int32_t> accepted[] = {
      {"reduced,nofinalresult", 19},
      {"less nointerresult;nofinalresult", 25},
      {"manyfold", 7},
      {"  minimal", 0},
      {"MANY; nointerresult", 15},
      {"less nointerresultx", 1},
  };
  for (const auto& [text, expected] : accepted) {
    int32_t level = -1;
    EXPECT_EQ(ParseInteractLevel(text, &level), 1) << text;
    EXPECT_EQ(level, expected) << text;
  }
  for (const char* text : {",less", "", "   ", "mini", "most", static_cast<const char*>(nullptr)}) {
    // Starting from -1 shows that a refused text still writes 0 to the level.
    int32_t level = -1;
    EXPECT_EQ(ParseInteractLevel(text, &level), 0) << (text ? text : "null");
    EXPECT_EQ(level, 0);
  }
}

TEST(ScriptKeywords, ContentRatiosAndScanSizes) {
  const std::pair<const char*, float> ratios[] = {
      {"16:9", 16.0f / 9.0f}, {"4/3", 4.0f / 3.0f}, {"free", 0.0f}, {"FREE", 0.0f},
      {"16:", 1.0f},          {":9", 1.0f},         {"0", 1.0f},    {"-2", 1.0f},
      {"1.5", 1.5f},          {"16:0", 1.0f},       {"", 1.0f},     {"abc", 1.0f},
  };
  for (const auto& [text, expected] : ratios)
    EXPECT_FLOAT_EQ(ParseContentRatio(text), expected) << text;
  EXPECT_FLOAT_EQ(ParseContentRatio(nullptr), 1.0f);
  const std::pair<const char*, float> sizes[] = {
      {"0,25", 0.2f}, {"0.46", 0.5f}, {"0.04", 1.2f}, {"", 1.2f},
      {"0.1", 0.1f},  {"3,14", 3.1f}, {"-1", 1.2f},   {"x", 1.2f},
  };
  for (const auto& [text, expected] : sizes) {
    // ParseScanSize needs a writable buffer because it replaces a decimal comma by a point in
    // place.
    std::string buffer = text;
    EXPECT_FLOAT_EQ(ParseScanSize(buffer.data()), expected) << text;
  }
  std::string comma = "0,25";
  ParseScanSize(comma.data());
  EXPECT_EQ(comma, "0.25");
  EXPECT_FLOAT_EQ(ParseScanSize(nullptr), 1.2f);
}

}  // namespace
}  // namespace lw

/*
 * Checks that the two view conversions are inverse to each other, that a missing source gives the
 * defaults, and that the getters write just the outputs a kind has. Targets are filled with a
 * marker first, so a field left unwritten cannot pass as a zero.
 */
#include "core/output/render/render_view_params.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

TEST(RenderViewParams, ConversionsSwapKindAndIndexAndKeepTheRest) {
  // The position needs more than 32 bits, so a narrowed copy would show.
  const SLWRenderViewParam param{2, 7, 0x123456789ABCll, {0.5f, 2.0f, -3.0f, 4.0f}};
  SLWRenderViewEntry entry;
  std::memset(&entry, 0x5A, sizeof entry);
  ViewParamToEntry(&entry, &param);
  EXPECT_EQ(entry.kind, 2);
  EXPECT_EQ(entry.index, 7);
  int32_t first;
  // Reads the raw first four bytes instead of a member: in the job's layout they would hold the
  // kind, 2.
  std::memcpy(&first, &entry, sizeof first);
  EXPECT_EQ(first, 7) << "the table's layout begins with the index";
  EXPECT_EQ(entry.position, 0x123456789ABCll);
  EXPECT_EQ(entry.values[2], -3.0f);
  EXPECT_EQ(entry.values[3], 4.0f);

  SLWRenderViewParam back;
  std::memset(&back, 0x5A, sizeof back);
  ViewEntryToParam(&back, &entry);
  // Comparing whole structs works because the fields fill all 32 bytes (4 + 4 + 8 + 16), leaving
  // no padding to differ.
  EXPECT_EQ(std::memcmp(&back, &param, sizeof back), 0);
}

TEST(RenderViewParams, WithoutASourceTheDefaults) {
  SLWRenderViewEntry entry;
  std::memset(&entry, 0x5A, sizeof entry);
  ViewParamToEntry(&entry, nullptr);
  const SLWRenderViewEntry expectedEntry{0, 0, 0, {1.0f, 1.0f, 0.0f, 0.0f}};
  EXPECT_EQ(std::memcmp(&entry, &expectedEntry, sizeof entry), 0);
  SLWRenderViewParam param;
  std::memset(&param, 0x5A, sizeof param);
  ViewEntryToParam(&param, nullptr);
  const SLWRenderViewParam expectedParam{0, 0, 0, {1.0f, 1.0f, 0.0f, 0.0f}};
  EXPECT_EQ(std::memcmp(&param, &expectedParam, sizeof param), 0);
  // Null targets must be left alone, with or without a source.
  ViewParamToEntry(nullptr, &expectedParam);
  ViewEntryToParam(nullptr, nullptr);
}

TEST(RenderViewParams, GettersByKind) {
  struct Case {
    int32_t kind;
    int result;
    float first;
    float second;
  } cases[] = {
      {1, 1, 0.5f, -9.0f},  // one value; the second output untouched
      {2, 1, 0.5f, 2.0f},  {0, 0, -9.0f, -9.0f}, {3, 0, -9.0f, -9.0f}, {-1, 0, -9.0f, -9.0f},
  };
  for (const Case& c : cases) {
    const SLWRenderViewParam param{c.kind, 3, 0, {0.5f, 2.0f, 7.0f, 8.0f}};
    float first = -9.0f;
    float second = -9.0f;
    EXPECT_EQ(GetViewParamValues(&param, &first, &second), c.result) << c.kind;
    EXPECT_EQ(first, c.first) << c.kind;
    EXPECT_EQ(second, c.second) << c.kind;

    SLWRenderViewEntry entry;
    ViewParamToEntry(&entry, &param);
    // The marker is put back, or the first getter's results could hide that the second wrote
    // nothing.
    first = second = -9.0f;
    EXPECT_EQ(GetViewEntryValues(&entry, &first, &second), c.result) << c.kind;
    EXPECT_EQ(first, c.first) << c.kind;
    EXPECT_EQ(second, c.second) << c.kind;
  }
  const SLWRenderViewParam two{2, 0, 0, {0.5f, 2.0f, 0, 0}};
  // Null outputs do not turn a valid view into a failure.
  EXPECT_EQ(GetViewParamValues(&two, nullptr, nullptr), 1);
  EXPECT_EQ(GetViewParamValues(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(GetViewEntryValues(nullptr, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace lw

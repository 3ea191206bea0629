#pragma once
// What the round cave's tests share: a record whose values print exactly with six decimals, a
// view-parameter control block, a byte comparison of records and a temporary file removed with
// the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/round_cave_record.h"

namespace lw::round_cave_testing {

// A record whose values all print exactly with six decimals.
inline SLWRoundCaveRecord Entered() {
  SLWRoundCaveRecord r;
  RoundCaveDefaults(&r);
  r.geometry.Radius = 3500.5f;
  r.geometry.HeightCenter85 = 2500.0f;
  r.geometry.Height85 = 2200.25f;
  r.geometry.ChordWidth = 4000.0f;
  r.geometry.Angle = -12.5f;
  r.geometry.AxisY = 1400.0f;
  r.geometry.ProjectorY = 250.0f;
  r.geometry.ProjectorZ = 5200.0f;
  r.geometry.TrackerPort = 901;
  r.geometry.RightEye = 1;
  r.geometry.DefaultX = 100.0f;
  r.geometry.DefaultY = 1650.0f;
  r.geometry.DefaultZ = -300.0f;
  r.geometry.Portrait = 1;
  r.adjust.HPos = 0.25f;
  r.adjust.VTrapezoid = -0.5f;
  r.adjust.Rotation = 0.125f;
  r.adjust.Blacklevel = 0.0625f;
  r.adjust.LeftEdge = 0.5f;
  return r;
}

// A view-parameter control block of that type: the view ranges as its initial buffer, values as
// its work buffer. The caller frees it.
template <typename Block>
void MakeViewBlock(SLWUMA_GUICtrlData* block, int32_t type, const Block& values) {
  SLWViewParamRanges ranges;
  SetViewParamRanges(&ranges);
  ASSERT_EQ(CreateGUICtrlInitBuffer(block, type, &ranges, sizeof ranges), 1);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(block, sizeof values, &values), 1);
}

inline bool Same(const SLWRoundCaveRecord& a, const SLWRoundCaveRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class TempFile {
 public:
  TempFile() {
    char pattern[] = "/tmp/lw_roundcave_XXXXXX";
    const int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    path = pattern;
  }
  ~TempFile() {
    std::remove(path.c_str());
    std::remove((path + ".tmp").c_str());
  }
  void Write(const std::string& text) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  std::string Read() const {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
  }
  std::string path;
};

}  // namespace lw::round_cave_testing

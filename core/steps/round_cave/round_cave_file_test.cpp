// The round-cave file's writer and reader: the text the writer makes reads back as the record,
// carries the view its geometry gives, and a damaged file leaves the defaults.
#include "core/steps/round_cave/round_cave_file.h"

#include "core/steps/round_cave/round_cave_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace lw {
namespace {

using round_cave_testing::Entered;
using round_cave_testing::Same;
using round_cave_testing::TempFile;

TEST(RoundCaveFile, TheWrittenFileReadsBackAndCarriesTheDerivedView) {
  TempFile file;
  const SLWRoundCaveRecord written = Entered();
  ASSERT_EQ(WriteRoundCaveFile(file.path.c_str(), written), 1);
  const std::string text = file.Read();
  EXPECT_EQ(text.rfind("Radius\t3500.500000\r\nHeightCenter85\t2500.000000\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\nPortrait\t1\r\nLT\t["), std::string::npos);
  EXPECT_NE(text.find("\r\nangleBottom\t"), std::string::npos);
  SLWRoundCaveRecord read;
  ASSERT_EQ(ReadRoundCaveFile(file.path.c_str(), &read), 1);
  EXPECT_TRUE(Same(read, written));
}

TEST(RoundCaveFile, TheViewUsesTheSmallerHeightAndTheChordsDistance) {
  SLWRoundCaveRecord r;
  RoundCaveDefaults(&r);
  r.geometry.Angle = 0.0f;
  // Radius 3000, chord 1800: the chord lies sqrt(3000^2 - 900^2) from the axis.
  const SLWRoundCaveView v = DeriveRoundCaveView(r);
  const double d0 = std::sqrt(3000.0 * 3000.0 - 900.0 * 900.0);
  const double halfH = 2700.0 / 0.7 / 2;  // Height85 is the smaller of the two
  EXPECT_NEAR(v.lt[0], -900.0, 1e-3);
  EXPECT_NEAR(v.lt[2], d0, 1e-2);
  EXPECT_NEAR(v.lt[1], 1500.0 + halfH, 1e-2);
  EXPECT_NEAR(v.rb[1], 1500.0 - halfH, 1e-2);
  EXPECT_NEAR(v.aspect, 900.0 / halfH, 1e-5);
  EXPECT_NEAR(v.shiftY, 200.0, 1e-3);
  EXPECT_NEAR(v.fovH, 2 * 57.29578 * std::atan2(900.0, d0), 1e-3);
  EXPECT_NEAR(v.angleLeft, v.angleRight, 1e-4) << "the eye on the axis sees a symmetric frustum";
}

TEST(RoundCaveFile, DamagedFilesLeaveTheDefaultsAndValuesAreBroughtIntoTheirLimits) {
  TempFile file;
  SLWRoundCaveRecord defaults;
  RoundCaveDefaults(&defaults);
  SLWRoundCaveRecord read;
  // Missing, empty, cut after 27 values, a value that is no number.
  EXPECT_EQ(ReadRoundCaveFile("/nonexistent/roundcave.lwx", &read), -1);
  EXPECT_TRUE(Same(read, defaults));
  std::string text = RoundCaveFileText(Entered());
  const auto cut = [&](const char* before) { return text.substr(0, text.find(before)); };
  for (const std::string& damaged :
       {std::string(), cut("LeftEdge"),
        std::string("Radius\tnan\r\n") + text.substr(text.find("\r\n") + 2),
        std::string("Radius\t\x01\x02\r\n")}) {
    file.Write(damaged);
    EXPECT_EQ(ReadRoundCaveFile(file.path.c_str(), &read), -1) << damaged.size();
    EXPECT_TRUE(Same(read, defaults));
  }
  // 28 values (no portrait word) are enough; the adjustment and geometry come back within
  // their limits.
  SLWRoundCaveRecord wild = Entered();
  wild.geometry.Radius = 90000.0f;
  wild.adjust.HPos = 7.0f;
  wild.adjust.RightEdge = -2.0f;
  text = RoundCaveFileText(wild);
  file.Write(text.substr(0, text.find("Portrait")));
  ASSERT_EQ(ReadRoundCaveFile(file.path.c_str(), &read), 1);
  EXPECT_EQ(read.geometry.Radius, 20000.0f);
  EXPECT_EQ(read.adjust.HPos, 1.0f);
  EXPECT_EQ(read.adjust.RightEdge, 0.0f);
  EXPECT_EQ(read.geometry.Portrait, 0) << "the default where the file stops";
}

}  // namespace
}  // namespace lw

/*
 * Keeps a round screen's settings in a text file of tab-separated name and value lines, and
 * derives the flat view through the screen's chord from them. Writing stores the settings first
 * and the derived view after them; reading takes only the settings and ignores the rest, so the
 * view is always worked out anew. RoundCaveFileText and ParseRoundCaveText must agree on the names
 * and order of the settings.
 */
#include "core/steps/round_cave/round_cave_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/runtime/files/atomic_file.h"

namespace lw {
namespace {

// Text beyond this size is cut off, both when a file is read and when a text is parsed.
constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr double kDegrees = 57.29578;

}  // namespace

SLWRoundCaveView DeriveRoundCaveView(const SLWRoundCaveRecord& record) {
  const SLWRoundCaveGeometry& g = record.geometry;
  SLWRoundCaveView v{};
  // Half the chord, the axis distance and the radius form a right triangle: Radius 5 and
  // ChordWidth 6 give halfW 3 and d0 4. The chord must not exceed the diameter, or the root below
  // is NaN.
  const double halfW = g.ChordWidth / 2.0;
  // The distance of the chord from the cylinder's axis.
  const auto d0 =
      static_cast<float>(std::sqrt(static_cast<double>(g.Radius) * g.Radius - halfW * halfW));
  // The heights span 70 % of the image, between the red lines at 15 % and 85 %.
  const float h = g.HeightCenter85 <= g.Height85 ? g.HeightCenter85 : g.Height85;
  // The factor is 1 / 0.7: a smaller height of 2.1 between the lines means a full image of 3.0 and
  // a halfH of 1.5.
  const float halfH = static_cast<float>(h * 1.4285714626312256) / 2.0f;
  const auto ar = static_cast<float>(g.Angle * 0.017453292);
  // The viewer's position and the four corners are turned with this same pair, so they stay in one
  // frame.
  const float c = std::cos(-ar), s = std::sin(-ar);
  v.shiftX = static_cast<float>(g.DefaultX * c - g.DefaultZ * s);
  v.shiftY = static_cast<float>(g.DefaultY - g.AxisY);
  const auto zr = static_cast<float>(g.DefaultX * s + g.DefaultZ * c);
  // The viewer's turned depth adds to the chord's distance from the axis, so a larger zr means a
  // viewer further from the chord.
  const double d = static_cast<double>(zr) + d0;
  const auto corner = [&](float* out, double x0, float y) {
    out[0] = static_cast<float>(x0 * c - d0 * s);
    out[1] = y;
    out[2] = static_cast<float>(x0 * s + d0 * c);
  };
  corner(v.lt, -halfW, g.AxisY + halfH);
  corner(v.lb, -halfW, g.AxisY - halfH);
  corner(v.rb, halfW, g.AxisY - halfH);
  corner(v.rt, halfW, g.AxisY + halfH);
  // The two full angles assume a viewer centred on the chord: halfW 3 at d 4 gives 73.74 degrees.
  // The shift enters only the four edge angles below.
  v.fovH = static_cast<float>(2 * kDegrees * std::atan2(halfW, d));
  v.fovV = static_cast<float>(2 * kDegrees * std::atan2(halfH, d));
  v.aspect = static_cast<float>(halfW / halfH);
  v.angleLeft = static_cast<float>(kDegrees * std::atan2(v.shiftX + halfW, d));
  v.angleTop = static_cast<float>(kDegrees * std::atan2(v.shiftY + halfH, d));
  // Right and bottom are negated so that an edge on its usual side gives a positive angle. With
  // halfW 3, d 4 and shiftX 1, left is 45 degrees and right 26.57.
  v.angleRight = static_cast<float>(-kDegrees * std::atan2(v.shiftX - halfW, d));
  v.angleBottom = static_cast<float>(-kDegrees * std::atan2(v.shiftY - halfH, d));
  return v;
}

std::string RoundCaveFileText(const SLWRoundCaveRecord& record) {
  const SLWRoundCaveGeometry& g = record.geometry;
  const SLWRoundCaveAdjust& a = record.adjust;
  const SLWRoundCaveView v = DeriveRoundCaveView(record);
  std::string text;
  char line[160];
  const auto value = [&](const char* name, double x) {
    std::snprintf(line, sizeof line, "%s\t%f\r\n", name, x);
    text += line;
  };
  const auto word = [&](const char* name, int x) {
    std::snprintf(line, sizeof line, "%s\t%d\r\n", name, x);
    text += line;
  };
  const auto point = [&](const char* name, const float* p) {
    std::snprintf(line, sizeof line, "%s\t[%f,%f,%f]\r\n", name, static_cast<double>(p[0]),
                  static_cast<double>(p[1]), static_cast<double>(p[2]));
    text += line;
  };
  // The parser's format string repeats these names in this order, down to Portrait. A line added,
  // renamed or moved here has to change there too, because sscanf stops at the first mismatch.
  value("Radius", g.Radius);
  value("HeightCenter85", g.HeightCenter85);
  value("Height85", g.Height85);
  value("ChordWidth", g.ChordWidth);
  value("Angle", g.Angle);
  value("AxisY", g.AxisY);
  value("ProjectorY", g.ProjectorY);
  value("ProjectorZ", g.ProjectorZ);
  word("TrackerPort", g.TrackerPort);
  word("RightEye", g.RightEye);
  value("DefaultX", g.DefaultX);
  value("DefaultY", g.DefaultY);
  value("DefaultZ", g.DefaultZ);
  value("HPos", a.HPos);
  value("VPos", a.VPos);
  value("HSize", a.HSize);
  value("VSize", a.VSize);
  value("HTrapezoid", a.HTrapezoid);
  value("VTrapezoid", a.VTrapezoid);
  value("HParallelogram", a.HParallelogram);
  value("VParallelogram", a.VParallelogram);
  value("HCushion", a.HCushion);
  value("VCushion", a.VCushion);
  value("VBarrel", a.VBarrel);
  value("Rotation", a.Rotation);
  value("Blacklevel", a.Blacklevel);
  value("LeftEdge", a.LeftEdge);
  value("RightEdge", a.RightEdge);
  word("Portrait", g.Portrait);
  // From here on the values are derived; the parser ends at Portrait and never reads them.
  point("LT", v.lt);
  point("LB", v.lb);
  point("RB", v.rb);
  point("RT", v.rt);
  value("FoVh1", v.fovH);
  value("FoVv1", v.fovV);
  value("aspect1", v.aspect);
  value("shiftX", v.shiftX);
  value("shiftY", v.shiftY);
  value("angleLeft", v.angleLeft);
  value("angleTop", v.angleTop);
  value("angleRight", v.angleRight);
  value("angleBottom", v.angleBottom);
  return text;
}

// Writes a neighbouring temporary file and renames it to the target only when it is complete, so a
// failed write leaves an existing file as it was. Returns 1 on success and -1 on failure.
int WriteRoundCaveFile(const char* path, const SLWRoundCaveRecord& record) {
  if (path == nullptr) return -1;
  const std::string text = RoundCaveFileText(record);
  const std::string temporary = std::string(path) + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return -1;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The close comes first in the condition: it runs whether or not the write worked, it can report
  // buffered data that failed to reach the disk, and the file is closed before the rename.
  if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    return -1;
  }
  return 1;
}

// On failure the record holds the defaults, never a half-read mix, because the values go into a
// copy that is handed over only at the end.
int ParseRoundCaveText(const char* text, size_t size, SLWRoundCaveRecord* record) {
  RoundCaveDefaults(record);
  if (text == nullptr) return -1;
  // The scan stops at the text's end, which need not end in a NUL.
  const std::string copy(text, std::min(size, kMaxFileBytes));
  SLWRoundCaveRecord read = *record;
  SLWRoundCaveGeometry& g = read.geometry;
  SLWRoundCaveAdjust& a = read.adjust;
  // A newline in the format matches any run of white space, so the \r\n line ends of the writer
  // are accepted.
  const int values = std::sscanf(
      copy.c_str(),
      "Radius\t%f\nHeightCenter85\t%f\nHeight85\t%f\nChordWidth\t%f\nAngle\t%f\nAxisY\t%f\n"
      "ProjectorY\t%f\nProjectorZ\t%f\nTrackerPort\t%d\nRightEye\t%d\nDefaultX\t%f\n"
      "DefaultY\t%f\nDefaultZ\t%f\nHPos\t%f\nVPos\t%f\nHSize\t%f\nVSize\t%f\nHTrapezoid\t%f\n"
      "VTrapezoid\t%f\nHParallelogram\t%f\nVParallelogram\t%f\nHCushion\t%f\nVCushion\t%f\n"
      "VBarrel\t%f\nRotation\t%f\nBlacklevel\t%f\nLeftEdge\t%f\nRightEdge\t%f\nPortrait\t%d\n",
      &g.Radius, &g.HeightCenter85, &g.Height85, &g.ChordWidth, &g.Angle, &g.AxisY, &g.ProjectorY,
      &g.ProjectorZ, &g.TrackerPort, &g.RightEye, &g.DefaultX, &g.DefaultY, &g.DefaultZ, &a.HPos,
      &a.VPos, &a.HSize, &a.VSize, &a.HTrapezoid, &a.VTrapezoid, &a.HParallelogram,
      &a.VParallelogram, &a.HCushion, &a.VCushion, &a.VBarrel, &a.Rotation, &a.Blacklevel,
      &a.LeftEdge, &a.RightEdge, &g.Portrait);
  // The format has 29 values, and 28 are enough: a text that ends before Portrait is accepted and
  // keeps the default for it.
  if (values <= 27) return -1;
  const float floats[] = {
      g.Radius,         g.HeightCenter85, g.Height85, g.ChordWidth, g.Angle,      g.AxisY,
      g.ProjectorY,     g.ProjectorZ,     g.DefaultX, g.DefaultY,   g.DefaultZ,   a.HPos,
      a.VPos,           a.HSize,          a.VSize,    a.HTrapezoid, a.VTrapezoid, a.HParallelogram,
      a.VParallelogram, a.HCushion,       a.VCushion, a.VBarrel,    a.Rotation,   a.Blacklevel,
      a.LeftEdge,       a.RightEdge};
  // A damaged file: the renderer would draw nothing sensible from values that are no numbers.
  if (!std::all_of(std::begin(floats), std::end(floats), [](float x) { return std::isfinite(x); }))
    return -1;
  SLWViewParamRanges ranges;
  SetViewParamRanges(&ranges);
  // The order must follow the rows of ranges.range, which are picked by the same index. Clamping
  // comes after the finite check because std::clamp would pass a NaN through.
  float* measured[6] = {&g.Radius,     &g.HeightCenter85, &g.Height85,
                        &g.ChordWidth, &g.Angle,          &g.AxisY};
  for (int i = 0; i < 6; ++i)
    *measured[i] = std::clamp(*measured[i], ranges.range[i][0], ranges.range[i][1]);
  ClampRoundCaveAdjust(&read);
  *record = read;
  return 1;
}

// A file that can't be opened leaves the defaults in the record and returns -1, so the caller has
// usable values either way.
int ReadRoundCaveFile(const char* path, SLWRoundCaveRecord* record) {
  RoundCaveDefaults(record);
  FILE* file = path != nullptr ? OpenForReading(path) : nullptr;
  if (file == nullptr) return -1;
  std::string text(kMaxFileBytes, '\0');
  const size_t got = std::fread(text.data(), 1, text.size(), file);
  std::fclose(file);
  // Only the bytes really read are passed on; a short or failed read then shows up as too few
  // values.
  return ParseRoundCaveText(text.data(), got, record);
}

}  // namespace lw

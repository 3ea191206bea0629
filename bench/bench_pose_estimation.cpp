// Pose estimation and displacement files: reading the X and Y displacement files of a 1920 x
// 1080 projector next to reading the same files and converting every value with
// std::from_chars, and estimating a pose from 10,000 pairs next to the vision library's
// extrinsic estimation and reprojection of the same points.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "bench/bench_ratio.h"
#include "core/formats/displacement_file.h"
#include "core/formats/pose_estimation.h"
#include "platform/xml/text_template.h"

namespace {

// The size goes into the files' headers and sets the number of values in them, so the writer and
// both readers have to use the same constants.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Writes the two displacement files into a folder named after the process and keeps their paths in
// the record that the reader under test takes. The destructor removes the folder, so the paths are
// good only while the object lives.
struct Files {
  std::filesystem::path folder;
  lw::SLWExternParameter extern_{};
  Files() {
    folder = std::filesystem::temp_directory_path() /
             ("lw_bench_displacement_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int isX = 0; isX < 2; ++isX) {
      const std::string path = (folder / (isX ? "x.txt" : "y.txt")).string();
      std::string text;
      // Width and height stand on a line each, and ReadWithFromChars skips exactly these two
      // lines.
      lwos::xml::AppendTemplate(text, "%i\r\n%i\r\n", {kWidth, kHeight});
      for (int j = 0; j < kHeight; ++j) {
        for (int k = 0; k < kWidth; ++k) {
          // Each value is the pixel's own position as a fraction of the image, slightly shifted so
          // that rows and columns differ. For X, k = 960 and j = 3 give 960.03 / 1920 =
          // 0.500015625. Y can be just below zero in the first row, so a reader must accept a
          // minus sign.
          const double value = isX ? (k + 0.01 * (j % 7)) / kWidth : (j - 0.02 * (k % 5)) / kHeight;
          lwos::xml::AppendTemplate(text, "%1.9f ", {value});
        }
        text += "\r\n";
      }
      FILE* file = std::fopen(path.c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
      std::snprintf(isX ? extern_.strDisplacementFileX : extern_.strDisplacementFileY, 260, "%s",
                    path.c_str());
    }
  }
  ~Files() { std::filesystem::remove_all(folder); }
};

Files& TheFiles() {
  // Made on first use, before the timed loop of whichever benchmark comes first, and shared by
  // both.
  static Files files;
  return files;
}

void BM_ReadDisplacement_ours(benchmark::State& state) {
  const Files& files = TheFiles();
  lw::SLWImage map;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lw::ReadDisplacementFile(&files.extern_, &map, kWidth, kHeight, 1, 1, 0));
    benchmark::DoNotOptimize(
        lw::ReadDisplacementFile(&files.extern_, &map, kWidth, kHeight, 0, 1, 0));
  }
}
BENCHMARK(BM_ReadDisplacement_ours)->Name("ReadDisplacement/ours")->Unit(benchmark::kMillisecond);

// The same files read whole and every value converted into a plane of three floats.
void ReadWithFromChars(const char* path, std::vector<float>* values, int channel) {
  FILE* file = std::fopen(path, "rb");
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  std::string text(static_cast<size_t>(size), '\0');
  if (std::fread(text.data(), 1, text.size(), file) != text.size()) text.clear();
  std::fclose(file);
  const char* p = text.data();
  const char* end = p + text.size();
  for (int line = 0; line < 2; ++line)
    p = static_cast<const char*>(std::memchr(p, '\n', end - p)) + 1;
  // X goes into channel 0 and Y into channel 1 of each triple, so value i lands at index channel +
  // 3 * i. The third channel keeps its zeros.
  float* out = values->data() + channel;
  while (p < end) {
    double v = 0.0;
    // from_chars does not skip white space: at a space, carriage return or newline it fails and
    // leaves v alone. After a number, p is put on the separator that follows, and the step at the
    // end of the loop passes it.
    const auto [next, ec] = std::from_chars(p, end, v);
    if (ec == std::errc()) {
      *out = static_cast<float>(v);
      out += 3;
      p = next;
    }
    ++p;
  }
}

void BM_ReadDisplacement_ref(benchmark::State& state) {
  const Files& files = TheFiles();
  // The braces make the product a size_t calculation. The vector is allocated once, outside the
  // timed loop.
  std::vector<float> values(size_t{kWidth} * kHeight * 3 + 16);
  for (auto _ : state) {
    ReadWithFromChars(files.extern_.strDisplacementFileX, &values, 0);
    ReadWithFromChars(files.extern_.strDisplacementFileY, &values, 1);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_ReadDisplacement_ref)->Name("ReadDisplacement/ref")->Unit(benchmark::kMillisecond);

// Makes 10,000 world points and their pixels as seen from a known pose, so both estimators work on
// the same data. The camera matrix is used by the reference alone.
struct Pairs {
  std::vector<double> world, image;
  cv::Matx33d camera{1920.0, 0.0, 960.0, 0.0, 1920.0, 540.0, 0.0, 0.0, 1.0};
  Pairs() {
    lw::SLWPoseRecord pose;
    lw::SLWPoseRecord::InitDefault(&pose, 1920, 1080);
    pose.vEyePoint[0] = 120.0;
    pose.vEyePoint[1] = -80.0;
    pose.vEyePoint[2] = 900.0;
    lw::SLWPoseRecord::ResolveLookAt(&pose);
    // 100 by 100 points give the 10000 pairs that both benchmarks pass as a literal, so the three
    // places have to change together.
    for (int i = 0; i < 100; ++i) {
      for (int j = 0; j < 100; ++j) {
        // The height varies from 0 to 20 in steps of 2, which keeps the points from lying in one
        // plane. For i = 1 and j = 2 the point is (-294, -192, 4).
        const double x = (i - 50) * 6.0, y = (j - 50) * 4.0, z = ((i * 7 + j * 3) % 11) * 2.0;
        double pixel[2];
        lw::SLWPoseRecord::ProjectToPixel(&pose, pixel, x, y, z);
        world.insert(world.end(), {x, y, z});
        // Shifts the pixel's x by -0.3, 0 or 0.3 in turn, so that the points do not fit the pose
        // exactly and an error remains to be minimised.
        image.insert(image.end(), {pixel[0] + 0.3 * ((i + j) % 3 - 1), pixel[1]});
      }
    }
  }
};

void BM_EstimatePose_ours(benchmark::State& state) {
  const Pairs pairs;
  lw::SLWPoseRecord pose;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lw::EstimatePose(nullptr, nullptr, &pose, pairs.world.data(),
                                              pairs.image.data(), 10000, nullptr, nullptr, 1920,
                                              1080));
  }
}
BENCHMARK(BM_EstimatePose_ours)->Name("EstimatePose/ours")->Unit(benchmark::kMillisecond);

void BM_EstimatePose_ref(benchmark::State& state) {
  const Pairs pairs;
  // A header over the vector's memory without a copy, one point per row, so pairs must outlive it.
  // The cast is needed because cv::Mat takes a non-const pointer.
  const cv::Mat world(10000, 3, CV_64F, const_cast<double*>(pairs.world.data()));
  const cv::Mat image(10000, 2, CV_64F, const_cast<double*>(pairs.image.data()));
  const cv::Matx<double, 5, 1> distortion = cv::Matx<double, 5, 1>::zeros();
  for (auto _ : state) {
    cv::Vec3d rotation, translation;
    // The false means no starting guess, so each iteration solves from scratch and not from the
    // previous result.
    cv::solvePnP(world, image, pairs.camera, distortion, rotation, translation, false,
                 cv::SOLVEPNP_ITERATIVE);
    std::vector<cv::Point2d> projected;
    // Projecting all points with the pose found is part of the measured work.
    cv::projectPoints(world, rotation, translation, pairs.camera, distortion, projected);
    benchmark::DoNotOptimize(projected.data());
  }
}
BENCHMARK(BM_EstimatePose_ref)->Name("EstimatePose/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();

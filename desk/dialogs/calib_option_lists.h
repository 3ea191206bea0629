#pragma once
// The two lists of a calibration's settings that the options dialog's camera-based page and the
// extended calibration options both offer: the initial scan pattern size (in tenths, as both
// store it) and the initial content aspect ratio (by position). Their texts are string-table
// entries.
#include <QString>
#include <array>

namespace lumadesk {

struct CalibListItem {
  int stringId;
  int data;
};

// In the order the lists show them, each with its size in tenths as item data.
inline constexpr std::array<CalibListItem, 10> kScanPatternSizes = {{{55283, 8},
                                                                     {55284, 10},
                                                                     {55285, 12},
                                                                     {55286, 14},
                                                                     {55287, 18},
                                                                     {55288, 20},
                                                                     {55289, 30},
                                                                     {55290, 40},
                                                                     {55291, 50},
                                                                     {55292, 100}}};

// Position 0 is the free ratio (0), then 16:9, 16:10, 4:3 and 1:1; the texts' ids and the
// ratios as the core stores them (single precision).
inline constexpr std::array<int, 5> kAspectRatioTextIds = {55205, 55206, 55207, 55208, 55209};
inline constexpr std::array<float, 5> kAspectRatios = {0.0f, 1.7777778f, 1.6f, 1.3333334f, 1.0f};

}  // namespace lumadesk

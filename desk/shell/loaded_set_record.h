#pragma once
// What the main window keeps of each calibration-set file it loaded: the file, when it was
// loaded, what the file system said of it then, and the core's summary of the load (a type-21
// block) for the "Common calibration information" dialog.
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <cstdint>

#include "desk/shell/ctrl_data.h"

namespace lumadesk {

// What the core reports of loading a settings file: the type-21 block's init words.
struct SLWChangeSummary {
  uint32_t loaded;    // calibrations loaded
  uint32_t failed;    // calibrations whose change log could not be made
  uint32_t count;     // calibrations processed (the file holds count + failed)
  uint32_t problems;  // common problem bits
};
static_assert(sizeof(SLWChangeSummary) == 16);

// 1 when every processed calibration loaded and nothing failed or went wrong, else 0.
int IsChangeSummaryClean(const SLWChangeSummary& summary);
// 1 when the text has at least one character, else 0.
int IsTextNonEmpty(const QString& text);

struct LoadedSetRecord {
  QString path;
  QDateTime loadTime;
  // The file's name, size and times at the load; no file when it did not exist.
  QFileInfo found;
  bool exists = false;
  SLWUMA_GUICtrlDataT block{21, true};
  int32_t word = 1;
  // The load request's result: 1 loaded, 0 nothing loaded, anything else an error (-1 when the
  // path could not be handed to the core).
  int32_t result = 0;

  // Frees the block and forgets the rest.
  void Reset();
  // Reset, then the path, the local time and, when the file exists, its find data.
  void Fill(const QString& file);
  // The core's summary says every calibration of the file was loaded and none had a problem.
  bool LoadedClean() const;
  // The block's summary; false (and zeros) when the block is not a type-21 block with one.
  bool Summary(SLWChangeSummary* summary) const;
};

}  // namespace lumadesk

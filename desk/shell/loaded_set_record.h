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

struct LoadedSetRecord {
  QString path;
  QDateTime loadTime;
  // The file's name, size and times at the load; no file when it did not exist.
  QFileInfo found;
  bool exists = false;
  SLWUMA_GUICtrlDataT block{21, true};
  int32_t word = 1;

  // Frees the block and forgets the rest.
  void Reset();
  // Reset, then the path, the local time and, when the file exists, its find data.
  void Fill(const QString& file);
  // The core's summary says every calibration of the file was loaded and none had a problem.
  bool LoadedClean() const;
};

}  // namespace lumadesk

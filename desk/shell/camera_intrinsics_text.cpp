/*
 * Has the core compute a camera's intrinsics from a folder and formats them into one text. The
 * core fills a raw byte record, from which the parameters and the error are copied out by offset
 * before formatting.
 */
#include "desk/shell/camera_intrinsics_text.h"

#include <QDir>
#include <QFileInfo>
#include <cstddef>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/string_table.h"

namespace lumadesk {

int CalculateCameraIntrinsicsText(const QString& folder, QString* text) {
  // The record is filled by the core; its constructors live there, so it is laid out here as
  // the bytes it is and read back by its offsets.
  using Info = lw::SLWUMA_IntrinsicPrjCalibInfoInit;
  // Aligned and sized as Info, so the core can write through the cast pointer; zeroed because no
  // constructor runs.
  alignas(Info) unsigned char bytes[sizeof(Info)] = {};
  const std::u16string path = folder.toStdU16String();
  // The load check must come first, as the export pointers are null without a core.
  if (!IsCoreLoaded() ||
      Core().CalculateCameraIntrinsics(path.c_str(), *reinterpret_cast<Info*>(bytes), nullptr,
                                       kInfinite) != 1) {
    *text = LoadString(57273);
    return -1;
  }
  lw::SLWIntrinsicParameter k{};
  double backProjectionError = 0;
  // The parameters are read from the last sizeof k bytes of the ranges member.
  std::memcpy(&k, bytes + offsetof(Info, ranges) + sizeof(lw::SLWAdjustRanges) - sizeof k,
              sizeof k);
  std::memcpy(&backProjectionError, bytes + offsetof(Info, backProjectionError),
              sizeof backProjectionError);
  // Cleaning drops a trailing slash, without which fileName() would be empty: "/data/cam1/" gives
  // "cam1".
  const QByteArray name = QFileInfo(QDir::cleanPath(folder)).fileName().toLocal8Bit();
  *text = QString::asprintf(LoadString(57274).toLocal8Bit().constData(), name.constData(), k.width,
                            k.height, k.vFocalLength[0], k.vFocalLength[1], k.vPrincipalPoint[0],
                            k.vPrincipalPoint[1], k.vRadialDistorsion[0], k.vRadialDistorsion[1],
                            k.vRadialDistorsion[2], k.vTangentialDistorsion[0],
                            k.vTangentialDistorsion[1], backProjectionError);
  return 1;
}

}  // namespace lumadesk

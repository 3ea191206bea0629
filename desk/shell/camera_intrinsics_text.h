#pragma once
// A camera's intrinsics computed by the core from a folder of pattern snapshots, and the text
// that reports them: the result (string 57274, named by the folder's last component) or the
// failure (57273).
#include <QString>

namespace lumadesk {

// 1 with the result's text, -1 with the failure's (also without a loaded core).
int CalculateCameraIntrinsicsText(const QString& folder, QString* text);

}  // namespace lumadesk

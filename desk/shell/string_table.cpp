#include "desk/shell/string_table.h"

#include <QCoreApplication>

namespace lumadesk {
namespace {

struct Entry {
  int id;
  const char* text;
};

// QT_TRANSLATE_NOOP marks the texts for the translation tools.
const Entry kStrings[] = {
    {103, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to initialize network sockets.\n\nThe application will be "
                            "closed.")},
    {104, QT_TRANSLATE_NOOP("StringTable", "Do you really want to close the program?")},
    {105, QT_TRANSLATE_NOOP("StringTable", "Zudarozozu")},
    {124, QT_TRANSLATE_NOOP("StringTable", "Question")},
    {126, QT_TRANSLATE_NOOP("StringTable", "Information")},
    {127, QT_TRANSLATE_NOOP("StringTable", "Error")},
    {128, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to start application.\n\nThe application will be closed.")},
    {139, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to load the core library.\n\n%1\n\nThe application will be "
                            "closed.")},
    {130, QT_TRANSLATE_NOOP(
              "StringTable",
              "The projector calibration software is already running.\r\nHaving it running "
              "several times may lead to unpredictable results and may be the source of "
              "failures.\r\n\r\nDo you really want to start the software again?")},
    {140, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to initialize the IPC interface.\nThe window will be closed "
                            "and the main program continues.")},
    {141, QT_TRANSLATE_NOOP("StringTable",
                            "Failed to initialize application.\nThe window will be closed and the "
                            "main program continues.")},
    {106,
     QT_TRANSLATE_NOOP("StringTable", "You need to restart the application to apply changes.")},
    {108, QT_TRANSLATE_NOOP("StringTable", "The files were deleted successfully.")},
    {109, QT_TRANSLATE_NOOP("StringTable", "An error occured during deleting files!")},
    {110, QT_TRANSLATE_NOOP("StringTable", "No file(s) found.")},
    {111, QT_TRANSLATE_NOOP("StringTable", "Select calbration file(s) to load")},
    {123, QT_TRANSLATE_NOOP("StringTable", "The startup settings were set successful.")},
    {125, QT_TRANSLATE_NOOP("StringTable", "The current settings were saved to file:\r\n\"%s\".")},
    {129, QT_TRANSLATE_NOOP("StringTable", "Failed to set startup settings.")},
    {131, QT_TRANSLATE_NOOP("StringTable", "Choose calibration file to save to")},
    {132, QT_TRANSLATE_NOOP("StringTable", "Could not clear startup settings.")},
    {138, QT_TRANSLATE_NOOP("StringTable", "The startup settings were cleared.")},
    {1076, QT_TRANSLATE_NOOP("StringTable",
                             "Not every calibration could be loaded completely.\r\n\r\nDo you "
                             "want to see the common calibration information?")},
    {15014,
     QT_TRANSLATE_NOOP("StringTable", "lumaweaving set (*.lws)|*.lws|All Files (*.*)|*.*||")},
    {15015, QT_TRANSLATE_NOOP("StringTable", "Export request failed!")},
    {15016, QT_TRANSLATE_NOOP("StringTable", "Could not initiate calibration process!")},
    {15017, QT_TRANSLATE_NOOP("StringTable", "Could not settings!")},
    {15018, QT_TRANSLATE_NOOP("StringTable",
                              "Could not initiate recalibration process! Load or do an interactive "
                              "calibration first!")},
    {15021, QT_TRANSLATE_NOOP("StringTable", "Failed to save settings file.")},
    {57273, QT_TRANSLATE_NOOP("StringTable", "Intrinsic camera calibration failed.")},
    {57274, QT_TRANSLATE_NOOP("StringTable",
                              "Result of intrinsic camera caliration:\nName:%s\nResolution: "
                              "%ix%i\nFocal length: %.6fx%.6f\nPrincipal point: %.6fx%.6f\nRadial "
                              "distortion: %.6f %.6f %.6f\nTangential distortion: %.6f "
                              "%.6f\nBackprojection error: %.6f")},
    {2, QT_TRANSLATE_NOOP("StringTable", "Cancel the dialog.")},
    {4, QT_TRANSLATE_NOOP("StringTable", "Go to the previous dialog.")},
    {56010, QT_TRANSLATE_NOOP("StringTable", "Finish the input and go to the next dialog.")},
    {996, QT_TRANSLATE_NOOP("StringTable", "OrvaneLumadesk")},
    {998, QT_TRANSLATE_NOOP("StringTable", "version: %s %s %s")},
    {1000, QT_TRANSLATE_NOOP("StringTable",
                             "Starts or stops the preview windows. Then you can adjust warp, "
                             "color and blending parameters.")},
};

}  // namespace

QString LoadString(int id) {
  for (const Entry& e : kStrings) {
    if (e.id == id) return QCoreApplication::translate(kStringTableContext, e.text);
  }
  return QString();
}

}  // namespace lumadesk

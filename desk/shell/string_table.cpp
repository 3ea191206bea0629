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
    {131, QT_TRANSLATE_NOOP("StringTable",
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

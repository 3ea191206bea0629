#pragma once
// What lumadesk tells the terminal it was started from: one line once the main window takes
// commands (the displays the core set up, and where a picture of the window went when
// LW_DESK_SCREENSHOT names a file), and a clean stop on SIGINT or SIGTERM (the window closes
// without asking, which stops the core and its outputs), so that a script or a Ctrl+C ends a
// run as the window's own close does.
#include <QString>
#include <QStringList>

class QWidget;

namespace lumadesk {

// The line written to standard error when the window is up, displays as the core lists them.
QString StartReportLine(const QStringList& displays, const QString& screenshot, bool saved);
// Writes that line; saves the window's picture first when LW_DESK_SCREENSHOT is set.
void ReportWindowShown(QWidget* window, const QStringList& displays);

// From now on SIGINT and SIGTERM call close on the event loop's thread (once per signal). Call
// with a QApplication running; a second call replaces the action.
void CloseOnStopSignals(void (*close)());

}  // namespace lumadesk

/*
 * Builds and prints the start-up line, and turns SIGINT and SIGTERM into a call on Qt's event
 * loop. The signal handler only writes a byte to a pipe; a socket notifier on the other end wakes
 * the loop, drains the pipe and calls the stored function. The application object must exist
 * before CloseOnStopSignals runs, as it becomes the notifier's parent.
 */
#include "desk/shell/run_report.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>

namespace lumadesk {
namespace {

int g_signalPipe[2] = {-1, -1};
void (*g_close)() = nullptr;

void OnStopSignal(int) {
  const char byte = 1;
  // Only the pipe's write is safe here; the event loop does the rest.
  [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

}  // namespace

QString StartReportLine(const QStringList& displays, const QString& screenshot, bool saved) {
  QString line = QStringLiteral("lumadesk: the main window is up; the core reports %1 display(s)")
                     .arg(displays.size());
  if (!displays.isEmpty()) line += QStringLiteral(": ") + displays.join(QStringLiteral("; "));
  if (!screenshot.isEmpty()) {
    line += saved ? QStringLiteral("; screenshot of the window: ") + screenshot
                  : QStringLiteral("; the screenshot could not be written to ") + screenshot;
  }
  return line;
}

void ReportWindowShown(QWidget* window, const QStringList& displays) {
  const QString screenshot = qEnvironmentVariable("LW_DESK_SCREENSHOT");
  bool saved = false;
  if (!screenshot.isEmpty()) saved = window->grab().save(screenshot, "PNG");
  const QByteArray line = StartReportLine(displays, screenshot, saved).toUtf8();
  std::fprintf(stderr, "%s\n", line.constData());
  std::fflush(stderr);
}

void CloseOnStopSignals(void (*close)()) {
  g_close = close;
  // The pipe, the notifier and the handlers are set up once; a later call only replaces g_close.
  if (g_signalPipe[0] >= 0) return;
  // Non-blocking on both ends: the handler cannot stall on a full pipe, and the read loop ends
  // once the pipe is empty.
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read,
                                       QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char bytes[16];
    while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (g_close != nullptr) g_close();
  });
  // The handlers go in last, when the pipe and its notifier are ready for the first byte.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace lumadesk

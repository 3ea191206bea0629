// The program as scripts/run --desk starts it: on the display it is given, or on an Xvfb of its
// own when there is none or it cannot be opened, on the virtual rig (no camera, one monitor);
// the line it writes once the window takes commands names the core's displays and the picture
// of the window, and a stop signal ends the script, the program and its core cleanly.
#include "desk/shell/run_report.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::NewFolder;

TEST(RunReport, TheLineNamesTheDisplaysAndWhereThePictureWent) {
  EXPECT_EQ(StartReportLine({}, {}, false).toStdString(),
            "lumadesk: the main window is up; the core reports 0 display(s)");
  EXPECT_EQ(StartReportLine({QStringLiteral("D1 640x480 at 0,0"), QStringLiteral("D2")},
                            QStringLiteral("/x.png"), true)
                .toStdString(),
            "lumadesk: the main window is up; the core reports 2 display(s): D1 640x480 at 0,0; "
            "D2; screenshot of the window: /x.png");
  EXPECT_EQ(StartReportLine({}, QStringLiteral("/x.png"), false).toStdString(),
            "lumadesk: the main window is up; the core reports 0 display(s); the screenshot "
            "could not be written to /x.png");
}

// Reads the process's output until pattern matches it or the bound passes; all of it.
QString ReadUntil(QProcess& process, const QRegularExpression& pattern, int boundMs) {
  QString out;
  QDeadlineTimer deadline(boundMs);
  while (!pattern.match(out).hasMatch() && !deadline.hasExpired() &&
         process.state() == QProcess::Running) {
    process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    out += QString::fromLocal8Bit(process.readAll());
  }
  return out + QString::fromLocal8Bit(process.readAll());
}

TEST(RunReport, TheRunScriptStartsTheProgramOnTheRigAndAStopSignalEndsItCleanly) {
  const QString own = qEnvironmentVariable("DISPLAY");
  ASSERT_FALSE(own.isEmpty()) << "the test is given a display";
  const struct {
    const char* name;
    QString display;  // empty: unset
    const char* said;
  } cases[] = {
      {"no display", {}, "no display: on an Xvfb of its own, :"},
      {"a display that cannot be opened", QStringLiteral(":9731"),
       "the display :9731 cannot be opened"},
      {"the user's display", own, "on the display "},
  };
  const QString program = QStringLiteral(LW_DESK_PROGRAM);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = QString::fromStdString(NewFolder("desk-run"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("LW_RIG"));
    if (!c.display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), c.display);
    env.insert(QStringLiteral("LW_DESK_RUN_DIR"), folder + QStringLiteral("/run"));
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const QString path = folder + QLatin1Char('/') + QLatin1String(name);
      QDir().mkpath(path);
      env.insert(QLatin1String(name), path);
    }
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("bash"),
              {QStringLiteral(LW_RUN_SCRIPT), QStringLiteral("--bin"),
               QFileInfo(program).absolutePath(), QStringLiteral("--desk")});
    ASSERT_TRUE(run.waitForStarted(30000));
    const QString up = ReadUntil(
        run, QRegularExpression(QStringLiteral("the main window is up[^\n]*\n")), 180000);
    ASSERT_TRUE(up.contains(QLatin1String("the main window is up"))) << up.toStdString();
    EXPECT_TRUE(up.contains(QLatin1String(c.said))) << up.toStdString();
    EXPECT_TRUE(up.contains(QLatin1String("the virtual rig stands in"))) << up.toStdString();
    // The default rig's two projectors, as the core set them up.
    EXPECT_TRUE(up.contains(QRegularExpression(
        QStringLiteral("the core reports 2 display\\(s\\): [^;\n]+ 1920x1080 at 0,0; [^;\n]+ "
                       "1920x1080 at 1920,0"))))
        << up.toStdString();
    const QString picture = folder + QStringLiteral("/run/lumadesk.png");
    EXPECT_TRUE(up.contains(QStringLiteral("screenshot of the window: ") + picture))
        << up.toStdString();

    run.terminate();
    ASSERT_TRUE(run.waitForFinished(120000)) << "the stop signal did not end the run";
    const QString end = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << end.toStdString();
    EXPECT_TRUE(end.contains(QLatin1String("lumadesk ended with 0"))) << end.toStdString();

    const QImage shot(picture);
    EXPECT_FALSE(shot.isNull()) << picture.toStdString();
    EXPECT_GE(shot.width(), 200);
    QFile log(folder + QStringLiteral("/run/lumadesk.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromLocal8Bit(log.readAll());
    EXPECT_TRUE(logged.contains(QLatin1String("the virtual rig stands in"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QLatin1String("the main window is up"))) << logged.toStdString();
    if (c.display.isEmpty()) {
      QDir().mkpath(QStringLiteral(LW_DESK_ARTIFACT_DIR));
      const QString kept = QStringLiteral(LW_DESK_ARTIFACT_DIR "/lumadesk_run.png");
      QFile::remove(kept);
      EXPECT_TRUE(QFile::copy(picture, kept));
    }
  }
}

}  // namespace
}  // namespace lumadesk

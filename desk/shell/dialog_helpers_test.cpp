/*
 * Checks the dialog helpers from outside, through return values and what they leave in widgets,
 * images and settings. The edit tests use real QLineEdit objects and hand-built key and wheel
 * events passed straight to the step functions, so no event loop is needed. The bitmap test paints
 * into a QImage and samples single pixels, and the skin test writes a style sheet and reads the
 * stored values back. Most tests are tables or short sequences in which a later step relies on the
 * text, value or setting an earlier one left, so the order of statements inside a test matters.
 */
#include "desk/shell/dialog_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QWheelEvent>
#include <fstream>

#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

TEST(DialogHelpers, RoundingRules) {
  // Both signs of a half are listed because adding 0.5 and rounding down would pass 2.5 but turn
  // -2.5 into -2.
  const struct {
    double x;
    int32_t rounded;
  } nearest[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {0.49999, 0}, {-0.5, -1}, {127.5, 128}, {0.0, 0}};
  for (const auto& c : nearest) EXPECT_EQ(RoundToInt(c.x), c.rounded) << c.x;
  // The pairs sit just either side of the threshold: 2.99995 has the fraction 0.99995, above
  // 0.9999, and goes to 3, while 2.9998 stays 2.
  const struct {
    double x, t;
    int32_t rounded;
  } threshold[] = {{2.85, 0.9, 2},       {2.95, 0.9, 3},      {-2.95, 0.9, -3},
                   {2.99995, 0.9999, 3}, {2.9998, 0.9999, 2}, {-2.85, 0.9, -2}};
  for (const auto& c : threshold) {
    EXPECT_EQ(RoundWithThreshold(c.x, c.t), c.rounded) << c.x << " at " << c.t;
  }
}

TEST(DialogHelpers, IntegerEditsAreClampedAndRewritten) {
  QLineEdit edit;
  // The rows are below the minimum, above the maximum, no number at all, a number followed by a
  // letter, and a negative number; text without a number ends at the minimum.
  struct Case {
    const char* text;
    int expected;
    const char* shown;
  } cases[] = {{"0", 1, "1"}, {"99", 10, "10"}, {"abc", 1, "1"}, {" 7x", 7, "7"}, {"-3", 1, "1"}};
  for (const Case& c : cases) {
    // No row expects 5, so each row also demands that the edit reports a change.
    int value = 5;
    edit.setText(QString::fromLatin1(c.text));
    EXPECT_EQ(ReadIntEditClamped(&value, &edit, 1, 10), c.expected != 5) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
  }
  int value = 0;
  edit.setText(QStringLiteral("-4"));
  // Without raise the minimum of 1 is ignored and -4 is stored; the second call reads the same
  // text with raise set and lifts it to 1.
  EXPECT_TRUE(ReadUIntEdit(&value, &edit, false, 1));
  EXPECT_EQ(value, -4);
  EXPECT_TRUE(ReadUIntEdit(&value, &edit, true, 1));
  EXPECT_EQ(value, 1);
}

TEST(DialogHelpers, NumbersAreReadWhateverTheLocalesDecimalMark) {
  QLineEdit edit;
  double value = 0;
  edit.setText(QStringLiteral("2.5"));
  EXPECT_TRUE(ReadDoubleEdit(&value, &edit, true, 0.5, "%6.3f"));
  EXPECT_DOUBLE_EQ(value, 2.5);
  // The leading blank belongs to the text: "%6.3f" pads the five characters of 2.500 to six.
  EXPECT_EQ(edit.text(), QStringLiteral(" 2.500"));
  edit.setText(QStringLiteral("0.1"));
  EXPECT_TRUE(ReadDoubleEdit(&value, &edit, true, 0.5, "%8.5f"));
  EXPECT_EQ(edit.text(), QStringLiteral(" 0.50000"));

  value = 1.0;
  edit.setText(QStringLiteral("16:9"));
  EXPECT_TRUE(ReadRatioEdit(&value, &edit));
  EXPECT_NEAR(value, 1.77778, 1e-5);
  EXPECT_EQ(edit.text(), QStringLiteral("16:9")) << "an accepted value is not rewritten";
  // A zero divisor is refused, so 16/9 from the step before must survive and be written over the
  // bad text.
  edit.setText(QStringLiteral("4:0"));
  EXPECT_FALSE(ReadRatioEdit(&value, &edit));
  EXPECT_NEAR(value, 1.77778, 1e-5);
  EXPECT_EQ(edit.text(), QStringLiteral(" 1.77778"));
  edit.setText(QStringLiteral("0.5"));
  EXPECT_TRUE(ReadRatioEdit(&value, &edit));
  EXPECT_DOUBLE_EQ(value, 0.5);
  EXPECT_EQ(edit.text(), QStringLiteral("0.5"));
}

TEST(DialogHelpers, KeysAndTheWheelStepAnEdit) {
  QWidget dialog;
  QLineEdit edit(&dialog);
  int applied = 0;
  const ApplyCallback apply = [&applied] { ++applied; };
  edit.setText(QStringLiteral("1.000"));
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  EXPECT_EQ(StepDoubleEditByKey(&up, &edit, &dialog, apply, 0.1, "%6.3f"), 1);
  EXPECT_EQ(edit.text(), QStringLiteral(" 1.100"));
  edit.setText(QStringLiteral("1.000"));
  // An angle delta of 120 is one notch of an ordinary wheel, so the edit moves by one step, from
  // 1.000 to 0.900.
  QWheelEvent forward(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  EXPECT_EQ(StepDoubleEditByKey(&forward, &edit, &dialog, apply, 0.1, "%6.3f"), 1);
  EXPECT_EQ(edit.text(), QStringLiteral(" 0.900"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  EXPECT_EQ(StepDoubleEditByKey(&enter, &edit, &dialog, apply, 0.1, "%6.3f"), 1);
  // One call each for the Up key, the wheel and Enter: a step applies the dialog just as Enter
  // does.
  EXPECT_EQ(applied, 3);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(StepDoubleEditByKey(&other, &edit, &dialog, apply, 0.1, "%6.3f"), 0);
  // A step of 0, no event, no dialog or an empty callback all leave the event unhandled, even for
  // a key that otherwise steps.
  EXPECT_EQ(StepDoubleEditByKey(&up, &edit, &dialog, apply, 0, "%6.3f"), 0);
  EXPECT_EQ(StepDoubleEditByKey(nullptr, &edit, &dialog, apply, 0.1, "%6.3f"), 0);
  EXPECT_EQ(StepDoubleEditByKey(&up, &edit, nullptr, apply, 0.1, "%6.3f"), 0);
  EXPECT_EQ(StepDoubleEditByKey(&up, &edit, &dialog, ApplyCallback(), 0.1, "%6.3f"), 0);
  edit.setText(QStringLiteral("4"));
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  EXPECT_EQ(StepIntEditByKey(&down, &edit, &dialog, apply, 3), 1);
  EXPECT_EQ(edit.text(), QStringLiteral("1"));
  // Past the largest and the smallest number the edit stays at it.
  edit.setText(QStringLiteral("99999999999"));
  EXPECT_EQ(StepIntEditByKey(&up, &edit, &dialog, apply, 1), 1);
  EXPECT_EQ(edit.text().toStdString(), "2147483647");
  edit.setText(QStringLiteral("-2147483647"));
  EXPECT_EQ(StepIntEditByKey(&down, &edit, &dialog, apply, 3), 1);
  EXPECT_EQ(edit.text().toStdString(), "-2147483648");
}

TEST(DialogHelpers, FitRectCentresTheLargestRectangleOfTheAspect) {
  QRect r(0, 0, 400, 100);
  // A square in 400 x 100 has side 100; the 300 spare columns are split into 150 on each side.
  ASSERT_EQ(FitRect(&r, 1, 1), 1);
  EXPECT_EQ(r, QRect(150, 0, 100, 100));
  r = QRect(10, 10, 100, 400);
  // 100 * 9 / 16 is 56.25, cut to 56, and the 344 spare rows put the top at 10 + 172 = 182.
  ASSERT_EQ(FitRect(&r, 16, 9), 1);
  EXPECT_EQ(r.width(), 100);
  EXPECT_EQ(r.height(), 56);
  EXPECT_EQ(r.left(), 10);
  EXPECT_EQ(r.top(), 10 + (400 - 56) / 2);
  r = QRect(0, 0, 300, 300);
  // The height limits here: 300 * 3 / 4 = 225 columns, and half of the 75 spare ones is rounded
  // down to 37.
  ASSERT_EQ(FitRect(&r, 3, 4), 1);
  EXPECT_EQ(r, QRect(37, 0, 225, 300));
  EXPECT_EQ(FitRect(&r, 0, 4), 0);
  QRect empty;
  EXPECT_EQ(FitRect(&empty, 1, 1), 0);
}

TEST(DialogHelpers, TheBitmapIsShownFittedWithItsBands) {
  CDibSection dib;
  EXPECT_EQ(dib.Create(0, 10, 24, true), 0);
  EXPECT_EQ(dib.Create(10, 10, 4, true), 0);
  ASSERT_EQ(dib.Create(10, 10, 8, false), 1);
  // Ten one-byte pixels are padded to the next multiple of 4; the 24-bit rows below need 20 * 3 =
  // 60 bytes and no padding.
  EXPECT_EQ(dib.Stride(), 12);
  EXPECT_EQ(dib.Image().colorTable().at(200), qRgb(200, 200, 200));
  ASSERT_EQ(dib.Create(20, 10, 24, true), 1);
  EXPECT_EQ(dib.Stride(), 60);
  dib.Image();
  QImage canvas(100, 100, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  EXPECT_EQ(dib.Paint(&painter, nullptr, QRect(), Qt::red), 0);
  // A 20 x 10 picture fits as 100 x 50, rows 25 to 74, so rows 10 and 90 lie in the bands and row
  // 50 in the picture, black because nothing was drawn into it.
  ASSERT_EQ(dib.Paint(&painter, nullptr, QRect(0, 0, 100, 100), Qt::red), 1);
  painter.end();
  EXPECT_EQ(canvas.pixelColor(50, 10), QColor(Qt::red)) << "band above";
  EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::black)) << "the picture";
  EXPECT_EQ(canvas.pixelColor(50, 90), QColor(Qt::red)) << "band below";
  // The magnifier shows half the target's size of the bitmap, starting at its edge.
  ASSERT_EQ(dib.Create(400, 200, 24, false), 1);
  EXPECT_EQ(dib.MagnifierSource(QRect(0, 0, 200, 100), 10, 10).left(), 0);
  // QRect::right() is the last column inside the rectangle, so 399 is the edge of a bitmap 400
  // wide.
  EXPECT_EQ(dib.MagnifierSource(QRect(0, 0, 200, 100), 199, 10).right(), 399)
      << "never past the right edge";
  dib.Release();
  EXPECT_EQ(dib.Width(), 0);
}

TEST(DialogHelpers, SkinsAndPerUserValues) {
  const QString key = QLatin1String(kLumadeskRegistryKey);
  const std::string folder = testing_support::NewFolder("skins");
  EXPECT_EQ(LoadSkin(9, QString::fromStdString(folder), key, QStringLiteral("Skin")), 0);
  // Starts at 77 so that reading 0 proves the refused index was stored as 0 and not just skipped.
  uint32_t skin = 77;
  ASSERT_EQ(ReadRegistryDword(key, QStringLiteral("Skin"), &skin), 1);
  EXPECT_EQ(skin, 0u);
  EXPECT_EQ(LoadSkin(3, QString::fromStdString(folder), QString(), QString()), 0)
      << "a skin whose file is missing";
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before LoadSkin reads it.
  std::ofstream(folder + "/Office2007_NormalBlue.qss") << "QDialog { background: #102040; }";
  EXPECT_EQ(LoadSkin(3, QString::fromStdString(folder), key, QStringLiteral("Skin")), 3);
  EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#102040")));
  ASSERT_EQ(ReadRegistryDword(key, QStringLiteral("Skin"), &skin), 1);
  EXPECT_EQ(skin, 3u);
  // With no key and value the stored skin stays 3, which the INI check below relies on.
  EXPECT_EQ(LoadSkin(0, QString(), QString(), QString()), 0);
  EXPECT_TRUE(qApp->styleSheet().isEmpty());

  // The values live in an INI file under the user's config folder, with their own names.
  ASSERT_EQ(WriteRegistryString(key, QStringLiteral("LastSet"), QStringLiteral("hall.lws")), 1);
  QSettings ini(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                    QStringLiteral("/Orvane/Orvane Lumadesk.ini"),
                QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("Skin")).toUInt(), 3u);
  EXPECT_EQ(ini.value(QStringLiteral("LastSet")).toString(), QStringLiteral("hall.lws"));
  // "hall.lws" has 8 characters and needs 9 with its terminating zero, so a capacity of 8 fails
  // and 9 succeeds.
  char16_t buffer[9] = {u'k', u'e', u'p', u't', 0};
  EXPECT_EQ(ReadRegistryString(key, QStringLiteral("LastSet"), buffer, 8), 0);
  EXPECT_EQ(std::u16string(buffer), u"kept") << "a buffer too small stays untouched";
  EXPECT_EQ(ReadRegistryString(key, QStringLiteral("LastSet"), buffer, 9), 1);
  EXPECT_EQ(std::u16string(buffer), u"hall.lws");
  uint32_t missing = 5;
  EXPECT_EQ(ReadRegistryDword(key, QStringLiteral("Missing"), &missing), 0);
  EXPECT_EQ(missing, 5u);
}

}  // namespace
}  // namespace lumadesk

namespace lumadesk {
namespace {

TEST(DialogHelpers, FileFiltersOfTheWindowsFormBecomeQts) {
  // The rows cover a doubled closing bar that must add no empty filter, names that already show
  // their pattern, a list whose ';' becomes a blank, and an empty table.
  const struct {
    const char* table;
    const char* qt;
  } cases[] = {
      {"Bitmap|*.bmp|all files|*.*||", "Bitmap (*.bmp);;all files (*.*)"},
      {"xml files (*.xml)|*.xml|all files (*.*)|*.*|", "xml files (*.xml);;all files (*.*)"},
      {"Images|*.png;*.jpg|", "Images (*.png *.jpg)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QtFileFilter(QString::fromLatin1(c.table)), QString::fromLatin1(c.qt)) << c.table;
  }
}

}  // namespace
}  // namespace lumadesk

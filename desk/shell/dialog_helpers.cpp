/*
 * Gives the dialogs their number edits, file pickers, skins, bitmaps and stored settings. A key or
 * wheel event on an edit becomes a direction; the text is parsed, stepped and written back, and
 * then the caller's callback applies it. The Read functions parse an edit, store the number and
 * report whether it changed. Bitmaps become QImages, which are drawn either fitted into a
 * rectangle or magnified around the cursor. Settings go to per-user INI files that are opened anew
 * for each call.
 */
#include "desk/shell/dialog_helpers.h"

#include "desk/shell/text_values.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace lumadesk {
namespace {

// The image form of a bitmap's pixels by its bits per pixel; invalid for a depth it has none of.
QImage::Format DibFormat(int bitsPerPixel) {
  // The 16-bit form has five bits per colour, not 5-6-5, and 24-bit pixels hold blue first. Create
  // and DibImage both refuse a depth that ends in the invalid format.
  switch (bitsPerPixel) {
    case 8:
      return QImage::Format_Indexed8;
    case 16:
      return QImage::Format_RGB555;
    case 24:
      return QImage::Format_BGR888;
    case 32:
      return QImage::Format_RGB32;
    default:
      return QImage::Format_Invalid;
  }
}

// A decimal integer as the C library reads one; 0 for a text that does not start with one.
int ParseInt(const QString& text) {
  return DecimalValue(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<size_t>(text.size())));
}

// A decimal number, whatever the locale says about the decimal mark; 0 for no number.
double ParseDouble(const QString& text) {
  // Text after the number is ignored, so "2.5 mm" gives 2.5. A number outside the range of a
  // double gives 0.
  const QByteArray bytes = text.trimmed().toLatin1();
  const char* p = bytes.constData();
  const char* end = p + bytes.size();
  // from_chars does not accept a leading plus sign, so it is stepped over here.
  if (p < end && *p == '+') ++p;
  double value = 0;
  const auto r = std::from_chars(p, end, value);
  return r.ec == std::errc() ? value : 0.0;
}

// setText emits textChanged but not textEdited, so a handler connected to textChanged runs on each
// write back.
void WriteBack(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setCursorPosition(static_cast<int>(text.size()));
}

QString FormatInt(int v) {
  return QString::asprintf("%.1i", v);
}

// Maps a registry-style path to a settings file: "Software\A\B\C" becomes organisation A and
// application "B/C". A path with no further backslash names only an organisation. The caller owns
// the returned object.
QSettings* OpenKey(const QString& key) {
  QString rest = key;
  if (rest.startsWith(QStringLiteral("Software\\"), Qt::CaseInsensitive)) rest = rest.mid(9);
  const qsizetype slash = rest.indexOf(QLatin1Char('\\'));
  const QString organisation = slash < 0 ? rest : rest.left(slash);
  QString application = slash < 0 ? QString() : rest.mid(slash + 1);
  application.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return new QSettings(QSettings::IniFormat, QSettings::UserScope, organisation, application);
}

// The key's step: +1 Up, -1 Down, +1 a wheel roll backwards, -1 forwards, 0 otherwise; *enter
// for Enter.
int StepOf(QEvent* event, bool* enter) {
  *enter = false;
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter is reported through the flag alone; the direction stays 0.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) *enter = true;
    if (key == Qt::Key_Up) return 1;
    if (key == Qt::Key_Down) return -1;
    return 0;
  }
  if (event->type() == QEvent::Wheel) {
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    // A purely horizontal roll has a vertical delta of 0 and makes no step.
    return delta > 0 ? -1 : (delta < 0 ? 1 : 0);
  }
  return 0;
}

// A key on a number edit: Enter applies the edit, a step (where steps) writes back what stepped
// makes of the step's direction and applies it. 1 when the key was taken.
template <typename Stepped>
int StepEditByKey(QEvent* event, QLineEdit* edit, QWidget* dialog, const ApplyCallback& apply,
                  bool steps, Stepped&& stepped) {
  // The answer 0 means the event was not used, so the caller can pass it on.
  if (event == nullptr || edit == nullptr || dialog == nullptr || !apply) return 0;
  bool enter = false;
  const int direction = StepOf(event, &enter);
  // Enter is handled before the test of steps, so it applies the edit even where stepping is off.
  if (enter) {
    apply();
    return 1;
  }
  if (direction == 0 || !steps) return 0;
  // The new text has to be in the edit before apply runs, so that a callback reading the edit
  // finds the stepped number.
  WriteBack(edit, stepped(direction));
  apply();
  return 1;
}

// Skins are numbered from 1, so the first entry only keeps the numbers and the positions equal.
const char* const kSkinFiles[] = {"",
                                  "ProLCD.qss",
                                  "Office2007_NormalBlack.qss",
                                  "Office2007_NormalBlue.qss",
                                  "Office2007_NormalSilver.qss",
                                  "Office2010_NormalBlack.qss",
                                  "Office2010_NormalBlue.qss",
                                  "Office2010_NormalSilver.qss"};

// Rounds away from zero once the fraction reaches t. modf cuts towards zero and gives the fraction
// the sign of x: -2.5 splits into -2 and -0.5 and becomes -3 at t = 0.5, while 2.85 stays 2 at t =
// 0.9. The result must fit into 32 bits.
int32_t RoundAt(double x, double t) {
  double whole = 0.0;
  const double fraction = std::modf(x, &whole);
  if (fraction <= -t) {
    whole -= 1.0;
  } else if (fraction >= t) {
    whole += 1.0;
  }
  return static_cast<int32_t>(whole);
}

}  // namespace

int32_t RoundToInt(double value) {
  return RoundAt(value, 0.5);
}

int32_t RoundWithThreshold(double x, double t) {
  return RoundAt(x, t);
}

QSize DialogUnitsToPixels(const QWidget* widget, int duX, int duY) {
  const QFontMetrics metrics(widget->font());
  // The average width of the Latin letters, as the dialog manager measures a font.
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The string has 52 letters, so dividing by 26 gives twice the average width, and adding 1
  // before halving rounds it. An advance of 338 gives 13, then 14 / 2 = 7 pixels.
  const int cx = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  const int cy = metrics.height();
  // Four horizontal units make one average character width and eight vertical units one font
  // height. With cx = 7, 40 units are 70 pixels. Multiplying first keeps the fraction until the
  // division.
  return QSize(duX * cx / 4, duY * cy / 8);
}

// The edit is rewritten even when the number stays the same, so an empty or out-of-range entry is
// replaced by what was stored. With limits 0 and 100, "500" stores and shows 100, and an empty
// text gives 0.
bool ReadIntEditClamped(int* value, QLineEdit* edit, int minimum, int maximum) {
  int v = ParseInt(edit->text());
  if (v < minimum) v = minimum;
  if (v > maximum) v = maximum;
  const bool changed = v != *value;
  *value = v;
  WriteBack(edit, FormatInt(v));
  return changed;
}

bool ReadUIntEdit(int* value, QLineEdit* edit, bool raise, int minimum) {
  int v = ParseInt(edit->text());
  // Without raise the minimum is ignored, and there is no upper limit in either case.
  if (raise && v < minimum) v = minimum;
  const bool changed = v != *value;
  *value = v;
  WriteBack(edit, FormatInt(v));
  return changed;
}

bool ReadDoubleEdit(double* value, QLineEdit* edit, bool raise, double minimum,
                    const char* format) {
  double v = ParseDouble(edit->text());
  if (raise && v < minimum) v = minimum;
  // The tolerance keeps tiny differences from counting as a change. The stored value keeps the
  // digits that were typed, while the edit shows only those the format prints; the format must
  // take exactly one double.
  const bool changed = std::fabs(v - *value) > 1e-7;
  *value = v;
  WriteBack(edit, QString::asprintf(format, v));
  return changed;
}

// Accepts a plain number or a ratio: "16:9" gives about 1.77778. An accepted text stays as typed.
bool ReadRatioEdit(double* value, QLineEdit* edit) {
  const QString text = edit->text();
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  double v = 0;
  if (colon < 0) {
    v = ParseDouble(text);
  } else {
    const double a = ParseDouble(text.left(colon));
    const double b = ParseDouble(text.mid(colon + 1));
    // Both parts must be positive, which also rules out a division by zero; the 0 used otherwise
    // is refused below.
    v = a > 0 && b > 0 ? a / b : 0;
  }
  // A refused entry leaves the value alone and puts it back into the edit. The format may pad with
  // a leading space, which ParseDouble trims on the next read.
  if (v <= 1e-7) {
    WriteBack(edit, QString::asprintf("%8.5f", *value));
    return false;
  }
  const bool changed = std::fabs(v - *value) > 1e-7;
  *value = v;
  return changed;
}

int StepDoubleEditByKey(QEvent* event, QLineEdit* edit, QWidget* dialog, const ApplyCallback& apply,
                        double step, const char* format) {
  // A step of 0 turns stepping off but leaves Enter working. With a step of 0.25, Down on "1.50"
  // gives 1.25. No limits are applied here; they are up to the callback.
  return StepEditByKey(event, edit, dialog, apply, step != 0, [&](int direction) {
    return QString::asprintf(format, ParseDouble(edit->text()) + direction * step);
  });
}

int StepIntEditByKey(QEvent* event, QLineEdit* edit, QWidget* dialog, const ApplyCallback& apply,
                     int step) {
  return StepEditByKey(event, edit, dialog, apply, step != 0, [&](int direction) {
    // A step past the largest or smallest number stops there.
    const int64_t stepped = int64_t{ParseInt(edit->text())} + int64_t{direction} * step;
    // The sum is formed in 64 bits and clamped before the cast, so Up on "2147483647" leaves that
    // number standing.
    return FormatInt(static_cast<int>(std::clamp<int64_t>(stepped, INT32_MIN, INT32_MAX)));
  });
}

// Turns a table of name and pattern pairs into Qt's form: "Images|*.bmp;*.png||" becomes "Images
// (*.bmp *.png)".
QString QtFileFilter(const QString& table) {
  const QStringList parts = table.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList filters;
  // The bound i + 1 drops a last name that has no patterns.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    // A name with a bracket is taken to carry its patterns already, so the second part of its pair
    // is not used.
    if (name.contains(QLatin1Char('('))) {
      filters << name;
    } else {
      QString patterns = parts[i + 1];
      patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
      filters << name + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
  }
  return filters.join(QStringLiteral(";;"));
}

// Expects the filter in Qt's form, with ";;" between entries, as QtFileFilter makes it. When the
// user cancels, the answer is 0 and the path keeps its old content.
int PickFileName(QString* path, bool open, QWidget* parent, const QString& filter,
                 const QString& defaultExtension, const QString& title, int filterIndex) {
  QFileDialog dialog(parent, title, QString(), filter);
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // The overwrite question is the caller's.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setDefaultSuffix(defaultExtension);
  const QStringList filters = filter.split(QStringLiteral(";;"));
  // filterIndex counts from 1; a value outside the list leaves the dialog's own first choice.
  if (filterIndex >= 1 && filterIndex <= filters.size())
    dialog.selectNameFilter(filters[filterIndex - 1]);
  if (!path->isEmpty()) dialog.selectFile(*path);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  *path = dialog.selectedFiles().first();
  return 1;
}

int PickFileNames(QStringList* list, QWidget* parent, const QString& initialFolder,
                  const QString& filter, const QString& defaultExtension, const QString& title,
                  int filterIndex) {
  QFileDialog dialog(parent, title, initialFolder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setDefaultSuffix(defaultExtension);
  const QStringList filters = filter.split(QStringLiteral(";;"));
  if (filterIndex >= 1 && filterIndex <= filters.size())
    dialog.selectNameFilter(filters[filterIndex - 1]);
  // Cancelling returns before the list is cleared, so the caller keeps its earlier selection.
  if (dialog.exec() != QDialog::Accepted) return 0;
  list->clear();
  *list = dialog.selectedFiles();
  return 1;
}

int BrowseFolder(const BrowseFolderParam& param, QWidget* parent, QString* folder) {
  const QString title = QString::fromUtf16(param.title);
  QFileDialog dialog(parent, title, QString::fromUtf16(param.initialFolder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // The title followed by the folder chosen so far.
  QObject::connect(
      &dialog, &QFileDialog::currentChanged, &dialog, [&dialog, title](const QString& p) {
        // The label is cut to 388 characters, title included, so a long path loses its end.
        dialog.setLabelText(QFileDialog::LookIn, (title + QLatin1Char(' ') + p).left(388));
      });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  *folder = dialog.selectedFiles().first();
  return 1;
}

QString SkinFileName(int index) {
  if (index < 1 || index > 7) return QString();
  return QString::fromLatin1(kSkinFiles[index]);
}

// Applies a skin to the whole application and returns the number that took effect. An index
// outside 0 to 7 or a file that cannot be opened gives 0, which removes the style sheet.
int LoadSkin(int index, const QString& folder, const QString& key, const QString& value) {
  if (index < 0 || index > 7) index = 0;
  QString sheet;
  if (index != 0) {
    QFile file(folder + QLatin1Char('/') + SkinFileName(index));
    if (file.open(QIODevice::ReadOnly)) {
      sheet = QString::fromUtf8(file.readAll());
    } else {
      index = 0;
    }
  }
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    app->setStyleSheet(index != 0 ? sheet : QString());
  }
  // Stores the number after any fallback, so a skin that failed to open is recorded as 0. Without
  // a key or a value name nothing is stored.
  if (!key.isEmpty() && !value.isEmpty())
    WriteRegistryDword(key, value, static_cast<uint32_t>(index));
  return index;
}

int CDibSection::Create(int width, int height, int bitsPerPixel, bool topDown) {
  if (width <= 0 || height <= 0 || bitsPerPixel < 8) return 0;
  // An invalid size has already returned and kept the old bitmap; from here on it is gone, even if
  // the new one cannot be made.
  Release();
  const QImage::Format format = DibFormat(bitsPerPixel);
  if (format == QImage::Format_Invalid) return 0;
  image_ = QImage(width, height, format);
  if (image_.isNull()) return 0;
  // Eight bits is the only depth that gets here below 16. The grey table makes each pixel's byte
  // its brightness.
  if (bitsPerPixel < 16) {
    QList<QRgb> grey;
    for (int i = 0; i < 256; ++i) grey.push_back(qRgb(i, i, i));
    image_.setColorTable(grey);
  }
  // A new QImage holds undefined pixels until it is filled.
  image_.fill(0);
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and give a
  // stride of 16.
  stride_ = (width * (bitsPerPixel / 8) + 3) / 4 * 4;
  topDown_ = topDown;
  return 1;
}

void CDibSection::Release() {
  image_ = QImage();
  stride_ = 0;
  topDown_ = false;
}

QRect CDibSection::MagnifierSource(const QRect& target, int dx, int dy) const {
  const int w = Width(), h = Height();
  // The source window is half as large as the target, so the picture appears at twice its size.
  const int sw = target.width() / 2, sh = target.height() / 2;
  if (sw <= 0 || sh <= 0) return QRect();
  // Past a quarter of the target the window moves with the cursor, scaled so that the target's
  // right edge leads to the bitmap's end. With w = 900 and a target of 400, sw is 200: dx = 250
  // gives 100 * 900 / 200 = 450, and dx = 400 gives 900, which the next line pulls back to 700.
  int left = dx <= sw / 2 ? 0 : ((dx - sw / 2) * 2 / 3) * w / sw;
  if (left + sw > w) left = w - sw;
  // The lower edge of the source window, counted from the bitmap's last row.
  int lower;
  if (!topDown_) {
    lower = ((dy - sh / 2) * 2 / 3) * h / sh;
    if (lower + sh > h) lower = h - sh;
    if (lower < 0) lower = 0;
  } else {
    lower = h - ((dy * 2) / 3) * h / sh;
    if (lower < 0) lower = 0;
    if (lower + sh > h) lower = h - sh;
  }
  // Turns the distance from the last row into a top row: with h = 600, sh = 150 and lower = 450,
  // the top is 0.
  return QRect(left, h - lower - sh, sw, sh);
}

int CDibSection::Paint(QPainter* painter, QWidget* window, const QRect& target,
                       const QColor& background) {
  if (image_.isNull() || painter == nullptr || target.isEmpty()) return 0;
  // Rows of a bottom-up bitmap lie last row first.
  const QImage shown = topDown_ ? image_ : image_.mirrored(false, true);
  // Without smoothing, magnified pixels keep their hard edges.
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (window != nullptr) {
    // The target must be in the window's own coordinates, since the cursor is converted to them
    // before the comparison.
    const QPoint cursor = window->mapFromGlobal(QCursor::pos());
    if (target.contains(cursor)) {
      const QRect source =
          MagnifierSource(target, cursor.x() - target.left(), cursor.y() - target.top());
      painter->drawImage(target, shown, source);
      return 1;
    }
  }
  // FitRect changes its argument, and the full target is still needed for the bands.
  QRect fitted = target;
  if (FitRect(&fitted, Width(), Height()) != 1) return 0;
  // The two bands the picture leaves uncovered.
  if (fitted.left() > target.left()) {
    // QRect's right edge is the last column inside it, hence the + 1 for the second band. A square
    // picture in a 400 by 200 target at 0 covers columns 100 to 299, leaving 100 columns on each
    // side.
    painter->fillRect(
        QRect(target.left(), target.top(), fitted.left() - target.left(), target.height()),
        background);
    painter->fillRect(
        QRect(fitted.right() + 1, target.top(), target.right() - fitted.right(), target.height()),
        background);
  } else {
    painter->fillRect(
        QRect(target.left(), target.top(), target.width(), fitted.top() - target.top()),
        background);
    painter->fillRect(QRect(target.left(), fitted.bottom() + 1, target.width(),
                            target.bottom() - fitted.bottom()),
                      background);
  }
  painter->drawImage(fitted, shown);
  return 1;
}

// Builds an image from a bitmap header and its pixels, or an empty one for what it cannot show.
// The caller must supply the 40-byte header and, at 8 bits, the 256 colours behind it; available
// limits only the pixels.
QImage DibImage(const uint8_t* dib, const uint8_t* pixels, size_t available) {
  if (dib == nullptr || pixels == nullptr) return {};
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  uint32_t compression = 0;
  // The fields are copied out byte by byte because the header may lie at any address.
  std::memcpy(&width, dib + 4, 4);
  std::memcpy(&height, dib + 8, 4);
  std::memcpy(&bits, dib + 14, 2);
  std::memcpy(&compression, dib + 16, 4);
  constexpr int32_t kLargest = 1 << 15;
  // The height's lower limit is checked before its sign is turned below, which would overflow for
  // the smallest integer. Only uncompressed bitmaps pass.
  if (width <= 0 || height == 0 || height < -kLargest || height > kLargest || width > kLargest ||
      compression != 0) {
    return {};
  }
  const QImage::Format format = DibFormat(bits);
  if (format == QImage::Format_Invalid) return {};
  const int rows = height < 0 ? -height : height;
  // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, which gives 16 bytes.
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  if (stride * static_cast<size_t>(rows) > available) return {};
  // This constructor uses the caller's pixels without copying them, so the buffer must outlive a
  // top-down image that is returned as it stands.
  QImage image(pixels, width, rows, static_cast<qsizetype>(stride), format);
  if (bits == 8) {
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
      const uint8_t* entry = dib + 40 + 4 * i;
      // A colour entry holds blue, green, red and an unused byte, so the order is turned round for
      // qRgb.
      table[i] = qRgb(entry[2], entry[1], entry[0]);
    }
    image.setColorTable(table);
  }
  // A bottom-up bitmap stores its last row first.
  return height > 0 ? image.mirrored(false, true) : image;
}

// Shrinks the rectangle to the largest centred one with the picture's proportions. On a 0 answer
// it is left unchanged.
int FitRect(QRect* rect, int width, int height) {
  if (width <= 0 || height <= 0 || rect == nullptr || rect->isEmpty()) return 0;
  const double r = static_cast<double>(width) / height;
  const int rw = rect->width(), rh = rect->height();
  // A size rounded up only when it all but reaches the next pixel.
  const auto round = [](double v) {
    // 224.995 becomes 225, while 224.5 becomes 224.
    const double whole = std::floor(v);
    return static_cast<int>(v - whole > 0.99 ? whole + 1 : whole);
  };
  int w = rw, h = rh;
  if (r >= 1) {
    // A wide picture takes the full width first: 1920 by 1080 in 400 by 300 gives 400 by 225. If
    // the height does not fit, the height decides: a square in 400 by 200 first asks for 400 rows
    // and ends as 200 by 200.
    h = round(rw / r);
    if (h > rh) {
      h = rh;
      w = round(rh * r);
    }
  } else {
    w = round(rh * r);
    if (w > rw) {
      w = rw;
      h = round(rw / r);
    }
  }
  const int left = rect->left() + (rw - w) / 2;
  const int top = rect->top() + (rh - h) / 2;
  *rect = QRect(left, top, w, h);
  return 1;
}

int WriteRegistryDword(const QString& key, const QString& name, uint32_t value) {
  std::unique_ptr<QSettings> s(OpenKey(key));
  s->setValue(name, value);
  // Writing at once, and not when the object is destroyed, lets the status below report a failed
  // write.
  s->sync();
  return s->status() == QSettings::NoError ? 1 : 0;
}

int WriteRegistryString(const QString& key, const QString& name, const QString& text) {
  std::unique_ptr<QSettings> s(OpenKey(key));
  s->setValue(name, text);
  s->sync();
  return s->status() == QSettings::NoError ? 1 : 0;
}

int ReadRegistryDword(const QString& key, const QString& name, uint32_t* value) {
  std::unique_ptr<QSettings> s(OpenKey(key));
  if (!s->contains(name)) return 0;
  bool ok = false;
  // Read as 64 bits so that the whole unsigned range fits; a stored -1 comes out as 4294967295. A
  // text that is no number returns 0 and leaves the caller's value alone.
  const qlonglong v = s->value(name).toLongLong(&ok);
  if (!ok) return 0;
  *value = static_cast<uint32_t>(v);
  return 1;
}

int ReadRegistryString(const QString& key, const QString& name, char16_t* buffer, int capacity) {
  std::unique_ptr<QSettings> s(OpenKey(key));
  if (!s->contains(name) || buffer == nullptr) return 0;
  const QString text = s->value(name).toString();
  // The capacity counts characters and includes the closing zero: "abc" needs 4. A text that does
  // not fit is not cut; the buffer stays untouched.
  if (text.size() + 1 > capacity) return 0;
  std::memcpy(buffer, text.utf16(), static_cast<size_t>(text.size()) * sizeof(char16_t));
  buffer[text.size()] = 0;
  return 1;
}

void QuietChildren(QWidget* widget) {
  // findChildren also finds nested children. The widget itself keeps its signals, as do children
  // added later, and nothing here lifts the block again.
  for (QWidget* child : widget->findChildren<QWidget*>()) child->blockSignals(true);
}

}  // namespace lumadesk

#pragma once
// Chores every dialog of the desktop program shares: numeric edits that are parsed, clamped,
// reformatted and stepped by keys and the mouse wheel; file and folder pickers; the window skin;
// a bitmap that shows camera and content images fitted into a rectangle with a magnifier under
// the cursor; and the per-user values (QSettings in INI form under the user's config folder, in
// place of the registry).
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QColor;
class QEvent;
class QLineEdit;
class QPainter;
class QWidget;

namespace lumadesk {

// The nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3).
// Blocks the signals of every widget inside widget, for its destructor: the children it deletes
// last (an edit losing its focus, a list losing its rows) would otherwise call a window whose
// own part has ended.
void QuietChildren(QWidget* widget);

int32_t RoundToInt(double value);
// The integer part of x, one more when its fraction is t or more, one less when it is -t or less
// (t = 0.9: 2.85 gives 2, 2.95 gives 3).
int32_t RoundWithThreshold(double x, double t);

// A size in dialog units in pixels of the widget's font: x = du * cx / 4, y = du * cy / 8, cx the
// font's average character width and cy its height.
QSize DialogUnitsToPixels(const QWidget* widget, int duX, int duY);

// Numeric edits. Each reads the edit's text, stores the number, writes it back and puts the
// caret at the end; true when the value changed.
bool ReadIntEditClamped(int* value, QLineEdit* edit, int minimum, int maximum);
bool ReadUIntEdit(int* value, QLineEdit* edit, bool raise, int minimum);
// format: a printf format for one double ("%6.3f").
bool ReadDoubleEdit(double* value, QLineEdit* edit, bool raise, double minimum, const char* format);
// A number or a ratio "a:b"; a result of 1e-7 or less is refused (the old value written back).
bool ReadRatioEdit(double* value, QLineEdit* edit);

// From a dialog's event filter: Enter applies, Up and Down step the edit, the wheel steps it
// (forward subtracts). 1 when the event was handled (the filter then swallows it).
using ApplyCallback = std::function<void()>;
int StepDoubleEditByKey(QEvent* event, QLineEdit* edit, QWidget* dialog, const ApplyCallback& apply,
                        double step, const char* format);
int StepIntEditByKey(QEvent* event, QLineEdit* edit, QWidget* dialog, const ApplyCallback& apply,
                     int step);

// A file filter of the Windows form ("name|pattern|name|pattern|", a pattern list of one filter
// separated by ';') in Qt's ("name (pattern);;name (pattern)"); a name that already shows its
// pattern in brackets stays as it is.
QString QtFileFilter(const QString& table);

// File pickers: 1 when the user chose, 0 when cancelled. filter in Qt's form ("Sets (*.lws)").
int PickFileName(QString* path, bool open, QWidget* parent, const QString& filter,
                 const QString& defaultExtension, const QString& title, int filterIndex);
int PickFileNames(QStringList* list, QWidget* parent, const QString& initialFolder,
                  const QString& filter, const QString& defaultExtension, const QString& title,
                  int filterIndex);
struct BrowseFolderParam {
  char16_t title[128];
  char16_t initialFolder[260];
};
// The folder picker that starts at the parameter's folder; 1 with *folder when chosen.
int BrowseFolder(const BrowseFolderParam& param, QWidget* parent, QString* folder);

// The skins: index 1..7 load a style sheet from folder (kSkinFiles), 0 switches skinning off.
// The index in use; stored as the DWORD value of key when both key and value are given.
int LoadSkin(int index, const QString& folder, const QString& key, const QString& value);
// The style-sheet file of a skin index, "" for 0 or an index outside 1..7.
QString SkinFileName(int index);

// An image shown fitted into a rectangle, with a magnifier under the cursor.
class CDibSection {
 public:
  // 1 made: width and height above 0, at least 8 bits per pixel (8, 16, 24 or 32).
  int Create(int width, int height, int bitsPerPixel, bool topDown);
  int Width() const { return image_.isNull() ? 0 : image_.width(); }
  int Height() const { return image_.isNull() ? 0 : image_.height(); }
  int Stride() const { return stride_; }
  bool TopDown() const { return topDown_; }
  uint8_t* Bits() { return image_.isNull() ? nullptr : image_.bits(); }
  void Release();
  // Fitted into target with the background in the uncovered bands, or with window given and
  // the cursor inside target, the magnifier. 0 without image or for an empty target.
  int Paint(QPainter* painter, QWidget* window, const QRect& target, const QColor& background);
  // The magnifier's source rectangle for a cursor at (dx, dy) from the target's corner.
  QRect MagnifierSource(const QRect& target, int dx, int dy) const;
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  int stride_ = 0;
  bool topDown_ = false;
};

// A packed bitmap as an image: dib starts with the 40-byte header (followed by the 256-entry
// palette for 8 bits per pixel), pixels holds available bytes of rows padded to 4 bytes, top-down
// when the height is negative. 8, 16, 24 and 32 bits per pixel without compression, each side at
// most 32768; null for anything else or for pixels shorter than the rows the header claims. A
// top-down picture is shown in place (the pixels must outlive the image), a bottom-up one copied.
QImage DibImage(const uint8_t* dib, const uint8_t* pixels, size_t available);

// Shrinks *rect to the largest centred rectangle of aspect width:height; 0 for a bad aspect or
// an empty rectangle.
int FitRect(QRect* rect, int width, int height);

// Per-user values. key is the registry form ("Software\Orvane\Orvane Lumadesk"): the part after
// "Software\" up to the next backslash is the organisation, the rest the application.
int WriteRegistryDword(const QString& key, const QString& name, uint32_t value);
int WriteRegistryString(const QString& key, const QString& name, const QString& text);
int ReadRegistryDword(const QString& key, const QString& name, uint32_t* value);
// Read only when the text fits capacity characters with its terminating zero.
int ReadRegistryString(const QString& key, const QString& name, char16_t* buffer, int capacity);

inline constexpr const char* kLumadeskRegistryKey = "Software\\Orvane\\Orvane Lumadesk";

}  // namespace lumadesk

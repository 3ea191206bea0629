#pragma once
// The list box whose entries may have several lines (texts with '\n' inside, such as the
// descriptions of displays): it draws each entry itself in its own colours, makes each entry as
// tall as its lines, keeps a sideways extent as wide as the longest line ever added (so that the
// list scrolls sideways), and scrolls three entries per turn of the mouse wheel.
#include <QColor>
#include <QFont>
#include <QListWidget>
#include <optional>

namespace lumadesk {

class CHListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit CHListBox(QWidget* parent = nullptr);
  ~CHListBox() override;

  // Adds an entry at the end and widens the extent for it; its index. Entries added any other
  // way do not widen the extent.
  int AddString(const QString& text);
  // No entries, and the extent back to 0.
  void ResetContent();
  // From now on the list draws with the window's font (the one its dialog gave it).
  void UseParentFont();
  // 1 + the number of '\n' in text.
  static int CountLines(const QString& text);
  // Widens the extent to text's longest line (the first of several as long) when that is wider.
  void UpdateHorizontalExtent(const QString& text);
  // The height of an entry of that text: (text height - 3) x its lines + 8. Only its first
  // kMeasuredChars characters are looked at.
  int MeasureItem(const QString& text) const;
  static constexpr int kMeasuredChars = 2047;

  // The selected entry, -1 for none; selects one (-1: none) without telling SelChange.
  int GetCurSel() const;
  void SetCurSel(int index);

  int Extent() const { return cxExtent; }
  bool HasOwnFont() const { return fontOwn.has_value(); }
  // The font entries are drawn and measured with.
  QFont DrawingFont() const { return fontOwn ? *fontOwn : font(); }

  const QColor crBackground;
  const QColor crSelectBack;
  const QColor crText;
  const QColor crSelectText;

 signals:
  // The user changed the selection (with the mouse or the keys).
  void SelChange();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class CHListBoxDelegate;
  std::optional<QFont> fontOwn;
  int cxExtent = 0;
  int quiet_ = 0;  // selection changes the list makes itself
};

}  // namespace lumadesk

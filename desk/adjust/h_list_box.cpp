/*
 * Shows text entries of one or more lines, with a delegate that asks the list for each entry's
 * size, colours and font. AddString feeds the widest extent so far into cxExtent, which the
 * delegate reports as every entry's width and which thereby sets the sideways scroll range. Each
 * change of the extent or font needs a new layout for the view to ask for sizes again. Selection
 * changes made by the list's own code run while quiet_ is raised, which keeps SelChange for the
 * user's.
 */
#include "desk/adjust/h_list_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>

namespace lumadesk {

// Draws and measures the list's entries as the list says.
class CHListBoxDelegate : public QStyledItemDelegate {
 public:
  // The list is also the QObject parent and deletes the delegate, so list_ needs no ownership of
  // its own.
  explicit CHListBoxDelegate(CHListBox* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return QSize(list_->cxExtent, list_->MeasureItem(index.data(Qt::DisplayRole).toString()));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!index.isValid()) return;
    // The entry reaches over the whole extent, also when the list is scrolled sideways.
    QRect rect = option.rect;
    // The left edge is negative when scrolled: with an extent of 300, a viewport of 200 and a
    // scroll of 100, the entry spans -100 to 200 and still fills the view.
    rect.setWidth(std::max(list_->viewport()->width(), list_->cxExtent));
    painter->save();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected) {
      painter->fillRect(rect, list_->crSelectBack);
      painter->setPen(list_->crSelectText);
      // A one pixel pen draws on the far side of a rectangle's right and bottom edges; one pixel
      // less keeps the frame inside the entry.
      painter->drawRect(rect.adjusted(0, 0, -1, -1));
    } else {
      painter->fillRect(rect, list_->crBackground);
      painter->setPen(list_->crText);
    }
    rect.setLeft(rect.left() + 2);
    rect.setTop(rect.top() + 3);
    painter->setBackgroundMode(Qt::TransparentMode);
    painter->setFont(list_->DrawingFont());
    const QString text = index.data(Qt::DisplayRole).toString();
    // TextSingleLine would print line breaks as spaces, so only texts without a break may take
    // this branch.
    if (CHListBox::CountLines(text) == 1) {
      painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else {
      painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    painter->restore();
  }

 private:
  CHListBox* list_;
};

namespace {

QFont OwnFont() {
  QFont font(QStringLiteral("Courier"));
  font.setPixelSize(15);
  font.setWeight(QFont::Medium);
  font.setStyleStrategy(QFont::PreferQuality);
  return font;
}

QPalette AppPalette() {
  return QApplication::palette();
}

}  // namespace

CHListBox::CHListBox(QWidget* parent)
    : QListWidget(parent),
      crBackground(AppPalette().color(QPalette::Base)),
      crSelectBack(AppPalette().color(QPalette::Highlight)),
      crText(AppPalette().color(QPalette::ButtonText)),
      crSelectText(AppPalette().color(QPalette::HighlightedText)),
      fontOwn(OwnFont()) {
  setItemDelegate(new CHListBoxDelegate(this));
  setUniformItemSizes(false);
  // Per item scrolling makes the vertical bar's value an entry number, which wheelEvent relies on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (quiet_ == 0) emit SelChange();
  });
}

CHListBox::~CHListBox() = default;

int CHListBox::AddString(const QString& text) {
  ++quiet_;
  addItem(text);
  --quiet_;
  const int index = count() - 1;
  if (index >= 0) UpdateHorizontalExtent(text);
  return index;
}

void CHListBox::ResetContent() {
  ++quiet_;
  clear();
  --quiet_;
  // The extent otherwise only grows, so emptying the list is where it can narrow again.
  cxExtent = 0;
  doItemsLayout();
}

// The recorded extent is not measured again, so call this before adding entries.
void CHListBox::UseParentFont() {
  fontOwn.reset();
  doItemsLayout();
  viewport()->update();
}

int CHListBox::CountLines(const QString& text) {
  return 1 + static_cast<int>(text.count(QLatin1Char('\n')));
}

void CHListBox::UpdateHorizontalExtent(const QString& text) {
  // The longest line by characters; the first of several as long.
  QStringView longest;
  for (const QStringView line : QStringView(text).split(u'\n')) {
    // The strict comparison keeps the first of equally long lines. Empty lines never replace the
    // null start value, so a text made only of breaks falls through to being measured whole.
    if (line.size() > longest.size()) longest = line;
  }
  if (longest.isNull()) longest = QStringView(text);
  const int width = QFontMetrics(DrawingFont()).horizontalAdvance(longest.toString()) + 3 * 1;
  if (width > cxExtent) {
    cxExtent = width;
    doItemsLayout();
  }
}

int CHListBox::MeasureItem(const QString& text) const {
  // The text height of the window itself, whatever font the entries are drawn in.
  const int height = QFontMetrics(font()).height();
  // With a font height of 18, an entry of two lines gets (18 - 3) * 2 + 8 = 38 pixels.
  return (height - 3) * CountLines(text.left(kMeasuredChars)) + 8;
}

// Reads the selection and not the current row, because clearSelection leaves the current row in
// place.
int CHListBox::GetCurSel() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.front());
}

void CHListBox::SetCurSel(int index) {
  // The selection signal arrives during the calls below, so the counter has to stay raised until
  // they return.
  ++quiet_;
  if (index < 0 || index >= count()) {
    clearSelection();
  } else {
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  }
  --quiet_;
}

void CHListBox::wheelEvent(QWheelEvent* event) {
  // Three entries a notch, however fast the wheel turns; the wheel never reaches the base.
  event->accept();
  if (count() < 2) return;
  QScrollBar* bar = verticalScrollBar();
  const int top = bar->value();
  const int last = count() - 1;
  const int delta = event->angleDelta().y();
  // Only the direction counts, not the size of the turn: from entry 1 an upward turn stops at 0.
  // The scroll bar itself limits the value to its maximum.
  bar->setValue(delta > 0 ? std::max(top - 3, 0) : std::min(top + 3, last));
}

// An existing selection is set again unchanged. In an empty list index 0 is out of range, so
// SetCurSel just clears the selection.
void CHListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // A list without a selection gets its first entry selected.
  SetCurSel(std::max(GetCurSel(), 0));
}

}  // namespace lumadesk

#include "platform/ui/Grid.h"

#include "platform/MessageBox.h"
#include "platform/NumberText.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <tuple>
#include <unordered_map>

namespace platform {

namespace {
constexpr GridColor kWhite = 0xFFFFFF;
constexpr GridColor kDefault = 0xFFFFFFFFu;  // "not set": white background, black text

QColor ToQColor(GridColor c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) nl = s.size();
    std::string line = s.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = nl + 1;
  }
  return out;
}

Qt::Alignment ToQtAlign(unsigned a, int type) {
  Qt::Alignment q;
  if (a & kGridAlignRight)
    q |= Qt::AlignRight;
  else if (a & kGridAlignCenter)
    q |= Qt::AlignHCenter;
  else if ((a & kGridAlignLeft) || type != kGridButton)
    q |= Qt::AlignLeft;
  else
    q |= Qt::AlignHCenter;
  if (a & kGridAlignTop)
    q |= Qt::AlignTop;
  else if (a & kGridAlignBottom)
    q |= Qt::AlignBottom;
  else
    q |= Qt::AlignVCenter;
  return q;
}
}  // namespace

struct GridStyle {
  GridColor back = kDefault;
  GridColor fore = kDefault;
  int font = -1;
  unsigned align = 0;
  int type = kGridText;
  unsigned ex = 0;
  int valueKind = kGridValueAuto;
  auto Key() const { return std::make_tuple(back, fore, font, align, type, ex, valueKind); }
};

// A cell holds a text, or a number that becomes text only when it is read or
// painted (large numeric sheets then cost no formatting until seen).
struct GridCellData {
  std::unique_ptr<std::string> str;  // null: empty (most cells of a large sheet)
  double number = 0;
  int style = 0;
  bool isNumber = false;
  std::string Text() const {
    if (isNumber) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.10g", number);
      return buf;
    }
    return str ? *str : std::string();
  }
  void SetText(const std::string& t) {
    isNumber = false;
    if (t.empty())
      str.reset();
    else if (str)
      *str = t;
    else
      str = std::make_unique<std::string>(t);
  }
};

struct GridJoin {
  int c0;
  long r0;
  int c1;
  long r1;
};

struct GridSheet {
  long rows = 0;
  int cols = 0;
  int defRowHeight = 20;
  int defColWidth = 64;
  int sideWidth = 40;
  int topHeight = 20;
  int lockedCols = 0;
  long lockedRows = 0;
  int defFont = -1;
  std::vector<GridCellData> cells;  // row-major
  std::vector<GridCellData> top;    // per column
  std::vector<GridCellData> side;   // per row
  GridCellData corner;
  int scrollX = 0, scrollY = 0;  // where the view stood when it last showed this sheet
  std::unordered_map<long, int> rowHeights;
  std::unordered_map<int, int> colWidths;
  std::unordered_map<long long, std::string> labels;
  std::vector<GridJoin> joins;

  GridCellData* At(int col, long row) {
    if (row < -1 || row >= rows || col < -1 || col >= cols) return nullptr;
    if (row == -1 && col == -1) return &corner;
    if (row == -1) return &top[size_t(col)];
    if (col == -1) return &side[size_t(row)];
    return &cells[size_t(row) * size_t(cols) + size_t(col)];
  }
  const GridCellData* At(int col, long row) const {
    return const_cast<GridSheet*>(this)->At(col, row);
  }
  static long long LabelKey(int col, long row) {
    return (static_cast<long long>(row + 1) << 20) | static_cast<long long>(col + 1);
  }
  void Resize(long newRows, int newCols) {
    if (newCols != cols) {
      std::vector<GridCellData> n(size_t(rows) * size_t(newCols));
      int keep = std::min(cols, newCols);
      for (long r = 0; r < rows; ++r)
        for (int c = 0; c < keep; ++c)
          n[size_t(r) * size_t(newCols) + size_t(c)] =
              std::move(cells[size_t(r) * size_t(cols) + size_t(c)]);
      cells.swap(n);
      cols = newCols;
      top.resize(size_t(cols));
    }
    rows = newRows;
    cells.resize(size_t(rows) * size_t(cols));
    side.resize(size_t(rows));
    for (auto it = labels.begin(); it != labels.end();) {
      long r = long(it->first >> 20) - 1;
      int c = int(it->first & 0xFFFFF) - 1;
      if (r >= rows || c >= cols)
        it = labels.erase(it);
      else
        ++it;
    }
    joins.erase(std::remove_if(joins.begin(), joins.end(),
                               [&](const GridJoin& j) { return j.r1 >= rows || j.c1 >= cols; }),
                joins.end());
  }
};

struct Grid::Impl {
  std::vector<GridSheet> sheets{1};
  std::vector<GridStyle> styles{GridStyle{}};
  std::map<std::tuple<GridColor, GridColor, int, unsigned, int, unsigned, int>, int> styleIndex{
      {GridStyle{}.Key(), 0}};
  struct FontSpec {
    std::string face;
    int height;
    int weight;
  };
  std::vector<FontSpec> fonts;
  // Last editor commit, for undo.
  struct Undo {
    int sheet = -1, col = 0;
    long row = 0;
    std::string oldText;
  } undo;
  // Editing state.
  int editCol = -1;
  long editRow = -1;
  int pendingKey = 0;
  int committedCol = -1;
  // A pressed button.
  int pressCol = -1;
  long pressRow = -1;

  GridSheet& Sheet(int i) { return sheets[size_t(i)]; }

  int Intern(const GridStyle& s) {
    auto key = s.Key();
    auto it = styleIndex.find(key);
    if (it != styleIndex.end()) return it->second;
    styles.push_back(s);
    int id = int(styles.size()) - 1;
    styleIndex.emplace(key, id);
    return id;
  }

  QFont FontOf(int index) const {
    QFont f;
    if (index < 0 || index >= int(fonts.size())) return f;
    const FontSpec& s = fonts[size_t(index)];
    f.setFamily(QString::fromStdString(s.face));
    if (s.height > 0) f.setPixelSize(s.height);
    f.setWeight(QFont::Weight(std::clamp(s.weight, 100, 900)));
    return f;
  }
};

// ---------------------------------------------------------------- the model

class GridModel : public QAbstractTableModel {
public:
  explicit GridModel(Grid* g) : QAbstractTableModel(g), grid_(g) {}
  GridSheet& S() const { return grid_->impl().Sheet(grid_->GetSheetNumber()); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(S().rows);
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : S().cols;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const GridCellData* c = S().At(index.column(), index.row());
    if (!c) return {};
    return CellData(*c, index.column(), index.row(), role);
  }
  QVariant CellData(const GridCellData& c, int col, long row, int role) const {
    const Grid::Impl& im = grid_->impl();
    const GridStyle& st = im.styles[size_t(c.style)];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        if (st.type == kGridCheckBox) {
          auto it = S().labels.find(GridSheet::LabelKey(col, row));
          return it == S().labels.end() ? QString() : QString::fromStdString(it->second);
        }
        return QString::fromStdString(c.Text());
      case Qt::BackgroundRole: return QBrush(ToQColor(st.back == kDefault ? kWhite : st.back));
      case Qt::ForegroundRole: return QBrush(ToQColor(st.fore == kDefault ? 0 : st.fore));
      case Qt::FontRole: {
        int f = st.font >= 0 ? st.font : S().defFont;
        if (f >= 0) return im.FontOf(f);
        return {};
      }
      case Qt::TextAlignmentRole: return int(ToQtAlign(st.align, st.type));
      case Qt::CheckStateRole:
        if (st.type == kGridCheckBox) return c.Text() == "1" ? Qt::Checked : Qt::Unchecked;
        return {};
      default: return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    const GridCellData* c = o == Qt::Horizontal ? S().At(section, -1) : S().At(-1, section);
    if (!c) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(c->Text());
    if (role == Qt::TextAlignmentRole && o == Qt::Horizontal) {
      // A heading longer than its column (a sheet's title) reads from its start.
      const QFontMetrics fm(QApplication::font());
      if (fm.horizontalAdvance(QString::fromStdString(c->Text())) > grid_->GetColWidth(section) - 6)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
      return {};
    }
    if (role == Qt::ForegroundRole) {
      const GridStyle& st = grid_->impl().styles[size_t(c->style)];
      if (st.fore != kDefault) return QBrush(ToQColor(st.fore));
    }
    return {};
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void ChangedAll() {
    if (S().rows > 0 && S().cols > 0)
      emit dataChanged(index(0, 0), index(int(S().rows) - 1, S().cols - 1));
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, S().cols - 1));
    emit headerDataChanged(Qt::Vertical, 0, int(std::max(0L, S().rows - 1)));
  }

private:
  Grid* grid_;
};

// ---------------------------------------------------------------- the delegate

class GridDelegate : public QStyledItemDelegate {
public:
  GridDelegate(Grid* g, QObject* parent) : QStyledItemDelegate(parent), grid_(g) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    Grid::Impl& im = grid_->impl();
    GridSheet& s = im.Sheet(grid_->GetSheetNumber());
    const GridCellData* c = s.At(index.column(), index.row());
    if (!c) return;
    const GridStyle& st = im.styles[size_t(c->style)];
    QRect r = option.rect;
    QColor back = ToQColor(st.back == kDefault ? kWhite : st.back);
    bool selected = option.state & QStyle::State_Selected;
    p->save();
    p->fillRect(r, selected ? back.darker(115) : back);
    QFont font = option.font;
    int fi = st.font >= 0 ? st.font : s.defFont;
    if (fi >= 0) font = im.FontOf(fi);
    p->setFont(font);
    p->setPen(ToQColor(st.fore == kDefault ? 0 : st.fore));
    // A joined cell that runs on under a locked pane's edge lays its text out
    // over the whole join, as the table beside it does, so that the text
    // reads on across the edge (no word wrapped away in the narrower pane).
    int fullWidth = r.width();
    for (const GridJoin& j : s.joins)
      if (j.c0 == index.column() && j.r0 == index.row() && j.c1 > j.c0) {
        fullWidth = 0;
        for (int k = j.c0; k <= j.c1; ++k) fullWidth += grid_->GetColWidth(k);
        fullWidth = std::max(fullWidth, r.width());
      }
    p->setClipRect(r);
    QRect tr = QRect(r.left(), r.top(), fullWidth, r.height()).adjusted(3, 1, -3, -1);
    Qt::Alignment al = ToQtAlign(st.align, st.type);
    int flags = int(al) | ((st.align & kGridAlignMultiLine) ? Qt::TextWordWrap : 0);
    const std::string cellText = c->Text();
    QString text = QString::fromStdString(cellText);
    switch (st.type) {
      case kGridButton:
      case kGridEllipsis: {
        p->setPen(QColor(128, 128, 128));
        p->drawRect(r.adjusted(1, 1, -2, -2));
        p->setPen(ToQColor(st.fore == kDefault ? 0 : st.fore));
        if (st.type == kGridEllipsis) {
          QRect br(r.right() - 16, r.top() + 2, 14, r.height() - 4);
          p->drawText(br, Qt::AlignCenter, "...");
          tr.setRight(br.left() - 2);
        }
        p->drawText(tr, flags, text);
        break;
      }
      case kGridCheckBox: {
        int box = std::min(13, r.height() - 4);
        QRect b(r.left() + 3, r.center().y() - box / 2, box, box);
        p->setPen(QColor(64, 64, 64));
        p->fillRect(b, Qt::white);
        p->drawRect(b);
        if (cellText == "1") {
          QPen pen(Qt::black, 2);
          p->setPen(pen);
          p->drawLine(b.left() + 2, b.center().y(), b.center().x(), b.bottom() - 2);
          p->drawLine(b.center().x(), b.bottom() - 2, b.right() - 2, b.top() + 2);
        }
        p->setPen(ToQColor(st.fore == kDefault ? 0 : st.fore));
        auto it = s.labels.find(GridSheet::LabelKey(index.column(), index.row()));
        if (it != s.labels.end())
          p->drawText(tr.adjusted(box + 5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::fromStdString(it->second));
        break;
      }
      case kGridRadio: {
        auto it = s.labels.find(GridSheet::LabelKey(index.column(), index.row()));
        std::vector<std::string> lines =
            it == s.labels.end() ? std::vector<std::string>{} : SplitLines(it->second);
        int n = std::max<int>(1, int(lines.size()));
        int lh = r.height() / n;
        for (int i = 0; i < int(lines.size()); ++i) {
          QRect lr(r.left(), r.top() + i * lh, r.width(), lh);
          int d = std::min(11, lh - 4);
          QRect dot(lr.left() + 3, lr.center().y() - d / 2, d, d);
          p->setPen(QColor(64, 64, 64));
          p->setBrush(Qt::white);
          p->drawEllipse(dot);
          if (lines[size_t(i)] == cellText) {
            p->setBrush(Qt::black);
            p->drawEllipse(dot.adjusted(3, 3, -3, -3));
          }
          p->setBrush(Qt::NoBrush);
          p->setPen(ToQColor(st.fore == kDefault ? 0 : st.fore));
          p->drawText(lr.adjusted(d + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::fromStdString(lines[size_t(i)]));
        }
        break;
      }
      case kGridDropList: {
        QRect ar(r.right() - 14, r.top() + 2, 12, r.height() - 4);
        p->drawText(tr.adjusted(0, 0, -14, 0), flags, text);
        QPolygon tri;
        tri << QPoint(ar.left() + 2, ar.center().y() - 2)
            << QPoint(ar.right() - 2, ar.center().y() - 2)
            << QPoint(ar.center().x(), ar.center().y() + 3);
        p->setBrush(QColor(64, 64, 64));
        p->drawPolygon(tri);
        break;
      }
      case kGridSpin: {
        QRect ar(r.right() - 12, r.top(), 12, r.height());
        p->drawText(tr.adjusted(0, 0, -12, 0), flags, text);
        p->setPen(QColor(96, 96, 96));
        p->drawRect(ar.adjusted(0, 0, -1, -1));
        p->drawLine(ar.left(), ar.center().y(), ar.right(), ar.center().y());
        p->drawText(QRect(ar.left(), ar.top(), ar.width(), ar.height() / 2), Qt::AlignCenter, "+");
        p->drawText(QRect(ar.left(), ar.center().y(), ar.width(), ar.height() / 2), Qt::AlignCenter,
                    "-");
        break;
      }
      case kGridSlider: {
        bool ok = false;
        double v = QString::fromStdString(cellText).toDouble(&ok);
        v = ok ? std::clamp(v, 0.0, 100.0) : 0.0;
        int y = r.center().y();
        p->setPen(QColor(96, 96, 96));
        p->drawLine(r.left() + 4, y, r.right() - 4, y);
        int x = r.left() + 4 + int((r.width() - 8) * v / 100.0);
        p->setBrush(QColor(200, 200, 220));
        p->drawRect(x - 3, r.top() + 2, 6, r.height() - 4);
        break;
      }
      default: p->drawText(tr, flags, text); break;
    }
    p->setPen(QColor(192, 192, 192));
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->drawLine(r.topRight(), r.bottomRight());
    if ((option.state & QStyle::State_HasFocus) && !(st.ex & 1)) {
      p->setPen(QPen(Qt::black, 1, Qt::DotLine));
      p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    p->restore();
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    Grid::Impl& im = grid_->impl();
    GridSheet& s = im.Sheet(grid_->GetSheetNumber());
    const GridCellData* c = s.At(index.column(), index.row());
    int type = c ? im.styles[size_t(c->style)].type : kGridText;
    if (type == kGridDropList) {
      auto* combo = new QComboBox(parent);
      auto it = s.labels.find(GridSheet::LabelKey(index.column(), index.row()));
      if (it != s.labels.end())
        for (const std::string& line : SplitLines(it->second))
          combo->addItem(QString::fromStdString(line));
      // A line chosen from the list is the cell's choice at once (the kit
      // notifies on the choice, not when the focus leaves the cell later).
      auto* self = const_cast<GridDelegate*>(this);
      connect(combo, &QComboBox::activated, combo, [self, combo] {
        emit self->commitData(combo);
        emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
      });
      return combo;
    }
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    return e;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // The view refreshes open editors on every data change; only the first
    // call fills the editor, so typing is never overwritten.
    if (editor->property("lvFilled").toBool()) return;
    editor->setProperty("lvFilled", true);
    Grid::Impl& im = grid_->impl();
    const GridCellData* c = im.Sheet(grid_->GetSheetNumber()).At(index.column(), index.row());
    QString text = c ? QString::fromStdString(c->Text()) : QString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      int i = combo->findText(text);
      combo->setCurrentIndex(i >= 0 ? i : 0);
      return;
    }
    static_cast<QLineEdit*>(editor)->setText(text);
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      text = combo->currentText();
    else
      text = static_cast<QLineEdit*>(editor)->text();
    grid_->CommitEditorText(index.column(), index.row(), text.toStdString(), false);
  }

private:
  Grid* grid_;
};

// ---------------------------------------------------------------- the view

class GridTable : public QTableView {
public:
  explicit GridTable(Grid* g) : QTableView(g), grid_(g) {}

protected:
  void keyPressEvent(QKeyEvent* e) override {
    Grid::Impl& im = grid_->impl();
    int col = currentIndex().column();
    long row = currentIndex().row();
    if (e->matches(QKeySequence::Copy))
      return void(grid_->RunMenuItem(col, row, kGridSectionCells, 1002));
    if (e->matches(QKeySequence::Cut))
      return void(grid_->RunMenuItem(col, row, kGridSectionCells, 1001));
    if (e->matches(QKeySequence::Paste))
      return void(grid_->RunMenuItem(col, row, kGridSectionCells, 1003));
    if (e->matches(QKeySequence::Undo)) return void(grid_->UndoLastEdit());
    if (!currentIndex().isValid()) return QTableView::keyPressEvent(e);
    {
      // A key on any part of joined cells acts on the cell they show.
      int sc = col;
      long sr = row;
      grid_->GetJoinStartCell(col, row, &sc, &sr);
      col = sc;
      row = sr;
    }
    const GridCellData* c = im.Sheet(grid_->GetSheetNumber()).At(col, row);
    int type = c ? im.styles[size_t(c->style)].type : kGridText;
    switch (e->key()) {
      case Qt::Key_F2: grid_->StartEdit(col, row); return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // A button takes Enter as the click of the mouse: pressed and released.
        if (type == kGridCheckBox || type == kGridDropList || type == kGridButton ||
            type == kGridEllipsis)
          grid_->ClickCell(col, row);
        else
          grid_->StartEdit(col, row);
        return;
      case Qt::Key_Space:
        if (type == kGridCheckBox || type == kGridButton || type == kGridEllipsis)
          return void(grid_->ClickCell(col, row));
        break;
      case Qt::Key_F4:
        if (type == kGridDropList) return void(grid_->ClickCell(col, row));
        break;
      case Qt::Key_Down:
        if (type == kGridDropList && (e->modifiers() & Qt::AltModifier))
          return void(grid_->ClickCell(col, row));
        break;
      default: break;
    }
    QString t = e->text();
    if (!t.isEmpty() && t[0].isPrint() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      int key = t[0].unicode();
      grid_->OnCharDown(&key, false);
      return;
    }
    QTableView::keyPressEvent(e);
  }
  void wheelEvent(QWheelEvent* e) override {
    // A locked pane never scrolls on its own: the wheel turns the table,
    // which the pane follows, so that every column shows the same rows.
    if (focusPolicy() == Qt::NoFocus) {
      QWheelEvent turned(grid_->table_->viewport()->mapFromGlobal(e->globalPosition()),
                         e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(),
                         e->modifiers(), e->phase(), e->inverted(), e->source());
      QApplication::sendEvent(grid_->table_->viewport(), &turned);
      e->accept();
      return;
    }
    QTableView::wheelEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QModelIndex i = indexAt(e->pos());
    if (i.isValid()) grid_->OnDClicked(i.column(), i.row());
  }
  void mousePressEvent(QMouseEvent* e) override {
    QTableView::mousePressEvent(e);
    // A locked pane takes no focus of its own: the keys go to the sheet.
    if (focusPolicy() == Qt::NoFocus) grid_->setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    QModelIndex i = indexAt(e->pos());
    if (!i.isValid()) return;
    pressPos_ = e->pos();
    grid_->OnLClicked(i.column(), i.row(), true);
    grid_->ButtonPress(i.column(), i.row());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QTableView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    QModelIndex i = indexAt(e->pos());
    Grid::Impl& im = grid_->impl();
    if (im.pressCol >= 0) {
      bool over = i.isValid() && i.column() == im.pressCol && i.row() == im.pressRow;
      grid_->ButtonRelease(im.pressCol, im.pressRow, over);
      return;
    }
    if (!i.isValid()) return;
    grid_->OnLClicked(i.column(), i.row(), false);
    const GridCellData* c = im.Sheet(grid_->GetSheetNumber()).At(i.column(), i.row());
    int type = c ? im.styles[size_t(c->style)].type : kGridText;
    QRect r = visualRect(i);
    if (type == kGridRadio) {
      auto it =
          im.Sheet(grid_->GetSheetNumber()).labels.find(GridSheet::LabelKey(i.column(), i.row()));
      int n = it == im.Sheet(grid_->GetSheetNumber()).labels.end()
                  ? 0
                  : int(SplitLines(it->second).size());
      if (n > 0)
        grid_->ChooseFromList(
            i.column(), i.row(),
            std::clamp((e->pos().y() - r.top()) * n / std::max(1, r.height()), 0, n - 1));
    } else if (type == kGridSpin) {
      if (e->pos().x() >= r.right() - 12)
        grid_->OnCellTypeNotify(type, i.column(), i.row(),
                                e->pos().y() < r.center().y() ? kGridSpinUp : kGridSpinDown, 0);
    } else if (type == kGridSlider) {
      double v = 100.0 * (e->pos().x() - r.left() - 4) / std::max(1, r.width() - 8);
      int pos = std::clamp(int(v + 0.5), 0, 100);
      grid_->QuickSetText(i.column(), i.row(), std::to_string(pos));
      grid_->OnCellTypeNotify(type, i.column(), i.row(), kGridSliderMoved, pos);
    } else if (type == kGridCheckBox || type == kGridDropList) {
      grid_->ClickCell(i.column(), i.row());
    }
  }
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    Grid::Impl& im = grid_->impl();
    const bool committed = im.editCol == -2;
    int col = committed ? im.committedCol : im.editCol;
    long row = im.editRow;
    if (hint == QAbstractItemDelegate::RevertModelCache && !committed && col >= 0)
      grid_->CommitEditorText(col, row, std::string(), true);
    im.editCol = -1;
    im.editRow = -1;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (col < 0) return;
    if (hint == QAbstractItemDelegate::EditNextItem)
      grid_->GotoCell(std::min(col + 1, grid_->GetNumberCols() - 1), row);
    else if (hint == QAbstractItemDelegate::EditPreviousItem)
      grid_->GotoCell(std::max(col - 1, 0), row);
    else if (hint == QAbstractItemDelegate::SubmitModelCache)
      grid_->GotoCell(col, std::min(row + 1, grid_->GetNumberRows() - 1));
  }

private:
  Grid* grid_;
  QPoint pressPos_;
};

// ---------------------------------------------------------------- Grid

Grid::Grid(QWidget* parent) : QWidget(parent), impl_(std::make_unique<Impl>()) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  table_ = new GridTable(this);
  model_ = new GridModel(this);
  table_->setModel(model_);
  table_->setItemDelegate(new GridDelegate(this, table_));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setWordWrap(false);
  table_->setShowGrid(false);
  table_->horizontalHeader()->setMinimumSectionSize(2);
  table_->verticalHeader()->setMinimumSectionSize(2);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->horizontalHeader()->setSectionsClickable(true);
  table_->verticalHeader()->setSectionsClickable(true);
  table_->horizontalHeader()->setHighlightSections(false);
  lay->addWidget(table_);
  // The locked leading columns and rows: views over the same cells laid over
  // the table's edges, sharing its selection, so they stay while it scrolls.
  for (GridTable** pane : {&frozenLeft_, &frozenTop_, &frozenCorner_}) {
    auto* v = new GridTable(this);
    v->setParent(table_);
    v->setModel(model_);
    v->setSelectionModel(table_->selectionModel());
    v->setItemDelegate(new GridDelegate(this, v));  // its own: editor signals reach only it
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setFocusPolicy(Qt::NoFocus);
    // The current cell is the table's: a pane that scrolled to it would show
    // another row in place of its locked ones.
    v->setAutoScroll(false);
    v->setFrameShape(QFrame::NoFrame);
    v->setShowGrid(false);
    v->setWordWrap(false);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    v->horizontalHeader()->setMinimumSectionSize(2);
    v->verticalHeader()->setMinimumSectionSize(2);
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->hide();
    connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& pos) {
      QModelIndex i = v->indexAt(pos);
      if (i.isValid())
        ShowMenuAt(i.column(), i.row(), kGridSectionCells, v->viewport()->mapToGlobal(pos));
    });
    *pane = v;
  }
  frozenLeft_->verticalHeader()->hide();
  frozenTop_->horizontalHeader()->hide();
  frozenCorner_->verticalHeader()->hide();
  frozenCorner_->horizontalHeader()->hide();
  frozenCorner_->raise();
  connect(table_->verticalScrollBar(), &QAbstractSlider::valueChanged,
          frozenLeft_->verticalScrollBar(), &QAbstractSlider::setValue);
  connect(table_->horizontalScrollBar(), &QAbstractSlider::valueChanged,
          frozenTop_->horizontalScrollBar(), &QAbstractSlider::setValue);
  // The locked rows never scroll down, the locked columns never across (a
  // wheel turned over a pane would).
  auto pin = [this](QScrollBar* bar) {
    connect(bar, &QAbstractSlider::valueChanged, this, [bar](int v) {
      if (v != 0) bar->setValue(0);
    });
  };
  pin(frozenTop_->verticalScrollBar());
  pin(frozenLeft_->horizontalScrollBar());
  pin(frozenCorner_->verticalScrollBar());
  pin(frozenCorner_->horizontalScrollBar());
  connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this] { PlaceFrozenPanes(); });
  connect(table_->verticalHeader(), &QHeaderView::sectionResized, this,
          [this] { PlaceFrozenPanes(); });
  tabs_ = new QTabBar(this);
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setExpanding(false);
  tabs_->hide();
  lay->addWidget(tabs_, 0, Qt::AlignLeft);

  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QModelIndex i = table_->indexAt(pos);
    if (!i.isValid()) return;
    ShowMenuAt(i.column(), i.row(), kGridSectionCells, table_->viewport()->mapToGlobal(pos));
  });
  connect(table_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) {
            int col = table_->horizontalHeader()->logicalIndexAt(pos);
            ShowMenuAt(col, -1, kGridSectionTopHeading,
                       table_->horizontalHeader()->mapToGlobal(pos));
          });
  connect(table_->verticalHeader(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) {
            int row = table_->verticalHeader()->logicalIndexAt(pos);
            ShowMenuAt(-1, row, kGridSectionSideHeading,
                       table_->verticalHeader()->mapToGlobal(pos));
          });
  connect(table_->horizontalHeader(), &QHeaderView::sectionPressed, this,
          [this](int col) { OnTH_LClicked(col, -1, true); });
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int col) { OnTH_LClicked(col, -1, false); });
  connect(table_->verticalHeader(), &QHeaderView::sectionPressed, this,
          [this](int row) { OnSH_LClicked(-1, row, true); });
  connect(table_->verticalHeader(), &QHeaderView::sectionClicked, this,
          [this](int row) { OnSH_LClicked(-1, row, false); });
  connect(tabs_, &QTabBar::tabBarClicked, this, [this](int i) {
    if (i >= 0 && i < int(tabIds_.size())) OnTabSelected(tabIds_[size_t(i)]);
  });
  connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex& before) {
            OnCellChange(before.column(), now.column(), before.row(), now.row());
          });
  if (auto* corner = table_->findChild<QAbstractButton*>()) {
    corner->disconnect();
    corner->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(corner, &QAbstractButton::pressed, this, [this] { OnCB_LClicked(true); });
    connect(corner, &QAbstractButton::released, this, [this] { OnCB_LClicked(false); });
    connect(corner, &QWidget::customContextMenuRequested, this, [this, corner](const QPoint& pos) {
      ShowMenuAt(-1, -1, kGridSectionCorner, corner->mapToGlobal(pos));
    });
  }
  setFocusProxy(table_);
  table_->viewport()->installEventFilter(this);
}

Grid::~Grid() = default;

void Grid::CreateGrid() {
  OnSetup();
  ApplyShape();
}

// ---- sheets

int Grid::SetNumberSheets(int n) {
  if (n < 1) return 1;
  impl_->sheets.resize(size_t(n));
  if (current_ >= n) SetSheetNumber(n - 1);
  return 0;
}
int Grid::GetNumberSheets() const { return int(impl_->sheets.size()); }

int Grid::SetSheetNumber(int index) {
  if (index < 0 || index >= GetNumberSheets()) return 1;
  if (IsEditing()) FinishEdit(true);
  SaveScroll();
  current_ = index;
  model_->Reset();
  ApplyShape();
  RestoreScroll();
  QSignalBlocker block(tabs_);
  if (index < tabs_->count()) tabs_->setCurrentIndex(index);
  return 0;
}

int Grid::AddTab(const std::string& label, long id) {
  tabs_->addTab(QString::fromStdString(label));
  tabIds_.push_back(id);
  tabs_->show();
  return 0;
}
void Grid::SetTabWidth(int pixels) { tabs_->setMinimumWidth(pixels); }

// ---- shape

int Grid::SetNumberRows(long rows, bool redraw) {
  if (rows < 0) return 1;
  GridSheet& s = impl_->Sheet(current_);
  if (IsEditing()) FinishEdit(true);
  SaveScroll();
  s.Resize(rows, s.cols);
  model_->Reset();
  ApplyShape();
  RestoreScroll();
  if (redraw) RedrawAll();
  return 0;
}
long Grid::GetNumberRows() const { return impl_->sheets[size_t(current_)].rows; }

int Grid::SetNumberCols(int cols, bool redraw) {
  if (cols < 0) return 1;
  GridSheet& s = impl_->Sheet(current_);
  if (IsEditing()) FinishEdit(true);
  SaveScroll();
  s.Resize(s.rows, cols);
  model_->Reset();
  ApplyShape();
  RestoreScroll();
  if (redraw) RedrawAll();
  return 0;
}
int Grid::GetNumberCols() const { return impl_->sheets[size_t(current_)].cols; }

void Grid::SetDefRowHeight(int h) {
  impl_->Sheet(current_).defRowHeight = std::max(2, h);
  ApplyShape();
}
void Grid::SetDefColWidth(int w) {
  impl_->Sheet(current_).defColWidth = std::max(2, w);
  ApplyShape();
}
void Grid::SetRowHeight(long row, int h) {
  GridSheet& s = impl_->Sheet(current_);
  if (row < 0 || row >= s.rows) return;
  s.rowHeights[row] = std::max(2, h);
  for (QTableView* t :
       {static_cast<QTableView*>(table_), static_cast<QTableView*>(frozenLeft_),
        static_cast<QTableView*>(frozenTop_), static_cast<QTableView*>(frozenCorner_)})
    t->verticalHeader()->resizeSection(int(row), std::max(2, h));
}
int Grid::GetRowHeight(long row) const {
  const GridSheet& s = impl_->sheets[size_t(current_)];
  auto it = s.rowHeights.find(row);
  return it == s.rowHeights.end() ? s.defRowHeight : it->second;
}
void Grid::SetColWidth(int col, int w) {
  GridSheet& s = impl_->Sheet(current_);
  if (col == -1) {
    s.sideWidth = std::max(0, w);
    table_->verticalHeader()->setFixedWidth(s.sideWidth);
    return;
  }
  if (col < 0 || col >= s.cols) return;
  s.colWidths[col] = std::max(0, w);
  for (QTableView* t :
       {static_cast<QTableView*>(table_), static_cast<QTableView*>(frozenLeft_),
        static_cast<QTableView*>(frozenTop_), static_cast<QTableView*>(frozenCorner_)})
    t->horizontalHeader()->resizeSection(col, std::max(0, w));
}
int Grid::GetColWidth(int col) const {
  const GridSheet& s = impl_->sheets[size_t(current_)];
  if (col == -1) return s.sideWidth;
  auto it = s.colWidths.find(col);
  return it == s.colWidths.end() ? s.defColWidth : it->second;
}
void Grid::SetTH_Height(int h) {
  impl_->Sheet(current_).topHeight = std::max(0, h);
  table_->horizontalHeader()->setFixedHeight(std::max(0, h));
}
void Grid::LockColumns(int n) {
  GridSheet& s = impl_->Sheet(current_);
  s.lockedCols = (n > s.cols) ? 0 : std::max(0, n);  // too few columns: nothing to lock
  UpdateFrozenPanes();
}
void Grid::LockRows(long n) {
  GridSheet& s = impl_->Sheet(current_);
  s.lockedRows = (n > s.rows) ? 0 : std::max(0L, n);
  UpdateFrozenPanes();
}
int Grid::GetLockedColumns() const { return impl_->sheets[size_t(current_)].lockedCols; }
long Grid::GetLockedRows() const { return impl_->sheets[size_t(current_)].lockedRows; }

void Grid::ApplyShape() {
  GridSheet& s = impl_->Sheet(current_);
  for (QTableView* t :
       {static_cast<QTableView*>(table_), static_cast<QTableView*>(frozenLeft_),
        static_cast<QTableView*>(frozenTop_), static_cast<QTableView*>(frozenCorner_)}) {
    QHeaderView* vh = t->verticalHeader();
    QHeaderView* hh = t->horizontalHeader();
    vh->setDefaultSectionSize(s.defRowHeight);
    hh->setDefaultSectionSize(s.defColWidth);
    for (int c = 0; c < s.cols; ++c) hh->resizeSection(c, GetColWidth(c));
    for (const auto& [r, h] : s.rowHeights)
      if (r < s.rows) vh->resizeSection(int(r), h);
    if (t == table_ || t == frozenTop_) vh->setFixedWidth(s.sideWidth);
    if (t == table_ || t == frozenLeft_) hh->setFixedHeight(s.topHeight);
  }
  ApplySpans();
  UpdateFrozenPanes();
}

void Grid::ApplySpans() {
  for (QTableView* t :
       {static_cast<QTableView*>(table_), static_cast<QTableView*>(frozenLeft_),
        static_cast<QTableView*>(frozenTop_), static_cast<QTableView*>(frozenCorner_)}) {
    t->clearSpans();
    for (const GridJoin& j : impl_->Sheet(current_).joins)
      if (j.c1 > j.c0 || j.r1 > j.r0)
        t->setSpan(int(j.r0), j.c0, int(j.r1 - j.r0 + 1), j.c1 - j.c0 + 1);
  }
}

void Grid::UpdateFrozenPanes() {
  if (!frozenLeft_) return;
  const GridSheet& s = impl_->Sheet(current_);
  const int nc = s.lockedCols;
  const long nr = s.lockedRows;
  // Each pane shows only its own part of the sheet. Hiding every row of a
  // large sheet would be slow, so the top and corner panes are simply too low
  // to show more than the locked rows; the left and corner panes hide the
  // columns after the locked ones.
  for (GridTable* t : {frozenLeft_, frozenCorner_})
    for (int c = 0; c < s.cols; ++c) t->setColumnHidden(c, c >= nc);
  frozenLeft_->setVisible(nc > 0);
  frozenTop_->setVisible(nr > 0);
  frozenCorner_->setVisible(nc > 0 && nr > 0);
  PlaceFrozenPanes();
}

void Grid::PlaceFrozenPanes() {
  if (!frozenLeft_) return;
  const GridSheet& s = impl_->Sheet(current_);
  int w = 0, h = 0;
  for (int c = 0; c < s.lockedCols; ++c) w += table_->columnWidth(c);
  for (long r = 0; r < s.lockedRows; ++r) h += table_->rowHeight(int(r));
  const int fw = table_->frameWidth();
  // The headings as they will show: a sheet not shown yet has them hidden to
  // Qt, and a pane placed as if they were absent would cover the top heading
  // with a copy of its locked rows until the next layout.
  const int sideW = table_->verticalHeader()->isHidden() ? 0 : table_->verticalHeader()->width();
  const int topH =
      table_->horizontalHeader()->isHidden() ? 0 : table_->horizontalHeader()->height();
  const int vpH = table_->viewport()->height();
  const int vpW = table_->viewport()->width();
  frozenLeft_->setGeometry(sideW + fw, fw, std::min(w, vpW), vpH + topH);
  frozenTop_->setGeometry(fw, topH + fw, sideW + vpW, std::min(h, vpH));
  frozenCorner_->setGeometry(sideW + fw, topH + fw, std::min(w, vpW), std::min(h, vpH));
  frozenLeft_->verticalScrollBar()->setValue(table_->verticalScrollBar()->value());
  frozenTop_->horizontalScrollBar()->setValue(table_->horizontalScrollBar()->value());
}

// A command that rebuilds a sheet (new rows, another page filled and back)
// leaves the view where the user had scrolled it.
void Grid::SaveScroll() {
  if (scrollPending_) return;  // the view has not yet been put back
  GridSheet& s = impl_->Sheet(current_);
  s.scrollX = table_->horizontalScrollBar()->value();
  s.scrollY = table_->verticalScrollBar()->value();
}

void Grid::RestoreScroll() {
  const GridSheet& s = impl_->Sheet(current_);
  const int x = s.scrollX, y = s.scrollY;
  auto put = [this, x, y] {
    table_->horizontalScrollBar()->setValue(x);
    table_->verticalScrollBar()->setValue(y);
    return table_->horizontalScrollBar()->value() == x && table_->verticalScrollBar()->value() == y;
  };
  table_->doItemsLayout();  // the scroll ranges of the new rows
  if (put()) return;
  // Not laid out yet (a hidden sheet): once it is.
  scrollPending_ = true;
  const int sheet = current_;
  QTimer::singleShot(0, this, [this, put, sheet] {
    scrollPending_ = false;
    if (current_ == sheet) put();
  });
}

void Grid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  PlaceFrozenPanes();
}

bool Grid::eventFilter(QObject* watched, QEvent* e) {
  // The panes take their size from the table's viewport, which has none
  // while the sheet is hidden (a page behind another): placed again when it
  // gets its size, else the locked rows would show no height at all.
  if (watched == table_->viewport() && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
    PlaceFrozenPanes();
  return QWidget::eventFilter(watched, e);
}

QTableView* Grid::ViewFor(int col, long row) const {
  const GridSheet& s = impl_->sheets[size_t(current_)];
  const bool inCols = col >= 0 && col < s.lockedCols;
  const bool inRows = row >= 0 && row < s.lockedRows;
  if (inCols && inRows && frozenCorner_->isVisible()) return frozenCorner_;
  if (inCols && frozenLeft_->isVisible()) return frozenLeft_;
  if (inRows && frozenTop_->isVisible()) return frozenTop_;
  return table_;
}

// ---- fonts

int Grid::AddFont(const std::string& face, int height, int weight) {
  impl_->fonts.push_back({face, height, weight});
  return int(impl_->fonts.size()) - 1;
}
void Grid::SetDefFont(int fontIndex) { impl_->Sheet(current_).defFont = fontIndex; }

// ---- cells

namespace {
template <typename F>
void EditStyle(Grid::Impl& im, GridCellData* c, F f) {
  if (!c) return;
  GridStyle st = im.styles[size_t(c->style)];
  f(st);
  c->style = im.Intern(st);
}
}  // namespace

void Grid::QuickSetText(int col, long row, const std::string& text) {
  if (GridCellData* c = impl_->Sheet(current_).At(col, row)) {
    c->SetText(text);
    Refresh();
  }
}
std::string Grid::QuickGetText(int col, long row) const {
  const GridCellData* c = impl_->sheets[size_t(current_)].At(col, row);
  return c ? c->Text() : std::string();
}
void Grid::QuickSetNumber(int col, long row, double value) {
  if (GridCellData* c = impl_->Sheet(current_).At(col, row)) {
    c->str.reset();
    c->number = value;
    c->isNumber = true;
    Refresh();
  }
}
double Grid::QuickGetNumber(int col, long row) const {
  const GridCellData* c = impl_->sheets[size_t(current_)].At(col, row);
  if (c && c->isNumber) return c->number;
  std::string t = QuickGetText(col, row);
  size_t i = t.find_first_not_of(" \t");
  if (i == std::string::npos) return 0.0;
  if (t[i] == '+') ++i;
  double v = 0.0;
  auto res = std::from_chars(t.data() + i, t.data() + t.size(), v);
  return res.ec == std::errc() ? v : 0.0;
}
void Grid::QuickSetLabelText(int col, long row, const std::string& label) {
  GridSheet& s = impl_->Sheet(current_);
  if (!s.At(col, row)) return;
  s.labels[GridSheet::LabelKey(col, row)] = label;
  Refresh();
}
std::string Grid::QuickGetLabelText(int col, long row) const {
  const GridSheet& s = impl_->sheets[size_t(current_)];
  auto it = s.labels.find(GridSheet::LabelKey(col, row));
  return it == s.labels.end() ? std::string() : it->second;
}
void Grid::QuickSetBackColor(int col, long row, GridColor c) {
  EditStyle(*impl_, impl_->Sheet(current_).At(col, row), [&](GridStyle& s) { s.back = c; });
  Refresh();
}
GridColor Grid::QuickGetBackColor(int col, long row) const {
  const GridCellData* c = impl_->sheets[size_t(current_)].At(col, row);
  GridColor v = c ? impl_->styles[size_t(c->style)].back : kDefault;
  return v == kDefault ? kWhite : v;
}
void Grid::QuickSetTextColor(int col, long row, GridColor c) {
  EditStyle(*impl_, impl_->Sheet(current_).At(col, row), [&](GridStyle& s) { s.fore = c; });
  Refresh();
}
GridColor Grid::QuickGetTextColor(int col, long row) const {
  const GridCellData* c = impl_->sheets[size_t(current_)].At(col, row);
  GridColor v = c ? impl_->styles[size_t(c->style)].fore : kDefault;
  return v == kDefault ? 0 : v;
}
void Grid::QuickSetFont(int col, long row, int fontIndex) {
  EditStyle(*impl_, impl_->Sheet(current_).At(col, row), [&](GridStyle& s) { s.font = fontIndex; });
  Refresh();
}
int Grid::QuickGetFont(int col, long row) const {
  const GridCellData* c = impl_->sheets[size_t(current_)].At(col, row);
  return c ? impl_->styles[size_t(c->style)].font : -1;
}
void Grid::QuickSetAlignment(int col, long row, unsigned align) {
  EditStyle(*impl_, impl_->Sheet(current_).At(col, row), [&](GridStyle& s) { s.align = align; });
  Refresh();
}
unsigned Grid::QuickGetAlignment(int col, long row) const {
  const GridCellData* c = impl_->sheets[size_t(current_)].At(col, row);
  return c ? impl_->styles[size_t(c->style)].align : 0;
}
void Grid::QuickSetCellType(int col, long row, int type) {
  EditStyle(*impl_, impl_->Sheet(current_).At(col, row), [&](GridStyle& s) { s.type = type; });
  Refresh();
}
int Grid::QuickGetCellType(int col, long row) const {
  const GridCellData* c = impl_->sheets[size_t(current_)].At(col, row);
  return c ? impl_->styles[size_t(c->style)].type : kGridText;
}
void Grid::QuickSetCellTypeEx(int col, long row, unsigned ex) {
  EditStyle(*impl_, impl_->Sheet(current_).At(col, row), [&](GridStyle& s) { s.ex = ex; });
}
void Grid::QuickSetValueKind(int col, long row, int kind) {
  EditStyle(*impl_, impl_->Sheet(current_).At(col, row), [&](GridStyle& s) { s.valueKind = kind; });
}
int Grid::QuickGetValueKind(int col, long row) const {
  const GridCellData* c = impl_->sheets[size_t(current_)].At(col, row);
  return c ? impl_->styles[size_t(c->style)].valueKind : kGridValueAuto;
}

void Grid::JoinCells(int c0, long r0, int c1, long r1) {
  GridSheet& s = impl_->Sheet(current_);
  if (c0 > c1) std::swap(c0, c1);
  if (r0 > r1) std::swap(r0, r1);
  if (c0 < 0 || r0 < 0 || c1 >= s.cols || r1 >= s.rows) return;
  // A new join replaces every join it overlaps.
  s.joins.erase(std::remove_if(s.joins.begin(), s.joins.end(),
                               [&](const GridJoin& j) {
                                 return !(j.c1 < c0 || j.c0 > c1 || j.r1 < r0 || j.r0 > r1);
                               }),
                s.joins.end());
  if (c1 > c0 || r1 > r0) s.joins.push_back({c0, r0, c1, r1});
  ApplySpans();
}
void Grid::UnJoinCells(int col, long row) {
  GridSheet& s = impl_->Sheet(current_);
  s.joins.erase(std::remove_if(s.joins.begin(), s.joins.end(),
                               [&](const GridJoin& j) {
                                 return col >= j.c0 && col <= j.c1 && row >= j.r0 && row <= j.r1;
                               }),
                s.joins.end());
  ApplySpans();
}
void Grid::GetJoinStartCell(int col, long row, int* sc, long* sr) const {
  *sc = col;
  *sr = row;
  for (const GridJoin& j : impl_->sheets[size_t(current_)].joins)
    if (col >= j.c0 && col <= j.c1 && row >= j.r0 && row <= j.r1) {
      *sc = j.c0;
      *sr = j.r0;
      return;
    }
}
void Grid::ClearRow(long row) {
  GridSheet& s = impl_->Sheet(current_);
  if (row < 0 || row >= s.rows) return;
  for (int c = -1; c < s.cols; ++c) {
    GridCellData* d = s.At(c, row);
    d->SetText(std::string());
    d->style = 0;
    s.labels.erase(GridSheet::LabelKey(c, row));
  }
  Refresh();
}

void Grid::Refresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] { RedrawAll(); });
}
void Grid::RedrawCell(int col, long row) {
  QModelIndex i = model_->index(int(row), col);
  if (i.isValid()) emit model_->dataChanged(i, i);
}
void Grid::RedrawRow(long row) {
  GridSheet& s = impl_->Sheet(current_);
  if (row < 0 || row >= s.rows || s.cols == 0) return;
  emit model_->dataChanged(model_->index(int(row), 0), model_->index(int(row), s.cols - 1));
  emit model_->headerDataChanged(Qt::Vertical, int(row), int(row));
}
void Grid::RedrawAll() {
  refreshQueued_ = false;
  model_->ChangedAll();
  table_->viewport()->update();
  PlaceFrozenPanes();
}

// ---- current cell, selection, clipboard

int Grid::GotoCell(int col, long row) {
  QModelIndex i = model_->index(int(row), col);
  if (!i.isValid()) return 1;
  table_->setCurrentIndex(i);
  table_->scrollTo(i);
  return 0;
}
int Grid::GetCurrentCol() const {
  QModelIndex i = table_->currentIndex();
  return i.isValid() ? i.column() : -1;
}
long Grid::GetCurrentRow() const {
  QModelIndex i = table_->currentIndex();
  return i.isValid() ? i.row() : -1;
}
void Grid::EnableMultiSelect(bool on) {
  table_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::SingleSelection);
}
bool Grid::GetSelectedRange(int* c0, long* r0, int* c1, long* r1) const {
  const QModelIndexList sel = table_->selectionModel()->selectedIndexes();
  if (sel.isEmpty()) {
    QModelIndex cur = table_->currentIndex();
    if (!cur.isValid()) return false;
    *c0 = *c1 = cur.column();
    *r0 = *r1 = cur.row();
    return true;
  }
  *c0 = INT32_MAX;
  *r0 = INT32_MAX;
  *c1 = -1;
  *r1 = -1;
  for (const QModelIndex& i : sel) {
    *c0 = std::min(*c0, i.column());
    *c1 = std::max(*c1, i.column());
    *r0 = std::min<long>(*r0, i.row());
    *r1 = std::max<long>(*r1, i.row());
  }
  return true;
}
void Grid::SelectRange(int c0, long r0, int c1, long r1) {
  QItemSelection sel(model_->index(int(r0), c0), model_->index(int(r1), c1));
  table_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  table_->selectionModel()->setCurrentIndex(model_->index(int(r0), c0),
                                            QItemSelectionModel::NoUpdate);
}
std::string Grid::CopySelectedText() const {
  int c0, c1;
  long r0, r1;
  if (!GetSelectedRange(&c0, &r0, &c1, &r1)) return {};
  std::string out;
  for (long r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      if (c > c0) out += '\t';
      out += QuickGetText(c, r);
    }
    out += '\n';
  }
  return out;
}
int Grid::CopySelected() {
  std::string t = CopySelectedText();
  if (t.empty()) return 1;
  QApplication::clipboard()->setText(QString::fromStdString(t));
  return 0;
}
int Grid::CutSelected() {
  if (CopySelected() != 0) return 1;
  int c0, c1;
  long r0, r1;
  GetSelectedRange(&c0, &r0, &c1, &r1);
  for (long r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if (OnEditStart(c, r)) QuickSetText(c, r, std::string());
  return 0;
}
int Grid::PasteText(int col, long row, const std::string& text) {
  if (col < 0 || row < 0) return 0;
  int n = 0;
  std::vector<std::string> refused;
  std::vector<std::string> lines = SplitLines(text);
  for (size_t li = 0; li < lines.size(); ++li) {
    long r = row + long(li);
    if (r >= GetNumberRows()) break;
    const std::string& line = lines[li];
    size_t start = 0;
    for (int c = col;; ++c) {
      size_t tab = line.find('\t', start);
      std::string cell =
          line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      std::string why;
      if (c < GetNumberCols() && OnEditStart(c, r)) {
        if (CheckTypedText(c, r, cell, &why)) {
          QuickSetText(c, r, cell);
          ++n;
        } else {
          refused.push_back(why);
        }
      }
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  if (!refused.empty()) {
    std::string all = "Some pasted texts were not taken:";
    for (size_t k = 0; k < refused.size() && k < 8; ++k) all += "\n" + refused[k];
    if (refused.size() > 8) all += "\n(and " + std::to_string(refused.size() - 8) + " more)";
    TellRefused(all);
  }
  return n;
}
int Grid::Paste() {
  QString t = QApplication::clipboard()->text();
  if (t.isEmpty()) return 0;
  return PasteText(GetCurrentCol(), GetCurrentRow(), t.toStdString());
}
bool Grid::UndoLastEdit() {
  Impl::Undo u = impl_->undo;
  if (u.sheet < 0 || u.sheet != current_) return false;
  impl_->undo.sheet = -1;
  if (!OnEditFinish(u.col, u.row, u.oldText, false)) return false;
  QuickSetText(u.col, u.row, u.oldText);
  return true;
}

// ---- editing

int Grid::StartEdit(int col, long row, int key) {
  QModelIndex i = model_->index(int(row), col);
  if (!i.isValid()) return 1;
  int sc;
  long sr;
  GetJoinStartCell(col, row, &sc, &sr);
  col = sc;
  row = sr;
  i = model_->index(int(row), col);
  int type = QuickGetCellType(col, row);
  if (type != kGridText && type != kGridDropList) return 1;
  if (type == kGridText && !OnEditStart(col, row)) return 1;
  if (IsEditing()) FinishEdit(false);
  impl_->editCol = col;
  impl_->editRow = row;
  impl_->pendingKey = key;
  table_->setCurrentIndex(i);
  ViewFor(col, row)->edit(i);
  // A typed key replaces the text (the view selects all of it on opening).
  if (auto* e = qobject_cast<QLineEdit*>(EditorWidget()); e && key > 0) {
    e->setText(QString(QChar(key)));
    e->end(false);
  }
  impl_->pendingKey = 0;
  return 0;
}
bool Grid::IsEditing() const { return impl_->editCol >= 0 || impl_->editCol == -2; }

QWidget* Grid::EditorWidget() const {
  if (!IsEditing()) return nullptr;
  int col = impl_->editCol == -2 ? impl_->committedCol : impl_->editCol;
  return ViewFor(col, impl_->editRow)->indexWidget(model_->index(int(impl_->editRow), col));
}

void Grid::FinishEdit(bool cancel) {
  if (!IsEditing()) return;
  QWidget* editor = EditorWidget();
  if (!editor) {
    impl_->editCol = -1;
    return;
  }
  auto* delegate =
      ViewFor(impl_->editCol == -2 ? impl_->committedCol : impl_->editCol, impl_->editRow)
          ->itemDelegate();
  if (!cancel) emit delegate->commitData(editor);
  emit delegate->closeEditor(
      editor, cancel ? QAbstractItemDelegate::RevertModelCache : QAbstractItemDelegate::NoHint);
}

bool Grid::EditCellAsUser(int col, long row, const std::string& text) {
  if (StartEdit(col, row) != 0) return false;
  if (auto* e = qobject_cast<QLineEdit*>(EditorWidget())) e->setText(QString::fromStdString(text));
  FinishEdit(false);
  return true;
}

void Grid::CommitEditorText(int col, long row, const std::string& text, bool cancelled) {
  // Only the open editor commits, once (the view may repeat a commit on focus loss).
  if (impl_->editCol != col || impl_->editRow != row) return;
  if (!cancelled) {
    impl_->editCol = -2;  // committed; closing follows
    impl_->committedCol = col;
  }
  std::string old = QuickGetText(col, row);
  int type = QuickGetCellType(col, row);
  if (type == kGridDropList) {
    if (cancelled) return;
    QuickSetText(col, row, text);
    std::string chosen = text;
    OnCellTypeNotify(type, col, row, kGridDropListSelect,
                     reinterpret_cast<intptr_t>(chosen.c_str()));
    return;
  }
  if (cancelled) {
    OnEditFinish(col, row, text, true);
    return;
  }
  std::string typed = text;
  std::string refused;
  if (!CheckTypedText(col, row, typed, &refused)) {
    // The cell keeps its text; the editor closes and shows it again.
    TellRefused(refused);
    return;
  }
  if (!OnEditFinish(col, row, typed, false)) return;
  impl_->undo = {current_, col, row, old};
  QuickSetText(col, row, typed);
}

bool Grid::CheckTypedText(int col, long row, std::string& text, std::string* message) const {
  if (QuickGetCellType(col, row) != kGridText) return true;
  int kind = CellValueKind(col, row);
  const std::string old = QuickGetText(col, row);
  const bool inferred = kind == kGridValueAuto || kind == kGridValueAutoOrEmpty;
  if (kind == kGridValueAutoOrEmpty && text.find_first_not_of(" \t") == std::string::npos)
    return true;
  // A named number ("W=15", "x= 50", "dt=0.5day", "=0.8"): the number after the name.
  auto named = [](const std::string& t) {
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return std::string::npos;
    // The name (none, or one starting with a letter) holds no list or help mark.
    if (eq > 0 && !std::isalpha(static_cast<unsigned char>(t[0]))) return std::string::npos;
    for (size_t k = 0; k < eq; ++k)
      if (t[k] == ',' || t[k] == '?') return std::string::npos;
    return eq + 1;
  };
  size_t valueAt = 0;
  bool namedCell = false;
  if (inferred) {
    const size_t at = named(old);
    namedCell = !IsOneNumberText(old, true);
    if (namedCell && (at == std::string::npos || !IsOneNumberText(old.substr(at), true)))
      return true;
    kind = kGridValueNumberUnit;
    valueAt = named(text);
    if (valueAt == std::string::npos) valueAt = 0;  // the number alone, without a name
  }
  if (kind != kGridValueNumber && kind != kGridValueNumberUnit) return true;
  TypedNumber n =
      ReadTypedNumber(std::string_view(text).substr(valueAt), kind == kGridValueNumberUnit);
  if (n.ok) {
    // The text as typed (its spaces, its name), the decimal comma made a point.
    const size_t comma = text.find(',', valueAt);
    if (comma != std::string::npos) text[comma] = '.';
    return true;
  }
  // A cell that shows one number by chance may take a list ("0, 10, +=1"):
  // only the sheet that says it takes one number refuses lists.
  if (inferred && n.several) return true;
  // A named cell may take a word after a name ("Mc=Auto"); an empty text is no value.
  if (namedCell && valueAt > 0 && !text.empty()) return true;
  if (message)
    *message = CellName(col, row) + ": " + n.reason + "; the cell keeps " +
               (old.empty() ? std::string("its empty text") : "\"" + old + "\"") + ".";
  return false;
}

std::string Grid::CellName(int col, long row) const {
  if (col >= 0 && col < 26) return "cell " + std::string(1, char('A' + col)) + std::to_string(row);
  return "column " + std::to_string(col) + ", row " + std::to_string(row);
}

void Grid::TellRefused(const std::string& message) {
  // Shown once the editor has closed, so that no modal box opens inside the
  // view's commit.
  QTimer::singleShot(0, this, [message] { MessageBox::Show(message, MB_OK | MB_ICONWARNING); });
}

// ---- menu

void Grid::EmptyMenu() { menu_.clear(); }
void Grid::AddMenuItem(int id, const std::string& text) { menu_.emplace_back(id, text); }
void Grid::EnableMenu(bool on) { menuEnabled_ = on; }

bool Grid::PrepareMenu(int col, long row, int section) {
  if (!menuEnabled_) return false;
  if (!OnMenuStart(col, row, section)) return false;
  return !menu_.empty();
}
void Grid::RunMenuItem(int col, long row, int section, int item) {
  OnMenuCommand(col, row, section, item);
}
void Grid::ShowMenuAt(int col, long row, int section, const QPoint& globalPos) {
  if (!PrepareMenu(col, row, section)) return;
  QMenu menu(this);
  for (const auto& [id, text] : menu_) {
    QAction* a = menu.addAction(QString::fromStdString(text));
    a->setData(id);
  }
  QAction* chosen = menu.exec(globalPos);
  if (chosen) RunMenuItem(col, row, section, chosen->data().toInt());
}

// ---- cell types

void Grid::ButtonPress(int col, long row) {
  int type = QuickGetCellType(col, row);
  if (type != kGridButton && type != kGridEllipsis) return;
  impl_->pressCol = col;
  impl_->pressRow = row;
  OnCellTypeNotify(type, col, row, kGridButtonDown, 0);
}
void Grid::ButtonRelease(int col, long row, bool over) {
  impl_->pressCol = -1;
  impl_->pressRow = -1;
  int type = QuickGetCellType(col, row);
  OnCellTypeNotify(type, col, row, kGridButtonUp, 0);
  if (over) OnCellTypeNotify(type, col, row, kGridButtonClick, 0);
}

void Grid::ClickCell(int col, long row) {
  int type = QuickGetCellType(col, row);
  switch (type) {
    case kGridButton:
    case kGridEllipsis:
      ButtonPress(col, row);
      ButtonRelease(col, row, true);
      break;
    case kGridCheckBox: {
      bool on = QuickGetText(col, row) != "1";
      QuickSetText(col, row, on ? "1" : "0");
      RedrawCell(col, row);
      OnCellTypeNotify(type, col, row, kGridCheckChanged, on ? 1 : 0);
      break;
    }
    case kGridDropList:
      OnCellTypeNotify(type, col, row, kGridDropListStart, 0);
      StartEdit(col, row);
      if (auto* combo = qobject_cast<QComboBox*>(EditorWidget()))
        QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
      break;
    case kGridSpin: OnCellTypeNotify(type, col, row, kGridSpinUp, 0); break;
    default: break;
  }
}

void Grid::ChooseFromList(int col, long row, int lineIndex) {
  int type = QuickGetCellType(col, row);
  std::vector<std::string> lines = SplitLines(QuickGetLabelText(col, row));
  if (lineIndex < 0 || lineIndex >= int(lines.size())) return;
  std::string chosen = lines[size_t(lineIndex)];
  QuickSetText(col, row, chosen);
  RedrawCell(col, row);
  if (type == kGridRadio)
    OnCellTypeNotify(type, col, row, kGridRadioChanged, lineIndex);
  else
    OnCellTypeNotify(type, col, row, kGridDropListSelect,
                     reinterpret_cast<intptr_t>(chosen.c_str()));
}

void Grid::ClickTopHeading(int col) {
  OnTH_LClicked(col, -1, true);
  OnTH_LClicked(col, -1, false);
}
void Grid::ClickSideHeading(long row) {
  OnSH_LClicked(-1, row, true);
  OnSH_LClicked(-1, row, false);
}
void Grid::SelectTab(int tabIndex) {
  if (tabIndex >= 0 && tabIndex < int(tabIds_.size())) OnTabSelected(tabIds_[size_t(tabIndex)]);
}

void Grid::OnDClicked(int col, long row) { StartEdit(col, row); }
void Grid::OnCharDown(int* key, bool processed) {
  if (!processed) StartEdit(GetCurrentCol(), GetCurrentRow(), *key);
}

void Grid::keyPressEvent(QKeyEvent* e) { QWidget::keyPressEvent(e); }

// ---- printing

int Grid::PrintSetup(int c0, long r0, int c1, long r1, int pageW, int pageH) {
  pages_.clear();
  GridSheet& s = impl_->Sheet(current_);
  c0 = std::max(0, c0);
  r0 = std::max(0L, r0);
  c1 = std::min(c1, s.cols - 1);
  r1 = std::min(r1, s.rows - 1);
  if (c1 < c0 || r1 < r0 || pageW <= 0 || pageH <= 0) return 0;
  // Column bands first (left to right), then row bands inside each.
  std::vector<std::pair<int, int>> colBands;
  int start = c0, width = s.sideWidth;
  for (int c = c0; c <= c1; ++c) {
    int w = GetColWidth(c);
    if (c > start && width + w > pageW) {
      colBands.emplace_back(start, c - 1);
      start = c;
      width = s.sideWidth;
    }
    width += w;
  }
  colBands.emplace_back(start, c1);
  std::vector<std::pair<long, long>> rowBands;
  long rs = r0;
  int height = s.topHeight;
  for (long r = r0; r <= r1; ++r) {
    int h = GetRowHeight(r);
    if (r > rs && height + h > pageH) {
      rowBands.emplace_back(rs, r - 1);
      rs = r;
      height = s.topHeight;
    }
    height += h;
  }
  rowBands.emplace_back(rs, r1);
  for (const auto& cb : colBands)
    for (const auto& rb : rowBands) pages_.push_back({cb.first, cb.second, rb.first, rb.second});
  return int(pages_.size());
}

void Grid::PrintPage(QPainter& p, int page) {
  if (page < 1 || page > int(pages_.size())) return;
  const PrintPageRect& pr = pages_[size_t(page - 1)];
  GridSheet& s = impl_->Sheet(current_);
  p.save();
  QPen line(QColor(160, 160, 160));
  auto drawCell = [&](const QRect& r, const GridCellData& c, bool heading) {
    const GridStyle& st = impl_->styles[size_t(c.style)];
    QColor back =
        heading ? QColor(224, 224, 224) : ToQColor(st.back == kDefault ? kWhite : st.back);
    p.fillRect(r, back);
    p.setPen(line);
    p.drawRect(r);
    int fi = st.font >= 0 ? st.font : s.defFont;
    p.setFont(fi >= 0 ? impl_->FontOf(fi) : QFont());
    p.setPen(ToQColor(st.fore == kDefault ? 0 : st.fore));
    p.drawText(r.adjusted(2, 1, -2, -1), int(ToQtAlign(st.align, st.type)),
               QString::fromStdString(c.Text()));
  };
  int y = 0, x = s.sideWidth;
  for (int c = pr.c0; c <= pr.c1; ++c) {
    int w = GetColWidth(c);
    drawCell(QRect(x, y, w, s.topHeight), *s.At(c, -1), true);  // headings
    x += w;
  }
  y = s.topHeight;
  for (long r = pr.r0; r <= pr.r1; ++r) {
    int h = GetRowHeight(r);
    drawCell(QRect(0, y, s.sideWidth, h), *s.At(-1, r), true);
    x = s.sideWidth;
    for (int c = pr.c0; c <= pr.c1; ++c) {
      int w = GetColWidth(c);
      int sc;
      long sr;
      GetJoinStartCell(c, r, &sc, &sr);
      const GridCellData& cell = *s.At(sc, sr);
      if (sc == c && sr == r) {
        // A join is drawn once, at its start cell, over its whole width.
        int jw = w;
        for (const GridJoin& j : s.joins)
          if (j.c0 == c && j.r0 == r)
            for (int k = c + 1; k <= std::min(j.c1, pr.c1); ++k) jw += GetColWidth(k);
        drawCell(QRect(x, y, jw, h), cell, false);
      } else if (c == pr.c0) {
        drawCell(QRect(x, y, w, h), cell, false);
      }
      x += w;
    }
    y += h;
  }
  p.restore();
}

}  // namespace platform

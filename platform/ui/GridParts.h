/*
 * Keeps the sheets' cells, styles and edit state in one shared Impl and joins them to Qt's table
 * view. The model stores no cell data: it looks up the current sheet on each call and resolves a
 * cell's style through the index the cell carries. The view turns keys and mouse events into calls
 * on Grid, which change those same sheets. An edit passes through three steps that share editCol
 * and editRow: StartEdit sets them, CommitEditorText marks the commit, and closeEditor clears
 * them. Row -1 or column -1 means a heading, not an error.
 */
#pragma once
// The sheet's inner parts shared by its sources (Grid.cpp: the delegate, the
// widget and its shape; GridCells.cpp: cells, selection and clipboard;
// GridEditing.cpp: editing, menus, cell types and printing). Only these
// sources include it.
#include "platform/ui/Grid.h"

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

namespace grid_parts {
constexpr GridColor kWhite = 0xFFFFFF;
constexpr GridColor kDefault = 0xFFFFFFFFu;  // "not set": white background, black text

// Red is in the lowest byte, so 0xFF8000 gives red 0, green 128, blue 255. The top byte is
// dropped, which would turn kDefault into white; callers therefore test for kDefault first.
inline QColor ToQColor(GridColor c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Empty lines in the middle are kept, so line numbers stay true, but a final newline adds no line:
// "a\r\nb\n" gives "a" and "b", and an empty text gives no lines.
inline std::vector<std::string> SplitLines(const std::string& s) {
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

// When several flags are set, right wins over centre and centre over left; top wins over bottom.
// With no horizontal flag a button is centred and other types start at the left.
inline Qt::Alignment ToQtAlign(unsigned a, int type) {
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
}  // namespace grid_parts
using namespace grid_parts;

struct GridStyle {
  GridColor back = kDefault;
  GridColor fore = kDefault;
  // -1 falls back to the sheet's defFont; if that is -1 too, Qt's own font is used.
  int font = -1;
  unsigned align = 0;
  int type = kGridText;
  unsigned ex = 0;
  int valueKind = kGridValueAuto;
  // Intern treats styles with equal keys as one, so a field left out here would let a cell take
  // another cell's look. The order and types must match the tuple of Impl::styleIndex.
  auto Key() const { return std::make_tuple(back, fore, font, align, type, ex, valueKind); }
};

// A cell holds a text, or a number that becomes text only when it is read or
// painted (large numeric sheets then cost no formatting until seen).
struct GridCellData {
  // The pointer makes a cell movable but not copyable, which is why Resize moves cells.
  std::unique_ptr<std::string> str;  // null: empty (most cells of a large sheet)
  double number = 0;
  int style = 0;
  bool isNumber = false;
  std::string Text() const {
    if (isNumber) {
      char buf[32];
      // Ten significant digits: 0.1 + 0.2 reads as "0.3" and 12345678901 as "1.23456789e+10". The
      // text can thus be less exact than the number held.
      std::snprintf(buf, sizeof buf, "%.10g", number);
      return buf;
    }
    return str ? *str : std::string();
  }
  void SetText(const std::string& t) {
    // Clearing the flag makes the text count; the old number stays in its field but is no longer
    // read by Text. An empty text frees the string, and the style is untouched.
    isNumber = false;
    if (t.empty())
      str.reset();
    else if (str)
      *str = t;
    else
      str = std::make_unique<std::string>(t);
  }
};

// Both ends are inclusive. The cell at c0, r0 holds the text that the whole join shows.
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

  // Returns null outside the sheet, so callers with unchecked positions must test the result. The
  // pointer goes stale when Resize moves the cells.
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
  // Adding 1 lets headings (-1) have keys too. Column 2, row 5 gives 6 * 1048576 + 3 = 6291459.
  // The column has 20 bits, so it must stay below 1048575; Resize takes the key apart the same
  // way.
  static long long LabelKey(int col, long row) {
    return (static_cast<long long>(row + 1) << 20) | static_cast<long long>(col + 1);
  }
  void Resize(long newRows, int newCols) {
    if (newCols != cols) {
      // A new column count shifts the index of cells after the first row: going from 3 to 5
      // columns, column 1 of row 2 moves from 7 to 11. The copy uses the old row and column
      // counts, so it must run before either is changed.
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
    // With the column count settled, a change of rows only adds or cuts cells at the end.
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
    // A join that no longer fits is dropped whole, not trimmed.
    joins.erase(std::remove_if(joins.begin(), joins.end(),
                               [&](const GridJoin& j) { return j.r1 >= rows || j.c1 >= cols; }),
                joins.end());
  }
};

struct Grid::Impl {
  // The braces hold a count here: one sheet with no rows or columns.
  std::vector<GridSheet> sheets{1};
  // Style 0 is the default style that new cells point to, and styleIndex is seeded to match.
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
    // CommitEditorText fills this after an accepted text edit, so one step is kept; choosing from
    // a drop list does not touch it.
    int sheet = -1, col = 0;
    long row = 0;
    std::string oldText;
  } undo;
  // Editing state.
  int editCol = -1;
  long editRow = -1;
  // Holds the opening key only while StartEdit opens the editor; it is 0 again when that returns.
  int pendingKey = 0;
  // The column while editCol is -2, which means the text was committed but the editor has not
  // closed yet. An editCol of -1 means no edit, and 0 or more is the column being edited.
  int committedCol = -1;
  // A pressed button.
  int pressCol = -1;
  // ButtonPress sets the pair for button cells only, and ButtonRelease puts it back to -1 before
  // it notifies.
  long pressRow = -1;

  GridSheet& Sheet(int i) { return sheets[size_t(i)]; }

  // Equal styles share one index. A new one is appended, so indexes already stored in cells keep
  // their meaning, but references into styles may go stale.
  int Intern(const GridStyle& s) {
    auto key = s.Key();
    auto it = styleIndex.find(key);
    if (it != styleIndex.end()) return it->second;
    styles.push_back(s);
    int id = int(styles.size()) - 1;
    styleIndex.emplace(key, id);
    return id;
  }

  // An unknown index gives Qt's default font. Height is in pixels, and 0 or less leaves the
  // default size; weight is held within 100 to 900.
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
  // Looked up on every call, since the current sheet can change. After a switch the view must be
  // told, as it may hold the old sheet's shape.
  GridSheet& S() const { return grid_->impl().Sheet(grid_->GetSheetNumber()); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(S().rows);
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : S().cols;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Every cell counts as editable here; Grid::StartEdit turns away the types that take no
    // editor.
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
        // A check box shows its label, because its own text is the state: "1" is checked, anything
        // else is not.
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
      // Six pixels are left for margins: in a column 64 wide, a heading of 60 exceeds 58 and is
      // set to the left. A shorter one returns nothing and keeps the header's own alignment.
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
  // Needed when the number of rows or columns changes; ChangedAll reports new contents only.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void ChangedAll() {
    // An empty sheet has no valid corner indexes to report.
    if (S().rows > 0 && S().cols > 0)
      emit dataChanged(index(0, 0), index(int(S().rows) - 1, S().cols - 1));
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, S().cols - 1));
    emit headerDataChanged(Qt::Vertical, 0, int(std::max(0L, S().rows - 1)));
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
    // The shortcuts run as menu commands without PrepareMenu, so they work even when the menu is
    // disabled. They come before the check for a current cell, so the position passed on can be
    // -1, -1.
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
        // In a text cell the space goes on below as a typed character.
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
      // Starts an edit with the typed character: 7 typed on "12.5" opens the editor with "7".
      // Returning here keeps the key from Qt's own search by typing.
      grid_->OnCharDown(&key, false);
      return;
    }
    QTableView::keyPressEvent(e);
  }
  void wheelEvent(QWheelEvent* e) override {
    // A locked pane never scrolls on its own: the wheel turns the table,
    // which the pane follows, so that every column shows the same rows.
    if (focusPolicy() == Qt::NoFocus) {
      // The local position is recomputed for the main table, while the global one stays the same.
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
    // The base class is not called, so Qt does not open an editor of its own beside the one from
    // StartEdit.
    if (i.isValid()) grid_->OnDClicked(i.column(), i.row());
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The base class goes first so that the clicked cell is already current when the handlers run.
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
      // The button gets its release wherever the mouse is let go, but a click only over the cell
      // that was pressed.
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
      // The cell is cut into n equal bands: 25 pixels down a cell 60 high with 3 lines gives 25 *
      // 3 / 60 = 1, the second line. The clamp covers the edges.
      if (n > 0)
        grid_->ChooseFromList(
            i.column(), i.row(),
            std::clamp((e->pos().y() - r.top()) * n / std::max(1, r.height()), 0, n - 1));
    } else if (type == kGridSpin) {
      // Only the rightmost strip reacts; its upper half steps up and its lower half down.
      if (e->pos().x() >= r.right() - 12)
        grid_->OnCellTypeNotify(type, i.column(), i.row(),
                                e->pos().y() < r.center().y() ? kGridSpinUp : kGridSpinDown, 0);
    } else if (type == kGridSlider) {
      // Four pixels at each side lie outside the track: in a cell 108 wide, a click 29 from the
      // left gives 100 * 25 / 100 = 25. The text is stored before the notice, so a handler reads
      // the new position.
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
    // Must run before editCol is cleared, as CommitEditorText ignores a cell that is not the one
    // being edited.
    if (hint == QAbstractItemDelegate::RevertModelCache && !committed && col >= 0)
      grid_->CommitEditorText(col, row, std::string(), true);
    // Cleared before the base class closes the editor, so a commit repeated on focus loss finds no
    // open edit.
    im.editCol = -1;
    im.editRow = -1;
    // NoHint keeps Qt from opening the neighbour's editor; the moves below replace that and stop
    // at the sheet's edges.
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

}  // namespace platform

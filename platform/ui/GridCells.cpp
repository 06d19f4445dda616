// The sheet's cells: texts, numbers, styles, joined cells, the current cell,
// the selection and the clipboard.
#include "platform/ui/GridParts.h"

#include "platform/MessageBox.h"
#include "platform/NumberText.h"

namespace platform {

// ---- fonts

int Grid::AddFont(const std::string& face, int height, int weight) {
  // Fonts are only appended here, so an index handed out earlier keeps naming the same font.
  impl_->fonts.push_back({face, height, weight});
  return int(impl_->fonts.size()) - 1;
}
void Grid::SetDefFont(int fontIndex) { impl_->Sheet(current_).defFont = fontIndex; }

// ---- cells

namespace {
// Changes one property of a cell's look. Cells hold an index into a shared style list, so f works
// on a copy and the cell takes the index that Intern returns for it. Editing the entry in place
// would restyle the other cells with that index. A null cell is ignored, so the setters below need
// no range check.
template <typename F>
void EditStyle(Grid::Impl& im, GridCellData* c, F f) {
  if (!c) return;
  GridStyle st = im.styles[size_t(c->style)];
  f(st);
  c->style = im.Intern(st);
}
}  // namespace

// Writes straight to the store: neither OnEditStart nor CheckTypedText is asked, so callers that
// act for the user must do that first.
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
    // The old text goes, so the cell holds either a text or a number. The double is kept
    // unrounded, and QuickGetNumber returns it without a trip through text.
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
  // from_chars accepts a leading minus but no plus, so the plus is stepped over here.
  if (t[i] == '+') ++i;
  double v = 0.0;
  // Parsing stops at the first character that does not fit, whatever the locale: "10 km" gives 10,
  // while "0,7" gives 0. Text with no leading number, or one out of double's range, ends as 0.
  auto res = std::from_chars(t.data() + i, t.data() + t.size(), v);
  return res.ec == std::errc() ? v : 0.0;
}
void Grid::QuickSetLabelText(int col, long row, const std::string& label) {
  GridSheet& s = impl_->Sheet(current_);
  if (!s.At(col, row)) return;
  // Labels live in a map beside the cells. An empty label still makes an entry, but reads back the
  // same as none.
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
  // An unset colour reads as white, so callers cannot tell it from a white that was set.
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
  // Queues no repaint, unlike the colour, font, alignment and type setters.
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
  // The corners are in order by now, so these four tests cover the whole rectangle. Headings
  // cannot be joined, and a rejected call leaves the old joins as they were.
  if (c0 < 0 || r0 < 0 || c1 >= s.cols || r1 >= s.rows) return;
  // A new join replaces every join it overlaps.
  s.joins.erase(std::remove_if(s.joins.begin(), s.joins.end(),
                               [&](const GridJoin& j) {
                                 // Two rectangles overlap unless one lies wholly beside, above or
                                 // below the other. With columns 1..3 joined in row 0, joining
                                 // 3..5 there drops the old join, as both hold column 3.
                                 return !(j.c1 < c0 || j.c0 > c1 || j.r1 < r0 || j.r0 > r1);
                               }),
                s.joins.end());
  // A single cell is not stored as a join, so such a call just removes the join that held it.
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
      // The first match is enough: JoinCells removes overlapping joins before it adds one, so a
      // cell is in one join at most.
      return;
    }
}
void Grid::ClearRow(long row) {
  GridSheet& s = impl_->Sheet(current_);
  if (row < 0 || row >= s.rows) return;
  // Starts at -1 to take in the side heading. The row was checked above, which is why At's result
  // is used without a null test.
  for (int c = -1; c < s.cols; ++c) {
    GridCellData* d = s.At(c, row);
    d->SetText(std::string());
    d->style = 0;
    s.labels.erase(GridSheet::LabelKey(c, row));
  }
  // A cleared row is an empty row: joins over it go too, or the next use of
  // the row (another layer's option) would send a typed second value to the
  // first cell of the old join.
  const std::size_t joins = s.joins.size();
  s.joins.erase(std::remove_if(s.joins.begin(), s.joins.end(),
                               [row](const GridJoin& j) { return row >= j.r0 && row <= j.r1; }),
                s.joins.end());
  if (s.joins.size() != joins) ApplySpans();
  Refresh();
}

void Grid::Refresh() {
  // Many cell changes in one go cost one repaint: the first sets the flag and queues the timer,
  // the rest return here. The zero timer fires once control is back in the event loop, and not at
  // all if the grid is destroyed before.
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
  // With no columns there is no last cell to name in the range below.
  if (row < 0 || row >= s.rows || s.cols == 0) return;
  emit model_->dataChanged(model_->index(int(row), 0), model_->index(int(row), s.cols - 1));
  // dataChanged covers the body cells only, so the side heading needs its own signal.
  emit model_->headerDataChanged(Qt::Vertical, int(row), int(row));
}
void Grid::RedrawAll() {
  // Cleared before the work, so that a change made during the redraw can queue another one.
  refreshQueued_ = false;
  model_->ChangedAll();
  table_->viewport()->update();
  PlaceFrozenPanes();
}

// ---- current cell, selection, clipboard

int Grid::GotoCell(int col, long row) {
  QModelIndex i = model_->index(int(row), col);
  // Returns 1 and keeps the current cell when the model has no such cell, else 0.
  if (!i.isValid()) return 1;
  table_->setCurrentIndex(i);
  table_->scrollTo(i);
  return 0;
}
int Grid::GetCurrentCol() const {
  QModelIndex i = table_->currentIndex();
  // With no current cell both getters give -1, which PasteText turns down.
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
// Without a selection the current cell stands in as a range of one. Scattered cells give their
// bounding box: (1, 2) and (4, 0) yield columns 1..4 and rows 0..2, and copy and cut work on that
// whole box. On false the outputs are not written.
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
  // NoUpdate moves the current cell without touching the selection just made; the view's own
  // setCurrentIndex could shrink it to one cell.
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
    // The last row ends in a newline too, so even one empty cell gives a non-empty text.
    // CopySelected relies on this: an empty result there means that there was no range.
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
  // The result needs no check, since CopySelected has just succeeded on the same range.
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
    // Lines that would fall below the last row are dropped; pasting adds no rows.
    if (r >= GetNumberRows()) break;
    const std::string& line = lines[li];
    size_t start = 0;
    for (int c = col;; ++c) {
      // Cuts the line at its tabs. "5", tab, tab, "7" pasted at column 2 gives "5" to column 2, an
      // empty text to column 3 and "7" to column 4.
      size_t tab = line.find('\t', start);
      std::string cell =
          line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      std::string why;
      // Pieces past the last column, and cells that OnEditStart declines, are passed over without
      // a message, yet still use up their column so later pieces stay in place.
      if (c < GetNumberCols() && OnEditStart(c, r)) {
        // The check may rewrite cell, for instance "0,7" to "0.7" in a number cell, so the text
        // stored next is the corrected one.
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
  // Refusals are gathered so that one paste shows one message. At most eight are listed: with 11
  // refused, the last line says "(and 3 more)".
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
  // Copied, because the record is reset below and OnEditFinish may lead to further edits.
  Impl::Undo u = impl_->undo;
  // A sheet of -1 means there is nothing to undo. An edit made on another sheet is kept and can
  // still be undone once that sheet is current again.
  if (u.sheet < 0 || u.sheet != current_) return false;
  // The record is spent before the sheet is asked, so a refusal uses it up as well, and a second
  // call does not toggle the edit back.
  impl_->undo.sheet = -1;
  // The sheet hears of the old text as if it had just been entered, so values it stores in
  // OnEditFinish follow the cell back.
  if (!OnEditFinish(u.col, u.row, u.oldText, false)) return false;
  QuickSetText(u.col, u.row, u.oldText);
  return true;
}

}  // namespace platform

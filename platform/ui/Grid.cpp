// The sheet widget: the delegate that paints and edits cells, the widget itself,
// its sheets and its shape (rows, columns, frozen panes, scrolling).
#include "platform/ui/GridParts.h"

#include "platform/MessageBox.h"
#include "platform/NumberText.h"
#include "platform/ui/SheetWheel.h"

namespace platform {

// ---------------------------------------------------------------- the delegate

class GridDelegate : public QStyledItemDelegate {
public:
  GridDelegate(Grid* g, QObject* parent) : QStyledItemDelegate(parent), grid_(g) {}

  // Draws one cell from the sheet's data and the cell's style rather than from the model:
  // background, then the content by cell type, then the edge lines and the focus mark. A cell
  // without data is left unpainted.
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
    // A selected cell keeps its own colour, only darker: darker(115) divides the brightness by
    // 1.15, so white at 255 drops to about 221.
    p->fillRect(r, selected ? back.darker(115) : back);
    QFont font = option.font;
    // The style's font comes first, then the sheet's default; if both are negative, the view's own
    // font stays.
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
        // With columns 0 to 2 joined at 60 pixels each and two of them locked, the pane's
        // rectangle is 120 wide but the text is laid out over 180. The text is never laid out
        // narrower than the rectangle being painted.
        fullWidth = 0;
        for (int k = j.c0; k <= j.c1; ++k) fullWidth += grid_->GetColWidth(k);
        fullWidth = std::max(fullWidth, r.width());
      }
    // Cuts off what the wider text rectangle would draw outside this cell.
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
          // The text ends short of the box with the dots, so a long text does not run beneath it.
          tr.setRight(br.left() - 2);
        }
        p->drawText(tr, flags, text);
        break;
      }
      case kGridCheckBox: {
        // The box is 13 pixels at most and shrinks in low rows: a height of 12 gives 8. Only the
        // text "1" draws the tick; anything else, empty included, shows as unticked.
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
        // At least 1, because the row height is divided by it even when the cell has no labels.
        // Three lines in a height of 36 get 12 pixels each, with circles of 8.
        int n = std::max<int>(1, int(lines.size()));
        int lh = r.height() / n;
        for (int i = 0; i < int(lines.size()); ++i) {
          QRect lr(r.left(), r.top() + i * lh, r.width(), lh);
          int d = std::min(11, lh - 4);
          QRect dot(lr.left() + 3, lr.center().y() - d / 2, d, d);
          p->setPen(QColor(64, 64, 64));
          p->setBrush(Qt::white);
          p->drawEllipse(dot);
          // The cell holds the text of the chosen line, not its number, so two lines with the same
          // text would both be filled.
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
        // Text that is not a number counts as 0, and values outside 0 to 100 are pulled to the
        // nearer end, which keeps the knob on its line.
        v = ok ? std::clamp(v, 0.0, 100.0) : 0.0;
        int y = r.center().y();
        p->setPen(QColor(96, 96, 96));
        p->drawLine(r.left() + 4, y, r.right() - 4, y);
        // The line leaves 4 pixels free at each side: in a cell 108 wide the value 25 lies 25
        // pixels along it, 29 from the cell's left edge.
        int x = r.left() + 4 + int((r.width() - 8) * v / 100.0);
        p->setBrush(QColor(200, 200, 220));
        p->drawRect(x - 3, r.top() + 2, 6, r.height() - 4);
        break;
      }
      default: p->drawText(tr, flags, text); break;
    }
    p->setPen(QColor(192, 192, 192));
    // Only the bottom and right edges are drawn, as the neighbours above and to the left supply
    // the other two. The views' own grid is switched off for this.
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->drawLine(r.topRight(), r.bottomRight());
    // Bit 1 of the style's ex suppresses the dotted focus frame.
    if ((option.state & QStyle::State_HasFocus) && !(st.ex & 1)) {
      p->setPen(QPen(Qt::black, 1, Qt::DotLine));
      p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    // Gives back the painter's clip, font, pen and brush, which the cases above change without
    // undoing.
    p->restore();
  }

  // Drop-down lists get a combo box filled from the cell's labels; every other type, and a cell
  // without data, gets a plain line edit. The properties set on the editor tell setModelData later
  // whether the user did anything.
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
      // activated comes only from the user's choice, not from setCurrentIndex, so filling the
      // editor does not commit it. lvChosen has to be set before commitData, because setModelData
      // runs from that signal and ignores a combo box without it.
      connect(combo, &QComboBox::activated, combo, [self, combo] {
        combo->setProperty("lvChosen", true);
        emit self->commitData(combo);
        emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
      });
      return combo;
    }
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    // textEdited is sent for typing but not for setText, so the first fill in setEditorData does
    // not count as an edit.
    connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty("lvEdited", true); });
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
      // A text that is not among the lines shows the first one instead. The cell keeps its text
      // unless the user chooses, since setModelData asks for lvChosen.
      combo->setCurrentIndex(i >= 0 ? i : 0);
      return;
    }
    // createEditor makes just two kinds of editor, so what is not a combo box is a line edit.
    static_cast<QLineEdit*>(editor)->setText(text);
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    // Only a choice or an edit is taken: an editor that merely loses the
    // focus (a click elsewhere, a scroll) leaves the cell as it stands.
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      if (!combo->property("lvChosen").toBool()) return;
      text = combo->currentText();
    } else {
      auto* line = static_cast<QLineEdit*>(editor);
      text = line->text();
      const GridCellData* c =
          grid_->impl().Sheet(grid_->GetSheetNumber()).At(index.column(), index.row());
      // Text is left out only if nobody typed, the cell has data and the text equals it. Text put
      // into the editor by code, or an editor on a cell without data, is therefore still taken.
      if (!line->property("lvEdited").toBool() && c && text.toStdString() == c->Text()) return;
    }
    // The grid counts column first, then row, the reverse of Qt's model indexes.
    grid_->CommitEditorText(index.column(), index.row(), text.toStdString(), false);
  }

private:
  Grid* grid_;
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
  // Qt opens no editor by itself on a click or a key; editing has to be started from the grid's
  // own code.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setWordWrap(false);
  table_->setShowGrid(false);
  // Two pixels is also the least that SetRowHeight and the two default sizes accept.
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
  KeepSheetWheel(table_);
  // The locked leading columns and rows: views over the same cells laid over
  // the table's edges, sharing its selection, so they stay while it scrolls.
  for (GridTable** pane : {&frozenLeft_, &frozenTop_, &frozenCorner_}) {
    auto* v = new GridTable(this);
    // A child of the table itself, not of its viewport, so PlaceFrozenPanes has to count in the
    // frame and the headings.
    v->setParent(table_);
    v->setModel(model_);
    // Has to follow setModel, which gives the view a selection model of its own that this one
    // replaces.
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
  // The left pane keeps its top heading, to cover that of the locked columns, and the top pane
  // keeps its side heading for the locked rows. The corner shows cells only.
  frozenLeft_->verticalHeader()->hide();
  frozenTop_->horizontalHeader()->hide();
  frozenCorner_->verticalHeader()->hide();
  frozenCorner_->horizontalHeader()->hide();
  // The left and top panes both cover the corner, and each of them scrolls in one direction; the
  // corner pane has to lie above both.
  frozenCorner_->raise();
  // The left pane follows the table up and down, the top pane follows it across. These links run
  // from the table to the panes, not back.
  connect(table_->verticalScrollBar(), &QAbstractSlider::valueChanged,
          frozenLeft_->verticalScrollBar(), &QAbstractSlider::setValue);
  connect(table_->horizontalScrollBar(), &QAbstractSlider::valueChanged,
          frozenTop_->horizontalScrollBar(), &QAbstractSlider::setValue);
  // The locked rows never scroll down, the locked columns never across (a
  // wheel turned over a pane would).
  auto pin = [this](QScrollBar* bar) {
    // Setting the bar to 0 sends the signal once more, now with 0, and there it ends.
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
    // A click beyond the last cell brings no menu. The headings below do pass on the -1 that
    // logicalIndexAt gives there, and the section constant tells the cases apart.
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
  // The last argument is true for the press and false for the click, which Qt sends when the
  // button is released on the same section.
  connect(table_->horizontalHeader(), &QHeaderView::sectionPressed, this,
          [this](int col) { OnTH_LClicked(col, -1, true); });
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int col) { OnTH_LClicked(col, -1, false); });
  connect(table_->verticalHeader(), &QHeaderView::sectionPressed, this,
          [this](int row) { OnSH_LClicked(-1, row, true); });
  connect(table_->verticalHeader(), &QHeaderView::sectionClicked, this,
          [this](int row) { OnSH_LClicked(-1, row, false); });
  connect(tabs_, &QTabBar::tabBarClicked, this, [this](int i) {
    // Qt reports a click beside the tabs as -1. The handler gets the id given to AddTab, not the
    // tab's position.
    if (i >= 0 && i < int(tabIds_.size())) OnTabSelected(tabIds_[size_t(i)]);
  });
  connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex& before) {
            // Old and new column come first, then old and new row. Where there was no current cell
            // before, or is none now, the values are -1.
            OnCellChange(before.column(), now.column(), before.row(), now.row());
          });
  // findChild prefers the nearest child, so this is the table's own corner button and not one
  // inside a pane. disconnect drops Qt's handling of it, which would select the whole table.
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
  // After OnSetup, so that the sizes, joins and locks it sets reach the views.
  ApplyShape();
}

// ---- sheets

int Grid::SetNumberSheets(int n) {
  // The setters that return an int share one rule: 1 means refused with nothing changed, 0 means
  // done.
  if (n < 1) return 1;
  impl_->sheets.resize(size_t(n));
  if (current_ >= n) SetSheetNumber(n - 1);
  return 0;
}
int Grid::GetNumberSheets() const { return int(impl_->sheets.size()); }

int Grid::SetSheetNumber(int index) {
  if (index < 0 || index >= GetNumberSheets()) return 1;
  // The edit and the scroll position belong to the sheet being left, so both are dealt with before
  // current_ changes; the editor's text would otherwise be committed to the new sheet.
  if (IsEditing()) FinishEdit(true);
  SaveScroll();
  current_ = index;
  model_->Reset();
  ApplyShape();
  RestoreScroll();
  // Moving the tab here only follows the sheet, so listeners on the tab bar are not told. There
  // may be fewer tabs than sheets.
  QSignalBlocker block(tabs_);
  if (index < tabs_->count()) tabs_->setCurrentIndex(index);
  return 0;
}

int Grid::AddTab(const std::string& label, long id) {
  tabs_->addTab(QString::fromStdString(label));
  // Runs in step with the tabs: entry i is the id of tab i, as the click handler relies on.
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
  // Read before the model is reset, which sends the table back to its start. RestoreScroll comes
  // after ApplyShape, when the new sizes have set the scroll range. SetNumberCols keeps the same
  // order.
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
  // Kept with the sheet, so that ApplyShape can put it back after a reset, and then set in all
  // four views, whose rows have to stay level with each other.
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
  // Column -1 stands for the side heading, here and in GetColWidth. Ordinary columns may go down
  // to 0, while rows stop at 2.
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
  // In a sheet of 5 rows, 5 locks them all, while 6 or a negative number locks none.
  s.lockedRows = (n > s.rows) ? 0 : std::max(0L, n);
  UpdateFrozenPanes();
}
int Grid::GetLockedColumns() const { return impl_->sheets[size_t(current_)].lockedCols; }
long Grid::GetLockedRows() const { return impl_->sheets[size_t(current_)].lockedRows; }

void Grid::ApplyShape() {
  // Carries the current sheet's sizes, joins and locks into the table and the three panes. It is
  // needed after every change of sheet or model reset, because the views keep nothing of the sheet
  // themselves.
  GridSheet& s = impl_->Sheet(current_);
  for (QTableView* t :
       {static_cast<QTableView*>(table_), static_cast<QTableView*>(frozenLeft_),
        static_cast<QTableView*>(frozenTop_), static_cast<QTableView*>(frozenCorner_)}) {
    QHeaderView* vh = t->verticalHeader();
    QHeaderView* hh = t->horizontalHeader();
    // The defaults go in first, so that the single widths and heights set below them stand.
    vh->setDefaultSectionSize(s.defRowHeight);
    hh->setDefaultSectionSize(s.defColWidth);
    for (int c = 0; c < s.cols; ++c) hh->resizeSection(c, GetColWidth(c));
    // Only rows with a height of their own are visited, which keeps this quick for long sheets. An
    // entry past the end, such as row 8 in a sheet of 5, is passed over.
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
    // The ends of a join are inclusive: columns 1 to 3 make a span of 3. Joins of a single cell
    // are left out, as Qt does not take them as spans. The clearing above is needed because
    // setSpan only adds.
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
  // The corner is needed only where locked columns and locked rows meet.
  frozenCorner_->setVisible(nc > 0 && nr > 0);
  PlaceFrozenPanes();
}

void Grid::PlaceFrozenPanes() {
  if (!frozenLeft_) return;
  const GridSheet& s = impl_->Sheet(current_);
  // Measured from the table as it stands, so a width the user has dragged is included: locked
  // columns of 60 and 80 make the pane 140 wide.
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
  // The left pane starts at the top heading and the top pane at the side heading, since each shows
  // its part of that heading; the corner starts inside both. Each is limited to the viewport, so
  // large locked parts do not reach over the scroll bars.
  frozenLeft_->setGeometry(sideW + fw, fw, std::min(w, vpW), vpH + topH);
  frozenTop_->setGeometry(fw, topH + fw, sideW + vpW, std::min(h, vpH));
  frozenCorner_->setGeometry(sideW + fw, topH + fw, std::min(w, vpW), std::min(h, vpH));
  // A new size can change a pane's scroll range and with it its position, so both are set level
  // with the table again.
  frozenLeft_->verticalScrollBar()->setValue(table_->verticalScrollBar()->value());
  frozenTop_->horizontalScrollBar()->setValue(table_->horizontalScrollBar()->value());
}

// A command that rebuilds a sheet (new rows, another page filled and back)
// leaves the view where the user had scrolled it.
void Grid::SaveScroll() {
  if (scrollPending_) return;  // the view has not yet been put back
  GridSheet& s = impl_->Sheet(current_);
  // Kept in the sheet, so each sheet comes back to its own position.
  s.scrollX = table_->horizontalScrollBar()->value();
  s.scrollY = table_->verticalScrollBar()->value();
}

void Grid::RestoreScroll() {
  const GridSheet& s = impl_->Sheet(current_);
  const int x = s.scrollX, y = s.scrollY;
  // A scroll bar cuts a value to its range: asked for 300 with a range up to 120 it holds 120, and
  // reading it back shows that the position was not reached.
  auto put = [this, x, y] {
    table_->horizontalScrollBar()->setValue(x);
    table_->verticalScrollBar()->setValue(y);
    return table_->horizontalScrollBar()->value() == x && table_->verticalScrollBar()->value() == y;
  };
  table_->doItemsLayout();  // the scroll ranges of the new rows
  if (put()) return;
  // Not laid out yet (a hidden sheet): once it is.
  scrollPending_ = true;
  // If another sheet is shown by the time the timer fires, the position is dropped, as it would
  // scroll the wrong one.
  const int sheet = current_;
  // Runs once the events already waiting are handled, and not at all if the grid has been
  // destroyed by then. Until it runs, scrollPending_ keeps SaveScroll from storing the unfinished
  // position over the wanted one.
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
  // The event is only watched here and goes on to the viewport as usual.
  return QWidget::eventFilter(watched, e);
}

// Finds the view that shows a cell on top. With 2 locked columns and 1 locked row, column 1 row 0
// is in the corner, column 1 row 5 in the left pane, column 4 row 0 in the top pane and column 4
// row 5 in the table.
QTableView* Grid::ViewFor(int col, long row) const {
  const GridSheet& s = impl_->sheets[size_t(current_)];
  const bool inCols = col >= 0 && col < s.lockedCols;
  const bool inRows = row >= 0 && row < s.lockedRows;
  // The corner has to be asked first, as its cells also meet the tests for the left and top panes.
  // A pane that is not visible is passed over, so a hidden grid gives the table.
  if (inCols && inRows && frozenCorner_->isVisible()) return frozenCorner_;
  if (inCols && frozenLeft_->isVisible()) return frozenLeft_;
  if (inRows && frozenTop_->isVisible()) return frozenTop_;
  return table_;
}

}  // namespace platform

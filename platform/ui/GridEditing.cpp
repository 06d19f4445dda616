// The sheet's editing (typed text checked before it is taken), its menus,
// the cell types' clicks and printing.
#include "platform/ui/GridParts.h"

#include "platform/MessageBox.h"
#include "platform/NumberText.h"
#include "platform/ui/StallWatchdog.h"

namespace platform {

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
  // Under a desktop that writes decimals with a comma, a list typed where a
  // list is kept ("min, max"), or several numbers typed into a cell: its
  // commas between digits are read as decimal commas or the text is refused;
  // the sheet reads the list. (With a decimal point every comma separates,
  // as the cells' own texts write them.)
  if (inferred && text.find(',') != std::string::npos && DesktopDecimalPoint() == ',') {
    const bool listCell = old.find(',') != std::string::npos && !IsOneNumberText(old, true);
    if (listCell || ReadTypedNumber(text, true).several) {
      TypedList list = ReadTypedListCommas(text, DesktopDecimalPoint());
      if (!list.ok) {
        if (message)
          *message = CellName(col, row) + ": " + list.reason + "; the cell keeps " +
                     (old.empty() ? std::string("its empty text") : "\"" + old + "\"") + ".";
        return false;
      }
      text = list.text;
      return true;
    }
  }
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
  const bool watched = StallWatchdog::Watching();
  StallWatchdog::Scope stall(watched ? "sheet menu item " + std::to_string(item) : std::string(),
                             watched ? StallWatchdog::DocumentOf(this) : std::string());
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
  if (!over) return;
  const bool watched = StallWatchdog::Watching();
  StallWatchdog::Scope stall(watched ? StallWatchdog::CellName(this, col, row) : std::string(),
                             watched ? StallWatchdog::DocumentOf(this) : std::string());
  OnCellTypeNotify(type, col, row, kGridButtonClick, 0);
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
  const bool watched = StallWatchdog::Watching();
  StallWatchdog::Scope stall(watched ? StallWatchdog::CellName(this, col, row) : std::string(),
                             watched ? StallWatchdog::DocumentOf(this) : std::string());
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

/*
 * Connects one grid page of the statistics sheet to its QZ_GridEQ: the sheet fills cells through
 * the setters here, and what the user does in a cell goes back to the sheet with the page number,
 * row and column. Events pass through the QZ_GridFit handler first in the notification and menu
 * overrides. Commands for cell changes are held back while filling is set, so rows written by the
 * sheet do not start work. A list cell keeps its lines as newline-separated label text, and its
 * index is worked out from the shown text when asked for.
 */
#include "seismicity/ui/GridTPS.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/CLocale.h"
#include "platform/ui/Grid.h"
#include "seismicity/ui/StatDialog.h"

namespace {
// Empty lines are skipped, so list indexes count only lines with text: "a\n\nb" gives a as 0 and b
// as 1.
std::vector<std::string> GridTpsLines(const std::string& list) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < list.size()) {
    size_t nl = list.find('\n', p);
    if (nl == std::string::npos) nl = list.size();
    if (nl > p) lines.push_back(list.substr(p, nl - p));
    p = nl + 1;
  }
  return lines;
}
}  // namespace

QZ_GridTPS::QZ_GridTPS(QZ_GridEQ* sheet, int page, QWidget* parent)
    : QZ_GridFit(parent), sheet_(sheet), page_(page) {
  CreateGrid();
}

QZ_GridTPS::~QZ_GridTPS() = default;

// Numbers must be separated by commas, and reading stops at the first gap: "N=3, 4 5" fills v with
// 3, 4 and returns 2, because no comma follows the 4.
int QZ_GridTPS::ParseCellNumbers(const std::string& text, float v[6]) {
  for (int k = 0; k < 6; ++k) v[k] = 0;
  const size_t eq = text.find('=');
  const char* p = text.c_str() + (eq == std::string::npos ? 0 : eq + 1);
  int n = 0;
  while (n < 6) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const double x = platform::StrToDouble(p, &end);
    if (end == p) break;
    // An infinite or NaN entry still counts as read but is stored as 0.
    v[n++] = std::isfinite(x) ? float(x) : 0.0f;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ',') break;
    ++p;
  }
  return n;
}

void QZ_GridTPS::ResetPage(int rows, int cols) {
  cols = cols == 4 ? 4 : 5;
  // Joins are undone and the old rows cleared while the old row and column counts still hold;
  // SetupSheet changes them afterwards.
  const long old = GetNumberRows();
  for (long r = 0; r < old; ++r) {
    for (int c = 0; c < GetNumberCols(); ++c) UnJoinCells(c, r);
    ClearRow(r);
  }
  SetRowCount(0, false);  // the edit masks start empty
  SetupSheet(rows, cols);
  LockColumns(1);
  const int widths[5] = {120, 110, 110, cols == 4 ? 300 : 90, 300};
  const char* heads[5] = {"Item", "1", "2", "3", "Help"};
  for (int c = 0; c < cols; ++c) {
    SetColWidth(c, widths[c]);
    QuickSetText(c, -1, heads[c]);
  }
}

void QZ_GridTPS::SetReadOnly(int col, long row, const std::string& text) {
  if (row >= GetNumberRows()) SetRowCount(row + 1);
  QuickSetText(col, row, text);
  SetCellEditable(col, row, 0);
}

void QZ_GridTPS::SetEditField(int col, long row, const std::string& text) {
  if (row >= GetNumberRows()) SetRowCount(row + 1);
  QuickSetText(col, row, text);
  SetCellEditable(col, row, 1);
}

void QZ_GridTPS::SetPageTitle(long row, const std::string& text) {
  if (row >= GetNumberRows()) SetRowCount(row + 1);
  SetTitleRow(row, text.c_str(), 1, 0);
}

void QZ_GridTPS::SetTextCell(int col, long row) {
  // A row beyond the end is ignored here, while the other cell setters add rows up to it.
  if (row >= GetNumberRows()) return;
  UnJoinCells(col, row);
  QuickSetCellType(col, row, platform::kGridText);
  QuickSetCellTypeEx(col, row, 0);
  QuickSetLabelText(col, row, "");
  QuickSetAlignment(col, row, platform::kGridAlignLeft | platform::kGridAlignVCenter);
  SetCellEditable(col, row, 0);
}

// Equal lines cannot be told apart: the first match gives the index.
int QZ_GridTPS::ListIndex(int col, long row) const {
  const std::vector<std::string> lines = GridTpsLines(QuickGetLabelText(col, row));
  const std::string cur = QuickGetText(col, row);
  auto it = std::find(lines.begin(), lines.end(), cur);
  return it == lines.end() ? -1 : int(it - lines.begin());
}

void QZ_GridTPS::SetList(int col, long row, const std::string& lines, int current) {
  if (row >= GetNumberRows()) SetRowCount(row + 1);
  const std::vector<std::string> l = GridTpsLines(lines);
  // An index outside the list is pulled to its nearest end, and an empty list shows empty text.
  const std::string cur =
      l.empty() ? std::string() : l[size_t(std::clamp(current, 0, int(l.size()) - 1))];
  SetDropListCell(col, row, lines.c_str(), cur.c_str());
}

void QZ_GridTPS::SetListIndex(int col, long row, int index) {
  const std::vector<std::string> l = GridTpsLines(QuickGetLabelText(col, row));
  if (index < 0 || index >= int(l.size())) return;
  QuickSetText(col, row, l[size_t(index)]);
  RedrawCell(col, row);
}

int QZ_GridTPS::ListCount(int col, long row) const {
  return int(GridTpsLines(QuickGetLabelText(col, row)).size());
}

int QZ_GridTPS::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (filling || !sheet_) return 1;
  if (msg == kNotifyButton) {
    sheet_->OnGridButton(page_, int(row), col);
  } else if (msg == kNotifyDropList) {
    // The index comes from the cell's current text, not from param, which carries the chosen text;
    // it is -1 when no line matches.
    sheet_->OnGridChoice(page_, int(row), col, ListIndex(col, row));
  } else if (msg == kNotifyRadio) {
    sheet_->OnGridChoice(page_, int(row), col, int(param));
  } else if (msg == kNotifyCheck) {
    sheet_->OnGridCheck(page_, int(row), col, param != 0);
  } else if (msg == kNotifySpinUp || msg == kNotifySpinDown) {
    sheet_->OnGridSpin(page_, int(row), col, msg);
  }
  return 1;
}

bool QZ_GridTPS::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (cancelled) return true;
  // Only a cell with edit flag 1 takes typed text; for others false refuses the edit.
  if (GetCellEditFlag(col, row) != 1) return false;
  // The text is stored before the sheet is told, because its handler reads the new value out of
  // the cell.
  QuickSetText(col, row, text);
  if (!filling && sheet_) sheet_->OnGridEdit(page_, int(row), col);
  // A handler that refused the text (or wrote the value it took) put its
  // own text into the cell: that one stays.
  return QuickGetText(col, row) == text;
}

void QZ_GridTPS::OnDClicked(int col, long row) {
  // A cell containing "?=" opens its help instead of the base grid's double-click action.
  if (sheet_ && col >= 0 && row >= 0 && QuickGetText(col, row).find("?=") != std::string::npos) {
    sheet_->ShowHelp(page_, int(row), col);
    return;
  }
  QZ_GridFit::OnDClicked(col, row);
}

bool QZ_GridTPS::OnMenuStart(int col, long row, int section) {
  const bool shown = QZ_GridFit::OnMenuStart(col, row, section);
  if (!shown || !sheet_ || page_ != QZ_GridEQ::kPagePst) return shown;
  // The sheet's items are added only to a menu the base class agreed to show, and only on the
  // kPagePst page.
  for (const auto& item : sheet_->PstMenuItems(int(row))) AddMenuItem(item.first, item.second);
  return true;
}

void QZ_GridTPS::OnMenuCommand(int col, long row, int section, int item) {
  QZ_GridFit::OnMenuCommand(col, row, section, item);
  // Items 2000 and 2001 belong to the sheet; other numbers end with the base call above.
  if (sheet_ && page_ == QZ_GridEQ::kPagePst && (item == 2000 || item == 2001))
    sheet_->PstMenuCommand(int(row), item);
}

void QZ_GridTPS::ShowHelp(int col, long row) {
  if (sheet_) sheet_->ShowHelp(page_, int(row), col);
}

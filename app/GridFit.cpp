#include "app/GridFit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "platform/StrFormat.h"

namespace {
using platform::GridColor;
using platform::RGB;

constexpr GridColor kEditBack = RGB(136, 255, 221);
constexpr GridColor kEditText = RGB(0, 0, 136);
constexpr GridColor kReadOnlyBack = RGB(136, 221, 187);
constexpr GridColor kButtonBack = RGB(255, 238, 255);
constexpr GridColor kButtonPressed = RGB(0, 0, 255);
constexpr GridColor kHelpBack = RGB(136, 255, 170);
constexpr GridColor kNameBack = RGB(204, 255, 238);
constexpr GridColor kCommentBack = RGB(238, 238, 238);
constexpr GridColor kChoiceBack = RGB(255, 255, 221);
constexpr GridColor kInfoBack = RGB(221, 255, 238);
constexpr GridColor kColumnTitleBack = RGB(238, 255, 238);
constexpr GridColor kTopTitleBack = RGB(255, 204, 204);
constexpr GridColor kTitleBack0 = RGB(212, 255, 212);
constexpr GridColor kTitleBack1 = RGB(212, 232, 212);
constexpr GridColor kRadioTextBack = RGB(238, 221, 221);

constexpr unsigned kLeft = platform::kGridAlignLeft;
constexpr unsigned kRight = platform::kGridAlignRight;
constexpr unsigned kCenter = platform::kGridAlignCenter;
constexpr unsigned kVCenter = platform::kGridAlignVCenter;
constexpr unsigned kMulti = platform::kGridAlignMultiLine;

bool GridFitHas(const char* t, const char* part) { return t && std::strstr(t, part) != nullptr; }

std::string IntText(int v) {
  char buf[64];
  QZ_Math::FormatInt(v, buf);
  return buf;
}
std::string ShortNumber(double v) {
  char buf[64];
  QZ_Math::FormatShortNumber(v, buf);
  return buf;
}

// The text after the first '=' (the whole text when there is none).
const char* AfterEquals(const std::string& t) {
  const char* s = t.c_str();
  const char* eq = std::strchr(s, '=');
  return eq ? eq + 1 : s;
}

}  // namespace

QZ_GridFit::QZ_GridFit(QWidget* parent) : platform::Grid(parent) {}
QZ_GridFit::~QZ_GridFit() = default;

bool QZ_GridFit::IsCommandText(const char* t) { return GridFitHas(t, "=.") || GridFitHas(t, ".."); }

// ---------------------------------------------------------------- sheet base

void QZ_GridFit::OnSetup() {
  fontText_ = AddFont("times", 14, 400);
  fontHeading_ = AddFont("times", 14, 600);
  fontSmall_ = AddFont("Times", 12, 400);
  ctButton_ = AddCellType(platform::kGridButton);
  ctEllipsis_ = AddCellType(platform::kGridEllipsis);
  ctRadio_ = AddCellType(platform::kGridRadio);
  ctSpin_ = AddCellType(platform::kGridSpin);
  ctSlider_ = AddCellType(platform::kGridSlider);
  AddMenuItem(1000, "Menu");
  EnableMenu(true);
  EnableMultiSelect(true);
}

void QZ_GridFit::SetupSheet(int rows, int cols) {
  if (rows <= 0) rows = 20;
  if (cols <= 0) cols = 5;
  lastCol_ = cols - 1;
  AddMenuItem(1000, "MenuItem-1000");
  EnableMenu(true);
  SetDefFont(fontText_);
  SetDefRowHeight(20);
  SetDefColWidth(64);
  SetNumberCols(cols, false);
  SetRowCount(rows, true);
  LockColumns(4);
  LockRows(1);
  SetSH_Width(24);
  SetColWidth(0, 96);
  SetColWidth(cols - 1, 480);
  for (int i = 0; i < cols; ++i) QuickSetText(i, -1, std::string(1, char('A' + (i % 26))));
  for (long r = 0; r < rows; ++r) QuickSetText(-1, r, std::to_string(r));
}

int QZ_GridFit::SetRowCount(long rows, bool redraw) {
  long old = GetNumberRows();
  int rc = SetNumberRows(rows, redraw);
  ResizeEditMask(old);
  for (long r = old; r < GetNumberRows(); ++r) QuickSetText(-1, r, std::to_string(r));
  return rc;
}

void QZ_GridFit::ResizeEditMask(long oldRows) {
  int s = GetSheetNumber();
  if (s < 0 || s >= kMaxSheets) return;
  const int C = GetNumberCols();
  const long R = GetNumberRows();
  std::vector<std::vector<int16_t>> mask(size_t(C) + 1, std::vector<int16_t>(size_t(R), 0));
  auto& old = masks_[s];
  const int oldC = maskCols_[s];
  if (oldRows > 0 && !old.empty()) {
    long keep = std::min<long>(oldRows, R);
    for (int c = 0; c < std::min(C, oldC); ++c)
      for (long r = 0; r < keep && r < long(old[size_t(c)].size()); ++r)
        mask[size_t(c)][size_t(r)] = old[size_t(c)][size_t(r)];
  }
  for (long r = 0; r < R; ++r) mask[size_t(C)][size_t(r)] = 1;
  masks_[s].swap(mask);
  maskCols_[s] = C;
}

int QZ_GridFit::GetCellEditFlag(int col, long row) const {
  int s = GetSheetNumber();
  if (s < 0 || s >= kMaxSheets || masks_[s].empty()) return 0;
  if (col < 0 || col >= maskCols_[s] || row < 0 || row >= long(masks_[s][0].size())) return 0;
  return masks_[s][size_t(col)][size_t(row)];
}

int QZ_GridFit::GetRowEnabled(long row) const {
  int s = GetSheetNumber();
  if (s < 0 || s >= kMaxSheets || masks_[s].empty()) return 0;
  const auto& en = masks_[s][size_t(maskCols_[s])];
  if (row < 0 || row >= long(en.size())) return 0;
  return en[size_t(row)];
}

void QZ_GridFit::SetCellEditable(int col, long row, int flag) {
  int s = GetSheetNumber();
  if (s < 0 || s >= kMaxSheets || masks_[s].empty()) return;
  if (col < 0 || col >= maskCols_[s] || col >= GetNumberCols() || row < 0 ||
      row >= long(masks_[s][0].size()) || row >= GetNumberRows())
    return;
  masks_[s][size_t(col)][size_t(row)] = int16_t(flag);
  if (flag > 0 && GetRowEnabled(row) == 1) {
    QuickSetBackColor(col, row, kEditBack);
    QuickSetTextColor(col, row, kEditText);
  } else {
    QuickSetBackColor(col, row, kReadOnlyBack);
    QuickSetTextColor(col, row, 0);
  }
  RedrawCell(col, row);
}

void QZ_GridFit::SetCellEditableText(int col, long row, const char* text) {
  SetCellEditable(col, row, (text && std::strcmp(text, "-") == 0) ? 0 : 1);
}

void QZ_GridFit::SetRowEnabled(long row, int flag) {
  int s = GetSheetNumber();
  if (s < 0 || s >= kMaxSheets || masks_[s].empty()) return;
  auto& en = masks_[s][size_t(maskCols_[s])];
  if (row < 0 || row >= long(en.size())) return;
  en[size_t(row)] = int16_t(flag);
  for (int c = 1; c < lastCol_ && c < maskCols_[s]; ++c) {
    if (masks_[s][size_t(c)][size_t(row)] <= 0) continue;
    if (flag == 1) {
      QuickSetBackColor(c, row, kEditBack);
      QuickSetTextColor(c, row, kEditText);
    } else {
      QuickSetBackColor(c, row, kReadOnlyBack);
      QuickSetTextColor(c, row, 0);
    }
    RedrawCell(c, row);
  }
}

bool QZ_GridFit::OnEditStart(int col, long row) {
  if (col < 0 || row < 0 || col >= GetNumberCols() || row >= GetNumberRows()) return false;
  return GetRowEnabled(row) == 1 && GetCellEditFlag(col, row) == 1;
}

bool QZ_GridFit::OnEditFinish(int, long, const std::string&, bool) { return true; }

void QZ_GridFit::OnDClicked(int col, long row) { StartEdit(col, row); }

void QZ_GridFit::OnCharDown(int* key, bool processed) {
  if (!processed) StartEdit(GetCurrentCol(), GetCurrentRow(), *key);
}

void QZ_GridFit::OnTabSelected(long id) {
  SetSheetNumber(int(id));
  RedrawAll();
}

std::string QZ_GridFit::CellName(int col, long row) const {
  const std::string place = platform::Grid::CellName(col, row);
  if (col <= 0 || row < 0) return place;
  std::string name = QuickGetText(0, row);
  const size_t help = name.find("?=");
  if (help != std::string::npos) name.erase(help);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty()) return place;
  return "\"" + name + "\" (" + place + ")";
}

void QZ_GridFit::OnSH_LClicked(int, long row, bool pressed) {
  if (!pressed || row < 0) return;
  std::string heading = QuickGetText(-1, row);
  if (heading.find('?') == std::string::npos) return;
  bool nameLink = QuickGetText(0, row).find("?=") != std::string::npos;
  ShowHelp(nameLink ? 0 : -1, row);
}

int QZ_GridFit::OnCellTypeNotify(long, int col, long row, long msg, intptr_t) {
  if (msg == platform::kGridButtonDown) {
    QuickSetBackColor(col, row, kButtonPressed);
    RedrawCell(col, row);
  } else if (msg == platform::kGridButtonClick) {
    QuickSetBackColor(col, row, kButtonBack);
    RedrawCell(col, row);
  }
  return 1;
}

bool QZ_GridFit::OnMenuStart(int col, long row, int) {
  EmptyMenu();
  if (col < 0 || row < 0) return false;
  AddMenuItem(kMenuCopy, "Copy");
  if (col < GetNumberCols() && row < GetNumberRows() && GetCellEditFlag(col, row) == 1)
    AddMenuItem(kMenuPaste, "Paste");
  return true;
}

void QZ_GridFit::OnMenuCommand(int col, long row, int, int item) {
  switch (item) {
    case kMenuCut: CutSelected(); break;
    case kMenuCopy: CopySelected(); break;
    case kMenuPaste:
      GotoCell(col, row);
      Paste();
      OnCellEdited(col, row, nullptr);
      break;
    default: break;
  }
}

int QZ_GridFit::SpinCell(int col, long row, long msg, int min, int max) {
  int v = int(QuickGetNumber(col, row));
  if (max < min) return v;
  if (msg == platform::kGridSpinUp) ++v;
  if (msg == platform::kGridSpinDown) --v;
  if (v > max) v = 0;
  if (v < 0) v = max;
  QuickSetText(col, row, std::to_string(v));
  RedrawCell(col, row);
  return v;
}

// ---------------------------------------------------------------- row builders

void QZ_GridFit::JoinRow(int c0, long row, int c1) {
  if (c1 > c0) JoinCells(c0, row, c1, row);
}

void QZ_GridFit::HelpButtonInHeading(long row) {
  QuickSetText(-1, row, "?");
  QuickSetCellType(-1, row, ctButton_);
}

void QZ_GridFit::CommentCell(int col, long row) {
  if (col < lastCol_) JoinRow(col, row, lastCol_);
  QuickSetBackColor(col, row, kCommentBack);
  SetCellEditable(col, row, 0);
  QuickSetBackColor(col, row, kCommentBack);
  QuickSetTextColor(col, row, 0);
}

void QZ_GridFit::NameCell(long row, const char* name) {
  if (!name) return;
  QuickSetText(0, row, name);
  if (IsCommandText(name)) {
    SetButtonCell(0, row, nullptr);
  } else {
    QuickSetBackColor(0, row, kNameBack);
    QuickSetAlignment(0, row, (name[0] == '-' ? kRight : kCenter) | kVCenter);
  }
}

void QZ_GridFit::SetParamRow(long row, const char* name, const char* t1, const char* t2,
                             const char* t3, const char* t4, const char* t5, const char* t6,
                             const char* t7) {
  SetRowHeight(row, 20);
  NameCell(row, name);
  const char* t[8] = {name, t1, t2, t3, t4, t5, t6, t7};
  int n = 0;
  for (int k = 1; k <= 7; ++k)
    if (t[k]) n = k;  // texts come without gaps; the comment is the last one given
  int given = 0;
  for (int k = 1; k <= 7; ++k) given += t[k] ? 1 : 0;
  n = given;
  for (int k = 1; k <= 7; ++k) {
    const char* tk = t[k];
    if (!tk || k >= GetNumberCols()) continue;
    QuickSetText(k, row, tk);
    if (IsCommandText(tk)) {
      SetButtonCell(k, row, nullptr);
      continue;
    }
    if (k == 2 || k == 3) {
      if (*tk)
        SetCellEditableText(k, row, tk);
      else
        JoinRow(k - 1, row, k);
      continue;
    }
    if (k == 4 && GridFitHas(tk, "?=")) {
      HelpButtonInHeading(row);
      continue;
    }
    SetCellEditableText(k, row, tk);
  }
  if (n > 0 && n <= lastCol_) {
    if (n < lastCol_) JoinRow(n, row, lastCol_);
    SetCellEditable(n, row, 0);
    QuickSetBackColor(n, row, kCommentBack);
    QuickSetTextColor(n, row, 0);
  }
  RedrawRow(row);
}

void QZ_GridFit::SetParamRowInt(long row, const char* name, int v, const char* text,
                                const char* comment) {
  SetParamRow(row, name, IntText(v).c_str(), text, comment);
}
void QZ_GridFit::SetParamRowInt2(long row, const char* name, int a, int b, const char* comment) {
  SetParamRow(row, name, IntText(a).c_str(), IntText(b).c_str(), comment);
}
void QZ_GridFit::SetParamRowInt3(long row, const char* name, int a, int b, int c,
                                 const char* comment) {
  SetParamRow(row, name, IntText(a).c_str(), IntText(b).c_str(), IntText(c).c_str(), comment);
}
void QZ_GridFit::SetParamRowInt2Text(long row, const char* name, int a, int b, const char* text,
                                     const char* comment) {
  SetParamRow(row, name, IntText(a).c_str(), IntText(b).c_str(), text, comment);
}
void QZ_GridFit::SetParamRowIntText2(long row, const char* name, int a, const char* t2,
                                     const char* t3, const char* comment) {
  SetParamRow(row, name, IntText(a).c_str(), t2, t3, comment);
}
void QZ_GridFit::SetParamRowDouble(long row, const char* name, double v, const char* text,
                                   const char* comment) {
  SetParamRow(row, name, ShortNumber(v).c_str(), text, comment);
}
void QZ_GridFit::SetParamRowDouble2(long row, const char* name, double a, double b,
                                    const char* comment) {
  SetParamRow(row, name, ShortNumber(a).c_str(), ShortNumber(b).c_str(), comment);
}
void QZ_GridFit::SetParamRowDouble3(long row, const char* name, double a, double b, double c,
                                    const char* comment) {
  SetParamRow(row, name, ShortNumber(a).c_str(), ShortNumber(b).c_str(), ShortNumber(c).c_str(),
              comment);
  SetCellEditable(0, row, 1);
}
void QZ_GridFit::SetParamRowDouble2Text(long row, const char* name, double a, double b,
                                        const char* text, const char* comment) {
  SetParamRow(row, name, ShortNumber(a).c_str(), ShortNumber(b).c_str(), text, comment);
}
void QZ_GridFit::SetParamRowDoubleText2(long row, const char* name, double a, const char* t2,
                                        const char* t3, const char* comment) {
  SetParamRow(row, name, ShortNumber(a).c_str(), t2, t3, comment);
}
void QZ_GridFit::SetNumberRow4(long row, double a, double b, double c, double d,
                               const char* comment) {
  SetParamRow(row, ShortNumber(a).c_str(), ShortNumber(b).c_str(), ShortNumber(c).c_str(),
              ShortNumber(d).c_str(), comment);
}

void QZ_GridFit::SetTextRow(long row, const char* t0, const char* t1, const char* t2,
                            const char* t3, const char* t4, const char* t5, const char* t6,
                            const char* t7) {
  SetRowHeight(row, 20);
  const char* t[8] = {t0, t1, t2, t3, t4, t5, t6, t7};
  int n = 0;
  for (int k = 0; k <= 7; ++k) {
    if (!t[k] || k >= GetNumberCols()) continue;
    SetInfoCell(k, row, t[k]);
    if (k > 0) ++n;
  }
  if (n > 0 && n < lastCol_) JoinRow(n, row, lastCol_);
  if (n > 0 && n <= lastCol_) QuickSetBackColor(n, row, kCommentBack);
  RedrawRow(row);
}

void QZ_GridFit::SetButtonRow2(long row, const char* name, const char* b1, const char* b2,
                               const char* comment) {
  SetRowHeight(row, 20);
  if (name) {
    QuickSetText(0, row, name);
    if (IsCommandText(name)) SetButtonCell(0, row, nullptr);
  }
  if (b1 && !*b1) {
    JoinRow(0, row, 1);
    QuickSetBackColor(0, row, kChoiceBack);
  } else if (b1 && b1[0] != ' ') {
    SetButtonCell(1, row, b1);
  }
  if (b2 && !*b2)
    JoinRow(1, row, 2);
  else if (b2 && b2[0] != ' ')
    SetButtonCell(2, row, b2);
  if (comment) QuickSetText(3, row, comment);
  CommentCell(3, row);
  RedrawRow(row);
}

void QZ_GridFit::SetButtonRow3(long row, const char* name, const char* b1, const char* b2,
                               const char* b3, const char* comment) {
  SetRowHeight(row, 20);
  if (name) {
    QuickSetText(0, row, name);
    if (IsCommandText(name)) SetButtonCell(0, row, nullptr);
  }
  if (b1) SetButtonCell(1, row, b1);
  if (b2) SetButtonCell(2, row, b2);
  if (b3) SetButtonCell(3, row, b3);
  if (comment) QuickSetText(4, row, comment);
  CommentCell(4, row);
  RedrawRow(row);
}

void QZ_GridFit::SetCheckRow(long row, const char* name, const char* label1, const char* label2,
                             const char* comment) {
  SetRowHeight(row, 20);
  if (name) {
    QuickSetText(0, row, name);
    QuickSetAlignment(0, row, kLeft | kVCenter);
  }
  if (label1) {
    SetCheckCell(1, row, label1, 0);
  } else {
    JoinRow(0, row, 1);
    QuickSetBackColor(0, row, kChoiceBack);
  }
  if (label2 && !*label2) {
    JoinRow(1, row, 2);
  } else if (label2 && label2[0] == ' ') {
    QuickSetText(2, row, label2);
    QuickSetBackColor(2, row, kButtonBack);
  } else if (label2) {
    SetCheckCell(2, row, label2, 0);
  }
  if (comment) QuickSetText(3, row, comment);
  CommentCell(3, row);
  RedrawRow(row);
}

void QZ_GridFit::SetRadioRow(long row, const char* choices, const char* text1, const char* text2,
                             const char* text3, const char* comment, int lines) {
  JoinRow(4, row, lastCol_);
  SetRowHeight(row, std::max(1, lines) * 20);
  if (text1) {
    QuickSetText(1, row, text1);
    QuickSetBackColor(1, row, kChoiceBack);
  } else {
    JoinRow(0, row, 1);
  }
  std::string cur = QuickGetText(0, row);
  SetRadioCell(0, row, choices, cur.empty() ? nullptr : cur.c_str(), 0);
  if (text2) {
    QuickSetText(2, row, text2);
    QuickSetBackColor(2, row, kRadioTextBack);
  }
  if (text3) {
    QuickSetText(3, row, text3);
    QuickSetBackColor(3, row, kChoiceBack);
    if (GridFitHas(text3, "...")) {
      SetButtonCell(3, row, nullptr);
      QuickSetBackColor(3, row, kChoiceBack);
    }
  }
  if (comment) {
    QuickSetText(4, row, comment);
    QuickSetAlignment(4, row, kLeft | kMulti);
  }
  RedrawRow(row);
}

void QZ_GridFit::SetDropListRow(long row, const char* choices, const char* current,
                                const char* text1, const char* text2, const char* text3,
                                const char* extra) {
  SetRowHeight(row, 30);
  if (text2 && !*text2) {
    JoinRow(0, row, 2);
  } else {
    if (text1 && !*text1) {
      JoinRow(0, row, 1);
    } else if (text1) {
      QuickSetText(1, row, text1);
      if (IsCommandText(text1))
        SetButtonCell(1, row, nullptr);
      else
        QuickSetBackColor(1, row, kChoiceBack);
    }
    if (text2) {
      QuickSetText(2, row, text2);
      if (IsCommandText(text2))
        SetButtonCell(2, row, nullptr);
      else
        QuickSetBackColor(2, row, kChoiceBack);
    }
  }
  SetDropListCell(0, row, choices, current);
  if (text3) QuickSetText(3, row, text3);
  if (extra) {
    if (text3 && IsCommandText(text3))
      SetButtonCell(3, row, nullptr);
    else
      QuickSetBackColor(3, row, kChoiceBack);
    QuickSetText(4, row, extra);
    QuickSetBackColor(4, row, kCommentBack);
  } else {
    JoinRow(3, row, lastCol_);
    QuickSetBackColor(3, row, kCommentBack);
  }
  RedrawRow(row);
}

void QZ_GridFit::SetChoiceRow(long row, const char* name, const char* choices, const char* current,
                              const char* comment) {
  int listCol = 0;
  if (name) {
    QuickSetText(0, row, name);
    if (IsCommandText(name)) SetButtonCell(0, row, nullptr);
    QuickSetAlignment(0, row, kLeft | kVCenter);
    listCol = 1;
  }
  JoinRow(listCol, row, 2);
  QuickSetText(listCol, row, current ? current : "");
  QuickSetLabelText(listCol, row, choices ? choices : "");
  QuickSetCellType(listCol, row, platform::kGridDropList);
  QuickSetBackColor(listCol, row, kChoiceBack);
  QuickSetAlignment(listCol, row, kLeft | kVCenter);
  if (comment) QuickSetText(3, row, comment);
  CommentCell(3, row);
  RedrawRow(row);
}

namespace {
// The line of a "number: text" list at position index − (number of the first line).
std::string ChoiceLineByIndex(const char* choices, int index) {
  if (!choices) return {};
  std::vector<std::string> lines;
  const char* p = choices;
  while (*p) {
    const char* nl = std::strchr(p, '\n');
    size_t len = nl ? size_t(nl - p) : std::strlen(p);
    lines.emplace_back(p, len);
    p += len + (nl ? 1 : 0);
  }
  if (lines.empty()) return {};
  int first = QZ_GridFit::ParseChoiceNumber(lines[0].c_str());
  int pos = index - first;
  if (pos < 0 || pos >= int(lines.size())) return {};
  return lines[size_t(pos)];
}
}  // namespace

void QZ_GridFit::SetChoiceRowByIndex(long row, const char* name, const char* choices, int index,
                                     const char* extra, const char* comment) {
  SetRowHeight(row, 30);
  std::string current = ChoiceLineByIndex(choices, index);
  if (!comment) {
    SetChoiceRow(row, name, choices, current.c_str(), extra);
    return;
  }
  if (name) {
    QuickSetText(0, row, name);
    if (IsCommandText(name)) SetButtonCell(0, row, nullptr);
    QuickSetAlignment(0, row, kLeft | kVCenter);
  }
  if (extra && *extra) {
    JoinRow(1, row, 2);
    QuickSetText(3, row, extra);
    SetCellEditable(3, row, 1);
  } else {
    JoinRow(1, row, 3);
  }
  QuickSetText(1, row, current);
  QuickSetLabelText(1, row, choices ? choices : "");
  QuickSetCellType(1, row, platform::kGridDropList);
  QuickSetBackColor(1, row, kChoiceBack);
  QuickSetAlignment(1, row, kLeft | kVCenter);
  QuickSetText(4, row, comment);
  CommentCell(4, row);
  RedrawRow(row);
}

void QZ_GridFit::SetTitleRow(long row, const char* text, int lines, int style) {
  if (row >= 0) {
    JoinRow(0, row, lastCol_);
    SetRowHeight(row, std::max(1, lines) * 20);
  }
  QuickSetText(0, row, text ? text : "");
  QuickSetAlignment(0, row, kLeft | kMulti);
  if (style == 0) QuickSetFont(0, row, fontHeading_);
  QuickSetBackColor(0, row, row == -1 ? kTopTitleBack : (style <= 0 ? kTitleBack0 : kTitleBack1));
  if (row >= 0 && GridFitHas(text, "?=")) HelpButtonInHeading(row);
  RedrawRow(row);
}

void QZ_GridFit::SetNamedTitleRow(long row, const char* name, const char* text, int lines,
                                  int style) {
  if (row >= 0) {
    JoinRow(1, row, lastCol_);
    SetRowHeight(row, std::max(1, lines) * 20);
  }
  if (name) QuickSetText(0, row, name);
  QuickSetText(1, row, text ? text : "");
  for (int c : {0, 1}) {
    QuickSetAlignment(c, row, kLeft | kMulti);
    if (style == 0) QuickSetFont(c, row, fontHeading_);
    QuickSetBackColor(c, row, row == -1 ? kTopTitleBack : (style <= 0 ? kTitleBack0 : kTitleBack1));
  }
  if (row >= 0 && GridFitHas(name, "?=")) HelpButtonInHeading(row);
  RedrawRow(row);
}

void QZ_GridFit::SetHeaderRow(long row, const char* t0, const char* t1, const char* t2,
                              const char* t3, const char* t4) {
  if (GridFitHas(t0, "?=")) HelpButtonInHeading(row);
  if (t0) {
    QuickSetText(0, row, t0);
    if (GridFitHas(t0, ".=") || IsCommandText(t0))
      SetButtonCell(0, row, nullptr);
    else
      QuickSetBackColor(0, row, kColumnTitleBack);
  }
  const char* t[5] = {t0, t1, t2, t3, t4};
  int n = 0;
  for (int k = 1; k <= 4; ++k) {
    if (!t[k] || k >= GetNumberCols()) continue;
    QuickSetText(k, row, t[k]);
    QuickSetAlignment(k, row, kCenter | kVCenter);
    QuickSetBackColor(k, row, kColumnTitleBack);
    ++n;
  }
  if (n > 0 && n < lastCol_) JoinRow(n, row, lastCol_);
  if (n > 0 && n <= lastCol_) QuickSetBackColor(n, row, kCommentBack);
  if (GetNumberCols() > 4) QuickSetAlignment(4, row, kLeft | kVCenter);
  RedrawRow(row);
}

void QZ_GridFit::SetRandomDistributionRows(long row, int type) {
  SetRowHeight(row, 30);
  if (type <= 0) {
    SetChoiceRow(row, "Rand", "1:Uniform\n2:Normal\n3:Exponential\n4:Fractal\n", "1:Uniform",
                 "Select a random distribution");
    type = 1;
  }
  switch (type) {
    case 1:
      SetParamRow(row + 1, "min, max", "0", "2", "minimum, maximum of the uniform distrubution");
      break;
    case 2:
      SetParamRow(row + 1, "mean, var", "0", "2", "mean, variance of the normal distrubution");
      break;
    case 3:
      SetParamRow(row + 1, "Ramda", "1.0", "-", "Ramda of the exponential distrubution");
      break;
    case 4:
      SetParamRow(row + 1, "H, s_cut", "0.2", "0.0",
                  "Hurst coeficient and small-cut of the fractal distribution distrubution");
      break;
    default: break;
  }
  RedrawRow(row + 1);
}

// ---------------------------------------------------------------- cell setters

void QZ_GridFit::SetCellText(int col, long row, const char* text) {
  QuickSetText(col, row, text ? text : "");
  if (GridFitHas(text, "?=")) {
    QuickSetBackColor(col, row, kHelpBack);
    QuickSetCellType(col, row, ctButton_);
    QuickSetCellTypeEx(col, row, 1);
    QuickSetAlignment(col, row, kLeft | kVCenter);
  }
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellInt(int col, long row, int v) {
  QuickSetText(col, row, std::to_string(v));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellNumber(int col, long row, double v) {
  SetCellText(col, row, QZ_Math::NumberText(v).c_str());
}
void QZ_GridFit::SetCellNumber2(int col, long row, double a, double b) {
  std::string t = QZ_Math::NumberText(a) + ", " + QZ_Math::NumberText(b);
  SetCellText(col, row, t.c_str());
}
void QZ_GridFit::SetCellBool(int col, long row, bool flag) {
  SetCellText(col, row, flag ? "1" : "0");
}

std::string QZ_GridFit::DurationText(const char* prefix, double t) {
  const char* p = prefix ? prefix : "";
  if (t >= 3.15576e7) return platform::StrFormat("%s%.f yr", p, t / 3.15576e7);
  if (t >= 86400) return platform::StrFormat("%s%.f day", p, t / 86400);
  if (t >= 3600) return platform::StrFormat("%s%.2f hou", p, t / 3600);
  if (t >= 0.01) return platform::StrFormat("%s%.2f s", p, t);
  if (t >= 0.001) return platform::StrFormat("%s%.2f ms", p, t * 1000);
  return platform::StrFormat("%s%.4f us", p, t * 1e6);
}
void QZ_GridFit::SetCellDuration(int col, long row, const char* prefix, double seconds) {
  QuickSetText(col, row, DurationText(prefix, seconds));
  RedrawCell(col, row);
}
void QZ_GridFit::SetButtonCell(int col, long row, const char* text) {
  if (text) QuickSetText(col, row, text);
  QuickSetBackColor(col, row, kButtonBack);
  QuickSetCellType(col, row, ctButton_);
  QuickSetCellTypeEx(col, row, 1);
  QuickSetAlignment(col, row, kCenter | kVCenter);
  RedrawCell(col, row);
}
void QZ_GridFit::SetInfoCell(int col, long row, const char* text) {
  QuickSetText(col, row, text ? text : "");
  if (GridFitHas(text, ".=") || IsCommandText(text)) {
    SetButtonCell(col, row, nullptr);
    return;
  }
  QuickSetBackColor(col, row, kInfoBack);
  SetCellEditable(col, row, 0);
  QuickSetBackColor(col, row, kInfoBack);
}
void QZ_GridFit::SetCheckCell(int col, long row, const char* label, int state) {
  QuickSetCellType(col, row, platform::kGridCheckBox);
  QuickSetAlignment(col, row, kLeft | kVCenter);
  QuickSetBackColor(col, row, kButtonBack);
  QuickSetTextColor(col, row, 0);
  QuickSetLabelText(col, row, label ? label : "");
  QuickSetText(col, row, state ? "1" : "0");
  RedrawCell(col, row);
}
void QZ_GridFit::SetRadioCell(int col, long row, const char* choices, const char* current,
                              int lines) {
  if (lines > 0) SetRowHeight(row, lines * 20);
  QuickSetCellType(col, row, ctRadio_);
  QuickSetLabelText(col, row, choices ? choices : "");
  QuickSetText(col, row, current ? current : "");
  QuickSetBackColor(col, row, kChoiceBack);
  SetCellEditable(col, row, 0);
  QuickSetBackColor(col, row, kChoiceBack);
  QuickSetTextColor(col, row, 0);
}
void QZ_GridFit::SetDropListCell(int col, long row, const char* choices, const char* current) {
  QuickSetCellType(col, row, platform::kGridDropList);
  QuickSetBackColor(col, row, kChoiceBack);
  QuickSetAlignment(col, row, kLeft | kVCenter);
  QuickSetLabelText(col, row, choices ? choices : "");
  QuickSetText(col, row, current ? current : "");
  SetCellEditable(col, row, 0);
  QuickSetBackColor(col, row, kChoiceBack);
  QuickSetTextColor(col, row, 0);
}
void QZ_GridFit::SetDropListCellByIndex(int col, long row, const char* choices, int index) {
  SetDropListCell(col, row, choices, ChoiceLineByIndex(choices, index).c_str());
}
void QZ_GridFit::SetPaletteCell(int firstCol, int lastCol, long row, const QZ_Pal1C& palette) {
  std::string list;
  for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i) list += palette.GetPaletteName(i) + "\n";
  if (firstCol < lastCol) JoinRow(firstCol, row, lastCol);
  int type = palette.type;
  std::string cur =
      (type >= 0 && type < QZ_Pal1C::kPaletteCount) ? palette.GetPaletteName(type) : std::string();
  SetDropListCell(firstCol, row, list.c_str(), cur.c_str());
}

void QZ_GridFit::SetCellFormatInt(int col, long row, const char* fmt, int a) {
  QuickSetText(col, row, platform::StrFormat(fmt, a));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellFormatInt2(int col, long row, const char* fmt, int a, int b) {
  QuickSetText(col, row, platform::StrFormat(fmt, a, b));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellFormatInt3(int col, long row, const char* fmt, int a, int b, int c) {
  QuickSetText(col, row, platform::StrFormat(fmt, a, b, c));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellFormatInt2Text(int col, long row, const char* fmt, int a, int b,
                                       const char* t) {
  QuickSetText(col, row, platform::StrFormat(fmt, a, b, t ? t : ""));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellFormatFloat(int col, long row, const char* fmt, float a) {
  QuickSetText(col, row, platform::StrFormat(fmt, double(a)));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellFormatFloat2(int col, long row, const char* fmt, float a, float b) {
  QuickSetText(col, row, platform::StrFormat(fmt, double(a), double(b)));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellFormatFloat3(int col, long row, const char* fmt, float a, float b,
                                     float c) {
  QuickSetText(col, row, platform::StrFormat(fmt, double(a), double(b), double(c)));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellFormatFloatText(int col, long row, const char* fmt, float a,
                                        const char* t) {
  QuickSetText(col, row, platform::StrFormat(fmt, double(a), t ? t : ""));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellFormatDouble(int col, long row, const char* fmt, double a) {
  QuickSetText(col, row, platform::StrFormat(fmt, a));
  RedrawCell(col, row);
}
void QZ_GridFit::SetCellFormatDouble2(int col, long row, const char* fmt, double a, double b) {
  QuickSetText(col, row, platform::StrFormat(fmt, a, b));
  RedrawCell(col, row);
}

// ---------------------------------------------------------------- readers

float QZ_GridFit::GetCellValue(int col, long row, const char* key, bool applyUnit) const {
  std::string t = QuickGetText(col, row);
  const char* s = t.c_str();
  if (key && *key) {
    const char* k = std::strstr(s, key);
    if (k) s = k + std::strlen(key);
  }
  float v = 0;
  if (std::sscanf(s, "%f", &v) != 1) v = 0;
  if (applyUnit) v = float(v * ParseUnitFactor(std::string(s)));
  return v;
}

int QZ_GridFit::GetCellFloat2(int col, long row, float& a, float& b, bool applyUnit) const {
  std::string t = QuickGetText(col, row);
  const char* s = AfterEquals(t);
  float x = a, y = b;
  int n = std::sscanf(s, "%f,%f", &x, &y);
  if (n >= 1) a = x;
  if (n >= 2) b = y;
  if (applyUnit) {
    double f = ParseUnitFactor(std::string(s));
    a = float(a * f);
    b = float(b * f);
  }
  return n < 0 ? 0 : n;
}

int QZ_GridFit::GetCellDouble2(int col, long row, double& a, double& b, bool applyUnit) const {
  a = b = 0;
  std::string t = QuickGetText(col, row);
  const char* s = AfterEquals(t);
  int n = std::sscanf(s, "%lf,%lf", &a, &b);
  if (applyUnit) {
    double f = ParseUnitFactor(std::string(s));
    a *= f;
    b *= f;
  }
  return n < 0 ? 0 : n;
}

int QZ_GridFit::GetCellInt3(int col, long row, int& a, int& b, int& c) const {
  std::string t = QuickGetText(col, row);
  int n = std::sscanf(AfterEquals(t), "%d,%d,%d", &a, &b, &c);
  return n < 0 ? 0 : n;
}

int QZ_GridFit::ParseFloats6(const char* text, float& a, float& b, float& c, float& d, float& e,
                             float& f) {
  a = b = c = d = e = f = 0;
  if (!text) return 0;
  const char* eq = std::strchr(text, '=');
  int n = std::sscanf(eq ? eq + 1 : text, "%f,%f,%f,%f,%f,%f", &a, &b, &c, &d, &e, &f);
  return n < 0 ? 0 : n;
}

void QZ_GridFit::GetCellRange(int col, long row, float& from, float& to, float& step,
                              float& unitFactor, bool& isLog) const {
  std::string t = QuickGetText(col, row);
  ParseRangeTextF(t.c_str(), from, to, step, &unitFactor, &isLog);
}

void QZ_GridFit::GetCellDateTime(int col, long row, QZ_DateTime& date) const {
  std::string t = QuickGetText(col, row);
  ParseDateTime(t.c_str(), date, 1);
}

std::string QZ_GridFit::GetCellTextAfter(int col, long row, const char* key) const {
  std::string t = QuickGetText(col, row);
  if (!key || !*key) return t;
  size_t p = t.find(key);
  if (p == std::string::npos) return t;
  return t.substr(p + 1);
}

int QZ_GridFit::GetCellChoice(int col, long row) const {
  return ParseChoiceNumber(QuickGetText(col, row).c_str());
}

int QZ_GridFit::ParseChoiceNumber(const char* text) {
  if (!text || !*text) return 0;
  auto d = [](char c) { return int(c) - int('0'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  char c0 = text[0], c1 = text[1], c2 = c1 ? text[2] : '\0';
  if (c0 == '-') return c1 ? -d(c1) : 0;
  if (!digit(c1)) return d(c0);
  if (!digit(c2)) return 10 * d(c0) + d(c1);
  return 100 * d(c0) + 10 * d(c1) + d(c2);
}

std::string QZ_GridFit::RandomFieldSpecText(long row) const {
  switch (GetCellChoice(1, row)) {
    case 1:
      return platform::StrFormat("fun=\"uni\", min=%f, max=%f",
                                 double(GetCellValue(1, row + 1, "=", true)),
                                 double(GetCellValue(2, row + 1, "=", true)));
    case 2:
      return platform::StrFormat("fun=\"nor\", mean=%f, variance=%f",
                                 double(GetCellValue(1, row + 1, "=", true)),
                                 double(GetCellValue(2, row + 1, "=", true)));
    case 3:
      return platform::StrFormat("fun=\"exp\", ramda=%f",
                                 double(GetCellValue(1, row + 1, "=", true)));
    case 4:
      return platform::StrFormat("fun=\"fra\", hurst=%f",
                                 double(GetCellValue(2, row + 1, "=", true)));
    default: return {};
  }
}

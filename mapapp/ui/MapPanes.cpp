/*
 * Shows the active layer's options, variable bounds and file commands in one table and writes what
 * the user changes back into that layer; a small web view beside it opens the document's linked
 * page. OnUpdate leads to FillLayerRows, which sets the row offsets that the handlers later
 * subtract to turn a sheet row back into an option or variable index. Handlers for lists, check
 * boxes and typed cells store the value, call the layer's hook, count the edit, mark the document
 * modified and act on the flags the hook returned. Filling cells raises the same change signal as
 * typing, so filling_ has to be true around fills.
 */
#include "mapapp/ui/MapPanes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "app/GridFit.h"
#include "app/GeoModelSheets.h"
#include "app/LayerCommand.h"
#include "app/QZ_Frame.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapNavi.h"
#include "core/DateTime.h"
#include "core/Range.h"
#include "core/Palette.h"
#include "mapapp/MapDoc.h"
#include "maplayers/Gmap.h"
#include "platform/CLocale.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/SheetWheel.h"

namespace {

constexpr double kNoSecond = -1e16;  // second values at or below it mean "none"

bool MapPanesHas(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

// Matches the whole label in any letter case, so "Seperate" is a separator and "Seperate 2" is
// not. Just the label side is lowered, so the constant has to stay in lower case.
bool MapPanesIsSeparator(const std::string& label) {
  static const std::string kSeparator = "seperate";
  if (label.size() != kSeparator.size()) return false;
  for (std::size_t i = 0; i < label.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(label[i])) != kSeparator[i]) return false;
  return true;
}

// Ten significant digits are shown, so 0.1 reads "0.1" and 1234567.891 still fits, while longer
// values are rounded in the cell though not in the layer.
std::string NumberText(double v) {
  char buf[64];
  platform::SPrintC(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Drops the fraction and keeps the low 32 bits. Six digits is a minimum width: 255 gives 0x0000ff
// and -1 gives 0xffffffff.
std::string MapPanesHex(double v) {
  return platform::StrFormat("0x%06x", unsigned(static_cast<long long>(v) & 0xFFFFFFFF));
}

// Empty lines are left out and one trailing carriage return is cut, so an index into the result
// counts non-empty lines: "0: A\n\n1: B\r\n" gives two entries.
std::vector<std::string> MapPanesLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// A number typed into a cell: "0x.." hexadecimal, a date and time when the
// fifth character is '/', else the first value of a range text. False when
// the text is none of these (the cell then keeps its value).
bool MapPanesParse(const std::string& text, double* v) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  const std::string t = text.substr(b);
  // At least one character must follow the prefix. "0x1F" gives 31, and "0xzz" is refused below
  // because no digit was read.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    char* end = nullptr;
    const long long n = std::strtoll(t.c_str() + 2, &end, 16);
    if (end == t.c_str() + 2) return false;
    *v = double(n);
    return true;
  }
  // "2024/01/05" has its '/' at index 4 and takes this way. It must be tested before the range
  // text, which is tried on whatever is left.
  if (t.size() > 4 && t[4] == '/') {
    *v = CGridLayOpt::ParseOptionNumber(t.c_str());
    return true;
  }
  // The end and step of a range are read but dropped; the start alone counts, and it has to be
  // finite.
  double a = 0, e = 0, s = 0;
  if (ParseRangeText(t.c_str(), a, e, s) < 1 || !std::isfinite(a)) return false;
  *v = a;
  return true;
}

// Built on the first call and shared by later palette rows, so the names are not set up again for
// each list.
const QZ_Pal1C& MapPanesPaletteNames() {
  static const QZ_Pal1C names;
  return names;
}

// The Do.. list and its moves: remove, up one, to the top, down one, to
// the bottom.
const char* const kDoList = "0: Remove\n1: Move Up\n2: Move Top \n3: Move Down\n4: Move Bottom\n";

}  // namespace

CMapLayerOptView::CMapLayerOptView(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("MapLayerOptions"));
  setColumnCount(4);
  setHorizontalHeaderLabels({QStringLiteral("Drawing parameters and utilities"), QStringLiteral(""),
                             QStringLiteral(""), QStringLiteral("")});
  horizontalHeader()->setStretchLastSection(true);
  setColumnWidth(0, 100);
  setColumnWidth(1, 140);
  setColumnWidth(2, 140);
  verticalHeader()->setDefaultSectionSize(22);
  platform::KeepSheetWheel(this);
  // This signal also fires when the code itself sets an item, which is why OnChanged returns at
  // once while filling_ is true.
  connect(this, &QTableWidget::cellChanged, this, [this](int r, int c) { OnChanged(r, c); });
  // FillOptionRow writes the "?" heading for rows whose hint holds "?="; clicks on numbered
  // headings do nothing. The column passed is -1, which ShowHelp reads as column 0.
  connect(verticalHeader(), &QHeaderView::sectionClicked, this, [this](int r) {
    if (QTableWidgetItem* h = verticalHeaderItem(r); h && h->text() == QLatin1String("?"))
      ShowHelp(-1 - 0, r);
  });
}

CMapLayerOptView::~CMapLayerOptView() { StopAnimation(); }

// Guards nest when one command leads to another or to a refill. The first one finds keepAcross_
// negative, records the scroll place and becomes the outer guard; inner ones leave the record
// alone.
CMapLayerOptView::KeepAcross::KeepAcross(CMapLayerOptView* v) : view_(v) {
  outer_ = v->keepAcross_ < 0;
  if (outer_) v->keepAcross_ = v->horizontalScrollBar()->value();
}

// Inner guards do nothing here, and neither does the outer one if the sheet was destroyed during
// the command. The place is set now and again from a zero timer, since focus changes still waiting
// can scroll the sheet. keepAcross_ stays set until that timer runs, so a command started before
// then shares the same place.
CMapLayerOptView::KeepAcross::~KeepAcross() {
  if (!outer_ || !view_) return;
  const int at = view_->keepAcross_;
  view_->horizontalScrollBar()->setValue(at);
  QPointer<CMapLayerOptView> later(view_.data());
  QTimer::singleShot(0, view_, [later, at] {
    if (!later) return;
    later->horizontalScrollBar()->setValue(at);
    later->keepAcross_ = -1;
  });
}

// The base class may scroll both ways to show a cell. The horizontal part is undone unless a key
// press is being handled, using the guarded place if there is one and the current one otherwise.
void CMapLayerOptView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  const int across = keepAcross_ >= 0 ? keepAcross_ : horizontalScrollBar()->value();
  QTableWidget::scrollTo(index, hint);
  if (!keyMove_) horizontalScrollBar()->setValue(across);
}

// The flag covers just the base class call, during which the current cell moves and scrollTo is
// reached.
void CMapLayerOptView::keyPressEvent(QKeyEvent* e) {
  keyMove_ = true;
  QTableWidget::keyPressEvent(e);
  keyMove_ = false;
}

// Null when there is no document or it is of another type, so callers test the result.
CTerrovaDoc* CMapLayerOptView::GetDoc() const { return dynamic_cast<CTerrovaDoc*>(GetDocument()); }

void CMapLayerOptView::OnUpdate(platform::View*, long hint, void*) {
  CTerrovaDoc* doc = GetDoc();
  // Layers added, removed or chosen: the rows follow the active layer.
  if (hint == 0 || (hint & kMapHintLayers) || (doc && doc->ActiveLayer() != layer_))
    FillLayerRows();
}

// The table takes ownership of the new item and deletes the one it replaces, so pointers to old
// items must not be kept across a call.
void CMapLayerOptView::SetFixed(int row, int column, const std::string& text) {
  auto* it = new QTableWidgetItem(QString::fromStdString(text));
  it->setFlags(it->flags() & ~Qt::ItemIsEditable);
  setItem(row, column, it);
}

void CMapLayerOptView::SetEditable(int row, int column, const std::string& text, bool editable) {
  auto* it = new QTableWidgetItem(QString::fromStdString(text));
  if (!editable) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
  setItem(row, column, it);
}

void CMapLayerOptView::ClearWidgets() {
  // The old widgets go first: hidden now, deleted once control is back in
  // the event loop (a button may refill the pane it sits in).
  for (int i = 0; i < rowCount(); ++i)
    for (int c = 0; c < columnCount(); ++c)
      if (QWidget* w = cellWidget(i, c)) {
        w->hide();
        removeCellWidget(i, c);
        w->deleteLater();
      }
}

// Reads layer_, so that must already point to the layer being shown. With the title row option 0
// stands in row 1; with a leading separator it stands in row 0.
int CMapLayerOptView::SheetRow(int k) const {
  const bool separatorFirst = layer_ && layer_->GetOptionRowCount() > 0 &&
                              MapPanesIsSeparator(layer_->GetOptionRow(0)->label);
  return separatorFirst ? k : k + 1;
}

// Either rebuilds the whole sheet or refills option rows the layer marked. The variable and tail
// rows are written in a full rebuild only.
void CMapLayerOptView::FillLayerRows() {
  KeepAcross keep(this);
  CTerrovaDoc* doc = GetDoc();
  QZ_Gmap* active = doc ? doc->ActiveLayer() : nullptr;
  if (!active) {
    // No layer: an empty sheet (the frame shows the next one chosen).
    filling_ = true;
    ClearWidgets();
    clearSpans();
    setRowCount(0);
    layer_ = nullptr;
    filling_ = false;
    return;
  }
  // The navigation layer's place starts at the map's centre.
  if (auto* navi = dynamic_cast<QZ_GmapNavi*>(active)) navi->TakeMapCentre(doc->GetProjection());
  // The marks are sheet rows, title row included, not option indices. A negative first mark asks
  // for a full rebuild.
  int m1 = active->refreshRows[0], m2 = active->refreshRows[1], m3 = active->refreshRows[2];
  // A partial refresh needs the rows of this layer in place.
  if (active != layer_) m1 = m2 = m3 = -1;
  filling_ = true;
  layer_ = active;
  const bool full = m1 < 0;
  if (full) {
    ClearWidgets();
    clearSpans();
    // The counts are held to the sizes the layer header allows, because later index checks in the
    // handlers rely on them.
    optionCount_ = std::clamp(layer_->GetOptionRowCount(), 0, int(QZ_GmapHeader::kMaxRows));
    variableCount_ = std::clamp(layer_->GetVariableCount(), 0, int(QZ_GmapHeader::kMaxVars));
    setRowCount(0);
    // The 15 spare rows cover title, headings, gaps and tail. With 10 options and 3 variables
    // under a title, variables start at row 14, the link row is 18 and "Do.." is 23: 24 rows
    // needed, 28 made.
    setRowCount(variableCount_ + optionCount_ + 15);
    setHorizontalHeaderItem(0, new QTableWidgetItem(QString::fromStdString(layer_->GetTitle())));
    // Each cell gets a fixed empty item first, so gaps and unused cells cannot be typed into and
    // item() finds something there.
    for (int r = 0; r < rowCount(); ++r) {
      setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r)));
      for (int c = 0; c < columnCount(); ++c) SetFixed(r, c, "");
    }
  }
  firstOption_ = SheetRow(0);
  if (firstOption_ == 1 && m1 <= 0) {
    SetFixed(0, 0, "Visualization options");
    setSpan(0, 0, 1, 4);
  }
  for (int k = 0; k < optionCount_; ++k) {
    const int r = firstOption_ + k;
    if (!((m1 < 0 || r == m1) && (m1 >= 0 || m2 < 0 || r == m2) && (m2 >= 0 || m3 < 0 || r == m3)))
      continue;
    FillOptionRow(k, r);
    if (m1 == r) m1 = -2;
    if (m2 == r) m2 = -2;
    if (m3 == r) m3 = -2;
  }
  if (full) {
    FillTailRows();
  } else {
    // The marks are used up. With the first one back at -1, the next call rebuilds everything
    // unless the layer marks rows again.
    layer_->refreshRows[0] = layer_->refreshRows[1] = layer_->refreshRows[2] = -1;
  }
  filling_ = false;
}

// Draws one option row in the form its label and kind ask for. The order of the tests matters: a
// list may contain "=" in its entries, and "fmt=" has to be caught before the plain "=" case. The
// caller must have set filling_, or the new items would be taken for user edits.
void CMapLayerOptView::FillOptionRow(int k, int r) {
  const QZ_OptionRow& o = *layer_->GetOptionRow(k);
  for (int c = 0; c < columnCount(); ++c)
    if (QWidget* w = cellWidget(r, c)) {
      w->hide();
      removeCellWidget(r, c);
      w->deleteLater();
    }
  // An earlier fill may have joined cells in another way. Spans are reset only where one exists,
  // as Qt warns about setting a span of a single cell.
  if (rowSpan(r, 1) > 1 || columnSpan(r, 1) > 1) setSpan(r, 1, 1, 1);
  if (columnSpan(r, 0) > 1) setSpan(r, 0, 1, 1);
  setRowHeight(r, 22);
  // Without a second value, columns 1 and 2 are joined in the number forms below. Bit 1 of the
  // type opens the first value for editing and bit 2 the second.
  const bool two = o.value2 > kNoSecond;
  const bool edit1 = o.type & 1, edit2 = two && (o.type & 2);
  auto join = [&] { setSpan(r, 1, 1, 2); };
  if (MapPanesIsSeparator(o.label)) {
    // The label is only the marker, so the visible heading comes from the hint.
    SetFixed(r, 0, o.hint);
    setSpan(r, 0, 1, 4);
  } else if (MapPanesHas(o.label, "//")) {
    SetFixed(r, 0, o.label);
    // Here the kind itself is the text shown, and OnChanged stores typed text back into it.
    SetEditable(r, 1, o.kind, true);
    SetFixed(r, 2, "");
    join();
    SetFixed(r, 3, o.hint);
  } else if (MapPanesHas(o.kind, "\n") || MapPanesHas(o.kind, "QZ_PAL1C")) {
    SetFixed(r, 0, o.label);
    auto* box = new QComboBox();
    box->setObjectName(QStringLiteral("OptionChoice"));
    int current = -1;
    if (MapPanesHas(o.kind, "\n")) {
      const std::vector<std::string> lines = MapPanesLines(o.kind);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        box->addItem(QString::fromStdString(lines[i]));
        // Entries are matched by their leading number, not their position: value 3 with "1: A" and
        // "3: B" selects index 1. The first match wins.
        if (current < 0 && QZ_GridFit::ParseChoiceNumberStr(lines[i]) == int(o.value))
          current = int(i);
      }
      // With no match the last entry is shown but the layer's value stays as it is. An empty list
      // gives -1, meaning no selection.
      if (current < 0) current = int(lines.size()) - 1;
      if (MapPanesHas(o.label, ".") || MapPanesHas(o.label, "=")) setRowHeight(r, 28);
    } else {
      for (int p = 0; p < QZ_Pal1C::kPaletteCount; ++p)
        box->addItem(QString::fromStdString(MapPanesPaletteNames().GetPaletteName(p)));
      // For palettes the value is the list index itself; one out of range shows no selection.
      const int p = int(o.value);
      current = p >= 0 && p < QZ_Pal1C::kPaletteCount ? p : -1;
    }
    box->setCurrentIndex(current);
    SetFixed(r, 1, current >= 0 ? box->itemText(current).toStdString() : std::string());
    SetFixed(r, 2, "");
    join();
    setCellWidget(r, 1, box);
    // The activated signal comes from the user's choice, not from setCurrentIndex, so filling the
    // list does not reach OnChoice.
    connect(box, &QComboBox::activated, this, [this, r](int index) { OnChoice(r, index); });
    SetEditable(r, 3, o.hint, true);
  } else if (MapPanesHas(o.kind, "QZ_CHECK")) {
    SetFixed(r, 0, o.label);
    SetFixed(r, 1, "");
    SetFixed(r, 2, "");
    join();
    auto* check = new QCheckBox(QString::fromStdString(o.label));
    check->setObjectName(QStringLiteral("OptionCheck"));
    check->setChecked(int(o.value) != 0);
    setCellWidget(r, 1, check);
    // Connected after setChecked, because toggled also fires when code changes the box.
    connect(check, &QCheckBox::toggled, this, [this, r](bool on) { OnCheck(r, on); });
    SetFixed(r, 3, o.hint);
  } else if (MapPanesHas(o.kind, "BT:")) {
    SetFixed(r, 0, o.first);
    SetFixed(r, 1, o.label);
    SetFixed(r, 2, "");
    join();
    SetFixed(r, 3, o.hint);
    if (o.value >= 90) setRowHeight(r, 28);
  } else if (MapPanesHas(o.kind, "JD:")) {
    SetFixed(r, 0, o.label);
    SetEditable(r, 1, FormatJulianDay(o.value, 0), true);  // with "(UTC)"
    SetFixed(r, 2, "");
    join();
    SetFixed(r, 3, o.hint);
  } else if (MapPanesHas(o.kind, "fmt=")) {
    // Only one numeric conversion is used as the format; any other text
    // (a string or several conversions) shows the number as "%g".
    const std::string fmt = o.kind.substr(o.kind.find("fmt=") + 4);
    SetFixed(r, 0, o.label);
    // A type with neither bit set opens the first value too. With type 2 the first value is fixed
    // and only the second can be edited.
    SetEditable(r, 1, CGridLayOpt::FormatOptionNumber(fmt, o.value), edit1 || !(o.type & 3));
    SetEditable(r, 2, two ? CGridLayOpt::FormatOptionNumber(fmt, o.value2) : std::string(), edit2);
    if (!two) join();
    SetFixed(r, 3, o.hint);
  } else if (MapPanesHas(o.kind, "=")) {
    SetFixed(r, 0, o.label);
    SetEditable(r, 1, o.kind, true);
    SetFixed(r, 2, "");
    join();
    SetFixed(r, 3, o.hint);
  } else if (o.kind.rfind("0x", 0) == 0) {
    SetFixed(r, 0, o.label);
    SetEditable(r, 1, MapPanesHex(o.value), edit1 || !(o.type & 3));
    SetEditable(r, 2, two ? MapPanesHex(o.value2) : std::string(), edit2 || (two && !(o.type & 3)));
    if (!two) join();
    SetFixed(r, 3, o.hint);
  } else {
    SetFixed(r, 0, o.first.empty() ? o.label : o.first);
    // Rows read from files or made by the base edit both columns.
    const bool open = !(o.type & 3) || o.type == 3;
    // A first value at or below the "none" limit shows as an empty cell rather than as a huge
    // negative number. Types 0 and 3 open both columns, the second only if it has a value.
    SetEditable(r, 1, o.value <= kNoSecond ? std::string() : NumberText(o.value), edit1 || open);
    SetEditable(r, 2, two ? NumberText(o.value2) : std::string(), two && (edit2 || open));
    if (!two) join();
    SetFixed(r, 3, o.hint);
  }
  // Written on every fill, so a "?" left from an earlier hint turns back into the row number.
  setVerticalHeaderItem(r, new QTableWidgetItem(MapPanesHas(o.hint, "?=") ? QStringLiteral("?")
                                                                          : QString::number(r)));
  AddButtons(k, r);
}

// Lays out what follows the options and records firstVariable_ and linkRow_, which OnChanged and
// DoRow depend on. It needs firstOption_ and both counts to be set already.
void CMapLayerOptView::FillTailRows() {
  int r = firstOption_ + optionCount_ + 1;  // one empty row
  if (variableCount_ > 0) {
    SetFixed(r, 0, "Selection");
    setSpan(r, 0, 1, 4);
    ++r;
    SetFixed(r, 0, "Meta data");
    SetFixed(r, 1, "min");
    SetFixed(r, 2, "max");
    SetFixed(r, 3, "Notes");
    ++r;
  }
  firstVariable_ = r;
  for (int j = 0; j < variableCount_; ++j, ++r) {
    const int field = layer_->header.varIndex[j];
    // An unmapped variable leaves its row empty, but the row still advances, so row minus
    // firstVariable_ remains the variable's index.
    if (field < 0 || field >= QZ_GmapHeader::kMaxFields) continue;
    const QZ_GmapField* v = layer_->GetVariable(j);
    SetFixed(r, 0, v->name);
    if (MapPanesHas(v->name, "Time")) {
      // Time bounds are shown in the layer's zone; OnChanged uses the same zone to turn a typed
      // date back.
      const float zone = layer_->GetTimeZone();
      const std::string tz = platform::StrFormat(" (+%.2f)", double(zone));
      SetEditable(r, 1, FormatJulianDay(layer_->GetVariableMin(j), zone) + tz, true);
      SetEditable(r, 2, FormatJulianDay(layer_->GetVariableMax(j), zone) + tz, true);
    } else {
      SetEditable(r, 1, NumberText(layer_->GetVariableMin(j)), true);
      SetEditable(r, 2, NumberText(layer_->GetVariableMax(j)), true);
    }
    SetFixed(r, 3, v->notes);
  }
  linkRow_ = firstVariable_ + variableCount_ + 1;
  const int L = linkRow_;
  // Rows are counted as options + variables + 15: the tail fits unless
  // that count changed, and then the sheet grows.
  if (rowCount() < L + 6) {
    const int old = rowCount();
    setRowCount(L + 6);
    for (int row = old; row < rowCount(); ++row)
      for (int c = 0; c < columnCount(); ++c) SetFixed(row, c, "");
  }
  // The button covers joined columns 1 and 2 and passes its own row to PressButton, so the row
  // tells which command was meant.
  auto buttonRow = [&](int row, const char* caption, const std::string& button, const char* hint) {
    SetFixed(row, 0, caption);
    SetFixed(row, 1, button);
    SetFixed(row, 2, "");
    setSpan(row, 1, 1, 2);
    SetFixed(row, 3, hint);
    auto* b = new QPushButton(QString::fromStdString(button));
    b->setObjectName(QStringLiteral("SheetButton"));
    connect(b, &QPushButton::clicked, this, [this, row] { PressButton(row, 1); });
    setCellWidget(row, 1, b);
  };
  buttonRow(L, "Guid", "Document..", "Show the associated document");
  const std::string& path = layer_->GetPath();
  // A layer without a path gets no file rows, and one named "_new_" gets only "SaveAs..". The rows
  // keep their offsets either way, so "Do.." is at L + 5 for each layer.
  if (!path.empty()) {
    if (path != "_new_") {
      buttonRow(L + 1, "Data..", "Data..", "Show data in the selected layer");
      buttonRow(L + 2, "Open..", "Open..", "Open file of the selected layer");
      buttonRow(L + 3, "Reload..", "Reload..", "Reload data for the selected layer");
    }
    buttonRow(L + 4, "SaveAs..", "SaveAs..", "Save data in the selected layer to file");
  }
  SetFixed(L + 5, 0, "Do..");
  auto* box = new QComboBox();
  box->setObjectName(QStringLiteral("DoChoice"));
  // The list order has to match the operation numbers, because OnChoice acts on the item index.
  for (const std::string& line : MapPanesLines(kDoList)) box->addItem(QString::fromStdString(line));
  box->setCurrentIndex(0);
  SetFixed(L + 5, 1, box->itemText(0).toStdString());
  SetFixed(L + 5, 2, "");
  setSpan(L + 5, 1, 1, 2);
  setCellWidget(L + 5, 1, box);
  connect(box, &QComboBox::activated, this, [this, L](int index) { OnChoice(L + 5, index); });
  SetFixed(L + 5, 3, "Select an operation");
}

// Cell widgets hide the item beneath, so they are asked first. A check box reads as "1" or "0".
std::string CMapLayerOptView::CellText(int row, int column) const {
  if (const auto* box = qobject_cast<QComboBox*>(cellWidget(row, column)))
    return box->currentText().toStdString();
  if (const auto* b = qobject_cast<QPushButton*>(cellWidget(row, column)))
    return b->text().toStdString();
  if (const auto* c = qobject_cast<QCheckBox*>(cellWidget(row, column)))
    return c->isChecked() ? "1" : "0";
  const QTableWidgetItem* it = item(row, column);
  return it ? it->text().toStdString() : std::string();
}

QComboBox* CMapLayerOptView::Choice(int row, int column) const {
  return qobject_cast<QComboBox*>(cellWidget(row, column));
}

QCheckBox* CMapLayerOptView::Check(int row, int column) const {
  return qobject_cast<QCheckBox*>(cellWidget(row, column));
}

// setCurrentIndex does not raise activated, so the handler is called directly. The box may be gone
// afterwards if the handler refilled the rows.
int CMapLayerOptView::ChooseItem(int row, int index) {
  QComboBox* box = Choice(row);
  if (!box || index < 0 || index >= box->count()) return 0;
  box->setCurrentIndex(index);
  OnChoice(row, index);
  return 1;
}

int CMapLayerOptView::ChooseNumber(int row, int n) {
  QComboBox* box = Choice(row);
  for (int i = 0; box && i < box->count(); ++i)
    if (QZ_GridFit::ParseChoiceNumberStr(box->itemText(i).toStdString()) == n)
      return ChooseItem(row, i);
  return 0;
}

// Refuses fixed cells and cells covered by a widget. Setting changed text runs OnChanged before
// this returns, so true means the text was entered, not that it was accepted: text that is no
// number is replaced by the old value.
bool CMapLayerOptView::EnterValue(int row, int column, const std::string& text) {
  QTableWidgetItem* it = item(row, column);
  if (!it || !(it->flags() & Qt::ItemIsEditable) || cellWidget(row, column)) return false;
  it->setText(QString::fromStdString(text));
  return true;
}

void CMapLayerOptView::OnChoice(int row, int index) {
  KeepAcross keep(this);
  CTerrovaDoc* doc = GetDoc();
  // A list can outlive a change of active layer for a moment; a choice made in it then must not
  // change a layer that is no longer active.
  if (!layer_ || !doc || doc->ActiveLayer() != layer_) return;
  QComboBox* box = Choice(row);
  if (!box || index < 0 || index >= box->count()) return;
  if (row == DoRow()) {
    // Remove (not the base map, which the map itself keeps) or move.
    QZ_Gmap* layer = layer_;
    if (index == 0) {
      if (dynamic_cast<CBaseMap*>(layer)) return;
      // A job of the map may read the layer: it ends first.
      if (!platform::BackgroundJob::AskToStopFor(doc)) return;
      if (doc->RemoveLayer(layer)) {
        // Cleared before the views are told, so nothing in the sheet uses the removed layer. The
        // refill then finds no active layer and empties the sheet.
        layer_ = nullptr;
        doc->SetActiveLayer(nullptr);
        doc->SetModifiedFlag(true);
        doc->UpdateAllViews(nullptr, kMapHintLayers | kMapHintRedraw);
      }
      return;
    }
    // Steps by list index: one place up or down, with 100 standing for all the way. Index 0 was
    // handled above, and the index is already checked against the list's five entries.
    static const int kSteps[5] = {0, -1, -100, 1, 100};
    if (doc->MoveLayer(layer, kSteps[index])) {
      doc->SetModifiedFlag(true);
      doc->UpdateAllViews(nullptr, kMapHintLayers | kMapHintRedraw);
    }
    // The update may have rebuilt the rows and replaced the list, so it is looked up again instead
    // of using the earlier pointer.
    if (Choice(DoRow())) Choice(DoRow())->setCurrentIndex(0);
    return;
  }
  const int k = row - firstOption_;
  if (k < 0 || k >= optionCount_) return;
  QZ_OptionRow& o = *layer_->GetOptionRow(k);
  // Palette lists store the position, other lists the entry's leading number: choosing "3: B" as
  // the second entry stores 3, not 1.
  int n = MapPanesHas(o.kind, "QZ_PAL1C") && !MapPanesHas(o.kind, "\n")
              ? index
              : QZ_GridFit::ParseChoiceNumberStr(box->itemText(index).toStdString());
  // Choosing the current entry again is no edit: the hook does not run and the document is not
  // marked.
  if (n == int(o.value)) return;
  o.value = n;
  const int flags = layer_->OnOptionChanged(k);
  ++layer_->editCount;
  doc->SetModifiedFlag(true);
  doc->UpdateAllViews(this, kMapHintRedraw);
  // The flags come last because they can have the rows shown again, which replaces the list that
  // raised this call.
  ApplyFlags(flags, true);
}

void CMapLayerOptView::OnCheck(int row, bool on) {
  KeepAcross keep(this);
  CTerrovaDoc* doc = GetDoc();
  // Rebuilding rows must not count as a click, hence the test of filling_.
  if (filling_ || !layer_ || !doc) return;
  const int k = row - firstOption_;
  if (k < 0 || k >= optionCount_) return;
  layer_->GetOptionRow(k)->value = on ? 1 : 0;
  const int flags = layer_->OnOptionChanged(k);
  ++layer_->editCount;
  doc->SetModifiedFlag(true);
  doc->UpdateAllViews(this, kMapHintRedraw);
  ApplyFlags(flags, true);
}

void CMapLayerOptView::OnChanged(int row, int column) {
  if (filling_ || !layer_) return;
  CTerrovaDoc* doc = GetDoc();
  QTableWidgetItem* it = item(row, column);
  if (!it) return;
  const std::string text = it->text().toStdString();
  const int k = row - firstOption_;
  const bool optionRow = k >= 0 && k < optionCount_;
  // Notes typed beside an option are kept as its hint, where ShowHelp later looks for "?=". Notes
  // beside other rows are not stored.
  if (column == 3) {
    if (optionRow) layer_->GetOptionRow(k)->hint = text;
    return;
  }
  if (column != 1 && column != 2) return;
  if (optionRow) {
    // For a row holding "color=red", typing "blue" stores "color=blue", while typing "size=3"
    // replaces the whole text, key included.
    QZ_OptionRow& o = *layer_->GetOptionRow(k);
    // A text row keeps what was typed; a formatted number row is a number.
    if (MapPanesHas(o.label, "//") || (MapPanesHas(o.kind, "=") && !MapPanesHas(o.kind, "fmt="))) {
      // A "key=text" row keeps its key when only the text was typed.
      if (!MapPanesHas(o.label, "//") && !MapPanesHas(text, "="))
        o.kind = o.kind.substr(0, o.kind.find('=') + 1) + text;
      else
        o.kind = text;
      // Text rows end here: the layer's hook is not called and the other views are not updated.
      ++layer_->editCount;
      if (doc) doc->SetModifiedFlag(true);
      return;
    }
    double v = 0;
    if (!MapPanesParse(text, &v)) {
      // Not a number: the cell shows the row's value again.
      filling_ = true;
      // Refilling the row sets its items again; with filling_ true this does not come back into
      // OnChanged.
      FillOptionRow(k, row);
      filling_ = false;
      return;
    }
    (column == 1 ? o.value : o.value2) = v;
    // The value is stored before the hook runs, so the hook sees the new one, and the flags it
    // returns are applied after the views are updated.
    const int flags = layer_->OnOptionChanged(k);
    ++layer_->editCount;
    if (doc) {
      doc->SetModifiedFlag(true);
      doc->UpdateAllViews(this, kMapHintRedraw);
    }
    ApplyFlags(flags, false);
    return;
  }
  const int j = row - firstVariable_;
  // Headings, gaps and tail rows fall outside the variable range and are ignored.
  if (j < 0 || j >= variableCount_) return;
  const QZ_GmapField* var = layer_->GetVariable(j);
  double v = 0;
  if (!MapPanesParse(text, &v)) {
    filling_ = true;
    it->setText(QString::fromStdString(
        NumberText(column == 1 ? layer_->GetVariableMin(j) : layer_->GetVariableMax(j))));
    filling_ = false;
    return;
  }
  // MapPanesParse knows no time zone, so a date typed for a time variable is read again with the
  // layer's zone. A plain number is taken as the bound itself.
  if (MapPanesHas(var->name, "Time") && text.size() > 4 && text[4] == '/') {
    QZ_DateTime dt;
    ParseDateTime(text.c_str(), dt, 1);
    v = JulianDayOfDateTime(dt, layer_->GetTimeZone());
  }
  (column == 1 ? layer_->header.lower[j] : layer_->header.upper[j]) = v;
  ++layer_->editCount;
  if (doc) {
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(this, kMapHintRedraw);
  }
}

// Looks for text after "?=" in the given cell, then in column 3, then in the option's stored hint,
// and falls back to the layer's help document. The name is returned even when there is no frame to
// open it.
std::string CMapLayerOptView::ShowHelp(int col, int row) {
  if (!layer_) return {};
  QZ_Frame* frame = Frame();
  auto open = [&](const std::string& name) {
    if (frame) frame->OpenReference(name, 0);
    return name;
  };
  if (row == -1) return open(layer_->helpDoc);
  auto after = [](const std::string& s) {
    const std::size_t at = s.find("?=");
    return at == std::string::npos ? std::string() : s.substr(at + 2);
  };
  std::string text = after(CellText(row, col < 0 ? 0 : col));
  if (text.empty()) text = after(CellText(row, 3));
  const int k = row - firstOption_;
  if (text.empty() && k >= 0 && k < optionCount_) text = after(layer_->GetOptionRow(k)->hint);
  if (text.empty()) text = layer_->helpDoc;
  // Web addresses are opened unchanged; other names are placed under the map help folder.
  if (MapPanesHas(text, "http")) return open(text);
  // The capital copy serves only to compare the ending; the name opened keeps its own case.
  std::string upper = text;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  const bool page =
      upper.size() >= 3 && (upper.compare(upper.size() - 3, 3, "HTM") == 0 ||
                            (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, "HTML") == 0));
  // Pages get an anchor from the sheet row in at least three digits: guide.htm asked for from row
  // 7 becomes guide.htm#_007.
  if (page) return open(platform::StrFormat("Lunavex_Map/%s#_%03d", text.c_str(), row));
  return open("Lunavex_Map/" + text);
}

void CMapHtmlView::OnInitialUpdate() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  // Without a linked page the view is left as it is.
  if (doc && !doc->LinkedPage().empty()) Navigate(doc->LinkedPage());
}

/*
 * Drives the grid sheets that edit a map model: a list of layers, the options of the current
 * layer, and the map box with its sections, together with the views that host them. The sheets
 * reach the frame, document and model through their parent widgets. The list stores the chosen
 * layer in the model's currentLayer, and the options sheet picks it up from there when it builds
 * its rows. Edits and button presses there go to the layer, whose returned flags ApplyFlags turns
 * into rebuilds, redraws, timer ticks or background jobs. Row positions are cached while a sheet
 * is built, so it must be rebuilt when its layers or options change.
 */
#include "app/GeoModelSheets.h"

#include <QPointer>
#include <QTimerEvent>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "app/GeoModelFrame.h"
#include "app/GeoModelView.h"
#include "app/LayerCommand.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "app/QZ_glView.h"
#include "core/DateTime.h"
#include "core/Palette.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/LayerJob.h"
#include "maplayers/Mesh.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Document.h"

namespace {
// The low byte of a GridColor is red and the third is blue, so 0x00E8E8FF has red 255.
constexpr platform::GridColor kRowNormal = 0x00E8E8FF;  // RGB(255,232,232)
constexpr platform::GridColor kRowChosen = 0x00C0FFC0;  // RGB(192,255,192)
// Row painted as chosen in the layer list, or -1 for none. It lives at file level, so it outlasts
// a sheet and is shared between instances.
long g_highlighted = -1;
// Number of rows the last full BuildRows filled, which the next full build clears. Like the
// highlight, it is shared between sheets.
long g_lastBuiltRows = 0;

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The format of an "fmt=" row comes from a layer file: only one conversion
// of a double ("%[flags][width][.precision]f|e|g|E|G"), with plain text
// around it, is used; anything else falls back to "%g".
std::string SafeDoubleFormat(const std::string& fmt) {
  // A zero byte would end the format early (strchr also finds the
  // terminator), leaving a conversion without its letter.
  if (fmt.find('\0') != std::string::npos) return "%g";
  // Exactly one conversion must be found, because FormatDouble passes exactly one double. A second
  // conversion would read an argument that was never passed.
  int conversions = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    // A doubled percent sign prints one percent and takes no argument, so both characters are
    // skipped without counting. "%.1f %%" therefore still has one conversion.
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      ++i;
      continue;
    }
    // j walks over the flags, the width and the precision in the order printf expects and should
    // stop on the conversion letter. A star or a length letter is not stepped over, so "%*f" and
    // "%lf" both end in the fallback.
    size_t j = i + 1;
    while (j < fmt.size() && std::strchr("-+ #0", fmt[j])) ++j;
    while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) ++j;
    if (j < fmt.size() && fmt[j] == '.') {
      ++j;
      while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) ++j;
    }
    // j - i counts the percent sign and everything up to the letter: "%8.3f" gives 4 and passes,
    // while "%-+012.10f" gives 9 and is refused. Reaching the end without a letter is refused too.
    if (j - i > 8 || j >= fmt.size() || !std::strchr("feEgG", fmt[j])) return "%g";
    ++conversions;
    i = j;
  }
  return conversions == 1 ? fmt : "%g";
}

std::string FormatDouble(const std::string& fmt, double v) {
  char buf[128];
  platform::SPrintC(buf, sizeof buf, SafeDoubleFormat(fmt).c_str(), v);
  return buf;
}

// Falls back to the file name when the layer has no title: "/maps/quakes.txt" gives "quakes.txt".
// Either kind of slash ends the folder part, and a path without one is used whole.
std::string LayerTitle(QZ_Gmap* g) {
  std::string t = g->GetTitle();
  if (t.empty()) {
    t = g->GetPath();
    const size_t cut = t.find_last_of("/\\");
    if (cut != std::string::npos) t = t.substr(cut + 1);
  }
  return t;
}

// Splits at line feeds, drops one trailing carriage return per line and leaves out empty lines. An
// index into the result therefore counts the non-empty lines, and the last line needs no line
// feed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// The table is built on the first call and then shared, so drawing a palette row does not build it
// again.
const QZ_Pal1C& PaletteNames() {
  static const QZ_Pal1C names;
  return names;
}
}  // namespace

// ---------------------------------------------------------------- shared

QZ_Frame* QZ_GeoModelSheet::GetFrame() const {
  // The sheet may sit several widgets below the frame, so the parents are climbed until one is a
  // QZ_Frame. A sheet outside such a frame gets null, and GetDoc, GetModel and GetProjection pass
  // that null on, so callers must test the result.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<QZ_Frame*>(w)) return f;
  return nullptr;
}

QZ_Doc* QZ_GeoModelSheet::GetDoc() const {
  QZ_Frame* f = GetFrame();
  return f ? f->GetDoc() : nullptr;
}

QZ_Mesh* QZ_GeoModelSheet::GetModel() const {
  QZ_Doc* d = GetDoc();
  return d ? d->GetModel() : nullptr;
}

QZ_GeoProj* QZ_GeoModelSheet::GetProjection() const {
  QZ_Mesh* m = GetModel();
  return m ? m->GetView()->projection : nullptr;
}

// The page name comes from the cell's text, or is defaultPage when no keyword is found; the anchor
// always uses defaultPage and the row. With "Layer_option", row 7 and no keyword, the target is
// "Lunave_Vyr/Layer_option.htm#Layer_option_007". A click in the row header (column -1) reads
// column 0.
void QZ_GeoModelSheet::OpenHelp(int col, long row, const char* defaultPage) {
  QZ_Frame* f = GetFrame();
  if (!f) return;
  std::string name = GetKeyWord(QuickGetText(std::max(col, 0), row).c_str(), "=", "");
  if (name.empty()) name = defaultPage;
  f->OpenReference(
      platform::StrFormat("Lunave_Vyr/%s.htm#%s_%03d", name.c_str(), defaultPage, int(row)), 0);
}

// ---------------------------------------------------------------- layer list

long CGridLayList::HighlightedRow() { return g_highlighted; }

void CGridLayList::Setup() {
  // Keyboard focus usually lands on a child widget, where the sheet's own focusInEvent is not
  // called; the filter catches those cases. Only children that exist at this moment are watched.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  SetTabWidth(200);
  SetupSheet(32, 0);
  SetSH_Width(18);
  SetColWidth(0, 180);
  LockColumns(3);
  LockRows(1);
  Build();
}

// Lists the extra layers first and then the ordinary ones, below a header in row 0. With 2 extra
// layers and 3 ordinary ones, firstLayerRow_ is 3, rows 1 and 2 hold the extras and rows 3 to 5
// the rest. It must run again whenever either list changes, because LayerOfRow relies on these
// positions.
void CGridLayList::Build() {
  QZ_Mesh* m = GetModel();
  if (!m) return;
  std::vector<QZ_Gmap*>& extra = m->GetExtraLayers();
  std::vector<QZ_Gmap*>& layers = m->GetLayers();
  const long old = GetNumberRows();
  for (long r = 0; r < old; ++r) ClearRow(r);
  SetRowCount(long(extra.size() + layers.size()) + 10);
  for (long r = 0; r < GetNumberRows(); ++r) QuickSetText(-1, r, std::to_string(r));
  QuickSetText(-1, 0, "?");
  SetTextRow(0, "Layer", "On/Off", "Add..", "Notes");
  SetButtonCell(2, 0, "Add..");
  firstExtraRow_ = 1;
  firstLayerRow_ = 1 + long(extra.size());
  long r = 1;
  for (QZ_Gmap* list : extra) {
    SetTextRow(r, LayerTitle(list).c_str(), "", "", "");
    SetCheckCell(1, r, "", list->IsVisible());
    SetButtonCell(2, r, "Open");
    ++r;
  }
  for (QZ_Gmap* g : layers) {
    SetTextRow(r, LayerTitle(g).c_str(), "", "", "");
    SetCheckCell(1, r, "", g->IsVisible());
    SetButtonCell(2, r, "Open");
    ++r;
  }
  if (r > 1) {
    // After the loops r is one past the last layer row, so the last layer listed becomes the
    // current one on every rebuild, whichever was current before. With no layers currentLayer is
    // left as it was.
    m->currentLayer = LayerOfRow(r - 1);
    // The rows were made anew: the highlight is drawn again.
    g_highlighted = -1;
    HighlightRow(r - 1);
  }
  RedrawAll();
}

// Paints the old row back to normal before colouring the new one, in the row header and column 0.
// Calling it with the row already highlighted does nothing, so after rows are made anew the stored
// row must be reset first.
void CGridLayList::HighlightRow(long row) {
  if (row == g_highlighted) return;
  // The stored row may come from a longer list, so it is checked against the present row count
  // before it is repainted.
  if (g_highlighted >= 0 && g_highlighted < GetNumberRows()) {
    QuickSetBackColor(-1, g_highlighted, kRowNormal);
    QuickSetBackColor(0, g_highlighted, kRowNormal);
    RedrawRow(g_highlighted);
  }
  if (row >= 0 && row < GetNumberRows()) {
    QuickSetBackColor(-1, row, kRowChosen);
    QuickSetBackColor(0, row, kRowChosen);
    RedrawRow(row);
  }
  g_highlighted = row;
}

// Turns a sheet row into a layer, or null for the header, for rows past the last layer and when
// there is no model. With 2 extras and 3 layers, row 4 gives ordinary layer 1 (4 - 3) and row 6
// gives null.
QZ_Gmap* CGridLayList::LayerOfRow(long row) const {
  QZ_Mesh* m = GetModel();
  if (!m || row < 1) return nullptr;
  const long extra = long(m->GetExtraLayers().size());
  const long all = extra + long(m->GetLayers().size());
  if (row > all) return nullptr;
  return row < firstLayerRow_ ? m->GetExtraLayerAt(int(row - firstExtraRow_))
                              : m->GetLayerAt(int(row - firstLayerRow_));
}

// Searches through LayerOfRow, so both directions agree on the numbering. Returns -1 for a null
// layer or one that is not listed.
long CGridLayList::RowOfLayer(const QZ_Gmap* layer) const {
  QZ_Mesh* m = GetModel();
  if (!m || !layer) return -1;
  const long all = long(m->GetExtraLayers().size() + m->GetLayers().size());
  for (long r = 1; r <= all; ++r)
    if (LayerOfRow(r) == layer) return r;
  return -1;
}

// Acts on the press and ignores the release, so one click selects once. currentLayer is set before
// the options are shown, because the options sheet takes its layer from there.
void CGridLayList::OnSH_LClicked(int, long row, bool pressed) {
  if (!pressed) return;
  QZ_Gmap* g = LayerOfRow(row);
  QZ_Mesh* m = GetModel();
  if (!g || !m) return;
  m->currentLayer = g;
  HighlightRow(row);
  if (QZ_Frame* f = GetFrame()) f->ShowLayerOptions(1);
}

int CGridLayList::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  QZ_Mesh* m = GetModel();
  if (!m) return 1;
  // Row 0, column 2 is the "Add.." button in the header. A cancelled dialog or a file that fails
  // to load leaves the list as it was.
  if (msg == platform::kGridButtonUp && row == 0 && col == 2) {
    const std::string path = platform::FileDialog::AskOpen(
        "Add a layer",
        "*.txt;*.mif;*.eq*;*.ps0;*.cmt;*.emt;*.ndk|*.txt;*.mif;*.eq*;*.ps0;*.cmt;*.emt;*.ndk||");
    if (path.empty()) return 1;
    if (!m->LoadLayerFile(path, true)) {
      platform::MessageBox::Show(
          path + ": " +
              (m->LastMessage().empty() ? std::string("not a layer file") : m->LastMessage()) +
              "; nothing was added.",
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 1;
    }
    // The new layer moves the row positions, so the list is rebuilt before the panes are redrawn.
    Build();
    if (QZ_Frame* f = GetFrame()) f->RedrawPanes();
    return 1;
  }
  if (msg == platform::kGridCheckChanged && col == 1) {
    QZ_Gmap* g = LayerOfRow(row);
    if (!g) return 1;
    const bool on = GetCellValue(col, row, nullptr, false) > 0;
    g->SetVisible(on ? 1 : 0);
    QZ_Frame* f = GetFrame();
    if (on) {
      // Switching a layer on also makes it current and opens its options. Switching one off leaves
      // the current layer and the highlight alone.
      m->currentLayer = g;
      HighlightRow(row);
      if (f) f->ShowLayerOptions(1);
    }
    // The plan and the scene show the change at once.
    if (f) f->RedrawPanes();
  }
  return 1;
}

void CGridLayList::ShowHelp(int col, long row) { OpenHelp(col, row, "Layer_option"); }

// Watches the focus of the child widgets and passes the event on to the base class, so the child
// still receives it.
bool CGridLayList::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn)
    if (QZ_Frame* f = GetFrame()) f->ShowLayerOptions(0);
  return QZ_GeoModelSheet::eventFilter(watched, e);
}

void CGridLayList::focusInEvent(QFocusEvent* e) {
  QZ_GeoModelSheet::focusInEvent(e);
  if (QZ_Frame* f = GetFrame()) f->ShowLayerOptions(0);
}

// ---------------------------------------------------------------- layer options

CGridLayOpt::CGridLayOpt(QWidget* parent) : QZ_GeoModelSheet(parent) {}
// A job still stepping works on the layer's engine: it ends before the sheet goes.
CGridLayOpt::~CGridLayOpt() {
  StopRunTimer();
  if (jobRunning_) platform::BackgroundJob::Abandon();
}

void CGridLayOpt::Setup() {
  SetTabWidth(200);
  SetupSheet(32, 0);
  SetSH_Width(18);
  SetColWidth(0, 100);
  SetColWidth(1, 140);
  SetColWidth(2, 140);
  LockColumns(3);
  LockRows(1);
  QuickSetText(0, -1, "Visualisation options for each layer");
  BuildRows();
}

// Fills the sheet from the model's current layer. When the layer's first refreshRows entry is set,
// only option rows are redrawn and the earlier layout is kept. Otherwise the sheet is cleared and
// laid out anew: options, a gap, the variables' ranges, a gap and the document button.
void CGridLayOpt::BuildRows() {
  QZ_Mesh* m = GetModel();
  // Edits go to layer_, not straight to currentLayer, so choosing another layer has no effect on
  // this sheet until this line runs again.
  layer_ = m ? m->currentLayer : nullptr;
  int A = layer_ ? layer_->refreshRows[0] : -1;
  int B = layer_ ? layer_->refreshRows[1] : -1;
  const int C = layer_ ? layer_->refreshRows[2] : -1;
  const bool partial = A >= 0;
  if (!partial) {
    // The sheet may now have fewer rows than the last build filled, hence the smaller of the two
    // counts.
    for (long r = 0; r < std::min(g_lastBuiltRows, GetNumberRows()); ++r) ClearRow(r);
    g_lastBuiltRows = 0;
    if (!layer_) {
      QuickSetText(0, -1, "No layer selected!");
      optionCount_ = variableCount_ = 0;
      firstVariable_ = 0;
      documentRow_ = -1;
      RedrawAll();
      return;
    }
    // The layer's counts are held within the header's limits, and the loops and edit handlers
    // index with these clamped values.
    optionCount_ = std::clamp(layer_->GetOptionRowCount(), 0, int(QZ_GmapHeader::kMaxRows));
    variableCount_ = std::clamp(layer_->GetVariableCount(), 0, int(QZ_GmapHeader::kMaxVars));
    QuickSetText(0, -1, LayerTitle(layer_));
    // With a title in row 0, the document button lands at optionCount_ + variableCount_ + 5 when
    // there are variables, so 9 extra rows leave three spare.
    SetRowCount(optionCount_ + variableCount_ + 9);
    for (long r = 0; r < GetNumberRows(); ++r) QuickSetText(-1, r, std::to_string(r));
  }
  // Options usually start below a general title. When the first option is itself a separator, it
  // takes row 0 and serves as the title. The handlers use firstOption_ to turn a row back into an
  // option index.
  firstOption_ = 1;
  if (optionCount_ > 0 && EqualsNoCase(layer_->GetOptionRow(0)->label, "Seperate"))
    firstOption_ = 0;
  else if (!partial)
    SetTitleRow(0, "Visualization options", 1, 0);

  // The text in kind and label chooses how a row looks, and the first match wins. The order
  // matters: "fmt=" also contains "=", so it has to be tested before the plain "=" case, which
  // shows kind as text.
  for (int i = 0; i < optionCount_; ++i) {
    const long r = firstOption_ + i;
    // In a partial refresh with rows 3, 7 and 12 set, rows are skipped up to 3; drawing it sets A
    // to -2, which lets B take over until 7, and then C until 12. The numbers are sheet rows, not
    // option indices, and must ascend, since a row already passed is not visited again.
    if ((A >= 0 && r != A) || (A < 0 && B >= 0 && r != B) || (B < 0 && C >= 0 && r != C)) continue;
    QZ_OptionRow& o = *layer_->GetOptionRow(i);
    const int flags = o.type;
    if (EqualsNoCase(o.label, "Seperate")) {
      SetTitleRow(r, o.hint.c_str(), 1, 0);
    } else if (Has(o.label, "//")) {
      SetTextRow(r, o.label.c_str(), o.kind.c_str(), "", o.hint.c_str());
      JoinCells(1, r, 2, r);
    } else if (Has(o.kind, "\n")) {
      const std::vector<std::string> lines = Lines(o.kind);
      // The stored value is a choice number, not a line index. If the first line is numbered 1 and
      // the value is 3, at is 2 and the third line is shown. This relies on the lines being
      // numbered without gaps; a value outside the list shows an empty choice.
      const int first = lines.empty() ? 0 : ParseChoiceNumberStr(lines.front());
      const long at = long(o.value) - first;
      const std::string current =
          at >= 0 && at < long(lines.size()) ? lines[size_t(at)] : std::string();
      SetChoiceRow(r, o.label.c_str(), o.kind.c_str(), current.c_str(), o.hint.c_str());
      if (Has(o.label, ".") || Has(o.label, "=")) SetRowHeight(r, 32);
    } else if (Has(o.kind, "QZ_PAL1C")) {
      std::string list;
      for (int p = 0; p < QZ_Pal1C::kPaletteCount; ++p)
        list += PaletteNames().GetPaletteName(p) + "\n";
      // Palettes are stored by index, and an index outside the table shows an empty choice.
      const int p = int(o.value);
      const std::string current =
          p >= 0 && p < QZ_Pal1C::kPaletteCount ? PaletteNames().GetPaletteName(p) : std::string();
      SetChoiceRow(r, o.label.c_str(), list.c_str(), current.c_str(), o.hint.c_str());
    } else if (Has(o.kind, "QZ_CHECK")) {
      SetTextRow(r, o.label.c_str(), "", "", o.hint.c_str());
      JoinCells(1, r, 2, r);
      SetCheckCell(1, r, o.label.c_str(), o.value != 0);
    } else if (Has(o.kind, "BT:")) {
      SetRowHeight(r, o.value >= 90 ? 32 : 20);
      QuickSetText(0, r, o.first);
      if (IsCommandText(o.first.c_str())) SetButtonCell(0, r, nullptr);
      SetButtonCell(1, r, o.label.c_str());
      JoinCells(1, r, 2, r);
      QuickSetText(3, r, o.hint);
      RedrawRow(r);
    } else if (Has(o.kind, "JD:")) {
      SetParamRow(r, o.label.c_str(), FormatJulianDay(o.value, 0).c_str(), "", o.hint.c_str());
    } else if (Has(o.kind, "fmt=")) {
      const std::string fmt = o.kind.substr(o.kind.find("fmt=") + 4);
      // A second value at or below -1e50 marks a row with one number, and column 2 then stays
      // empty and locked. Plain number rows further down use -1e16 as their limit.
      const bool two = o.value2 > -1e50;
      SetParamRow(r, o.label.c_str(), FormatDouble(fmt, o.value).c_str(),
                  two ? FormatDouble(fmt, o.value2).c_str() : "", o.hint.c_str());
      // Bit 0 of the type unlocks the first number and bit 1 the second, so type 3 makes both
      // editable and type 1 only the first.
      SetCellEditable(1, r, flags & 1 ? 1 : 0);
      SetCellEditable(2, r, two && (flags & 2) ? 1 : 0);
    } else if (!Has(o.kind, "=")) {
      const bool two = o.value2 > -1e16;
      const bool colour = o.kind.rfind("0x", 0) == 0;
      // Going through a 64-bit integer and keeping the low 32 bits gives negative values a defined
      // result too: 255 becomes 0x0000ff and -1 becomes 0xffffffff. ParseOptionNumber reads this
      // form back.
      auto text = [](double v) {
        return platform::StrFormat("0x%06x", unsigned(static_cast<long long>(v) & 0xFFFFFFFF));
      };
      SetParamRow(r, o.label.c_str(), "0", two ? "0" : "", o.hint.c_str());
      if (colour) {
        SetCellText(1, r, text(o.value).c_str());
        if (two) SetCellText(2, r, text(o.value2).c_str());
      } else {
        SetCellNumber(1, r, o.value);
        if (two) SetCellNumber(2, r, o.value2);
      }
      SetCellEditable(1, r, flags & 1 ? 1 : 0);
      SetCellEditable(2, r, two && (flags & 2) ? 1 : 0);
    } else {
      SetParamRow(r, o.label.c_str(), o.kind.c_str(), "", o.hint.c_str());
    }
    RedrawRow(r);
    if (r == A) A = -2;
    if (r == B) B = -2;
  }
  if (partial) {
    // The request is used up here; if it stayed set, the next call would again be partial and
    // never lay out a newly chosen layer.
    layer_->refreshRows[0] = layer_->refreshRows[1] = layer_->refreshRows[2] = -1;
    return;
  }
  long r = firstOption_ + optionCount_ + 1;
  // -1 tells OnCellEdited that there are no variable rows.
  firstVariable_ = -1;
  if (variableCount_ > 0) {
    SetTitleRow(r++, "Selection", 1, 0);
    SetTextRow(r++, "Meta data", "min", "max", "Notes");
    firstVariable_ = r;
    for (int j = 0; j < variableCount_; ++j, ++r) {
      const int field = layer_->header.varIndex[j];
      // A variable without a valid field leaves its row blank, but r still advances, so row -
      // firstVariable_ remains the variable's index for the edit handler.
      if (field < 0 || field >= QZ_GmapHeader::kMaxFields) continue;
      const QZ_GmapField* v = layer_->GetVariable(j);
      const double lo = layer_->GetVariableMin(j), hi = layer_->GetVariableMax(j);
      // Variables with "Time" in their name are shown as dates in the layer's time zone;
      // OnCellEdited uses the same zone to read them back.
      if (Has(v->name, "Time")) {
        SetParamRow(r, v->name.c_str(), FormatJulianDay(lo, layer_->GetTimeZone()).c_str(),
                    FormatJulianDay(hi, layer_->GetTimeZone()).c_str(), v->notes.c_str());
      } else {
        SetParamRow(r, v->name.c_str(), "0", "0", v->notes.c_str());
        SetCellNumber(1, r, lo);
        SetCellNumber(2, r, hi);
      }
    }
  }
  ++r;
  documentRow_ = r;
  SetButtonRow2(r, "Document..", " ", " ", "Show the associated document");
  g_lastBuiltRows = r + 1;
  RedrawAll();
}

std::string CGridLayOpt::FormatOptionNumber(const std::string& fmt, double v) {
  return FormatDouble(fmt, v);
}

// Accepts the forms the sheet displays: "0x0000ff" gives 255, a slash after four characters as in
// "2020/01/15" gives a Julian day, and anything else is read as a range whose first number is
// used. Null or unreadable text gives 0.
double CGridLayOpt::ParseOptionNumber(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return double(std::strtoll(text + 2, nullptr, 16));
  if (std::strlen(text) > 4 && text[4] == '/') {
    QZ_DateTime dt;
    ParseDateTime(text, dt, 1);
    return JulianDayOfDateTime(dt, 0);
  }
  double a = 0, b = 0, c = 0;
  if (ParseRangeText(text, a, b, c) < 1) return 0;
  return a;
}

// A cancelled edit is accepted without storing anything, so the layer keeps its value.
bool CGridLayOpt::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return true;
}

// Stores an edited cell in an option or in a variable's range, depending on the row. A null text
// means the cell's present content is read instead. Rows that belong to neither are ignored.
void CGridLayOpt::OnCellEdited(int col, long row, const char* text) {
  if (!layer_) return;
  const std::string t = text ? std::string(text) : QuickGetText(col, row);
  const long i = row - firstOption_;
  if (i >= 0 && i < optionCount_) {
    QZ_OptionRow& o = *layer_->GetOptionRow(int(i));
    // A text row keeps what was typed; a formatted number row is a number.
    if (Has(o.label, "//") || (Has(o.kind, "=") && !Has(o.kind, "fmt="))) {
      o.kind = t;
      ++layer_->editCount;
      return;
    }
    // The value is stored before OnOptionChanged is called, so the layer works with the new
    // number. ApplyFlags comes last because it may rebuild the rows.
    const double v = ParseOptionNumber(t.c_str());
    if (col == 1) o.value = v;
    if (col == 2) o.value2 = v;
    ++layer_->editCount;
    ApplyFlags(layer_->OnOptionChanged(int(i)));
    return;
  }
  const long j = firstVariable_ >= 0 ? row - firstVariable_ : -1;
  if (j >= 0 && j < variableCount_ && layer_->header.varIndex[j] >= 0 &&
      layer_->header.varIndex[j] < QZ_GmapHeader::kMaxFields) {
    const QZ_GmapField* var = layer_->GetVariable(int(j));
    double v = ParseOptionNumber(t.c_str());
    // ParseOptionNumber converts dates with a zone of 0, so a date for a time variable is
    // converted again with the layer's own zone. Without this the limit would shift by the zone's
    // offset each time it was edited.
    if (Has(var->name, "Time") && t.size() > 4 && t[4] == '/') {
      QZ_DateTime dt;
      ParseDateTime(t.c_str(), dt, 1);
      v = JulianDayOfDateTime(dt, layer_->GetTimeZone());
    }
    if (col == 1)
      layer_->header.lower[j] = v;
    else
      layer_->header.upper[j] = v;
    ++layer_->editCount;
  }
}

// Handles the document button, drop lists, check boxes and command buttons. Header cells have a
// negative row or column and are ignored, as is any row outside the options.
int CGridLayOpt::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (!layer_ || col < 0 || row < 0) return 1;
  QZ_Frame* frame = GetFrame();
  if (msg == platform::kGridButtonUp && row == documentRow_) {
    if (frame) frame->OpenReference(layer_->helpDoc, 0);
    return 1;
  }
  const long i = row - firstOption_;
  if (i < 0 || i >= optionCount_) return 1;
  QZ_OptionRow& o = *layer_->GetOptionRow(int(i));
  if (msg == platform::kGridDropListSelect) {
    // What param holds depends on the message: for a drop list it points to the chosen text, for a
    // check box it is the new state.
    const std::string item = param ? reinterpret_cast<const char*>(param) : "";
    // Ordinary choices carry their number in the text. Palette names are looked up instead, and
    // the index of the matching name replaces that number.
    int n = ParseChoiceNumberStr(item);
    if (Has(o.kind, "QZ_PAL1C"))
      for (int p = 0; p < QZ_Pal1C::kPaletteCount; ++p)
        if (PaletteNames().GetPaletteName(p) == item) n = p;
    // Choosing the entry already in use ends here, so the layer does not recompute and editCount
    // stays the same.
    if (n == int(o.value)) return 1;
    o.value = n;
    const int flags = layer_->OnOptionChanged(int(i));
    ++layer_->editCount;
    ApplyFlags(flags);
  } else if (msg == platform::kGridCheckChanged) {
    o.value = param ? 1 : 0;
    const int flags = layer_->OnOptionChanged(int(i));
    ++layer_->editCount;
    ApplyFlags(flags);
  } else if (msg == platform::kGridButtonUp) {
    ++layer_->editCount;
    RunCommand(row, col, int(i));
  }
  return 1;
}

// Runs the command behind an option's button. Palette and tool buttons finish at once; other
// commands may return a new layer, flags for ApplyFlags, or a long part that continues as a job.
void CGridLayOpt::RunCommand(long row, int col, int option) {
  QZ_OptionRow& o = *layer_->GetOptionRow(option);
  QZ_Frame* frame = GetFrame();
  QZ_Doc* doc = GetDoc();
  QZ_GeoProj* proj = GetProjection();
  const QZ_ButtonCommand command =
      QZ_CommandOfButton(o, col, row, col == 0 ? QuickGetText(1, row) : std::string());
  switch (QZ_RouteOfButton(command.code)) {
    case QZ_ButtonRoute::kPalette: layer_->GetPalette(); return;
    case QZ_ButtonRoute::kTool:
      if (frame) frame->OpenEqStatistics(command.code);
      return;
    case QZ_ButtonRoute::kNothing: return;
    case QZ_ButtonRoute::kCommand: break;
  }
  QZ_Gmap* made = nullptr;
  // The sheet runs a command's long part as a job.
  layer_->runsJobs = true;
  const int flags = QZ_RunButtonCommand(layer_, doc, frame, proj, command, true, &made);
  layer_->runsJobs = false;
  if (made) {
    // The new layer joins the model (which owns it from now on) and is listed.
    made->SetTitle("_new_");
    if (frame)
      frame->AddResultObject(made, 1);
    else if (!doc || !doc->AddObject(made))
      delete made;
  }
  if (!QZ_IsLayerJob(flags)) {
    ApplyFlags(flags);
    return;
  }
  // The command's long part: a table command's frame shows the table when
  // it has ended.
  QPointer<CGridLayOpt> self(this);
  jobRunning_ = QZ_StartLayerJob(layer_, frame, command.type, this, nullptr, [self](int after) {
    if (!self) return;
    self->jobRunning_ = false;
    self->ApplyFlags(after);
  });
  // The remaining flags take effect while the job runs. The job flag is removed because ApplyFlags
  // would otherwise try to start a job a second time.
  ApplyFlags(flags & ~kQZ_RunJob);
}

// Turns the flags returned by a layer into actions. The rebuild comes first and may move layer_ to
// the model's current layer, which the later steps then use. If both timer flags are set, the stop
// wins because it is tested last.
void CGridLayOpt::ApplyFlags(int flags) {
  QZ_Frame* frame = GetFrame();
  if (flags & kQZ_RebuildSheet) BuildRows();
  if ((flags & kQZ_RedrawView) && frame) frame->RedrawPanes();
  if (flags & kQZ_RefreshFrame)
    if (auto* g = dynamic_cast<QZ_GeoModelFrame*>(frame)) g->RefreshStatistics();
  // A timer already running is left alone, so repeated start flags do not keep pushing the next
  // tick back.
  if ((flags & kQZ_StartTimer) && !timerId_) StartRunTimer(1000);
  if (flags & kQZ_StopTimer) StopRunTimer();
  if (flags & kQZ_RunJob) {
    // The job may end after the sheet is destroyed; the QPointer is null by then and the callback
    // does nothing. The flags a job ends with pass through ApplyFlags again, so one job can lead
    // to another.
    QPointer<CGridLayOpt> self(this);
    StartLayerJob([self](int after) {
      if (self) self->ApplyFlags(after);
    });
  }
}

// Takes the layer's pending job and runs it in the background, handing the flags returned by its
// done function to then. Returns false, without calling then, when there is no layer or no job to
// take.
bool CGridLayOpt::StartLayerJob(std::function<void(int)> then) {
  QZ_LayerJob job;
  if (!layer_ || !layer_->TakeJob(job)) return false;
  // The shared pointer lets copies of the end callback use one done function instead of copying it
  // and what it holds.
  auto done = std::make_shared<std::function<int(bool, const std::string&)>>(std::move(job.done));
  jobRunning_ = platform::BackgroundJob::Start(
      job.what, std::move(job.work),
      [this, done, then](const platform::JobOutcome& o) {
        // Cleared before the callbacks run, because they may start the next job, which sets it
        // again.
        jobRunning_ = false;
        // A Stop asked as the work ended ends a run of ticks too.
        then((*done)(o.stopped || o.stopAsked, o.error));
      },
      this);
  return jobRunning_;
}

// Stopping first keeps at most one timer alive; a timerId_ of 0 means that none is running.
void CGridLayOpt::StartRunTimer(int ms) {
  StopRunTimer();
  timerId_ = startTimer(ms);
}

void CGridLayOpt::StopRunTimer() {
  if (timerId_) killTimer(timerId_);
  timerId_ = 0;
}

void CGridLayOpt::timerEvent(QTimerEvent* e) {
  if (e->timerId() == timerId_)
    OnRunTimer(timerId_);
  else
    QZ_GeoModelSheet::timerEvent(e);
}

// Performs one tick of a layer's run. The timer works as a single shot: it is stopped before the
// step and started again by FinishTick, so a slow step or job cannot overlap with the next tick.
void CGridLayOpt::OnRunTimer(int id) {
  if (!layer_ || id != timerId_) return;
  StopRunTimer();
  // runsJobs is set just for the duration of the call, which lets the step hand its long part back
  // as a job.
  layer_->runsJobs = true;
  const int flags = layer_->Step(0, 0, 0);
  layer_->runsJobs = false;
  if (flags & kQZ_RunJob) {
    // The step goes on the worker thread; the tick ends after it.
    QPointer<CGridLayOpt> self(this);
    // If no job starts, FinishTick is not called and the timer stays off, so the run ends here.
    if (!StartLayerJob([self](int after) {
          if (self) self->FinishTick(after);
        }))
      timerId_ = 0;
    return;
  }
  FinishTick(flags);
}

void CGridLayOpt::FinishTick(int flags) {
  if (!layer_) return;
  // Only the display flags are passed on. Timer and job flags are held back, since this method
  // decides itself about the next tick.
  ApplyFlags(flags & (kQZ_RebuildSheet | kQZ_RedrawView | kQZ_RefreshFrame));
  auto* frame = dynamic_cast<QZ_GeoModelFrame*>(GetFrame());
  if (frame && (flags & kQZ_SavePicture)) {
    // Beside the document (there is no current folder to write into).
    platform::Document* d = GetDoc();
    // Keeps the folder with its last slash: "/data/run/model.dat" gives "/data/run/". A document
    // without a path gives an empty folder, and then a warning is logged instead of a picture
    // being saved.
    std::string folder = d ? d->GetPathName() : std::string();
    const size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    if (folder.empty())
      platform::Log(platform::LogLevel::Warning, "No folder for the snapshot of %s",
                    LayerTitle(layer_).c_str());
    else
      frame->Save3DSnapshot(folder + LayerTitle(layer_) + ".bmp");
  }
  QZ_glView* gl = frame ? frame->Get3DView(0) : nullptr;
  // Opening, writing and closing are tested in this order, so a step that sets all three flags
  // records its one frame between the open and the close.
  if (flags & kQZ_StartVideo) {
    const std::string path = platform::FileDialog::AskSave("Specify AVI file", "(*.avi)|*.avi||");
    if (gl && !path.empty()) gl->OpenAvi(path, 10);
  }
  if ((flags & kQZ_AddVideoFrame) && gl) gl->WriteAviFrame();
  if ((flags & kQZ_CloseVideo) && gl) gl->CloseAvi();
  // The next tick is scheduled last, 500 ms after the work has ended and any file dialog has
  // returned. The first tick of a run comes 1000 ms after the start flag.
  if (!(flags & kQZ_StopTimer)) StartRunTimer(500);
}

void CGridLayOpt::ShowHelp(int col, long row) { OpenHelp(col, row, "Layer_option"); }

// ---------------------------------------------------------------- map options

void CGridMapOpt::BuildSheet() {
  SetTabWidth(280);
  SetupSheet(40, 0);
  SetSH_Width(18);
  for (int c = 0; c < 3; ++c) SetColWidth(c, 100);
  LockColumns(3);
  LockRows(1);
  QZ_GeoProj* proj = GetProjection();
  QZ_Mesh* m = GetModel();
  SetTitleRow(0, "Mapping parameters", 1, 0);
  SetTextRow(1, "Key", "min,max", "[min,max]", "Ranges for visualisation");
  QuickSetText(-1, 1, "?");
  SetTextRow(2, "X", "", "", "Specify X-range");
  SetTextRow(3, "Y", "", "", "Specify Y-range");
  SetTextRow(4, "Z", "", "", "Specify Z-Range");
  for (long r = 2; r <= 4; ++r) SetCellEditable(1, r, 1);
  const int kind = proj ? proj->Kind() : 0;
  const char* name = kind == 2 ? "Lambert" : kind == 1 ? "UTM" : "Cylinder";
  // The list offers just the name of the projection in use, with kinds other than 1 and 2 shown as
  // "Cylinder".
  SetChoiceRow(kRowProjection, "Projection", (std::string(name) + "\n").c_str(), name,
               "Projection for converting longitude & latitude to X, Y");
  SetParamRow(kRowCentre, "Proj. center", "--", "--", "Longitude & latitude of projection center");
  SetParamRowInt(kRowScale, "Scale", m ? m->GetView()->scale : 0, "Zz=1", "1/?, scale");
  SetParamRowDouble(kRowGrid, "Grid Intv", m ? m->GetView()->gridLine : 0, "-", "Grid interval");
  SetButtonCell(1, kRowRefresh, "Refresh");
  SetTitleRow(15, "Create section", 1, 0);
  QuickSetText(-1, 15, "?");
  SetTextRow(16, "", "lo", "la", "");
  SetParamRowInt2(kRowLeft, "L:", 0, 0, "ddd.mmss, dd.mmss");
  SetParamRowInt2(kRowRight, "R:", 0, 0, "");
  SetParamRowInt(kRowWidth, "Width", 20, "-", "km, projection width");
  SetParamRowInt(kRowDepth, "Depth", 20, "-", "km, depth");
  SetButtonRow2(kRowNew, nullptr, "New..", "Add...",
                "Create a new section. <New..> will remove previous sections.");
  SetParamRowInt(kRowZoom, "Zoom", 1, "Zz=1.0", "Zooming factors for depth.");
  SetButtonRow2(kRowRefreshSection, nullptr, " ", "Refresh..", "Refresh section plot.");
  // The numbers set above are placeholders; this call replaces the ranges, centre, scale and
  // section ends when a model and projection exist.
  ShowValues();
}

// Column 1 shows the projection's region, which can be edited, and column 2 the view's domain for
// comparison.
void CGridMapOpt::ShowValues() {
  QZ_Mesh* m = GetModel();
  QZ_GeoProj* proj = GetProjection();
  if (!m || !proj) return;
  const float* g = proj->GetRegionF();
  const QZ_MeshBox& d = m->GetView()->domain;
  SetCellNumber2(1, 2, g[QZ_GeoProj::kXmin], g[QZ_GeoProj::kXmax]);
  SetCellNumber2(1, 3, g[QZ_GeoProj::kYmin], g[QZ_GeoProj::kYmax]);
  SetCellNumber2(1, 4, g[QZ_GeoProj::kZmin], g[QZ_GeoProj::kZmax]);
  SetCellNumber2(2, 2, d.xMin, d.xMax);
  SetCellNumber2(2, 3, d.yMin, d.yMax);
  SetCellNumber2(2, 4, d.zMin, d.zMax);
  SetCellNumber(1, kRowCentre, proj->CentreLon());
  SetCellNumber(2, kRowCentre, proj->CentreLat());
  SetCellText(1, kRowScale, platform::StrFormat("%d", m->GetView()->scale).c_str());
  // The "Zz=" prefix is part of the cell's text, so reading the number back means skipping past
  // the equals sign, as OnCellEdited does.
  SetCellText(2, kRowScale, platform::StrFormat("Zz=%3.1f", double(proj->zScale)).c_str());
  // Default section: across the middle of the map box from west to east,
  // as longitude and latitude, which is what the section creation reads.
  const double ymid = 0.5 * (double(g[QZ_GeoProj::kYmin]) + g[QZ_GeoProj::kYmax]);
  double a[2], b[2];
  proj->ToLoLa(g[QZ_GeoProj::kXmin], ymid, a);
  proj->ToLoLa(g[QZ_GeoProj::kXmax], ymid, b);
  // This replaces end points typed into the sheet, so they are reset to the default whenever the
  // values are shown again.
  SetSectionPoints(QZ_Vector2D(a[0], a[1]), QZ_Vector2D(b[0], b[1]));
}

void CGridMapOpt::SetSectionPoints(const QZ_Vector2D& p0, const QZ_Vector2D& p1) {
  SetCellNumber(1, kRowLeft, p0.x);
  SetCellNumber(2, kRowLeft, p0.y);
  SetCellNumber(1, kRowRight, p1.x);
  SetCellNumber(2, kRowRight, p1.y);
}

// Reads the ranges into a local box and checks them before storing anything, so refused input
// leaves the model and projection unchanged. X and Y need a maximum above the minimum, while Z may
// be flat. The comparisons are negated so that a value that is not a number is refused as well.
void CGridMapOpt::ApplyRanges() {
  QZ_Mesh* m = GetModel();
  QZ_GeoProj* proj = GetProjection();
  if (!m || !proj) return;
  QZ_MeshView& v = *m->GetView();
  float* g = proj->GetRegionF();
  // The box starts from the present region, in pairs of minimum and maximum. Rows 2 to 4 fill them
  // in turn: row 3 (i = 1) goes to box[2] and box[3].
  float box[6] = {g[QZ_GeoProj::kXmin], g[QZ_GeoProj::kXmax], g[QZ_GeoProj::kYmin],
                  g[QZ_GeoProj::kYmax], g[QZ_GeoProj::kZmin], g[QZ_GeoProj::kZmax]};
  for (int i = 0; i < 3; ++i) GetCellFloat2(1, 2 + i, box[2 * i], box[2 * i + 1], true);
  // A box without extent would leave the views nothing to draw.
  if (!(box[1] > box[0]) || !(box[3] > box[2]) || !(box[5] >= box[4])) {
    platform::MessageBox::Show(
        "The X, Y and Z ranges must each run from a minimum to a larger "
        "maximum: nothing was changed.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    ShowValues();
    return;
  }
  v.gridLine = GetCellValue(1, kRowGrid, "=", false);
  v.domain = {box[0], box[1], box[2], box[3], box[4], box[5]};
  v.viewBox = v.domain;
  proj->SetMapBox(box[0], box[1], box[2], box[3], box[4], box[5]);
  // The lower left and upper right corners are converted only after SetMapBox has given the
  // projection its new box.
  double sw[2], ne[2];
  proj->ToLoLaF(box[0], box[2], sw);
  proj->ToLoLaF(box[1], box[3], ne);
  v.lonWest = float(sw[0]);
  v.latSouth = float(sw[1]);
  v.lonEast = float(ne[0]);
  v.latNorth = float(ne[1]);
  g[QZ_GeoProj::kWidth] = box[1] - box[0];
  g[QZ_GeoProj::kHeight] = box[3] - box[2];
  // A scale or depth factor of zero or less is ignored, and the earlier value stays in force.
  const int scale = int(GetCellValue(1, kRowScale, nullptr, false));
  if (scale > 0) v.scale = scale;
  const float zz = GetCellValue(2, kRowScale, "=", false);
  if (zz > 0) proj->zScale = zz;
  if (auto* f = dynamic_cast<QZ_GeoModelFrame*>(GetFrame())) {
    if (QZ_GeoModel2Dview* p = f->Get2DPage(1)) p->Refresh();
    if (QZ_glView* gl = f->Get3DView(0)) {
      f->Get3DPage(1);
      gl->InitGL();
      gl->DrawScene(1);
    }
  }
}

// Builds a section from the cells and adds it to the frame's list, emptying the list first when
// replace is set. The views are told at the end, once the section has its name.
void CGridMapOpt::CreateSection(bool replace) {
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(GetFrame());
  if (!f) return;
  std::vector<QZ_GeoSection>& list = f->Sections();
  if (replace) list.clear();
  QZ_GeoSection s;
  s.lon0 = GetCellValue(1, kRowLeft, nullptr, false);
  s.lat0 = GetCellValue(2, kRowLeft, nullptr, false);
  s.lon1 = GetCellValue(1, kRowRight, nullptr, false);
  s.lat1 = GetCellValue(2, kRowRight, nullptr, false);
  s.width = GetCellValue(1, kRowWidth, nullptr, false);
  // Depth is typed as a positive number but stored downwards from 0: 20 gives a bottom of -20 and
  // a top of 0.
  s.bottom = -GetCellValue(1, kRowDepth, nullptr, false);
  s.top = 0;
  f->sectionZoom = GetCellValue(1, kRowZoom, nullptr, false);
  list.push_back(s);
  const int n = int(list.size());
  // Names follow the position in the list: 64 + 1 is 'A' and 64 + 26 is 'Z'. The limit keeps later
  // sections at 'Z' instead of running into punctuation.
  list.back().name = std::string(1, char(64 + std::min(n, 26)));
  SetCellText(0, kRowNew, platform::StrFormat("Num=%0d", n).c_str());
  f->UpdateViews(QZ_GeoModelFrame::kHintSections);
}

// Cells such as ranges and section ends take effect when one of these buttons is clicked. "New.."
// (column 1) replaces the sections and "Add..." (column 2) appends one.
int CGridMapOpt::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (msg != platform::kGridButtonClick) return 1;
  if (row == kRowRefresh && col == 1) {
    ApplyRanges();
  } else if (row == kRowNew && (col == 1 || col == 2)) {
    CreateSection(col == 1);
  } else if (row == kRowRefreshSection && col == 2) {
    if (auto* f = dynamic_cast<QZ_GeoModelFrame*>(GetFrame())) {
      // Replots the existing sections with the new zoom; changed end points, width or depth are
      // not read here.
      f->sectionZoom = GetCellValue(1, kRowZoom, nullptr, false);
      f->UpdateViews(QZ_GeoModelFrame::kHintSectionPlot);
    }
  }
  return 1;
}

bool CGridMapOpt::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return true;
}

// Only the scale row acts as soon as it is edited; the other cells wait for a button. The new
// factors are stored without redrawing.
void CGridMapOpt::OnCellEdited(int col, long row, const char* text) {
  if (row != kRowScale) return;
  const std::string t = text ? std::string(text) : QuickGetText(col, row);
  const size_t eq = t.find('=');
  float a = 0, b = 0, c = 0;
  // Text after an equals sign is parsed alone, so "Zz=1.5" gives 1.5, while a plain "5000" is
  // parsed whole. Unreadable text should not count as a value, so a starts at 0, which both tests
  // below refuse.
  ParseRangeTextF((eq == std::string::npos ? t : t.substr(eq + 1)).c_str(), a, b, c);
  QZ_Mesh* m = GetModel();
  // The scale is stored as a whole number, and demanding at least 1 keeps something like 0.5 from
  // being cut to 0.
  if (col == 1 && m && a >= 1) m->GetView()->scale = int(a);
  if (col == 2 && a > 0)
    if (QZ_GeoProj* p = GetProjection()) p->zScale = a;
}

void CGridMapOpt::ShowHelp(int col, long row) { OpenHelp(col, row, "Map_option"); }

// ---------------------------------------------------------------- host views

CGridViewLayList::CGridViewLayList(QWidget* parent) : QZ_GridHostView(new CGridLayList(), parent) {
  Sheet()->CreateGrid();
}
// The static cast holds because the constructor handed a CGridLayList to the host; the other two
// host views follow the same pattern.
CGridLayList* CGridViewLayList::List() const { return static_cast<CGridLayList*>(Sheet()); }
void CGridViewLayList::OnInitialUpdate() {
  // A hint of 0 has no layer bit, so this does not build the list; Setup does that once the
  // columns are ready.
  OnUpdate(nullptr, 0, nullptr);
  List()->Setup();
}
void CGridViewLayList::OnUpdate(platform::View*, long hint, void*) {
  // The hint is a set of bits, and the list is rebuilt only when the layer bit is among them.
  if (hint & QZ_GeoModelFrame::kHintLayers) List()->Build();
}

CGridViewLayOpt::CGridViewLayOpt(QWidget* parent) : QZ_GridHostView(new CGridLayOpt(), parent) {
  Sheet()->CreateGrid();
}
CGridLayOpt* CGridViewLayOpt::Options() const { return static_cast<CGridLayOpt*>(Sheet()); }
void CGridViewLayOpt::OnInitialUpdate() { Options()->Setup(); }

CGridViewMapOpt::CGridViewMapOpt(QWidget* parent) : QZ_GridHostView(new CGridMapOpt(), parent) {
  Sheet()->CreateGrid();
}
CGridMapOpt* CGridViewMapOpt::Map() const { return static_cast<CGridMapOpt*>(Sheet()); }
void CGridViewMapOpt::OnInitialUpdate() { Map()->BuildSheet(); }

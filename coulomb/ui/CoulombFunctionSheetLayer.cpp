/*
 * Turns a map layer's option records and variable bounds into grid rows, reads typed text back
 * into numbers and runs the command behind a row's button. Apart from the palette names nothing is
 * kept between calls, so sheet, layer and frame come in as arguments. The renderers only fill
 * cells; storing what the user types is left to the caller, who gets the number from
 * Clb_ReadOptionValue.
 */
#include "coulomb/ui/CoulombFunctionSheetLayer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/GridFit.h"
#include "app/LayerCommand.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/DateTime.h"
#include "core/Tokens.h"
#include "core/Palette.h"
#include "maplayers/Gmap.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

namespace clb_layer_rows {
namespace {
bool RowHas(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
// Empty lines are dropped and the last line needs no line break, so "a\n\nb" gives two entries. An
// index into the result counts the non-empty lines only.
std::vector<std::string> LinesOf(const std::string& s) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < s.size()) {
    std::size_t e = s.find('\n', p);
    if (e == std::string::npos) e = s.size();
    if (e > p) out.push_back(s.substr(p, e - p));
    p = e + 1;
  }
  return out;
}
// The value passes through a 64-bit integer and keeps its low 32 bits, so 255 reads 0x0000ff and
// -1 reads 0xffffffff; a fraction is dropped.
std::string Hex(double v) {
  return platform::StrFormat("0x%06x", unsigned(static_cast<long long>(v) & 0xFFFFFFFF));
}
// A value through the option's own printf format; a format that does not
// take exactly one floating conversion shows the plain number.
std::string Formatted(const std::string& fmt, double v) {
  int conversions = 0;
  bool floating = false;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    // A doubled percent sign takes no argument, so both characters are skipped: "%.1f%%" counts as
    // one conversion and shows 12.34 as 12.3%.
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      ++i;
      continue;
    }
    ++conversions;
    // Steps over flags, width, precision and l to the conversion letter. A star is not among them,
    // so "%*f", which would need a second argument, ends as not floating.
    std::size_t k = i + 1;
    while (k < fmt.size() && std::strchr("+- #0123456789.l", fmt[k])) ++k;
    floating = k < fmt.size() && std::strchr("fgeEG", fmt[k]);
  }
  if (conversions != 1 || !floating) return platform::StrFormat("%g", v);
  return platform::StrFormat(fmt.c_str(), v);
}
}  // namespace
}  // namespace clb_layer_rows

using namespace clb_layer_rows;

const std::string& Clb_PaletteChoices() {
  static const std::string list = [] {
    QZ_Pal1C p;
    std::string s;
    for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i) s += p.GetPaletteName(i) + "\n";
    return s;
  }();
  return list;
}

std::string Clb_PaletteName(int p) {
  if (p < 0 || p >= QZ_Pal1C::kPaletteCount) return {};
  static const QZ_Pal1C names;
  return names.GetPaletteName(p);
}

// The tests run from the label to the kind and the first match wins, so their order matters: a
// kind with a line break is a choice list even if it also holds "=".
void Clb_RenderOptionRow(QZ_GridFit& g, long r, const QZ_OptionRow& o) {
  const int flags = o.type;
  // A second value of -1e16 or less means that the option has one value; number rows then join
  // column 2 to column 1.
  const bool two = o.value2 > -1e16;
  // The row may have shown another layer's option: its joins go first, or a
  // typed second value would land in the first.
  for (int c = 0; c < g.GetNumberCols(); ++c) g.UnJoinCells(c, r);
  if (EqualsNoCase(o.label, "Seperate")) {
    g.SetTitleRow(r, o.hint.c_str(), 1, 0);
  } else if (RowHas(o.label, "//")) {
    g.SetTextRow(r, o.label.c_str(), o.kind.c_str(), "", o.hint.c_str());
    g.JoinCells(1, r, 2, r);
  } else if (RowHas(o.kind, "\n")) {
    const std::vector<std::string> lines = LinesOf(o.kind);
    // The leading digit of the first line is the number of the first entry. With "1:Load\n2:Make"
    // and value 2, d is 1 and entry 1, "2:Make", is shown; a value outside the list shows an empty
    // cell.
    const int d = lines.empty() ? 0 : std::atoi(lines.front().substr(0, 1).c_str());
    const long at = long(o.value) - d;
    const std::string current =
        at >= 0 && at < long(lines.size()) ? lines[std::size_t(at)] : std::string();
    g.SetChoiceRow(r, o.label.c_str(), o.kind.c_str(), current.c_str(), o.hint.c_str());
    g.SetCellEditable(3, r, 1);
  } else if (RowHas(o.kind, "QZ_PAL1C")) {
    g.SetChoiceRow(r, o.label.c_str(), Clb_PaletteChoices().c_str(),
                   Clb_PaletteName(int(o.value)).c_str(), o.hint.c_str());
    g.SetCellEditable(3, r, 1);
  } else if (RowHas(o.kind, "QZ_CHECK")) {
    g.SetTextRow(r, "", "", "", o.hint.c_str());
    g.JoinCells(1, r, 2, r);
    g.SetCheckCell(1, r, o.label.c_str(), o.value != 0 ? 1 : 0);
  } else if (RowHas(o.kind, "JD:")) {
    g.SetParamRow(r, o.label.c_str(), FormatJulianDay(o.value, 0).c_str(), "", o.hint.c_str());
    g.JoinCells(1, r, 2, r);
  } else if (RowHas(o.kind, "BT:")) {
    g.SetTextRow(r, o.first.c_str(), "", "", o.hint.c_str());
    if (QZ_GridFit::IsCommandText(o.first.c_str())) g.SetButtonCell(0, r, o.first.c_str());
    g.JoinCells(1, r, 2, r);
    g.SetButtonCell(1, r, o.label.c_str());
  } else if (o.kind.rfind("fmt=", 0) == 0) {
    const std::string fmt = o.kind.substr(4);
    g.SetParamRow(r, o.label.c_str(), Formatted(fmt, o.value).c_str(),
                  two ? Formatted(fmt, o.value2).c_str() : "", o.hint.c_str());
    if (!two) g.JoinCells(1, r, 2, r);
    g.SetCellEditable(1, r, flags & 1 ? 1 : 0);
    g.SetCellEditable(2, r, two && (flags & 2) ? 1 : 0);
  } else if (!RowHas(o.kind, "=")) {
    const bool colour = o.kind.rfind("0x", 0) == 0;
    g.SetParamRow(r, o.label.c_str(), "0", two ? "0" : "", o.hint.c_str());
    if (colour) {
      g.SetCellText(1, r, Hex(o.value).c_str());
      if (two) g.SetCellText(2, r, Hex(o.value2).c_str());
    } else {
      g.SetCellNumber(1, r, o.value);
      if (two) g.SetCellNumber(2, r, o.value2);
    }
    if (!two) g.JoinCells(1, r, 2, r);
    g.SetCellEditable(1, r, flags & 1 ? 1 : 0);
    g.SetCellEditable(2, r, two && (flags & 2) ? 1 : 0);
  } else {
    g.SetParamRow(r, o.label.c_str(), o.kind.c_str(), "", o.hint.c_str());
    g.JoinCells(1, r, 2, r);
  }
  g.RedrawRow(r);
}

long Clb_RenderVariableRows(QZ_GridFit& g, long r, QZ_Gmap& layer, float zone, long& first) {
  g.SetTitleRow(r++, "Selection", 1, 0);
  g.SetTextRow(r++, "Meta data", "min", "max", "Notes");
  first = r;
  const int n = std::min(layer.GetVariableCount(), int(QZ_GmapHeader::kMaxVars));
  for (int j = 0; j < n; ++j, ++r) {
    const int field = layer.header.varIndex[j];
    // The row advances for a skipped variable too, so row first + j stays with variable j.
    if (field < 0 || field >= QZ_GmapHeader::kMaxFields) continue;
    const QZ_GmapField* v = layer.GetVariable(j);
    const double lo = layer.GetVariableMin(j), hi = layer.GetVariableMax(j);
    if (RowHas(v->name, "Time")) {
      g.SetParamRow(r, v->name.c_str(), FormatJulianDay(lo, zone).c_str(),
                    FormatJulianDay(hi, zone).c_str(), v->notes.c_str());
    } else {
      g.SetParamRow(r, v->name.c_str(), "0", "0", v->notes.c_str());
      g.SetCellNumber(1, r, lo);
      g.SetCellNumber(2, r, hi);
    }
  }
  return r;
}

int Clb_TypedInt(double v, int lo, int hi) {
  // NaN is unequal to itself. It has to leave here, because the clamp would pass it on to the
  // cast.
  if (!(v == v)) return lo;
  // Clamping comes before the cast: 1e20 with hi 100 gives 100. A fraction is cut off, so 7.9
  // within the range gives 7.
  return int(std::clamp(v, double(lo), double(hi)));
}

bool Clb_ReadOptionValue(const std::string& text, float zone, double& value) {
  std::size_t k = text.find_first_not_of(" \t");
  const std::string t = k == std::string::npos ? std::string() : text.substr(k);
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str() + 2, &end, 16);
    if (end == t.c_str() + 2) return false;
    value = double(v);
    return true;
  }
  if (t.size() > 4 && t[4] == '/') {
    QZ_DateTime dt;
    ParseDateTime(t.c_str(), dt, 1);
    if (dt.year == 0 && dt.month == 0 && dt.day == 0) return false;
    value = JulianDayOfDateTime(dt, zone);
    return true;
  }
  double a = 0, b = 0, c = 0;
  // Up to three numbers are read but only the first is kept: "12,5" gives 12. For an empty text
  // sscanf returns a negative count, which fails here as well.
  if (std::sscanf(t.c_str(), "%lf,%lf,%lf", &a, &b, &c) < 1) return false;
  value = a;
  return true;
}

int Clb_RunLayerCommand(QZ_Frame& frame, QZ_Gmap& layer, QZ_GeoProj* proj, int code, int type,
                        bool& toDocument) {
  platform::WaitCursor wait;
  QZ_Doc* doc = frame.GetDoc();
  QZ_HandLayerHost(&layer, doc, &frame);
  // Set before any return, so the caller learns the route even when there is no document and the
  // command does not run.
  toDocument = code >= 100;
  auto addObject = [&frame](QZ_Gmap* object) {
    if (!object) return;
    object->SetTitle("_new_");
    frame.AddResultObject(object, 1);
    frame.RedrawPanes();
  };
  if (toDocument) {
    if (!doc) return 0;
    if (type == 1) {
      if (doc->OnLayerCommand(&layer, proj, code, frame.GetDocTable())) frame.ShowTable();
      return 0;
    }
    if (type == 2) {
      addObject(doc->CreateLayer(&layer, proj, code));
      return 0;
    }
    return doc->OnLayerCommand(&layer, proj, code, nullptr);
  }
  if (type == 1) {
    // The table is shown here; the other bits (rows to rebuild) go back. A
    // command with a long part leaves it as a job, whose end shows the table.
    layer.runsJobs = true;
    // runsJobs is true for this call alone and has to be lowered again before any return.
    const int flags = layer.RunOption(proj, code, frame.GetDocTable());
    layer.runsJobs = false;
    // The long part is still to run, so 0 goes back and the caller gets no rows to rebuild yet.
    if (QZ_IsLayerJob(flags)) {
      QZ_StartLayerJob(&layer, &frame, type, &frame, nullptr, nullptr);
      return 0;
    }
    if (flags) frame.ShowTable();
    // An answer of 6 shows the table and returns 2.
    return flags & ~4;
  }
  if (type == 2) {
    addObject(layer.CreateLayer(proj, code));
    return 0;
  }
  return layer.RunOption(proj, code, nullptr);
}

#include "app/GridData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/CGraphView.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/Tokens.h"
#include "platform/MessageBox.h"
#include "seismicity/Stati.h"
#include "seismicity/TableStats.h"
#include "waveform/SacHeader.h"

namespace {
using platform::RGB;

const char kTableFilter[] = "Pelvar file(*.ps0;*.txt)|*.ps0;*.txt||";
const char kSacFilter[] = "(*.sac)|*.sac||";
const char kColumnFileFilter[] = "(*.ps0;*.his;*.csv)|*.ps0;*.his;*.csv||";

// Reads "%f" from the start of a text; false when it does not begin with a number.
bool ReadNumber(const std::string& text, double* v) {
  float f = 0;
  if (std::sscanf(text.c_str(), "%f", &f) != 1) return false;
  *v = f;
  return true;
}

double Sample(QZ_Var1D* v, int i) { return v->GetMagnitude(i); }

std::string HeadingText(const char* fmt, int n, bool star) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, n);
  return star ? std::string("*") + buf : std::string(buf);
}
}  // namespace

int& QZ_GridData::NormalizationReference() {
  static int reference = 0;
  return reference;
}

QZ_GridData::QZ_GridData(QWidget* parent) : platform::Grid(parent) {}
QZ_GridData::~QZ_GridData() = default;

void QZ_GridData::OnSetup() {
  font_ = AddFont("Arial", 14, 200);
  SetTabWidth(280);
  AddTab("Sheet-1", 0);
  AddTab("Sheet-2", 1);
  SetNumberSheets(2);
  AddMenuItem(1000, "MenuItem-1000");
  EnableMenu(true);
  EnableMultiSelect(true);
  nextRow_[0] = nextRow_[1] = 0;
  SetSheetNumber(0);
  QuickSetText(-1, -1, "M");
}

int QZ_GridData::SampleCount(QZ_MultiVarObj* t) const {
  if (!t || t->GetColumnCount() <= 0) return 0;
  QZ_Var1D* v = t->GetColumnVar(0);
  return v ? v->count : 0;
}

void QZ_GridData::WriteHeadRows(QZ_MultiVarObj* t, int cols, bool asNumbers) {
  QuickSetText(-1, 1, "Unit");
  QuickSetText(-1, 2, "min");
  QuickSetText(-1, 3, "max");
  for (int c = 0; c < cols; ++c) {
    QZ_Var1D* v = t->GetColumnVar(c);
    if (!v) continue;
    QuickSetText(c, 0, v->name);
    QuickSetText(c, 1, v->unit);
    if (asNumbers) {
      QuickSetNumber(c, 2, v->vmin);
      QuickSetNumber(c, 3, v->vmax);
    } else {
      QuickSetText(c, 2, QZ_Math::NumberText(v->vmin));
      QuickSetText(c, 3, QZ_Math::NumberText(v->vmax));
    }
  }
}

void QZ_GridData::WriteSamples(QZ_MultiVarObj* t, int cols, int n, bool asNumbers) {
  for (int c = 0; c < cols; ++c) {
    QZ_Var1D* v = t->GetColumnVar(c);
    if (!v) continue;
    int m = std::min(n, v->count);
    for (int i = 0; i < m; ++i) {
      if (asNumbers)
        QuickSetNumber(c, kHeadRows + i, Sample(v, i));
      else
        QuickSetText(c, kHeadRows + i, QZ_Math::NumberText(Sample(v, i)));
    }
  }
  for (int i = 0; i < n; ++i) QuickSetText(-1, kHeadRows + i, std::to_string(kHeadRows + i));
}

void QZ_GridData::SetTable(QZ_MultiVarObj* t, CGraphView* graph) {
  if (!t || t->GetColumnCount() <= 0) return;
  main_ = t;
  child_ = t->child.get();
  graph_ = graph;
  int remembered = GetSheetNumber();
  SetSheetNumber(0);
  EnableMenu(true);
  sampleLimit_ = std::min(SampleCount(t), kMaxSamples);
  columnLimit_ = std::min(t->GetColumnCount(), kMaxColumns);
  const int n = sampleLimit_, m = columnLimit_;
  SetNumberCols(m, false);
  SetNumberRows(std::max(n + 10, 50), false);
  rowCapacity_ = int(GetNumberRows());
  SetDefFont(font_);
  SetDefRowHeight(16);
  SetDefColWidth(64);
  RefreshHeadings();
  LockColumns(1);
  LockRows(kHeadRows);
  WriteHeadRows(t, m, false);
  if (n > 0) {
    WriteSamples(t, m, n, false);
    for (long r = kHeadRows + n; r < GetNumberRows(); ++r) ClearRow(r);
    RedrawAll();
    SetSheetNumber(remembered);
    if (child_ && child_->GetColumnCount() > 0) {
      SetChildTable(child_);
      RefreshGraph(child_);
    }
  } else {
    RedrawAll();
    SetSheetNumber(remembered);
  }
}

void QZ_GridData::SetChildTable(QZ_MultiVarObj* c) {
  if (!c) return;
  child_ = c;
  int remembered = GetSheetNumber();
  SetSheetNumber(1);
  const int n = SampleCount(c), m = c->GetColumnCount();
  SetNumberCols(m, false);
  SetNumberRows(n + 10, false);
  SetDefFont(font_);
  SetDefRowHeight(16);
  SetDefColWidth(64);
  RefreshChildHeadings();
  LockColumns(1);
  LockRows(kHeadRows);
  WriteHeadRows(c, m, true);
  WriteSamples(c, m, n, true);
  RedrawAll();
  SetSheetNumber(remembered);
}

void QZ_GridData::AddRow(int sample) {
  if (!main_) return;
  int remembered = GetSheetNumber();
  SetSheetNumber(0);
  if (sample == 0) {
    for (long r = kHeadRows; r < GetNumberRows(); ++r) ClearRow(r);
    SetNumberRows(50, false);
    nextRow_[0] = kHeadRows;
  }
  if (nextRow_[0] < kHeadRows) nextRow_[0] = kHeadRows;
  const long row = nextRow_[0];
  const int cols = std::min(main_->GetColumnCount(), GetNumberCols());
  for (int c = 0; c < cols; ++c) {
    QZ_Var1D* v = main_->GetColumnVar(c);
    if (v && sample >= 0 && sample < v->count) QuickSetNumber(c, row, Sample(v, sample));
  }
  QuickSetText(-1, row, std::to_string(row));
  RedrawRow(row);
  ++nextRow_[0];
  if (nextRow_[0] >= GetNumberRows()) SetNumberRows(GetNumberRows() + 50, false);
  SetSheetNumber(remembered);
}

void QZ_GridData::RefreshGraph(QZ_MultiVarObj* t) {
  if (!graph_) return;
  if (t)
    graph_->SetTable(t);
  else
    graph_->Refresh();
}

void QZ_GridData::RefreshHeadings() {
  QZ_MultiVarObj* t = main_;
  if (!t) return;
  int nx = 0, ny = 0;
  for (int c = 0; c < std::min(t->GetColumnCount(), GetNumberCols()); ++c) {
    QZ_Var1D* v = t->GetColumnVar(c);
    bool star = v->rangeFilter == 1;
    if (v->plotXY == 1) {
      QuickSetText(c, -1, HeadingText("X:%d", ++nx, star));
      QuickSetTextColor(c, -1, QZ_Math::CurveColor(nx - 1));
    } else if (v->plotXY == 2) {
      QuickSetText(c, -1, HeadingText("Y:%d", ++ny, star));
      QuickSetTextColor(c, -1, QZ_Math::CurveColor(ny - 1));
    } else {
      QuickSetText(c, -1, HeadingText("%d", c, star));
      QuickSetTextColor(c, -1, RGB(64, 64, 64));
    }
  }
  RedrawAll();
}

void QZ_GridData::RefreshChildHeadings() {
  QZ_MultiVarObj* t = child_;
  if (!t) return;
  int nx = 0, ny = 0;
  bool hasX = t->FindXColumn() >= 0;
  for (int c = 0; c < std::min(t->GetColumnCount(), GetNumberCols()); ++c) {
    QZ_Var1D* v = t->GetColumnVar(c);
    if (!hasX && c == 0) {
      v->plotXY = 1;
      QuickSetText(c, -1, "X");
      QuickSetTextColor(c, -1, 0);
    } else if (v->plotXY == 1) {
      QuickSetText(c, -1, HeadingText("X:%d", ++nx, false));
      QuickSetTextColor(c, -1, 0);
    } else if (v->plotXY == 2) {
      QuickSetText(c, -1, HeadingText("Y:%d", ++ny, false));
      QuickSetTextColor(c, -1, QZ_Math::CurveColor(ny - 1));
    } else {
      QuickSetText(c, -1, std::to_string(c));
      QuickSetTextColor(c, -1, 0);
    }
  }
  RedrawAll();
}

void QZ_GridData::OnDClicked(int col, long row) { StartEdit(col, row); }
void QZ_GridData::OnCharDown(int* key, bool processed) {
  if (!processed) StartEdit(GetCurrentCol(), GetCurrentRow(), *key);
}
bool QZ_GridData::OnEditStart(int col, long row) { return col >= 0 && row >= 0; }

int QZ_GridData::CellValueKind(int col, long row) const {
  if (col < 0 || row < 0) return platform::kGridValueText;
  return row < 2 ? platform::kGridValueText : platform::kGridValueNumber;
}

bool QZ_GridData::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (cancelled) return true;
  QZ_MultiVarObj* t = CurrentTable();
  if (!t || col < 0 || col >= t->GetColumnCount()) return true;
  QZ_Var1D* v = t->GetColumnVar(col);
  double x = 0;
  if (row == 0) {
    v->name = text;
  } else if (row == 1) {
    v->unit = text;
  } else if (row == 2 || row == 3) {
    if (ReadNumber(text, &x)) (row == 2 ? v->vmin : v->vmax) = x;
  } else if (row >= kHeadRows) {
    int i = int(row) - kHeadRows;
    if (i < v->count && ReadNumber(text, &x) && v->values) {
      if (v->components <= 0)
        v->values[i] = x;
      else
        v->SetValue(i, x);
    }
    return true;
  }
  if (row <= 3 && std::fabs(v->vmax - v->vmin) >= 1e-10) RefreshGraph(t);
  return true;
}

void QZ_GridData::OnTH_LClicked(int col, long, bool pressed) {
  if (!pressed || col < 0) return;
  QZ_MultiVarObj* t = CurrentTable();
  if (!t || col >= t->GetColumnCount()) return;
  QZ_Var1D* v = t->GetColumnVar(col);
  if (v->plotXY == 1 || v->plotXY == 2)
    v->plotXY = 0;
  else
    v->plotXY = t->FindXColumn() < 0 ? 1 : 2;
  if (GetSheetNumber() == 0)
    RefreshHeadings();
  else
    RefreshChildHeadings();
  RefreshGraph(t);
}

void QZ_GridData::OnTabSelected(long id) {
  SetSheetNumber(int(id));
  RefreshGraph(CurrentTable());
}

bool QZ_GridData::OnMenuStart(int col, long row, int section) {
  EmptyMenu();
  QZ_MultiVarObj* t = CurrentTable();
  char buf[64];
  if (section == platform::kGridSectionCells) {
    AddMenuItem(1001, "Cut");
    AddMenuItem(1002, "Copy");
    AddMenuItem(1003, "Paste");
    AddMenuItem(1004, "Copy 2 all cols at right side");
    AddMenuItem(1007, "Delete row");
    AddMenuItem(1008, "Normalization-0");
    AddMenuItem(1009, "Normalization-1");
  } else if (section == platform::kGridSectionSideHeading) {
    AddMenuItem(1007, "Delete row");
  } else if (section == platform::kGridSectionTopHeading) {
    if (!t || col < 0 || col >= t->GetColumnCount()) return false;
    QZ_Var1D* v = t->GetColumnVar(col);
    if (v->plotXY != 1) AddMenuItem(1501, "Set as X-axis");
    if (v->plotXY != 2) AddMenuItem(1502, "Set as Y-axis");
    AddMenuItem(1503, "Unselect All");
    AddMenuItem(1504, "Unselect All Y");
    AddMenuItem(1505, "Swap X<->Y...");
    AddMenuItem(1506, "XY <-> Polar plot");
    if (v->vmin >= 0) AddMenuItem(1031, v->logMode == 1 ? "Normal scale..." : "Log scale...");
    if (t->positionVar.count > 10)
      AddMenuItem(1033, t->positionVar.logMode == 1 ? "H: Normal scale..." : "H: Log scale...");
    AddMenuItem(1034, (v->plotStyle & 1) ? "off Circles" : "on Circles");
    AddMenuItem(1035, (v->plotStyle & 2) ? "off Lines" : "on Line");
    AddMenuItem(1036, (v->plotStyle & 4) ? "off Bars" : "on Bars");
    AddMenuItem(1037, (v->plotStyle & 8) ? "off Err bars" : "on Err bars");
    AddMenuItem(1038, v->rangeFilter ? "off Sel flag" : "on Sel flag");
    AddMenuItem(1016, "Smothing(nW=1)..");
    AddMenuItem(1017, "Smothing(nW=2)..");
    AddMenuItem(1018, "Smothing(nW=5)..");
    AddMenuItem(1019, "RevomeOutRunner..");
    AddMenuItem(1020, "Log()..");
    if (GetSheetNumber() == 0) {
      const int bins[] = {10, 12, 20, 24, 30, 50, 100};
      for (int k = 0; k < 7; ++k) {
        std::snprintf(buf, sizeof buf, "make PDF(nHist=%d)...", bins[k]);
        AddMenuItem(1101 + k, buf);
      }
      AddMenuItem(1109, "[0-360]->[-180,180]...");
      AddMenuItem(1201, "Power Spectrum ()...");
      AddMenuItem(1202, "Sigular Spectrum (Matrix)...");
      AddMenuItem(1203, "Sigular Spectrum (Ramda)...");
      AddMenuItem(1211, "Save to SAC file...");
      std::snprintf(buf, sizeof buf, "Add Colume(copy[col=%d] ...", col);
      AddMenuItem(1212, buf);
      AddMenuItem(1213, "Add Colume(SUM[X]) ...");
      AddMenuItem(1214, "Add Colume(SUM[Y]) ...");
      AddMenuItem(1215, "Add Colume(CC[Y1, Y2])...");
      AddMenuItem(1216, "Add Colume(dY/dX)...");
      AddMenuItem(1217, "Add Colume(int(Y)...");
      AddMenuItem(1220, "Add colomes from file");
      std::snprintf(buf, sizeof buf, "Remove colume(%d]", col);
      AddMenuItem(1228, buf);
      AddMenuItem(1229, "Remove columes not selected as an axis");
      AddMenuItem(1230, "Sorting ascending");
      AddMenuItem(1231, "Sorting descending");
    }
  } else if (section == platform::kGridSectionCorner) {
    AddMenuItem(2011, "+ symbole size");
    AddMenuItem(2012, "- symbole size");
    AddMenuItem(2021, "Select all");
    AddMenuItem(2022, "Save as PS0 file");
    AddMenuItem(2023, "Load PS0 file");
    if (t && t->GetColumnCount() == t->positionVar.count + 1) {
      AddMenuItem(2048, "CounterLine");
      AddMenuItem(2049, "Colorbar/Lines");
      if (t->positionVar.plotStyle > 1 && t->GetPalette())
        for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i)
          AddMenuItem(2050 + i, t->GetPalette()->GetPaletteName(i));
    }
  }
  (void)row;
  return true;
}

void QZ_GridData::Reshow() { SetTable(main_, graph_); }

void QZ_GridData::DeleteSample(QZ_MultiVarObj* t, int i) {
  for (int c = 0; c < t->GetColumnCount(); ++c) {
    QZ_Var1D* v = t->GetColumnVar(c);
    if (!v->values || i >= v->count) continue;
    int width = v->components <= 0 ? 1 : (v->components == 1 ? 2 : 3);
    std::memmove(v->values + size_t(i) * width, v->values + size_t(i + 1) * width,
                 sizeof(double) * size_t(v->count - i - 1) * width);
    --v->count;
  }
  if (t->dataRowCount > i) --t->dataRowCount;
}

void QZ_GridData::Histogram(int col, int bins) {
  QZ_MultiVarObj* t = main_;
  if (!t->child) {
    t->child = std::make_unique<QZ_MultiVarObj>();
    t->child->Allocate(16, 500);
  }
  int first = 0, last = 0;
  t->FindXRangeRows(&first, &last);
  QZ_Var1D* v = t->GetColumnVar(col);
  bool angles = std::trunc(v->vmin) == 0 && std::trunc(v->vmax) == 360;
  QZ_MultiVarObj* c = t->child.get();
  QZ_Stati::EmpiricalDistribution(v, first, last, c, v->vmin, v->vmax, bins, angles ? 0 : 1);
  c->chartStyle = angles ? 1 : 0;
  child_ = c;
  SetChildTable(c);
  RefreshGraph(c);
}

void QZ_GridData::PowerSpectrum(int col) {
  QZ_MultiVarObj* t = main_;
  int xc = t->FindXColumn();
  if (xc < 0) return;
  QZ_Var1D* v = t->GetColumnVar(col);
  if (!t->child) {
    t->child = std::make_unique<QZ_MultiVarObj>();
    t->child->Allocate(4, std::max(v->count, 1));
  }
  int first = 0, last = 0;
  t->FindXRangeRows(&first, &last);
  QZ_MultiVarObj* c = t->child.get();
  QZ_Stati::Spectrum(t->GetColumnVar(xc), v, first, last, c);
  for (int h = 1; h < t->headerCount && h + 1 < int(c->header.size()); ++h)
    c->header[size_t(h + 1)] = t->header[size_t(h)];
  c->headerCount = std::min(int(c->header.size()), t->headerCount + 1);
  child_ = c;
  SetChildTable(c);
  RefreshGraph(c);
}

void QZ_GridData::OnMenuCommand(int col, long row, int section, int item) {
  QZ_MultiVarObj* t = CurrentTable();
  const bool sheet0 = GetSheetNumber() == 0;
  const bool columnOk = t && col >= 0 && col < t->GetColumnCount();
  QZ_Var1D* v = columnOk ? t->GetColumnVar(col) : nullptr;
  const int sample = int(row) - kHeadRows;
  const bool dataRow = v && sample >= 0 && sample < v->count;
  auto refresh = [&] { RefreshGraph(t); };
  auto headings = [&] {
    if (sheet0)
      RefreshHeadings();
    else
      RefreshChildHeadings();
  };
  switch (item) {
    case 1001: CutSelected(); return;
    case 1002: CopySelected(); return;
    case 1003: Paste(); return;
    case 1004: {
      if (!t || col < 0) return;
      std::string text = QuickGetText(col, row);
      double x = 0;
      bool num = ReadNumber(text, &x);
      for (int c = col + 1; c < std::min(GetNumberCols(), t->GetColumnCount()); ++c) {
        QuickSetText(c, row, text);
        if (num) (row == 2 ? t->GetColumnVar(c)->vmin : t->GetColumnVar(c)->vmax) = x;
      }
      RedrawRow(row);
      refresh();
      return;
    }
    case 1007: {
      if (!t || sample < 0 || sample >= SampleCount(t)) return;
      DeleteSample(t, sample);
      int cols = std::min(GetNumberCols(), t->GetColumnCount());
      int n = std::min(SampleCount(t), sheet0 ? kMaxSamples : SampleCount(t));
      for (int c = 0; c < cols; ++c) {
        QZ_Var1D* cv = t->GetColumnVar(c);
        for (int i = sample; i < n; ++i) {
          if (sheet0)
            QuickSetText(c, kHeadRows + i, QZ_Math::NumberText(Sample(cv, i)));
          else
            QuickSetNumber(c, kHeadRows + i, Sample(cv, i));
        }
      }
      if (kHeadRows + n < GetNumberRows()) ClearRow(kHeadRows + n);
      RedrawAll();
      refresh();
      return;
    }
    case 1008:
      if (dataRow) NormalizationReference() = sample;
      return;
    case 1009: {
      if (!dataRow) return;
      int ref = NormalizationReference();
      if (sample < ref + 2) {
        platform::MessageBox::Show("Do Normalization-0 at 1st!");
        return;
      }
      double a = Sample(v, ref), b = Sample(v, sample);
      if (b == a || !v->values) return;
      for (int i = ref; i <= sample; ++i) {
        v->values[i] = (Sample(v, i) - a) / (b - a);
        QuickSetText(col, kHeadRows + i, QZ_Math::NumberText(v->values[i]));
      }
      refresh();
      return;
    }
    case 1501:
    case 1502:
      if (!v) return;
      v->plotXY = item == 1501 ? 1 : 2;
      headings();
      refresh();
      return;
    case 1503:
    case 1504:
    case 1505:
      if (!t) return;
      for (int c = 0; c < t->GetColumnCount(); ++c) {
        QZ_Var1D* cv = t->GetColumnVar(c);
        if (item == 1503) cv->plotXY = 0;
        if (item == 1504 && cv->plotXY == 2) cv->plotXY = 0;
        if (item == 1505 && (cv->plotXY == 1 || cv->plotXY == 2)) cv->plotXY = 3 - cv->plotXY;
      }
      headings();
      refresh();
      return;
    case 1506:
      if (!t) return;
      t->chartStyle = 1 - t->chartStyle;
      refresh();
      return;
    case 1031:
      if (!v) return;
      v->logMode = int16_t(1 - v->logMode);
      if (v->logMode == 1) {
        if (v->vmin <= v->vmax && v->vmin < 1e-20 && v->vmax > 0) {
          v->vmin = std::pow(10.0, std::ceil(std::log10(v->vmax)) - 5);
          QuickSetText(col, 2, QZ_Math::NumberText(v->vmin));
        } else if (v->vmin > v->vmax && v->vmax < 1e-20 && v->vmin > 0) {
          v->vmax = std::pow(10.0, std::ceil(std::log10(v->vmin)) - 5);
          QuickSetText(col, 3, QZ_Math::NumberText(v->vmax));
        }
      }
      refresh();
      return;
    case 1033:
      if (!t) return;
      t->positionVar.logMode = int16_t(1 - t->positionVar.logMode);
      refresh();
      return;
    case 1034:
    case 1035:
    case 1036:
    case 1037:
      if (!v) return;
      v->plotStyle = int16_t(v->plotStyle ^ (1 << (item - 1034)));
      v->UpdateDisplay(false, false);
      refresh();
      return;
    case 1038:
      if (!v) return;
      v->rangeFilter = 1 - v->rangeFilter;
      headings();
      refresh();
      return;
    case 1016:
    case 1017:
    case 1018:
      if (!v) return;
      v->Smooth(item - 1015);  // the nW=5 entry makes three passes
      refresh();
      return;
    case 1019:
      if (!v) return;
      t->KeepRowsInRange(col);
      refresh();
      return;
    case 1020:
      if (!v) return;
      v->ToLog10();
      refresh();
      return;
    default: break;
  }
  if (!sheet0 || !main_) {
    if (item < 2011) return;
  }
  if (item >= 1101 && item <= 1107 && v) {
    const int bins[] = {10, 12, 20, 24, 30, 50, 100};
    Histogram(col, bins[item - 1101]);
    return;
  }
  switch (item) {
    case 1109:
      if (!v || !v->values) return;
      for (int i = 0; i < v->count; ++i)
        if (v->values[i] > 180) v->values[i] -= 360;
      v->vmin = -180;
      v->vmax = 180;
      QuickSetText(col, 2, QZ_Math::NumberText(v->vmin));
      QuickSetText(col, 3, QZ_Math::NumberText(v->vmax));
      RedrawRow(2);
      RedrawRow(3);
      refresh();
      return;
    case 1201:
      if (v) PowerSpectrum(col);
      return;
    case 1202:
    case 1203: {
      int xc = t ? t->FindXColumn() : -1;
      if (!v || xc < 0) return;
      QZ_SsaComponentColumns(*t, xc, col, item == 1202 ? 0 : 1);
      Reshow();
      return;
    }
    case 1211: {
      if (!v || !v->values || v->count <= 0) return;
      std::string path = AskSavePath("Save to SAC file", kSacFilter);
      if (path.empty()) return;
      int xc = t->FindXColumn();
      float delta = 1.0f, b = 0.0f;
      if (xc >= 0 && xc != col && t->GetColumnVar(xc)->count >= 2) {
        QZ_Var1D* x = t->GetColumnVar(xc);
        b = float(x->values[0]);
        delta = float((x->values[v->count - 1] - x->values[0]) / (v->count - 1));
        if (!(delta > 0)) delta = 1.0f;
      }
      std::vector<double> samples(size_t(v->count));
      for (int i = 0; i < v->count; ++i) samples[size_t(i)] = Sample(v, i);
      QZ_SacHeader hdr;
      SacNewHeader(&hdr, delta, v->count, b);
      if (SacWriteFileFromDouble(path.c_str(), &hdr, samples.data(), 1.0f) != 0)
        platform::MessageBox::Show("Cannot write the file " + path);
      return;
    }
    case 1212:
      if (!v) return;
      t->ScaleColumn(col, 1.0f);
      Reshow();
      return;
    case 1213:
    case 1214:
      if (!t) return;
      t->SumColumns(0, t->GetColumnCount() - 1, item == 1213 ? 1 : 2);
      Reshow();
      return;
    case 1215: {
      if (!t) return;
      int y1 = -1, y2 = -1;
      for (int c = 0; c < t->GetColumnCount(); ++c)
        if (t->GetColumnVar(c)->plotXY == 2) {
          if (y1 < 0)
            y1 = c;
          else if (y2 < 0)
            y2 = c;
        }
      if (y2 < 0) return;
      QZ_CrossCorrelateColumns(*t, y1, y2);
      Reshow();
      return;
    }
    case 1216:
      if (!v) return;
      t->AddDerivativeColumn(col);
      Reshow();
      return;
    case 1217:
      if (!v) return;
      t->IntegrateColumn(col);
      Reshow();
      return;
    case 1220: {
      if (!t) return;
      std::string path = AskOpenPath("Add columes from file", kColumnFileFilter);
      if (path.empty()) return;
      t->AppendFile(path);
      Reshow();
      return;
    }
    case 1228:
      if (!v) return;
      t->DeleteColumn(col);
      Reshow();
      return;
    case 1229:
      if (!t) return;
      t->CompactColumns();
      if (t->GetColumnCount() > 0) Reshow();
      return;
    case 1230:
    case 1231:
      if (!v) return;
      t->SortRowsByColumn(col, item == 1231);
      Reshow();
      return;
    case 2011:
    case 2012:
      if (!t) return;
      t->symbolSize = item == 2011 ? t->symbolSize * 1.5f : t->symbolSize / 1.5f;
      refresh();
      return;
    case 2022: SaveTable(); return;
    case 2023:
      if (LoadTable() > 0) Reshow();
      return;
    case 2048:
      if (!sheet0 || !t || !t->child || t->GetColumnCount() < 2) return;
      t->LevelCrossingTable(t->child.get(), float(t->GetColumnVar(1)->displayMin));
      child_ = t->child.get();
      SetChildTable(child_);
      RefreshGraph(child_);
      return;
    case 2049:
      if (!t) return;
      t->positionVar.plotStyle = int16_t(t->positionVar.plotStyle > 1 ? 1 : 2);
      refresh();
      return;
    default:
      if (item >= 2050 && item <= 2069 && t) {
        t->SetPaletteType(item - 2050);
        refresh();
      }
      return;
  }
  (void)section;
}

void QZ_GridData::SaveTable() {
  QZ_MultiVarObj* t = CurrentTable();
  if (!t) return;
  // A save dialog that asks before replacing an existing file; a failed write is reported.
  std::string path = AskSavePath("Save", kTableFilter);
  if (path.empty()) return;
  if (t->SavePSData(path.c_str()) <= 0) platform::MessageBox::Show("Cannot write the file " + path);
}

int QZ_GridData::LoadTable() {
  QZ_MultiVarObj* t = CurrentTable();
  if (!t) return 0;
  std::string path = AskOpenPath("Open", kTableFilter);
  if (path.empty()) return 0;
  return t->ReadFile(path);
}

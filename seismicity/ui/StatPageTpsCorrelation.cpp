// The correlation rows of the " TPS/Decluster " page: the correlation
// length (rows 45 to 50: the window's events handed to the space-time
// correlation, then distance distributions and mean distances by delay into
// the table) and the 4-D correlation (rows 52 to 64: the distance and delay
// grids, "Do.." over the time selection with the ranges of its functions,
// "Plot.." the grid drawn in the space-time pane).
#include <QApplication>
#include <QCursor>
#include <algorithm>

#include "app/SpaceTimeView.h"
#include "core/MultiVar.h"
#include "seismicity/Fract4D.h"
#include "seismicity/PSdata.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

namespace {
// Shows the wait cursor for as long as the object lives. Qt stacks override cursors, so each set
// needs its restore; the destructor gives it on the early returns of the two methods below too.
struct TpsCorrelationWait {
  TpsCorrelationWait() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TpsCorrelationWait() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

void QZ_GridEQ::BuildTpsCorrelationRows() {
  const int P = kPageTps;
  QZ_Fract_4D* f = s_->GetFract4D();
  auto row = [&](int r, const char* c0, const std::string& a, const std::string& b,
                 const std::string& c) {
    SetCellText(P, r, 0, c0);
    SetCellText(P, r, 1, a);
    SetCellText(P, r, 2, b);
    SetCellText(P, r, 3, c);
  };
  tps_->SetPageTitle(45, "Correlation length analysis");
  row(kTpsLenR, "R", s_->spaceUnit, "0.1, 50, *=1.5", "");
  row(kTpsLenTime, "Time", "5", "0.1, 100, *=1.5", "");
  row(kTpsLenReshuffle, "nResh", "5", "-", "-");
  Button(P, kTpsLenInit, 0, "Init..");
  SetCellText(P, kTpsLenInit, 1, " ");
  SetCellText(P, kTpsLenInit, 2, " ");
  SetCellText(P, kTpsLenInit, 3, " ");
  tps_->SetPageTitle(52, "4-Dimentional correlation (fractal) analysis (not well tested!!)");
  row(kTpsCorrR, "Rmax | nR", std::to_string(int(f ? f->rMax : 25)), std::to_string(f ? f->nR : 20),
      "");
  row(kTpsCorrT, "Tmax | nT", std::to_string(int(f ? f->tMax : 50)), std::to_string(f ? f->nT : 20),
      "");
  Button(P, kTpsCorrDo, 0, "Do..");
  SetCellText(P, kTpsCorrDo, 1, " ");
  SetCellText(P, kTpsCorrDo, 2, " ");
  SetCellText(P, kTpsCorrDo, 3, " ");
  Button(P, kTpsCorrPlot, 0, "Plot..");
  Choice(P, kTpsCorrPlot, 1, {"0:N(r,t)", "1:C(r,t)", "2:G(r,t)"}, f ? f->plotChoice : 0);
  row(58, "func", "min", "max", "Min-Max for drwing");
  const char* names[] = {"N(r,t)", "C(r,t)", "G(r,t)", "N(r)", "N(t)", "R(t)"};
  // Name k stands in row kTpsCorrFirstRange + k, and TpsCorrelation writes the minimum and maximum
  // of its vars[k] into the same row, so both lists must keep one order.
  for (int k = 0; k < 6; ++k) row(kTpsCorrFirstRange + k, names[k], " ", " ", " ");
}

// Copies the page's cells into the settings object, for both the 4-D grid and the Init of the
// correlation length; without an object the cells stay unread.
void QZ_GridEQ::ReadTpsCorrelationSettings() {
  QZ_Fract_4D* f = s_->GetFract4D();
  if (!f) return;
  const int P = kPageTps;
  // The main- and after-event filters (flag -1, 0, 1 and magnitude) and the
  // grids; bin counts the tables cannot hold are brought within 1 .. 50.
  f->mainSign = std::clamp(CellInt(P, 2, 1), -1, 1);
  f->mainMag = float(CellValue(P, 2, 2));
  f->otherSign = std::clamp(CellInt(P, 3, 1), -1, 1);
  f->otherMag = float(CellValue(P, 3, 2));
  const double r = CellValue(P, kTpsCorrR, 1), t = CellValue(P, kTpsCorrT, 1);
  // A zero or negative maximum keeps the value in force, while the bin counts below are clamped
  // instead: a typed 0 becomes 1.
  if (r > 0) f->rMax = float(r);
  if (t > 0) f->tMax = float(t);
  f->nR = std::clamp(CellInt(P, kTpsCorrR, 2), 1, QZ_Fract_4D::kMaxBins);
  f->nT = std::clamp(CellInt(P, kTpsCorrT, 2), 1, QZ_Fract_4D::kMaxBins);
}

// The Do row reads the settings, computes the grids, fills the range rows and then goes on to the
// drawing part; another row, such as Plot, goes straight to choosing and drawing a grid.
void QZ_GridEQ::TpsCorrelation(int row) {
  const int P = kPageTps;
  TpsCorrelationWait wait;
  if (row == kTpsCorrDo) {
    ReadTpsCorrelationSettings();
    QZ_Fract_4D* f = s_->GetFract4D();
    // The pair table is kept between runs, so a second Do with new settings asks for no rebuild. A
    // fresh one is needed when there is none or when TpsCorrelationLength has filled it from a
    // window of events, which correlationDirty records.
    const bool fresh = correlationDirty || !f || !f->HasPairTable();
    if (!s_->Fractal4D(fresh ? 1 : 0, 0, 0, 3)) {
      const int n = s_->GetRowCount();
      SetCellText(P, kTpsCorrDo, 3,
                  n > QZ_Fract_4D::kMaxEvents
                      ? QString::asprintf("Too many events (at most %d)", QZ_Fract_4D::kMaxEvents)
                            .toStdString()
                      : std::string("More than 10 events are needed"));
      return;
    }
    // Cleared after success, so that a failed run leaves the flag up and the next Do asks for a
    // fresh table again.
    if (fresh) correlationDirty = 0;
    f = s_->GetFract4D();
    SetCellText(P, kTpsCorrDo, 3, QString::asprintf("n=%d", f->n).toStdString());
    QZ_Var0D* vars[] = {f->GetNGrid(),  f->GetCGrid(), f->GetGGrid(),
                        f->GetNrMean(), f->GetNtSum(), f->GetR()};
    for (int k = 0; k < 6; ++k) {
      SetCellText(P, kTpsCorrFirstRange + k, 1,
                  QString::asprintf("%g", vars[k]->vmin).toStdString());
      SetCellText(P, kTpsCorrFirstRange + k, 2,
                  QString::asprintf("%g", vars[k]->vmax).toStdString());
    }
  }
  if (QZ_Fract_4D* f = s_->GetFract4D())
    f->plotChoice = std::max(0, ChoiceIndex(P, kTpsCorrPlot, 1));
  owner_->SetTpsMode(kPlotCorrelation4D);
  owner_->Redraw();
}

// Works in two steps: Init builds the pair table for the window's events and then adds the Run
// row; Run turns that table into one of three result tables and can be repeated with other ranges
// without a new Init.
void QZ_GridEQ::TpsCorrelationLength(int row) {
  const int P = kPageTps;
  TpsCorrelationWait wait;
  if (row == kTpsLenInit) {
    ReadTpsCorrelationSettings();
    const int N = s_->GetRowCount();
    const int i0 = std::clamp(CellInt(P, kTpsWindow, 1), 0, std::max(N - 1, 0));
    int nW = CellInt(P, kTpsWindow, 2);
    // A window shorter than 2 or reaching past the end becomes the rest of the series: with 1000
    // rows, start 900 and length 200, nW is 100 and the rows handed over are 900 to 999, the last
    // one included.
    if (nW < 2 || i0 + nW > N) nW = N - i0;
    if (!s_->Fractal4D(1, i0, i0 + nW - 1, CellInt(P, kTpsWindow, 3))) {
      SetCellText(P, kTpsLenInit, 3,
                  nW > QZ_Fract_4D::kMaxEvents
                      ? QString::asprintf("Too many events (at most %d)", QZ_Fract_4D::kMaxEvents)
                            .toStdString()
                      : std::string("More than 10 events are needed"));
      return;
    }
    // The pair table now holds this window's events, so the next Do of the 4-D rows must build its
    // own.
    correlationDirty = 1;
    SetCellText(P, kTpsLenInit, 3, QString::asprintf("n=%d", nW).toStdString());
    Button(P, kTpsLenRun, 0, "Run..");
    Choice(P, kTpsLenRun, 1,
           {"0: p(r) = A*r^(-alfa)*exp(r/L) ", "1: <r> = t^H ", "2: <r> = t^H weighted by ETAS "},
           0);
    return;
  }
  QZ_Fract_4D* f = s_->GetFract4D();
  if (!f || !f->HasPairTable()) {
    SetCellText(P, kTpsLenRun, 3, "Init.. first");
    return;
  }
  const std::string distances = CellText(P, kTpsLenR, 2), delays = CellText(P, kTpsLenTime, 2);
  QZ_MultiVarObj table;
  int done = 0;
  // The case numbers are the positions in the choice list that Init filled; changing one means
  // changing the other.
  switch (ChoiceIndex(P, kTpsLenRun, 1)) {
    case 0:
      done = f->DistanceDistribution(&table, float(CellValue(P, kTpsLenTime, 1)), distances.c_str(),
                                     CellInt(P, kTpsLenReshuffle, 1));
      break;
    case 1: done = f->MeanDistanceByDelay(&table, delays.c_str(), distances.c_str()); break;
    case 2:
      done = f->MeanDistanceByDelayDeclustered(&table, delays.c_str(), distances.c_str(), *etas_);
      break;
    default: return;
  }
  SetCellText(P, kTpsLenRun, 3, done ? "" : "Check the ranges (two values at least)");
  if (!done) return;
  owner_->ShowTable(table);
  owner_->Redraw();
}

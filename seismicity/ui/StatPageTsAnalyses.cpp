// The " TS " page's analyses of the test window: inter-event times
// (generalised correlation, Allan factor, inter-event density), the ETAS
// plot ranges, natural time, the 3-D/2-D multifractal dimensions and RTL.
#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/MultiVar.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity/Etas.h"
#include "seismicity/Fract.h"
#include "seismicity/MFdist.h"
#include "seismicity/NaturalTime.h"
#include "seismicity/PSdata.h"
#include "seismicity/SelfExciteExt.h"
#include "app/SpaceTimeView.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

namespace {
struct TsaWaitCursor {
  TsaWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TsaWaitCursor() { QApplication::restoreOverrideCursor(); }
};
std::string TsaFmt(const char* f, double a) { return QString::asprintf(f, a).toStdString(); }
std::string TsaFmt2(const char* f, double a, double b) {
  return QString::asprintf(f, a, b).toStdString();
}
// The most events a window's pair loop takes on the window's thread.
constexpr int kTsaMaxPairEvents = 20000;
constexpr int kPlotFractal1D = 32224, kPlotFractal3D = 32225, kPlotNaturalTime = 32229;
}  // namespace

void QZ_GridEQ::BuildTsAnalysisRows() {
  const int page = kPageTs;
  QZ_Fract_1D* f1 = s_->GetFract1D();
  QZ_Fract_3D* f3 = s_->GetFract3D();
  QZ_MFdist* mf = s_->GetMFdist();
  auto title = [&](int r, const char* t) {
    ts_->SetPageTitle(r, t);
    ts_->SetRowHeight(r, 40);
  };
  auto cells = [&](int r, const char* name, const std::string& a, const std::string& b,
                   const std::string& c) {
    SetCellText(page, r, 0, name);
    SetCellText(page, r, 1, a);
    SetCellText(page, r, 2, b);
    SetCellText(page, r, 3, c);
  };
  title(13, "Point process: Interevent-Time Analysis");
  TsButton(kTsInterEvent, 0, "Do..");
  Choice(page, kTsInterEvent, 1, {"1: Gen.Correl.", "2: Allan Factor", "3: Gamma distribution"}, 0);
  cells(kTsInterEventQ, "q1, q2", std::to_string(f1->qMin), std::to_string(f1->qMax), "");
  cells(kTsInterEventRange, "Time", "0.01, 100, *=1.5", "", "-");
  cells(kTsInterEventBand, "Band(s)",
        TsaFmt2("R=%.4f, %.f", f1->fitRange[0][0], f1->fitRange[0][1]), " ", "-");
  ts_->JoinCells(1, kTsInterEventBand, 2, kTsInterEventBand);
  cells(kTsInterEventY, "Ymi | Ymx", std::to_string(f1->yMin), std::to_string(f1->yMax), "-");
  SetCellText(page, kTsInterEventRefresh, 0, " ");
  TsButton(kTsInterEventRefresh, 1, "Refresh");
  SetCellText(page, kTsInterEventRefresh, 2, "");
  SetCellText(page, kTsInterEventRefresh, 3, " ");

  const QZ_SelfExcite& e = *etas_;
  cells(kTsEtasGRange, "gAmx | gTmx", TsaFmt("gAmx=%g", e.gAmx), TsaFmt("gTmx=%g", e.gTmx), "-");
  TsButton(kTsEtasPlotRange, 0, "Refresh..");
  SetCellText(page, kTsEtasPlotRange, 1,
              QString::asprintf("n=%d, %d", e.nRange[0], e.nRange[1]).toStdString());
  SetCellText(page, kTsEtasPlotRange, 2,
              QString::asprintf("nT=%d, %d", e.nTRange[0], e.nTRange[1]).toStdString());
  SetCellText(page, kTsEtasPlotRange, 3,
              QString::asprintf("Lamd=%d, %d", e.lamdRange[0], e.lamdRange[1]).toStdString());

  title(37, "Natural time analysis");
  cells(kTsNaturalEnergy, "a, q", TsaFmt("%g", mf->a), TsaFmt("%g", mf->q), "-");
  cells(kTsNaturalK1, "k1=", "0.7", "-", "-");
  SetCellText(page, kTsNaturalDo, 0, " ");
  TsButton(kTsNaturalDo, 1, "Do");
  TsButton(kTsNaturalDo, 2, "Refresh");
  SetCellText(page, kTsNaturalDo, 3, "");

  title(51,
        "3D/2D Multi-fractal\n"
        "Grassberger and Procaccia (1983), Physica D 9, 189-208");
  SetCellText(page, kTsFractalQ, 0, "q & Dim");
  SetCellText(page, kTsFractalQ, 1,
              QString::asprintf("q=%1d, %2d", f3->qMin, f3->qMax).toStdString());
  Choice(page, kTsFractalQ, 2, {"1: 3D(XYZ)", "2: 2D(XY)"}, f3->horizontalOnly ? 1 : 0);
  SetCellText(page, kTsFractalQ, 3, "");
  cells(kTsFractalR, "Rmi,Rmx|nR", TsaFmt2("R=%g, %g", f3->rMin, f3->rMax),
        std::to_string(f3->nBins), "-");
  cells(kTsFractalBand, "Band(s)", TsaFmt2("R=%.2f, %.f", f3->fitRange[0][0], f3->fitRange[0][1]),
        " ", "-");
  ts_->JoinCells(1, kTsFractalBand, 2, kTsFractalBand);
  TsButton(kTsFractalDo, 0, "Do...");
  SetCellText(page, kTsFractalDo, 1, "Cr=-4, 1");
  TsButton(kTsFractalDo, 2, "Refresh..");
  SetCellText(page, kTsFractalDo, 3, "");

  title(57, "RTL parameter (Under construction!!)");
  cells(kTsRtlParams, "R0,T0,p", "50", "10000", "1");
  cells(kTsRtlRange, "RTL", "", TsaFmt("%g", s_->statItems[21].min),
        TsaFmt("%g", s_->statItems[21].max));
  SetCellText(page, kTsRtlDo, 0, " ");
  TsButton(kTsRtlDo, 1, "Do...");
  TsButton(kTsRtlDo, 2, "Refresh");
  SetCellText(page, kTsRtlDo, 3, "");
}

void QZ_GridEQ::TsInterEvent(bool doIt, int i0, int nW) {
  const int page = kPageTs, N = s_->GetRowCount();
  i0 = std::clamp(i0, 0, std::max(N - 1, 0));
  nW = std::min(nW, N - i0);
  const double* t = s_->GetColumn(s_->timeColumn);
  const double* m = s_->GetColumn(s_->magnitudeColumn);
  if (!t || !m || nW < 10) {
    SetCellText(page, kTsInterEventRefresh, 3, "The window needs at least 10 events");
    return;
  }
  const std::string method = CellText(page, kTsInterEvent, 1);
  const int k = method.empty() ? 1 : std::atoi(method.c_str());
  QZ_Fract_1D* f = s_->GetFract1D();
  // The settings of rows 15 to 18, read as typed or refused.
  float v[6];
  const int q1 = CellInt(page, kTsInterEventQ, 1), q2 = CellInt(page, kTsInterEventQ, 2);
  if (q1 < 2 || q2 < q1 || q2 > 32) {
    platform::MessageBox::Show("q1, q2: whole numbers with 2 <= q1 <= q2 <= 32.");
    return;
  }
  if (QZ_GridTPS::ParseCellNumbers(CellText(page, kTsInterEventBand, 1), v) != 2 ||
      !(v[1] > v[0]) || !(v[0] > 0)) {
    platform::MessageBox::Show("Band(s): two distances 0 < Rmin < Rmax (\"R=0.1, 100\").");
    return;
  }
  f->fitRange[0][0] = v[0], f->fitRange[0][1] = v[1];
  const int y0 = CellInt(page, kTsInterEventY, 1), y1 = CellInt(page, kTsInterEventY, 2);
  if (y1 > y0) f->yMin = y0, f->yMax = y1;
  TsaWaitCursor wait;
  if (doIt) {
    if (nW > kTsaMaxPairEvents) {
      platform::MessageBox::Format(platform::MB_OK,
                                   "The correlation of %d events is too large here (at most "
                                   "%d): reduce nW.",
                                   nW, kTsaMaxPairEvents);
      return;
    }
    f->unit = s_->timeUnit;
    f->SetData(t + i0, nW);
    f->qMin = q1, f->qMax = std::max(q2, 15);  // the order-15 fit needs it
    f->Compute();
    interEventDirty = 0;
    if (k > 1) etas_->SetTargetWindow(0, nW - 1);
  }
  const std::string range = CellText(page, kTsInterEventRange, 1);
  QZ_MultiVarObj* table = owner_->DocTable();
  if (k == 1) {
    QZ_LineFit d2, d15;
    const bool a = f->FitDimension(v[0], v[1], 2, &d2) != 0;
    const bool b = f->FitDimension(v[0], v[1], 15, &d15) != 0;
    SetCellText(page, kTsInterEventRefresh, 2,
                a && b ? TsaFmt2("D2=%.3f, D15=%.3f", d2.b, d15.b)
                       : std::string("Too few bins in the band for a fit"));
    owner_->SetTpsMode(kPlotFractal1D);
    return;
  }
  if (k == 2) {
    if (!f->AllanFactor(t + i0, m + i0, nW, table, range.c_str())) {
      SetCellText(page, kTsInterEventRefresh, 3,
                  "Allan factor: give increasing counting times (\"0.01, 100, *=1.5\")");
      return;
    }
    SetCellText(page, kTsInterEventRefresh, 3, f->lastFitOk ? "Fitted" : "The fit failed");
    owner_->ShowDocTable();
    return;
  }
  if (k == 3) {
    // 100 ETAS catalogues of the window's size: off the window's thread.
    if (platform::BackgroundJob::Refuse()) return;
    auto times = std::make_shared<std::vector<double>>(t + i0, t + i0 + nW);
    auto mags = std::make_shared<std::vector<double>>(m + i0, m + i0 + nW);
    auto model = std::make_shared<QZ_SelfExcite_Ext>(*etas_);
    auto out = std::make_shared<QZ_MultiVarObj>();
    auto ok = std::make_shared<int>(0);
    auto fitted = std::make_shared<bool>(false);
    const std::string unit = s_->timeUnit;
    QPointer<QZ_GridEQ> self(this);
    const bool on = platform::BackgroundJob::Start(
        "Inter-event time density",
        [=](platform::JobControl&) {
          QZ_Fract_1D local;
          local.unit = unit;
          *ok = local.InterEventTimePdf(times->data(), mags->data(), int(times->size()), out.get(),
                                        range.c_str(), model.get());
          *fitted = local.lastFitOk;
        },
        [self, out, ok, fitted](const platform::JobOutcome& o) {
          if (!self) return;
          QZ_GridEQ& g = *self;
          if (o.stopped || !o.error.empty() || !*ok) {
            g.SetCellText(kPageTs, kTsInterEventRefresh, 3,
                          o.stopped ? "Stopped by the user"
                                    : "Density: give increasing bin edges (\"0.01, 100, *=1.5\")");
            return;
          }
          g.SetCellText(kPageTs, kTsInterEventRefresh, 3,
                        *fitted ? "Fitted" : "The Gamma fit failed");
          g.owner_->ShowTable(*out);
        },
        this);
    if (on) SetCellText(page, kTsInterEventRefresh, 3, "Simulating: Stop (status bar) ends it");
    return;
  }
  if (table->columnCount > 0) owner_->ShowDocTable();
}

void QZ_GridEQ::TsNaturalTime(int i0, int nW) {
  const int N = s_->GetRowCount();
  i0 = std::clamp(i0, 0, std::max(N - 1, 0));
  const int last = std::min(i0 + nW - 1, N - 1);
  if (!s_->SetNaturalTimeRange(i0, last)) {
    SetCellText(kPageTs, kTsNaturalDo, 3, "The window needs more than 10 events");
    return;
  }
  QZ_NaturalTime::Result r;
  if (s_->GetNaturalTime()->Compute(r)) {
    SetCellText(kPageTs, kTsNaturalK1, 2, TsaFmt("K1=%.4f", r.kappa1));
    SetCellText(kPageTs, kTsNaturalK1, 3, TsaFmt("S=%.4f", r.entropy));
  }
  SetCellText(kPageTs, kTsNaturalDo, 3, " ");
  owner_->SetTpsMode(kPlotNaturalTime);
}

void QZ_GridEQ::TsMultifractal(bool doIt) {
  const int page = kPageTs;
  QZ_Fract_3D* f = s_->GetFract3D();
  float q[6], r[6], b[6];
  const bool okQ = QZ_GridTPS::ParseCellNumbers(CellText(page, kTsFractalQ, 1), q) == 2 &&
                   q[0] >= 2 && q[1] >= q[0] && q[1] <= 32;
  const bool okR = QZ_GridTPS::ParseCellNumbers(CellText(page, kTsFractalR, 1), r) == 2 &&
                   r[0] > 0 && r[1] > r[0];
  const int nR = CellInt(page, kTsFractalR, 2);
  const bool okB =
      QZ_GridTPS::ParseCellNumbers(CellText(page, kTsFractalBand, 1), b) == 2 && b[1] > b[0];
  if (!okQ || !okR || !okB || nR < 4 || nR > 1000) {
    platform::MessageBox::Show(
        "Multifractal: q=q1, q2 (2 <= q1 <= q2 <= 32), R=Rmin, Rmax (0 < Rmin < Rmax), "
        "4 <= nR <= 1000 and a band R=lo, hi.");
    return;
  }
  if (doIt || fractalDirty || !f->HasResult()) {
    if (f->nEvents > kTsaMaxPairEvents) {
      platform::MessageBox::Format(platform::MB_OK,
                                   "The correlation of %d events is too large here (at most "
                                   "%d): reduce nW.",
                                   f->nEvents, kTsaMaxPairEvents);
      return;
    }
    if (f->nEvents < 10) {
      SetCellText(page, kTsFractalDo, 3, "Set.. a window of more than 10 events first");
      return;
    }
    TsaWaitCursor wait;
    f->SetParams(r[0], r[1], nR, int(q[0]), std::max(int(q[1]), 15));
  }
  f->fitRange[0][0] = b[0], f->fitRange[0][1] = b[1];
  QZ_LineFit d2, d15;
  const bool a = f->FitDimension(b[0], b[1], 2, &d2) != 0;
  const bool c = f->FitDimension(b[0], b[1], 15, &d15) != 0;
  SetCellText(
      page, kTsFractalDo, 1,
      a && c ? TsaFmt2("%.3f, %.3f", d2.b, d15.b) : std::string("Too few bins in the band"));
  fractalDirty = 0;
  owner_->SetTpsMode(kPlotFractal3D);
}

void QZ_GridEQ::TsRtl(bool doIt, int nW, int nS) {
  const int page = kPageTs;
  if (doIt) {
    const double r0 = CellValue(page, kTsRtlParams, 1), t0 = CellValue(page, kTsRtlParams, 2),
                 p = CellValue(page, kTsRtlParams, 3);
    if (!(r0 > 0) || !(t0 > 0) || !(p > 0)) {
      platform::MessageBox::Show("R0, T0, p: three positive numbers (km, time units, exponent).");
      return;
    }
    TsaWaitCursor wait;
    const int n =
        s_->ComputeRTL(std::max(nW, 2), std::max(nS, 1), float(r0), float(t0), float(p), 1);
    SetCellText(page, kTsRtlRange, 1,
                n > 0 ? QString::asprintf("%d windows", n).toStdString()
                      : std::string("Fewer than three windows in the selection"));
    SetCellText(page, kTsRtlDo, 3,
                n > 0 && n == s_->lastSegmentWindows ? "In the scan's panels (RTL on)"
                                                     : "Scan with the same nW, nS to show it");
  }
  owner_->SetTpsMode(kPlotPointPlot);
}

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
// Qt keeps override cursors on a stack, so a set without its restore would leave the wait cursor
// on. Tying the pair to a scope covers any way out of the block. TsRtl needs it because ComputeRTL
// runs on the calling thread, while the two background runs report through status cells instead.
struct TsaWaitCursor {
  TsaWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TsaWaitCursor() { QApplication::restoreOverrideCursor(); }
};
// The format goes to a printf-style call unchecked, so it must hold exactly one floating-point
// conversion. An integer field needs std::to_string or its own asprintf, as the callers below do.
std::string TsaFmt(const char* f, double a) { return QString::asprintf(f, a).toStdString(); }
std::string TsaFmt2(const char* f, double a, double b) {
  return QString::asprintf(f, a, b).toStdString();
}
// Mode numbers handed to SetTpsMode, so they must stay equal to the values the owner's plot switch
// knows.
constexpr int kPlotFractal1D = 32224, kPlotFractal3D = 32225, kPlotNaturalTime = 32229;
}  // namespace

// Lays out the rows and fills them from the current settings of the analysis objects. The cells
// are also the input: the Ts... methods parse their text again on a run, so a format changed here
// must still be readable by ParseCellNumbers, CellInt or CellValue there. etas_ is dereferenced,
// so the model must exist before this is called.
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
  // The leading digit of a choice is its code: TsInterEvent applies atoi to the cell, so "2: Allan
  // Factor" gives 2. Renumbering or reordering the texts means changing the branches on k as well.
  Choice(page, kTsInterEvent, 1, {"1: Gen.Correl.", "2: Allan Factor", "3: Gamma distribution"}, 0);
  cells(kTsInterEventQ, "q1, q2", std::to_string(f1->qMin), std::to_string(f1->qMax), "");
  cells(kTsInterEventRange, "Time", "0.01, 100, *=1.5", "", "-");
  // A band of 0.01 to 100 appears as "R=0.0100, 100". Both limits share one cell, which is why it
  // is joined with its right neighbour below.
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
  // The last argument is the zero-based position in the list, unlike the 1 and 2 printed in the
  // texts.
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
  // Column 1 stays empty until TsRtl writes the number of windows there.
  cells(kTsRtlRange, "RTL", "", TsaFmt("%g", s_->statItems[21].min),
        TsaFmt("%g", s_->statItems[21].max));
  SetCellText(page, kTsRtlDo, 0, " ");
  TsButton(kTsRtlDo, 1, "Do...");
  TsButton(kTsRtlDo, 2, "Refresh");
  SetCellText(page, kTsRtlDo, 3, "");
}

// Analyses nW events from row i0 with the method chosen on the page. With doIt the correlation
// integrals are computed anew; without it the held ones serve and just the chosen method's part is
// redone. The order is: check the cells, answer what needs no run, copy the inputs, start the job,
// and publish in the finish handler.
void QZ_GridEQ::TsInterEvent(bool doIt, int i0, int nW) {
  const int page = kPageTs, N = s_->GetRowCount();
  // The inner max keeps the upper bound at 0 for an empty table, since std::clamp requires low <=
  // high. The window is then cut at the table's end: with N=100, i0=95 and nW=50, nW becomes 5 and
  // the check below refuses it.
  i0 = std::clamp(i0, 0, std::max(N - 1, 0));
  nW = std::min(nW, N - i0);
  const double* t = s_->GetColumn(s_->timeColumn);
  const double* m = s_->GetColumn(s_->magnitudeColumn);
  if (!t || !m || nW < 10) {
    SetCellText(page, kTsInterEventRefresh, 3, "The window needs at least 10 events");
    return;
  }
  const std::string method = CellText(page, kTsInterEvent, 1);
  // An empty cell counts as method 1. Text without a leading number gives 0, which matches none of
  // the three methods and ends in the last branch of the finish handler.
  const int k = method.empty() ? 1 : std::atoi(method.c_str());
  QZ_Fract_1D* f = s_->GetFract1D();
  // The settings of rows 15 to 18, read as typed or refused.
  float v[6];
  const int q1 = CellInt(page, kTsInterEventQ, 1), q2 = CellInt(page, kTsInterEventQ, 2);
  if (q1 < 2 || q2 < q1 || q2 > 32) {
    platform::MessageBox::Show("q1, q2: whole numbers with 2 <= q1 <= q2 <= 32.");
    return;
  }
  // Exactly two numbers must be found. The negated comparisons also refuse NaN, which a plain v[1]
  // <= v[0] would let through.
  if (QZ_GridTPS::ParseCellNumbers(CellText(page, kTsInterEventBand, 1), v) != 2 ||
      !(v[1] > v[0]) || !(v[0] > 0)) {
    platform::MessageBox::Show("Band(s): two distances 0 < Rmin < Rmax (\"R=0.1, 100\").");
    return;
  }
  f->fitRange[0][0] = v[0], f->fitRange[0][1] = v[1];
  const int y0 = CellInt(page, kTsInterEventY, 1), y1 = CellInt(page, kTsInterEventY, 2);
  // A pair that is not increasing is passed over without a message, and the previous plot limits
  // stay.
  if (y1 > y0) f->yMin = y0, f->yMax = y1;
  const std::string range = CellText(page, kTsInterEventRange, 1);
  const float lo = v[0], hi = v[1];
  // The dimensions D2 and D15 of the held correlation integrals.
  auto showDimensions = [this, f, lo, hi] {
    QZ_LineFit d2, d15;
    const bool a = f->FitDimension(lo, hi, 2, &d2) != 0;
    const bool b = f->FitDimension(lo, hi, 15, &d15) != 0;
    SetCellText(kPageTs, kTsInterEventRefresh, 2,
                a && b ? TsaFmt2("D2=%.3f, D15=%.3f", d2.b, d15.b)
                       : std::string("Too few bins in the band for a fit"));
    owner_->SetTpsMode(kPlotFractal1D);
  };
  // The integrals are already held, so a new band costs two line fits and needs no job.
  if (!doIt && k == 1) {
    showDimensions();
    return;
  }
  if (!doIt && (k < 1 || k > 3)) {
    if (owner_->DocTable()->columnCount > 0) owner_->ShowDocTable();
    return;
  }
  // The correlation integrals of the window's times (when asked for or
  // out of date), the Allan factor or the inter-event time density with
  // its 100 ETAS catalogues run on the worker thread, on copies of the
  // times and the model; the page and the plots take the results when the
  // run has ended.
  if (platform::BackgroundJob::Refuse()) {
    SetCellText(page, kTsInterEventRefresh, 3, platform::BackgroundJob::kBusyText);
    return;
  }
  // The indices count from 0 because the job gets arrays that start at the window's first event:
  // 50 events give 0 to 49 whatever i0 is. This must come before the model is copied below, or the
  // copy would carry the previous window.
  if (doIt && k > 1) etas_->SetTargetWindow(0, nW - 1);
  // Settings typed while the run goes on mark the result out of date again.
  if (doIt) interEventDirty = 0;
  // The copies let the table change during the run without the worker reading altered or freed
  // columns. Shared ownership keeps them alive until both job functions are gone.
  auto times = std::make_shared<std::vector<double>>(t + i0, t + i0 + nW);
  auto mags = std::make_shared<std::vector<double>>(m + i0, m + i0 + nW);
  auto work = std::make_shared<QZ_Fract_1D>();
  if (doIt) {
    work->unit = s_->timeUnit;
    work->rMin = f->rMin, work->rMax = f->rMax, work->nBins = f->nBins;
    // With q1=2 and q2=5 the orders 2 to 15 are computed, since showDimensions fits orders 2 and
    // 15 whatever the page asks for.
    work->qMin = q1, work->qMax = std::max(q2, 15);  // the order-15 fit needs it
  } else {
    // Compute is skipped on a refresh, so the work object starts from the held times and event
    // count instead.
    work->unit = f->unit;
    work->times = f->times;
    work->nEvents = f->nEvents;
  }
  std::shared_ptr<QZ_SelfExcite_Ext> model;
  // The simulation gets its own model, so a run cannot disturb the one the page shows. For the
  // other methods the pointer stays null.
  if (k == 3) model = std::make_shared<QZ_SelfExcite_Ext>(*etas_);
  auto allan = std::make_shared<QZ_Fract_1D::AllanValues>();
  auto out = std::make_shared<QZ_MultiVarObj>();
  auto ok = std::make_shared<int>(0);
  auto fitted = std::make_shared<bool>(false);
  // Becomes null when the widget is destroyed. The finish handler tests it before showDimensions,
  // which holds a plain this.
  QPointer<QZ_GridEQ> self(this);
  const char* what = k == 2   ? "Allan factor"
                     : k == 3 ? "Inter-event time density"
                              : "Generalised correlation";
  const bool on = platform::BackgroundJob::Start(
      what,
      [=](platform::JobControl& c) {
        // The work object outlives this function, while the control belongs to the job. The
        // pointer is therefore set on entry and dropped before the normal return.
        work->control = &c;
        if (doIt) {
          c.SetText("correlation integrals");
          work->SetData(times->data(), int(times->size()));
          work->Compute();
        }
        if (k == 2) {
          c.SetText("counting times");
          *ok = work->AllanFactorValues(range.c_str(), *allan);
        } else if (k == 3) {
          c.SetText("simulated catalogues");
          *ok = work->InterEventTimePdf(times->data(), mags->data(), int(times->size()), out.get(),
                                        range.c_str(), model.get());
          *fitted = work->lastFitOk;
        }
        work->control = nullptr;
      },
      [self, doIt, k, nW, work, allan, out, ok, fitted,
       showDimensions](const platform::JobOutcome& o) {
        if (!self) return;
        QZ_GridEQ& g = *self;
        const int P = kPageTs, R = kTsInterEventRefresh;
        if (o.stopped || !o.error.empty()) {
          // A run that did not finish leaves the old integrals in place, so they are marked out of
          // date again. A refresh never cleared the flag and leaves it alone.
          if (doIt) g.interEventDirty = 1;
          g.SetCellText(P, R, 3,
                        o.stopped ? "Stopped by the user" : "Inter-event run failed: " + o.error);
          return;
        }
        // Comes before the branches because both the dimensions and the Allan table are made from
        // the held object.
        if (doIt) g.s_->GetFract1D()->TakeResult(*work);
        QZ_Fract_1D* held = g.s_->GetFract1D();
        if (k == 1) {
          showDimensions();
          g.SetCellText(P, R, 3, QString::asprintf("Finished: %d events", nW).toStdString());
        } else if (k == 2) {
          // The worker computed the values; the table is filled here because DocTable belongs to
          // the user interface.
          if (!*ok || !held->AllanFactorTable(*allan, g.owner_->DocTable())) {
            g.SetCellText(P, R, 3,
                          "Allan factor: give increasing counting times (\"0.01, 100, *=1.5\")");
            return;
          }
          g.SetCellText(P, R, 3, held->lastFitOk ? "Fitted" : "The fit failed");
          g.owner_->ShowDocTable();
        } else if (k == 3) {
          if (!*ok) {
            g.SetCellText(P, R, 3, "Density: give increasing bin edges (\"0.01, 100, *=1.5\")");
            return;
          }
          g.SetCellText(P, R, 3, *fitted ? "Fitted" : "The Gamma fit failed");
          g.owner_->ShowTable(*out);
        } else {
          g.SetCellText(P, R, 3, QString::asprintf("Finished: %d events", nW).toStdString());
          if (g.owner_->DocTable()->columnCount > 0) g.owner_->ShowDocTable();
        }
        g.owner_->Redraw();
      },
      this);
  if (!on) {
    // No finish handler will follow a job that did not start, so the flag cleared above is put
    // back here.
    if (doIt) interEventDirty = 1;
    return;
  }
  SetCellText(
      page, kTsInterEventRefresh, 3,
      k == 3 ? "Simulating: Stop (status bar) ends it" : "Computing: Stop (status bar) ends it");
}

// Runs directly on the calling thread, without a job. The range passed on is inclusive: i0=20 and
// nW=50 give rows 20 to 69, or 20 to 59 in a table of 60 rows.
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

// Takes no window arguments: it works on the points already held by the 3-D object, which must
// have been set beforehand. doIt forces a run; a refresh also turns into one when the settings
// have changed or no result is held.
void QZ_GridEQ::TsMultifractal(bool doIt) {
  const int page = kPageTs;
  QZ_Fract_3D* f = s_->GetFract3D();
  float q[6], r[6], b[6];
  // All cells are checked before anything is stored, so a refused entry leaves the held result and
  // its band untouched.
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
  const float lo = b[0], hi = b[1];
  // The pair D2, D15 of the held correlation integrals over the band.
  auto showDimensions = [this, lo, hi] {
    QZ_Fract_3D* h = s_->GetFract3D();
    // The band is stored at the moment it is fitted, so the plot selected below and the printed D2
    // and D15 refer to the same limits.
    h->fitRange[0][0] = lo, h->fitRange[0][1] = hi;
    QZ_LineFit d2, d15;
    const bool a = h->FitDimension(lo, hi, 2, &d2) != 0;
    const bool c = h->FitDimension(lo, hi, 15, &d15) != 0;
    SetCellText(
        kPageTs, kTsFractalDo, 1,
        a && c ? TsaFmt2("%.3f, %.3f", d2.b, d15.b) : std::string("Too few bins in the band"));
    owner_->SetTpsMode(kPlotFractal3D);
  };
  // With a current result, changing the band just repeats the two fits and the pair loop is not
  // run again.
  if (!doIt && !fractalDirty && f->HasResult()) {
    showDimensions();
    return;
  }
  if (f->nEvents < 10) {
    SetCellText(page, kTsFractalDo, 3, "Set.. a window of more than 10 events first");
    return;
  }
  // The pair loop over the window's hypocentres runs on the worker thread
  // on a copy of them; the page and the plot take the result at its end.
  if (platform::BackgroundJob::Refuse()) {
    SetCellText(page, kTsFractalDo, 3, platform::BackgroundJob::kBusyText);
    return;
  }
  // Settings changed while the run goes on mark the result out of date again.
  fractalDirty = 0;
  auto work = std::make_shared<QZ_Fract_3D>();
  work->points = f->points;
  work->nEvents = f->nEvents;
  work->horizontalOnly = f->horizontalOnly;
  work->unit = f->unit;
  const float r0 = r[0], r1 = r[1];
  // The cells are parsed as floats and the orders cut to whole numbers, so "2.5, 20.7" runs orders
  // 2 to 20. The top order is at least 15 for the second fit.
  const int q0 = int(q[0]), qTop = std::max(int(q[1]), 15);
  // Kept for the final message, as the held object may have another window by the time the run
  // ends.
  const int n = f->nEvents;
  QPointer<QZ_GridEQ> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Multifractal dimensions",
      [work, r0, r1, nR, q0, qTop](platform::JobControl& c) {
        work->control = &c;
        c.SetText("correlation integrals");
        // This call is the whole computation; no separate Compute follows. The points, their count
        // and the 2-D switch must therefore be in the work object before the job starts.
        work->SetParams(r0, r1, nR, q0, qTop);
        work->control = nullptr;
      },
      [self, work, n, showDimensions](const platform::JobOutcome& o) {
        if (!self) return;
        QZ_GridEQ& g = *self;
        if (o.stopped || !o.error.empty()) {
          g.fractalDirty = 1;
          g.SetCellText(kPageTs, kTsFractalDo, 3,
                        o.stopped ? "Stopped by the user" : "Multifractal run failed: " + o.error);
          return;
        }
        g.s_->GetFract3D()->TakeResult(*work);
        showDimensions();
        g.SetCellText(kPageTs, kTsFractalDo, 3,
                      QString::asprintf("Finished: %d events", n).toStdString());
        g.owner_->Redraw();
      },
      this);
  if (!on) {
    fractalDirty = 1;
    return;
  }
  SetCellText(page, kTsFractalDo, 3, "Computing: Stop (status bar) ends it");
}

// Without doIt this just switches the plot. With doIt it computes the series for windows of nW
// events moved by nS, raised to at least 2 and 1, and blocks the page meanwhile.
void QZ_GridEQ::TsRtl(bool doIt, int nW, int nS) {
  const int page = kPageTs;
  if (doIt) {
    const double r0 = CellValue(page, kTsRtlParams, 1), t0 = CellValue(page, kTsRtlParams, 2),
                 p = CellValue(page, kTsRtlParams, 3);
    if (!(r0 > 0) || !(t0 > 0) || !(p > 0)) {
      platform::MessageBox::Show("R0, T0, p: three positive numbers (km, time units, exponent).");
      return;
    }
    // Set after the check, so that the message box is not shown under a wait cursor.
    TsaWaitCursor wait;
    const int n =
        s_->ComputeRTL(std::max(nW, 2), std::max(nS, 1), float(r0), float(t0), float(p), 1);
    SetCellText(page, kTsRtlRange, 1,
                n > 0 ? QString::asprintf("%d windows", n).toStdString()
                      : std::string("Fewer than three windows in the selection"));
    // The series is announced for the scan's panels only if it has as many windows as the last
    // scan. With 40 windows here against 55 there, the cell asks for a new scan with the same nW
    // and nS.
    SetCellText(page, kTsRtlDo, 3,
                n > 0 && n == s_->lastSegmentWindows ? "In the scan's panels (RTL on)"
                                                     : "Scan with the same nW, nS to show it");
  }
  owner_->SetTpsMode(kPlotPointPlot);
}

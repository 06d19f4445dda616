// The declustering rows of the " TPS/Decluster " page: the non-parametric
// triggering model, the link-window declustering, and the derived tables
// of the fitted ETAS model (magnitude-frequency counts and pair distances
// of triggered and background events).
#include <QPainter>
#include <QPointer>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "app/SpaceTimeView.h"
#include "core/MultiVar.h"
#include "maplayers/GmapPsEq.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointProcCluster2000.h"
#include "seismicity/PointProcNonparam.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

namespace tps_decluster {

// The columns of the window's events from row i0 (z only with depths);
// ok when time, x, y and magnitude exist.
struct WindowColumns {
  // The pointers look into the series' own columns and own nothing, so they hold good only while
  // those columns stay in place.
  const double *t = nullptr, *x = nullptr, *y = nullptr, *z = nullptr, *m = nullptr;
  bool ok = false;
};
// A missing depth column does not clear ok, it just leaves z null. The start i0 is not checked
// here: the callers make it at least 0 and test the window's length before any value is read.
WindowColumns Columns(QZ_PSdata& s, int i0, bool depths) {
  WindowColumns c;
  const double* t = s.GetColumn(s.timeColumn);
  const double* x = s.GetColumn(s.xColumn);
  const double* y = s.GetColumn(s.yColumn);
  const double* z = depths ? s.GetColumn(s.zColumn) : nullptr;
  const double* m = s.GetColumn(s.magnitudeColumn);
  c.ok = t && x && y && m;
  if (!c.ok) return c;
  c.t = t + i0, c.x = x + i0, c.y = y + i0, c.z = z ? z + i0 : nullptr, c.m = m + i0;
  return c;
}

// Matches a part of the name, so the first column whose name contains the text wins; -1 if none
// does.
int FindColumn(const QZ_PSdata& s, const char* name) {
  for (int c = 0; c < s.GetColumnCount(); ++c)
    if (s.names[std::size_t(c)].find(name) != std::string::npos) return c;
  return -1;
}

}  // namespace tps_decluster

void QZ_GridEQ::BuildTpsDeclusterRows() {
  const int P = kPageTps;
  auto row = [&](int r, const char* c0, const std::string& a, const std::string& b,
                 const std::string& c) {
    SetCellText(P, r, 0, c0);
    SetCellText(P, r, 1, a);
    SetCellText(P, r, 2, b);
    SetCellText(P, r, 3, c);
  };
  Button(P, kTpsDistanceGrid, 0, "Dist..");
  SetCellText(P, kTpsDistanceGrid, 1, s_->spaceUnit);
  SetCellText(P, kTpsDistanceGrid, 2, "0.1, 10, *=2");
  Button(P, kTpsTimeGrid, 0, "Time..");
  SetCellText(P, kTpsTimeGrid, 1, s_->timeUnit);
  SetCellText(P, kTpsTimeGrid, 2, "0.0001, 100, *=2");
  SetCellText(P, 30, 0,
              "Non-parametric cascading\n"
              "Marsan and Lengline (2008), Science 319, 1076-1079");
  Button(P, kTpsNpInit, 0, "Init..");
  SetCellText(P, kTpsNpInit, 1, " ");
  row(kTpsNpDistance, "r", s_->spaceUnit, "0.1, 100, *=1.5", "");
  row(kTpsNpTime, "Time", s_->timeUnit, "0.1, 100, *=1.5", "");
  const int mc = s_->magnitudeColumn;
  const double mlo =
      mc >= 0 && std::size_t(mc) < s_->axisMin.size() ? s_->axisMin[std::size_t(mc)] : 0;
  const double mhi =
      mc >= 0 && std::size_t(mc) < s_->axisMax.size() ? s_->axisMax[std::size_t(mc)] : 9;
  // The magnitude bins start from the axis range widened to whole numbers: 1.7 to 6.3 gives "1, 7,
  // +=1". Without a magnitude column or its axis limits the range is 0 to 9.
  row(kTpsNpMagnitude, "M", "-",
      QString::asprintf("%d, %d, +=1", int(std::floor(mlo)), int(std::ceil(mhi))).toStdString(),
      "");
  SetCellText(P, 39, 0,
              "Declustering: link windows growing with magnitude\n"
              "Reasenberg (1985), J. Geophys. Res. 90, 5479-5495");
}

// Writes p[k] into row i0 + k and returns how many values went in, 0 when the series has no
// probability column. The first row is read from the page's window cell, so p must start at that
// row. The stored values then go on to the catalogue layer, if it holds earthquakes.
int QZ_GridEQ::StoreWindowProbabilities(const std::vector<double>& p, int mark) {
  const int col = tps_decluster::FindColumn(*s_, "Prob_trg");
  double* prob = col >= 0 ? s_->GetColumn(col) : nullptr;
  if (!prob) return 0;
  const int i0 = std::max(0, CellInt(kPageTps, kTpsWindow, 1));
  int written = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int r = i0 + int(k);
    if (r >= s_->GetRowCount()) break;
    // A value that is not finite leaves the row's earlier probability as it was and is not
    // counted.
    if (!std::isfinite(p[k])) continue;
    prob[r] = p[k];
    ++written;
  }
  s_->RecomputeColumnStats(col);
  // The catalogue layer's events take the stored probabilities.
  const std::size_t windowRows = p.size();
  QZ_GmapPs_* target = nullptr;
  QZ_GmapPs_* cause = nullptr;
  QZ_GeoProj* proj = nullptr;
  if (layers_ && layers_(target, cause, proj))
    if (auto* eq = dynamic_cast<QZ_GmapPs_EQ*>(target)) {
      // The array starts with the quakes' present probabilities, so those the call leaves alone
      // come back unchanged in the loop below.
      std::vector<float> e(eq->quakes.size());
      for (std::size_t k = 0; k < e.size(); ++k) e[k] = eq->quakes[k].probability;
      s_->StoreTriggerProbabilities(i0, i0 + int(std::min(p.size(), windowRows)) - 1, e.data(),
                                    int(e.size()));
      for (std::size_t k = 0; k < e.size(); ++k) eq->quakes[k].probability = e[k];
    }
  s_->triggerMark = mark;
  return written;
}

// Loads the window's events into the non-parametric model and then offers the kernel and Run rows.
// A length below 2 or past the end means all rows from i0 on; depths are asked for when the third
// window cell is 3 or more.
void QZ_GridEQ::TpsNonparamInit() {
  const int P = kPageTps;
  const int N = s_->GetRowCount();
  const int i0 = std::max(0, CellInt(P, kTpsWindow, 1));
  int nW = CellInt(P, kTpsWindow, 2);
  if (nW < 2 || i0 + nW > N) nW = N - i0;
  const tps_decluster::WindowColumns w =
      tps_decluster::Columns(*s_, i0, CellInt(P, kTpsWindow, 3) >= 3);
  if (!w.ok || nW < 2) return;
  if (!nonparam_) nonparam_ = std::make_unique<QZ_PointProc_Nonparam>();
  const int ok = nonparam_->SetEvents(s_->timeOrigin, s_->timeScale, w.t, w.x, w.y, w.z, w.m, nW);
  tsFilling_ = true;
  if (!ok) {
    SetCellText(P, kTpsNpInit, 1, kEtasOutOfMemoryText);
    platform::Log(platform::LogLevel::Warning, "%s (%d events)", kEtasOutOfMemoryText, nW);
    for (int c = 0; c < 4; ++c) SetCellText(P, kTpsNpRun, c, "");
    tps_->SetTextCell(0, kTpsNpRun);
    tsFilling_ = false;
    return;
  }
  SetCellText(
      P, kTpsNpInit, 1,
      QString::asprintf(w.z && nonparam_->Dimension() == 2 ? "n=%d, 2-D (one depth)" : "n=%d", nW)
          .toStdString());
  SetCellText(P, kTpsNpKernel, 0, "Start kernel");
  Choice(P, kTpsNpKernel, 1, {"0: democratical ", "1: theretical ", "2: previous run"}, 0);
  Button(P, kTpsNpRun, 0, "..Run..");
  SetCellText(P, kTpsNpRun, 1, "Iter=50");
  SetCellText(P, kTpsNpRun, 2, "eps=1e-8");
  SetCellText(P, kTpsNpRun, 3, "-");
  tsFilling_ = false;
  ShowRowHelps(P);
  nonparam_->spaceUnitText = s_->spaceUnit;
  nonparam_->timeUnitText = s_->timeUnit;
  nonparam_->description = s_->title + "\n" + s_->sourceTitle;
}

// Checks the page's input, then runs the iterations as a background job. While it runs the model
// belongs to the job and nonparam_ is null, so this method and TpsNonparamDo turn away; the end
// callback puts it back and calls TpsNonparamShow.
void QZ_GridEQ::TpsNonparamRun() {
  const int P = kPageTps;
  if (!nonparam_ || nonparam_->Count() < 1) {
    SetCellText(P, kTpsNpRun, 3, "Init.. first");
    return;
  }
  const int kernel = std::max(0, ChoiceIndex(P, kTpsNpKernel, 1));
  const std::string distance = CellText(P, kTpsNpDistance, 2), time = CellText(P, kTpsNpTime, 2),
                    magnitude = CellText(P, kTpsNpMagnitude, 2);
  // Bin texts beyond their limits are told, not cut.
  if (kernel == 0 || kernel == 1) {
    // Kernel 2 goes on from the previous run and keeps its bins, so the bin texts are neither
    // checked here nor set in the job.
    const std::string why = QZ_PointProc_Nonparam::CheckBins(distance, time, magnitude);
    if (!why.empty()) {
      SetCellText(P, kTpsNpRun, 3, why);
      platform::MessageBox::Show(why + ".");
      return;
    }
  }
  // The theoretical kernel: the fitted temporal ETAS model of the page.
  const bool theoretical = kernel == 1 && etas_ && etas_->Count() > 0;
  // Copied by value, so the job does not read etas_ from its own thread.
  const QZ_ETASPar rec = theoretical ? etas_->rec : QZ_ETASPar();
  const int iter = std::clamp(CellInt(P, kTpsNpRun, 1), 1, 100000);
  const double eps = CellValue(P, kTpsNpRun, 2);
  // The model goes with the run off the window's thread and comes back when
  // it ends (the page's other commands wait meanwhile).
  if (platform::BackgroundJob::Refuse()) return;
  // Refuse is asked before this move, so a refusal leaves the model in nonparam_. The unique
  // pointer sits in a shared one because the work and the end callback both need it, and a
  // copyable callback cannot capture a move-only value.
  auto model = std::make_shared<std::unique_ptr<QZ_PointProc_Nonparam>>(std::move(nonparam_));
  auto table = std::make_shared<QZ_MultiVarObj>();
  auto result = std::make_shared<int>(0);
  // Turns null if the page is destroyed while the job runs; the end callback then does nothing and
  // the model goes with its last shared holder.
  QPointer<QZ_GridEQ> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Declustering",
      [model, table, result, kernel, distance, time, magnitude, theoretical, rec, iter,
       eps](platform::JobControl& c) {
        QZ_PointProc_Nonparam& np = **model;
        // The job's control is lent for this run and taken back at its end, since the model
        // outlives it.
        np.control = &c;
        c.SetText("bins");
        if ((kernel == 0 || kernel == 1) && !np.SetBins(distance, time, magnitude)) {
          *result = -1;
        } else {
          if (theoretical) np.SetTheoreticalKernel(rec);
          c.SetText("iterations");
          *result = np.Iterate(iter, table.get(), kernel, eps);
        }
        np.control = nullptr;
      },
      [self, model, table, result](const platform::JobOutcome& o) {
        if (!self) return;
        self->nonparam_ = std::move(*model);
        self->TpsNonparamShow(*result, *table, o);
      },
      this);
  // If the job did not start, the model is moved back at once, or the events loaded by Init would
  // be lost.
  if (on)
    SetCellText(P, kTpsNpRun, 3, "Running: Stop (status bar) ends it");
  else
    nonparam_ = std::move(*model);
}

// Runs when the job ends. An error text comes first, then the result: negative for bins that were
// not set, 0 for iterations that failed, anything else for a usable model, which opens the Do row.
void QZ_GridEQ::TpsNonparamShow(int result, QZ_MultiVarObj& table,
                                const platform::JobOutcome& outcome) {
  const int P = kPageTps;
  if (!outcome.error.empty()) {
    SetCellText(P, kTpsNpRun, 3, "Failed: " + outcome.error);
    return;
  }
  if (result < 0) {
    SetCellText(P, kTpsNpRun, 3, "Error probably due to out of memory!!, Check parameters");
    return;
  }
  if (!result) {
    SetCellText(P, kTpsNpRun, 3,
                "Error probably due to out of memory!!, Decrease the number of events");
    for (int c = 0; c < 4; ++c) SetCellText(P, kTpsNpDo, c, "");
    return;
  }
  tsFilling_ = true;
  // The start kernel moves on to the previous run, so pressing Run again continues from this
  // result unless another is chosen.
  Choice(P, kTpsNpKernel, 1, {"0: democratical ", "1: theretical ", "2: previous run"}, 2);
  Button(P, kTpsNpDo, 0, "Do/Plot..");
  Choice(P, kTpsNpDo, 1,
         {"0: Ramd(r,t)", "1: r(t)", "2: Density(r)", "3: p/X/tD (m)", "4: show & update Omg",
          "5: GR", "6: Fractal", "7: <r>-time"},
         0);
  std::string note = QString::asprintf("Rt_0=%.4g", nonparam_->BackgroundPerTime()).toStdString();
  if (outcome.stopped)
    note =
        "Stopped by the user after " + std::to_string(table.dataRowCount) + " iterations, " + note;
  SetCellText(P, kTpsNpRun, 3, note);
  tsFilling_ = false;
  ShowRowHelps(P);
  if (table.dataRowCount > 0) owner_->ShowTable(table);
}

// Needs loaded events and at least one distance bin; while a job holds the model it returns at
// once. The choice numbers follow the list set in TpsNonparamShow.
void QZ_GridEQ::TpsNonparamDo(int choice) {
  const int P = kPageTps;
  if (!nonparam_ || nonparam_->Count() < 1 || nonparam_->DistanceBins() < 1) return;
  QZ_PointProc_Nonparam& np = *nonparam_;
  QZ_MultiVarObj table;
  int ok = 0;
  switch (choice) {
    case 0: ok = np.RateDensityTable(&table); break;
    case 1: ok = np.BackgroundRateTable(&table); break;
    case 2: ok = np.DistanceRateTable(&table); break;
    case 3: ok = np.MagnitudeDistributionTable(&table); break;
    case 4: {
      ok = np.TriggeringProbabilityTable(&table);
      std::vector<double> p(std::size_t(np.Count()));
      for (int j = 0; j < np.Count(); ++j) p[std::size_t(j)] = np.Omega(j);
      const int w = StoreWindowProbabilities(p, 2);
      SetCellText(P, kTpsNpDo, 3,
                  w ? QString::asprintf("%d stored", w).toStdString() : "No Prob_trg column");
      owner_->Redraw();
      break;
    }
    case 5: ok = np.MagnitudeFrequencyTable(&table, s_->GetMFdist()->Mc); break;
    case 6: ok = np.PairDistanceTable(&table); break;
    case 7: ok = np.MeanDistanceTable(&table); break;
    default: return;
  }
  if (ok) owner_->ShowTable(table);
}

// Stores one value per event of the window in the probability column and shows the clusters'
// table. The column is looked for first, so a series without one gets its message before any work
// is done.
void QZ_GridEQ::TpsLinkWindow() {
  const int P = kPageTps;
  const int col = tps_decluster::FindColumn(*s_, "Prob_trg");
  if (col < 0) {
    const char* why =
        "The link-window declustering writes into the series' \"Prob_trg\" column, and this "
        "series has none: open the catalogue as an earthquake catalogue to decluster it.";
    SetCellText(P, kTpsDecluster, 3, "No Prob_trg column");
    platform::MessageBox::Show(why);
    return;
  }
  const int N = s_->GetRowCount();
  const int i0 = std::max(0, CellInt(P, kTpsWindow, 1));
  int nW = CellInt(P, kTpsWindow, 2);
  // A window of one event is accepted here, unlike in TpsNonparamInit, which needs two.
  if (nW < 1 || i0 + nW > N) nW = N - i0;
  if (nW < 1) return;
  const tps_decluster::WindowColumns w =
      tps_decluster::Columns(*s_, i0, CellInt(P, kTpsWindow, 3) >= 3);
  if (!w.ok) return;
  QZ_PointProc_Cluster2000 d;
  if (!d.SetEvents(s_->timeOrigin, s_->timeScale, w.t, w.x, w.y, w.z, w.m, nW)) return;
  d.xk = float(CellValue(P, 40, 1));
  d.rfact = float(CellValue(P, 40, 2));
  d.tauMin = float(CellValue(P, 41, 1));
  d.tauMax = float(CellValue(P, 41, 2));
  // Kept below 1: a typed 1 becomes 0.999999, a negative value 0.
  d.P = float(std::clamp(CellValue(P, 42, 1), 0.0, 0.999999));
  // Starts at 0, so an event that Decluster leaves unwritten does not count as dependent.
  std::vector<double> out(std::size_t(nW), 0.0);
  QZ_MultiVarObj table;
  d.Decluster(out.data(), &table);
  StoreWindowProbabilities(out, 2);
  int dependent = 0;
  for (double v : out) dependent += v > 0.5;
  SetCellText(P, kTpsDecluster, 3,
              QString::asprintf("clusters=%d, dependent=%d of %d", d.ClusterCount(), dependent, nW)
                  .toStdString());
  owner_->ShowTable(table);
  owner_->Redraw();
}

// The bin texts are read from the page at each call, so edited bins take effect without a new fit.
void QZ_GridEQ::TpsDerivedTable(int choice) {
  const int P = kPageTps;
  QZ_MultiVarObj table;
  int ok = 0;
  if (choice == 0)
    ok = etas_->MagnitudeFrequencyTable(CellText(P, kTpsGR, 2), s_->GetMFdist()->Mc, &table);
  else if (choice == 1)
    ok = etas_->PairDistanceTable(CellText(P, kTpsDistanceGrid, 2), &table);
  else if (choice == 2)
    ok = etas_->MeanDistanceTable(CellText(P, kTpsDistanceGrid, 2), CellText(P, kTpsTimeGrid, 2),
                                  &table);
  else
    return;
  if (!ok) {
    SetCellText(P, kTpsPlot, 3,
                etas_->HasPositions() ? kEtasOutOfMemoryText : "Set.. the data first");
    return;
  }
  SetCellText(P, kTpsPlot, 3, "");
  owner_->ShowTable(table);
}

// Draws the residual analysis of a fitted model into box and returns the model's window count, or
// 0 with a blank white pane if there are no events.
int QZ_DrawResidualPane(QPainter& p, const QRectF& box, QZ_SelfExcite& model) {
  p.fillRect(box, Qt::white);
  const int n = model.Count();
  if (n < 1) return 0;
  // Logical units (0.01 mm, y up): two panels of 3000 with their magnitude
  // strips and axes, the parameter text below, and for the exponential
  // kernels (types 2 to 5) the response function at the right.
  const bool kernel = model.rec.type >= 2 && model.rec.type <= 5;
  const int W = 12000, H = 3000, right = kernel ? 7000 : 0;
  platform::DC dc(&p);
  // Both axes scale on their own to fill the box. The negative viewport height turns y upwards:
  // 500 lies at the top edge and 500 - 17500 = -17000 at the bottom. Across, the units start at
  // -2500 and span 17000, or 24000 with the kernel panel.
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  dc.SetWindowOrg(-2500, 500);
  dc.SetWindowExt(W + 5000 + right, 17500);
  dc.SetViewportOrg(int(box.left()), int(box.top()));
  dc.SetViewportExt(int(box.width()), -int(box.height()));
  const std::vector<double>& num = model.EventNumbers();
  // Typed ranges stay; otherwise they follow the data: a last event number of 123.4 gives an upper
  // end of 124, and the floor of 1 keeps the range from being empty.
  if (!model.plotRangesTyped) {
    model.nRange[0] = 0, model.nRange[1] = n;
    model.nTRange[0] = 0;
    model.nTRange[1] = std::max(1, int(std::ceil(num.empty() ? n : num.back())));
  }
  float mMin = 1e9f, mMax = -1e9f;
  for (int i = 0; i < n; ++i) {
    const float m = float(model.MagnitudeAboveMc(i) + model.rec.Mc);
    mMin = std::min(mMin, m), mMax = std::max(mMax, m);
  }
  // Whole magnitudes around the data; the small addition lifts a whole maximum to the next one, so
  // events that are all of 3.0 give 3 to 4 instead of an empty range.
  mMin = std::floor(mMin), mMax = std::ceil(mMax + 1e-6f);
  model.DrawResidualAnalysis(&dc, 0, 0, W, H, mMin, mMax);
  if (kernel) model.DrawKernel(&dc, W + 3000, -H, 5000, 4000);
  return model.WindowCount();
}

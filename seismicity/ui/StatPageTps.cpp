// The " TPS/Decluster " page of the statistics sheet: a window of events
// loaded into the ETAS model, its fit and stochastic declustering; the
// non-parametric and link-window rows are in StatPageTpsDecluster.cpp.
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/MultiVar.h"
#include "maplayers/GmapPsEq.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity/Etas.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/SelfExciteExt.h"
#include "app/SpaceTimeView.h"
#include "seismicity/ui/GridTPS.h"
#include "app/QZ_Frame.h"
#include "seismicity/ui/StatDialog.h"

namespace {
// Tied to a scope, so that the early returns of RunTPS restore the cursor too. Qt stacks override
// cursors, so each set needs exactly one restore.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
// The format must hold one floating-point conversion, as v is the single argument.
QString Fmt(const char* f, double v) { return QString::asprintf(f, v); }
}  // namespace

// Replaces the probabilities in p by the layer's result and returns how many of them are then
// exactly 1.
int QZ_GridEQ::DeclusterProbabilities(std::vector<float>& p) {
  // The catalogue layer's declustering, on a scratch list of events.
  QZ_GmapPs_EQ scratch("", "decluster");
  // One scratch event per value; the results are read back by index, so quake i has to stay the
  // partner of p[i].
  scratch.quakes.resize(p.size());
  // The finite test comes first because clamp would let a NaN through. NaN and infinities become
  // 0, and 1.2 becomes 1.
  for (size_t i = 0; i < p.size(); ++i)
    scratch.quakes[i].probability = std::isfinite(p[i]) ? std::clamp(p[i], 0.0f, 1.0f) : 0.0f;
  scratch.Decluster();
  int ones = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    p[i] = scratch.quakes[i].probability;
    // An exact comparison: 0.99 does not count.
    ones += p[i] == 1.0f;
  }
  return ones;
}

// Needs the series, its M-F object and the ETAS model, whose values fill the cells. The grid is
// filled completely before it becomes a tab.
void QZ_GridEQ::BuildTps() {
  const int P = kPageTps;
  tps_ = new QZ_GridTPS(this, kPageTps, this);
  tps_->ResetPage(90, 5);
  tps_->SetColWidth(3, 200);
  // Marks the writes that follow as the program's own and not the user's edits; it is lowered
  // again before the fit results are shown.
  tsFilling_ = true;
  auto cells = [&](int r, const char* c0, const QString& a, const QString& b, const QString& c) {
    SetCellText(P, r, 0, c0);
    SetCellText(P, r, 1, a.toStdString());
    SetCellText(P, r, 2, b.toStdString());
    SetCellText(P, r, 3, c.toStdString());
  };
  QZ_MFdist* mf = s_->GetMFdist();
  tps_->SetPageTitle(0, "Declustering and 4-Dimentional correlation analysis");
  // The default window is the whole series from event 0, in three dimensions.
  cells(kTpsWindow, "i0,nWin,nDim", "0", QString::number(s_->GetRowCount()), "3");
  cells(2, "M.Evt Flg | Mc", "0", "6", "");
  cells(3, "A.Evt Flg | Mc", "0", "4", "");
  cells(kTpsSet, "Setdata", "", "", "");
  Button(P, kTpsSet, 1, "Set..");
  tps_->SetPageTitle(5, "Descretization of distance, time and magnitude");
  cells(kTpsGR, "G-R(N-m)..", Fmt("Mc=%.2f", mf->Mc),
        QString::asprintf("M=%.1f, %.1f, +=%.2f", mf->M0, mf->M1, 0.1), "lgNmx=5");
  Button(P, kTpsGR, 0, "G-R(N-m)..");
  // Until the user types an Mc, "Set.." and "G-R(N-m).." estimate it from the window.
  tpsMcTyped_ = false;
  cells(kTpsSim, " ", Fmt("b=%.2f", etas_->rec.b), Fmt("Mmax=%.2f", etas_->rec.MmaxSim), " ");
  // The M-F object's symbol.
  tps_->SetList(0, kTpsSim, "0: Circle\n1: Dia\n2: H.Dia\n3: Triangle\n4: Square\n5: +\n",
                mf->symbol);
  tps_->SetPageTitle(11,
                     "Declustering by ETAS, R(t) = R0(t) + sum{K*exp[alfa(M-mc)]/(t+c)^(p)}\n"
                     "Zhuang, Ogata and Vere-Jones (2002), J. Am. Stat. Assoc. 97, 369-380");
  tps_->SetRowHeight(11, 40);
  Button(P, kTpsEtasIndex, 0, "indS,indE..");
  SetCellText(P, kTpsEtasIndex, 3, "-");
  SetCellText(P, kTpsEtasModel, 0, "Model");
  {
    QStringList types;
    for (int t = 0; t < QZ_ETASPar::kTypeCount; ++t) types << QZ_ETASPar::TypeName(t);
    // The clamp keeps the list on an existing entry if the record holds a type outside it.
    Choice(P, kTpsEtasModel, 1, types, std::clamp(etas_->rec.type, 0, QZ_ETASPar::kTypeCount - 1));
    tps_->JoinCells(1, kTpsEtasModel, 3, kTpsEtasModel);
  }
  Button(P, kTpsAIC, 0, "AIC=");
  Button(P, kTpsMinAIC, 0, "minAIC..");
  {
    // The optimiser of both pages' fits (the model is shared), and the
    // tolerance.
    etas_->optimiser = 1;
    // The position in this list is not the optimiser's code: entries 4 and 5 stand for codes 5 and
    // 9, which OnTpsChoice translates. The entry selected at the start, 1, is Powell in both
    // numberings.
    Choice(P, kTpsMinAIC, 1,
           {"0: DFP", "1: Powell", "2: Hooke", "3: SPSA", "5: SPSA+Powell", "9: Grid Search"}, 1);
    tps_->JoinCells(1, kTpsMinAIC, 2, kTpsMinAIC);
    SetCellText(P, kTpsMinAIC, 3, QString::asprintf("eps=%g", etas_->rec.eps).toStdString());
  }
  // The plot ranges of the residual analysis.
  {
    // Taken from the model, so that a rebuilt page shows the ranges in use.
    const QZ_SelfExcite& e = *etas_;
    cells(kTpsGRange, "gAmx | gTmx", Fmt("gAmx=%g", e.gAmx), Fmt("gTmx=%g", e.gTmx), "-");
    cells(kTpsPlotRange, "Range", QString::asprintf("n=%d, %d", e.nRange[0], e.nRange[1]),
          QString::asprintf("nT=%d, %d", e.nTRange[0], e.nTRange[1]),
          QString::asprintf("Lamd=%d, %d", e.lamdRange[0], e.lamdRange[1]));
    SetCellText(P, kTpsGRange, 4, "Ranges of G-function for plot");
    SetCellText(P, kTpsPlotRange, 4, "Ranges of Evt#, Tran T. and Log(Lamda) for plot");
  }
  cells(40, "xk, rf", "0.5", "10", " ");
  cells(41, "tmi, tmx", "1", "10", " ");
  cells(42, "P", "0.95", "", " ");
  BuildTpsDeclusterRows();
  BuildTpsCorrelationRows();
  Button(P, kTpsDecluster, 0, "Run..");
  Choice(P, kTpsDecluster, 1, {"0: declustering"}, 0);
  tsFilling_ = false;
  ShowFitResult();
  BuildETASSection();
  ShowRowHelps(kPageTps);
  tabs_->addTab(tps_, " TPS/Decluster ");
}

// Column 0 holds names and buttons and is closed in every row. Without a model the index cells are
// closed too.
bool QZ_GridEQ::TpsCellEditable(int row, int col) const {
  if (col <= 0) return false;
  // Time-varying backgrounds are estimated over every loaded event: the
  // index cells then show the whole range and cannot be edited.
  if (row == kTpsEtasIndex && (col == 1 || col == 2)) return etas_ && etas_->rec.type < 16;
  return true;
}

void QZ_GridEQ::OnTpsChoice(int row, int col, int k) {
  if (k < 0) return;
  if (row == kTpsEtasModel && col == 1) {
    // Choosing the current type again must not rebuild the rows of the ETAS section.
    if (k == etas_->rec.type) return;
    etas_->rec.type = k;
    ShowFitResult();
    BuildETASSection();
    if (k >= 16) {
      // The target becomes every loaded event: with 500 of them the cells show 0 and 499, and an
      // empty model gives 0 and 0.
      etas_->SetTargetWindow(0, std::max(etas_->Count() - 1, 0));
      tsFilling_ = true;
      SetCellText(kPageTps, kTpsEtasIndex, 1, "0");
      SetCellText(kPageTps, kTpsEtasIndex, 2, std::to_string(std::max(etas_->Count() - 1, 0)));
      tsFilling_ = false;
    }
    // Runs for every new type, so the index cells close on a change to type 16 or above and open
    // again on the way back.
    for (int c = 1; c <= 2; ++c)
      tps_->SetCellEditable(c, kTpsEtasIndex, TpsCellEditable(kTpsEtasIndex, c) ? 1 : 0);
  } else if (row == kTpsSim && col == 0) {
    if (k <= 5) s_->GetMFdist()->symbol = k;
  } else if (row == kTpsMinAIC && col == 1) {
    // The optimiser of both pages' fits (the model is shared).
    static const int kOptimisers[] = {0, 1, 2, 3, 5, 9};
    // Turns the list position into the optimiser's code, so position 4 sets 5. The table must
    // match the list made in BuildTps.
    if (k < 6) etas_->optimiser = kOptimisers[k];
  }
}

// Takes a typed cell into the object it belongs to. Most values are checked first, and a refused
// one is replaced by the text of the value still in force, so that cell and model agree.
void QZ_GridEQ::OnTpsEdit(int row, int col) {
  if (col == 0) return;
  // The main- and after-event settings and the distance and time grids of
  // the 4-D correlation.
  if (row == 2 || row == 3 || row == 53 || row == 54) correlationDirty = 1;
  if (row >= kTpsEtasFirstPar && row < kTpsEtasFirstPar + 5)
    ReadEtasParameters(kPageTps, row, kTpsEtasFirstPar);
  // A tolerance that is not a positive number is not taken.
  if (row == kTpsMinAIC && col == 3) {
    const double eps = CellValue(kPageTps, row, col);
    // The upper limit leaves out tolerances of 1 and more, and a NaN fails both comparisons; the
    // former tolerance then stays.
    if (eps > 0 && eps < 1) etas_->rec.eps = eps;
  }
  const int P = kPageTps;
  float v[6];
  const int got = QZ_GridTPS::ParseCellNumbers(CellText(P, row, col), v);
  // Writes the old text back with the filling flag up, so that the correction is not taken for
  // another edit. The flag's former value is restored, as this may run inside a fill.
  auto refuse = [&](const char* why, const std::string& keep) {
    platform::MessageBox::Show(why);
    const bool was = tsFilling_;
    tsFilling_ = true;
    SetCellText(P, row, col, keep);
    tsFilling_ = was;
  };
  QZ_MFdist* mf = s_->GetMFdist();
  if (row == kTpsGR && col == 1) {
    // A typed Mc is the one "Set.." and "G-R(N-m).." use from then on.
    if (got == 1 && v[0] > -10 && v[0] < 10) {
      // Accepted between -10 and 10, both excluded, and just when the cell holds a single number.
      mf->Mc = v[0];
      tpsMcTyped_ = true;
    } else {
      refuse("Mc is one magnitude, e.g. Mc=2.5.", Fmt("Mc=%.2f", mf->Mc).toStdString());
    }
  } else if (row == kTpsGR && col == 2) {
    const std::string text = CellText(P, row, col);
    // In "M=2.0, 8.0, +=0.2" the step is parsed from "=0.2" on. Without "+=" it is 0.1; an
    // unreadable step becomes -1, which the test below refuses.
    const std::size_t plus = text.find("+=");
    float st[6];
    const double step =
        plus == std::string::npos
            ? 0.1
            : (QZ_GridTPS::ParseCellNumbers(text.substr(plus + 1), st) == 1 ? st[0] : -1.0);
    // The range must fit the fixed number of bins: 2.0 to 8.0 by 0.2 needs 30. More than two
    // numbers are allowed because the step is among them.
    if (got >= 2 && v[1] > v[0] && step > 0 && (v[1] - v[0]) / step <= QZ_MFdist::kBins) {
      mf->M0 = v[0], mf->M1 = v[1], mf->dM = float(step);
    } else {
      refuse("The M-F range is \"M=lowest, highest, +=step\" with highest above lowest.",
             QString::asprintf("M=%.1f, %.1f, +=%.2f", mf->M0, mf->M1, mf->dM).toStdString());
    }
  } else if (row == kTpsGRange) {
    // Cell 3 of this row takes a single number as the top of the Lamd range and puts the bottom 5
    // below it: 3 gives -2 to 3.
    QZ_SelfExcite& e = *etas_;
    if (col == 1 && got == 1 && v[0] > 0)
      e.gAmx = v[0];
    else if (col == 2 && got == 1 && v[0] > 0)
      e.gTmx = v[0];
    else if (col == 3 && got == 1)
      e.lamdRange[0] = int(std::lround(v[0])) - 5, e.lamdRange[1] = int(std::lround(v[0]));
    else if (col >= 1 && col <= 3)
      refuse("A plot range here is one positive number.",
             col == 1   ? Fmt("gAmx=%g", e.gAmx).toStdString()
             : col == 2 ? Fmt("gTmx=%g", e.gTmx).toStdString()
                        : std::string("-"));
    owner_->Redraw();
  } else if (row == kTpsPlotRange && col >= 1 && col <= 3) {
    QZ_SelfExcite& e = *etas_;
    // Points into the model, so the assignment below changes the plot range directly and a refusal
    // prints the values still stored there.
    int* range = col == 1 ? e.nRange : col == 2 ? e.nTRange : e.lamdRange;
    const char* names[3] = {"n=%d, %d", "nT=%d, %d", "Lamd=%d, %d"};
    if (got == 2 && v[1] > v[0]) {
      range[0] = int(std::lround(v[0])), range[1] = int(std::lround(v[1]));
      // Marks typed ranges for n and nT; the Lamd range does not set it.
      if (col <= 2) e.plotRangesTyped = true;
      owner_->Redraw();
    } else {
      refuse("A plot range is two whole numbers, the lower first.",
             QString::asprintf(names[col - 1], range[0], range[1]).toStdString());
    }
  }
}

// Sends a click to its command. The order matters: rows that do not need loaded ETAS events come
// first, then the test for an empty model, then the rows that work on its events.
void QZ_GridEQ::RunTPS(int row, int col) {
  if (!s_ || s_->GetRowCount() == 0 || buildState <= 0) return;
  // The page waits for the running computation (which may be fitting its model).
  if (platform::BackgroundJob::Refuse()) return;
  const int P = kPageTps;
  const int N = s_->GetRowCount();
  // The non-parametric model and the link windows take the window of row 1
  // themselves.
  if ((row == kTpsCorrDo || row == kTpsCorrPlot) && col == 0) {
    TpsCorrelation(row);
    return;
  }
  if ((row == kTpsLenInit || row == kTpsLenRun) && col == 0) {
    TpsCorrelationLength(row);
    return;
  }
  if (row == kTpsNpInit || row == kTpsNpRun || row == kTpsNpDo || row == kTpsDecluster) {
    if (col != 0) return;
    WaitCursor wait;
    if (row == kTpsNpInit)
      TpsNonparamInit();
    else if (row == kTpsNpRun)
      TpsNonparamRun();
    else if (row == kTpsNpDo)
      TpsNonparamDo(ChoiceIndex(P, kTpsNpDo, 1));
    else
      TpsLinkWindow();
    return;
  }
  QZ_MFdist* mf = s_->GetMFdist();
  if (row == kTpsSet) {
    int i0 = std::max(0, CellInt(P, kTpsWindow, 1));
    int nW = CellInt(P, kTpsWindow, 2);
    // A missing or too small count means all events of the series.
    if (nW < 2) nW = N;
    // A window past the end is corrected in the cells but not loaded, so the user sees the new
    // values and has to press "Set.." again. With 1000 events, i0=900 and nW=200 become 0 and 200;
    // nW=1500 becomes 1000.
    if (N < i0 + nW) {
      if (N < nW) nW = N;
      if (N < i0 + nW) i0 = 0;
      SetCellText(P, kTpsWindow, 1, QString::asprintf("i0=%d", i0).toStdString());
      SetCellText(P, kTpsWindow, 2, QString::asprintf("nW=%d", nW).toStdString());
      return;
    }
    WaitCursor wait;
    const double* m = s_->GetColumn(s_->magnitudeColumn);
    const double dm = s_->dMSetting > 0 ? s_->dMSetting : 0.1;
    // A typed Mc is kept. Otherwise it is estimated from this window, and before Compute, which
    // works on the object that holds it.
    if (!tpsMcTyped_) mf->Mc = float(QZ_MFdist::McGoodnessOfFit(m + i0, nW, dm, 90));
    mf->Compute(m + i0, nW);
    LoadEtasWindow(i0, nW, CellInt(P, kTpsWindow, 3) >= 3);
    etas_->rec.b = mf->bML;
    // The magnitude at which lgN = a - b*M reaches one event: a=5 and b=1 give 5. A b that is not
    // positive gives 0 in place of a division.
    etas_->rec.MmaxSim = mf->bML > 0 ? mf->aML / mf->bML : 0;
    SetCellText(P, kTpsGR, 1, Fmt("Mc=%.2f", mf->Mc).toStdString());
    SetCellText(P, kTpsSim, 1, Fmt("b=%.2f", etas_->rec.b).toStdString());
    SetCellText(P, kTpsSim, 2, Fmt("Mmax=%.2f", etas_->rec.MmaxSim).toStdString());
    ShowFitResult();
    // The window has changed, so correlation results of the former one no longer apply.
    correlationDirty = 1;
    owner_->SetTpsMode(kPlotMagnitudeFrequency);
    owner_->Redraw();
    return;
  }
  if (row == kTpsGR && col == 0) {
    TpsGutenbergRichter();
    return;
  }
  // All rows below read the model's events, so without any the click ends in a hint beside the
  // row.
  if (etas_->Count() == 0) {
    SetCellText(P, row, 3, "Set.. the data first");
    return;
  }
  WaitCursor wait;
  if (row == kTpsEtasIndex) {
    // An index outside the loaded events falls back to its end of the range: with 500 events, 600
    // as the last index becomes 499.
    int s = CellInt(P, row, 1), e = CellInt(P, row, 2);
    if (s < 0 || s >= etas_->Count()) s = 0;
    if (e < 0 || e >= etas_->Count()) e = etas_->Count() - 1;
    etas_->SetTargetWindow(s, e);
    ShowFitResult();
  } else if (row == kTpsEtasFirstPar + 3) {
    if (col == 3 && etas_->rec.type >= 6) EtasResetParameters(P);
  } else if (row == kTpsAicC) {
    if (col == 0) EtasGridSearchC(P);
  } else if (row == kTpsAIC || row == kTpsMinAIC) {
    // Read again here, so that indices typed since the last press of "indS,indE.." count for this
    // fit.
    etas_->SetTargetWindow(CellInt(P, kTpsEtasIndex, 1), CellInt(P, kTpsEtasIndex, 2));
    if (etas_->rec.type >= 15 && etas_->rec.type <= 18) {
      // "AIC=" refits with the smoothing value of row 20, "minAIC.." scans
      // its range; the forcing-rate table is shown.
      EtasForcingFit(P, row == kTpsMinAIC, [this] { BuildTpsResultRows(); });
      return;
    }
    // Both buttons fit; "AIC=" leaves the parameter rows as they were.
    if (!ConfirmLongFit(etas_->WindowCount())) {
      SetCellText(P, kTpsAIC, 3, "Fit not run: reduce the window (index range)");
      return;
    }
    // A local copy of the choice, captured by value because the second function below runs after
    // the fit, when the row of this click is gone.
    const bool showFit = row == kTpsMinAIC;
    // The first function does the computing and touches just the model it is handed. Everything
    // that writes cells or etas_ is in the second one, which receives the AIC.
    FitOffThread(
        "ETAS fit", P, kTpsAIC, [](QZ_SelfExcite_Ext& e) { return e.FitML(1, 1); },
        [this, P, showFit](double aic) {
          etas_->rec.AIC = aic;
          SetCellText(P, kTpsAIC, 1, QString::asprintf("%.2f", aic).toStdString());
          SetCellText(P, kTpsAIC, 3, EtasFitOutcomeText());
          if (showFit) ShowFitResult();
          // The rows come before TpsDo because building them empties cell 3 of the "Do/Plot.."
          // row, where TpsDo then writes its counts.
          BuildTpsResultRows();
          TpsDo(0);  // the cumulative count against the model's
        });
  } else if (row == kTpsDo) {
    TpsDo(ChoiceIndex(P, kTpsDo, 1));
  } else if (row == kTpsPlot) {
    TpsDerivedTable(ChoiceIndex(P, kTpsPlot, 1));
  } else if (row == kTpsRun) {
    TpsRunGo(ChoiceIndex(P, kTpsRun, 1));
  }
}

// "G-R(N-m).." of row 8: the b-value of the window with the Mc of the row,
// the plot's height from "lgNmx=", b, Mmax and Mc into the ETAS model.
void QZ_GridEQ::TpsGutenbergRichter() {
  const int P = kPageTps, N = s_->GetRowCount();
  // Kept inside the series; the inner maximum keeps the upper limit from falling below 0 when
  // there are no rows.
  const int i0 = std::clamp(CellInt(P, kTpsWindow, 1), 0, std::max(N - 1, 0));
  int nW = CellInt(P, kTpsWindow, 2);
  // Unlike "Set..", an overlong window is cut at the end of the series and used at once: with 1000
  // events, i0=900 and nW=200 count 100 events.
  if (nW < 2 || i0 + nW > N) nW = N - i0;
  const double* m = s_->GetColumn(s_->magnitudeColumn);
  if (!m || nW < 2) return;
  QZ_MFdist* mf = s_->GetMFdist();
  const double dm = s_->dMSetting > 0 ? s_->dMSetting : 0.1;
  if (!tpsMcTyped_) mf->Mc = float(QZ_MFdist::McGoodnessOfFit(m + i0, nW, dm, 90));
  // The window's count and summary record through the series; a window of
  // fewer than ten events is counted alone.
  if (!s_->RangeBValue(i0, i0 + nW - 1)) mf->Compute(m + i0, nW);
  const int decades = CellInt(P, kTpsGR, 3);
  // "lgNmx=5" fixes the plot at five decades; a value outside 1 to 20 leaves the former height.
  if (decades >= 1 && decades <= 20) mf->fixedDecades = decades;
  etas_->rec.b = mf->bML;
  etas_->rec.MmaxSim = mf->bML > 0 ? mf->aML / mf->bML : 0;
  // The new b, Mmax and Mc reach the model's record while its loaded events stay, as no window is
  // loaded here.
  etas_->rec.Mc = mf->Mc;
  tsFilling_ = true;
  SetCellText(P, kTpsGR, 1, Fmt("Mc=%.2f", mf->Mc).toStdString());
  SetCellText(P, kTpsSim, 1, Fmt("b=%.2f", etas_->rec.b).toStdString());
  SetCellText(P, kTpsSim, 2, Fmt("Mmax=%.2f", etas_->rec.MmaxSim).toStdString());
  tsFilling_ = false;
  owner_->SetTpsMode(kPlotMagnitudeFrequency);
  owner_->Redraw();
}

// Returns -1 for a page without a grid and for a cell that is not a list, so callers must treat a
// negative index as no choice. The grid takes column before row, the reverse of the arguments
// here.
int QZ_GridEQ::ChoiceIndex(int page, int row, int col) {
  if (QZ_GridTPS* g = Grid(page))
    return g->QuickGetCellType(col, row) == platform::kGridDropList ? g->ListIndex(col, row) : -1;
  return -1;
}

// Runs again after each fit. The smoothing row is filled just when its name is empty, so a typed
// value survives, while the lists below go back to entry 0.
void QZ_GridEQ::BuildTpsResultRows() {
  const int P = kPageTps;
  tsFilling_ = true;
  // The smoothing of the forcing-rate models (half window of the moving
  // window, the spline's dimension) for the Monte-Carlo refits.
  if (CellText(P, kTpsSmoothing, 0).empty()) {
    SetCellText(P, kTpsSmoothing, 0, "ne_2");
    SetCellText(P, kTpsSmoothing, 1, QString::asprintf("ne_2=%d", etas_->rec.ne_2).toStdString());
  }
  // The position of a line is the number handed to TpsDo, TpsDerivedTable or TpsRunGo. Moving a
  // line without its branch there would start another command.
  struct RowDef {
    int row;
    const char* name;
    QStringList lines;
  } rows[] = {
      {kTpsDo,
       "Do/Plot..",
       {"0: Ramda vs time", "1: Forcing rate vs time", "2: Omg vs i", "3: Update Omg data field",
        "4: Send ETAS pars 2 [SimEqs]"}},
      {kTpsPlot,
       "Plot..",
       {"0: GR (num vs magnitude)", "1: Fractal (num pairs vs r)", "2: <r> vs time"}},
      {kTpsRun, "Run/Go..", {"0: Set EATAS 2 [SimEQs]", "1: 1 Simulation", "2: MC simulation"}}};
  for (const RowDef& d : rows) {
    Button(P, d.row, 0, d.name);
    Choice(P, d.row, 1, d.lines, 0);
    // Puts "nMC=100" back into the run row, also over a typed count, and clears the outcome texts
    // of the other two.
    SetCellText(P, d.row, 3, d.row == kTpsRun ? "nMC=100" : "");
  }
  tsFilling_ = false;
  ShowRowHelps(P);
}

void QZ_GridEQ::TpsDo(int choice) {
  const int P = kPageTps;
  QZ_SelfExcite& e = *etas_;
  // The window lies inside the loaded events: w is the index of its first event in the model's
  // arrays, n its length.
  const int w = e.WindowFirst(), n = e.WindowCount();
  if (n < 1) return;
  if (choice < 0) return;
  if (choice == 4) return;  // the simulation layer takes its record itself
  const std::vector<double>& t = e.Times();
  if (choice == 1) {
    // The current forcing rate (no refit) at every loaded event and its
    // cumulative count by the trapezoid rule.
    const int N = e.Count();
    const std::vector<double>& R0t = e.rec.R0t;
    // The stored rates are used when there is one for each loaded event; otherwise the constant
    // rate p0 stands for all of them.
    const bool perEvent = int(R0t.size()) == N;
    std::vector<double> v[4];
    for (auto& x : v) x.resize(std::size_t(N));
    for (int i = 0; i < N; ++i) {
      const std::size_t j = std::size_t(i);
      v[0][j] = t[j];
      v[1][j] = i;
      v[2][j] = perEvent ? R0t[j] : e.rec.p0;
      // Rates of 2 and 4 at times 1 and 1.5 add (2 + 4) * 0.5 / 2 = 1.5 events. The sum starts at
      // 0 at the first event and relies on the one before, so the loop must run in order.
      v[3][j] = i == 0 ? 0.0 : v[3][j - 1] + (v[2][j] + v[2][j - 1]) * (t[j] - t[j - 1]) / 2;
    }
    // Plain pointers into the vectors, which therefore must not be resized from here on.
    double* c[4] = {v[0].data(), v[1].data(), v[2].data(), v[3].data()};
    const char* names[] = {"time", "#", "R0(t)", "f.s."};
    QZ_MultiVarObj table;
    if (N < 1 || !table.Allocate(4, N)) return;
    table.SetColumns(c, 4, N, names, nullptr);
    table.dataRowCount = N;
    table.headerCount = 1;
    const QZ_ETASPar& r = e.rec;
    if (r.type == 15)
      table.header[0] = "Time-varying forcing rate (SPLINE):";
    else if (r.type == 16 || r.type == 17)
      table.header[0] =
          QString::asprintf("Time-varying forcing rate: ne_2=%d", r.ne_2).toStdString();
    else if (r.type == 18)
      table.header[0] =
          QString::asprintf("Time-varying forcing rate The best: ne_2=%d", r.ne_2).toStdString();
    SetCellText(P, kTpsDo, 3,
                QString::asprintf("f.s.=%.1f", v[3][std::size_t(N - 1)]).toStdString());
    owner_->ShowTable(table);
    return;
  }
  std::vector<double> mags(std::size_t(e.Count()));
  // Filled for all loaded events and not just the window, because EtasIntensity gets the arrays
  // from their start together with an index into them.
  for (int i = 0; i < e.Count(); ++i) mags[std::size_t(i)] = e.MagnitudeAboveMc(i);
  QZ_MultiVarObj table;
  if (choice == 0) {
    // The observed cumulative count of the window against the model's
    // (the integrated intensity), and the intensity at each event.
    e.TransformedTimes();
    // Read after TransformedTimes, which brings the model's numbers up to the current parameters.
    const std::vector<double>& model = e.EventNumbers();
    std::vector<double> v[4];
    double* c[4];
    for (int k = 0; k < 4; ++k) v[k].resize(std::size_t(n)), c[k] = v[k].data();
    for (int k = 0; k < n; ++k) {
      // k counts within the window and i within the loaded events: with a window starting at 100,
      // row 0 shows event 100.
      const int i = w + k;
      c[0][k] = t[std::size_t(i)];
      c[1][k] = k;
      c[2][k] = model[std::size_t(i)];
      c[3][k] = EtasIntensity(i, t[std::size_t(i)], t.data(), mags.data(), e.rec);
    }
    const char* names[] = {"Time", "N(t)", "N_model(t)", "Lamda(t)"};
    if (!table.Allocate(4, n)) return;
    table.SetColumns(c, 4, n, names, nullptr);
    table.dataRowCount = n;
    table.headerCount = 1;
    table.header[0] = "Cumulative number of events and the model's: " + e.DescribeParameters();
    SetCellText(
        P, kTpsDo, 3,
        QString::asprintf("N=%d, model=%.1f", n - 1, model[std::size_t(w + n - 1)]).toStdString());
    owner_->ShowTable(table);
    // The vectors are given away last, since c points into them and the table was filled through
    // c.
    owner_->TpsPane()->SetCountCurves(std::move(v[0]), std::move(v[1]), std::move(v[2]));
    // The plot keeps this pointer and reads the model at each paint, so it follows later changes,
    // and the model has to outlive the plot.
    QZ_SelfExcite* fitted = etas_;
    owner_->TpsPane()->SetResidualPlot(
        [fitted](QPainter& p, const QRectF& box) { return QZ_DrawResidualPane(p, box, *fitted); });
    owner_->SetTpsMode(kPlotEtasCount);
    owner_->Redraw();
    return;
  }
  // Stochastic declustering: each event's probability of being triggered
  // under the fitted model, with the cumulative numbers of triggered and
  // background events.
  if (choice == 3 && etasSimulated_) {
    // Simulated events have no rows in the series, so their probabilities must not be stored
    // there.
    SetCellText(P, kTpsDo, 3, "Set.. the data first (the model holds simulated events)");
    return;
  }
  // Stays empty unless the values are to be stored. It then spans the rows from the loaded
  // window's first one to the end of the series, 800 for 1000 rows and an offset of 200, with NaN
  // in the rows that get no probability.
  std::vector<double> out;
  if (choice == 3)
    out.assign(std::size_t(std::max(0, s_->GetRowCount() - etasRowOffset_)),
               std::numeric_limits<double>::quiet_NaN());
  if (!e.StochasticDeclustering(&table, choice == 3 ? out.data() : nullptr)) return;
  // The column is cumulative, so its last row is the total; an empty table gives 0.
  const double bare = table.dataRowCount > 0 ? table.GetColumns()[3][table.dataRowCount - 1] : 0;
  QString text = QString::asprintf("sum(Omg)=%.2f of %d", bare, table.dataRowCount);
  if (choice == 3) {
    // The start cell is borrowed to pass the loaded window's offset to StoreWindowProbabilities,
    // since the user may have typed another start after loading. It gets its number back
    // afterwards, as plain digits without "i0=".
    const int saved = CellInt(P, kTpsWindow, 1);
    // The model's source indices count from the loaded window's first row.
    tsFilling_ = true;
    SetCellText(P, kTpsWindow, 1, std::to_string(etasRowOffset_));
    const int written = StoreWindowProbabilities(out, 1);
    SetCellText(P, kTpsWindow, 1, std::to_string(saved));
    tsFilling_ = false;
    text += written ? QString::asprintf(", %d stored", written) : QString(", no Prob_trg column");
    owner_->Redraw();
  }
  SetCellText(P, kTpsDo, 3, text.toStdString());
  owner_->ShowTable(table);
}

// Choice 1 simulates on the shared model itself, choice 2 on a copy away from the window's thread,
// and choice 0 opens the map's statistics.
void QZ_GridEQ::TpsRunGo(int choice) {
  const int P = kPageTps;
  QZ_SelfExcite& e = *etas_;
  // Magnitudes of the simulations: b and the largest magnitude of row 9.
  const double b = CellValue(P, kTpsSim, 1), mmax = CellValue(P, kTpsSim, 2);
  // Cells without a positive number leave the model's own values in force.
  if (b > 0) e.rec.b = b;
  if (mmax > 0) e.rec.Mmax = e.rec.MmaxSim = mmax;
  QZ_MultiVarObj table;
  if (choice == 1) {
    if (!e.SimulateCatalogue(&table)) return;
    // Makes TpsDo refuse to store probabilities while the model holds these events.
    etasSimulated_ = true;
    // The seed with the result: the same settings give the same catalogue.
    SetCellText(P, kTpsRun, 2,
                QString::asprintf("n=%d, seed=%llu", e.Count(),
                                  static_cast<unsigned long long>(e.rec.seedUsed))
                    .toStdString());
    owner_->ShowTable(table);
  } else if (choice == 2) {
    const int nMC = CellInt(P, kTpsRun, 3);
    if (nMC < 1 || nMC > 100000) {
      SetCellText(P, kTpsRun, 2, "nMC: 1 to 100000");
      return;
    }
    if (!ConfirmLongFit(e.WindowCount())) return;
    const std::string path = platform::FileDialog::AskSave("Write results to file",
                                                           "Text file(*.txt)|*.txt||", {}, "txt");
    // An empty path means that the dialog was cancelled; nothing has been started by then.
    if (path.empty()) return;
    int smoothing = CellInt(P, kTpsSmoothing, 1);
    // Without a usable value in the smoothing row the model's own setting is taken.
    if (smoothing < 1) smoothing = e.rec.ne_2;
    // The simulations and refits run off the window's thread on a copy of
    // the model (which puts its record and events back when done).
    auto runs = std::make_shared<QZ_MultiVarObj>();
    // Both functions hold the shared table, so it outlives this call: the first fills it during
    // the runs and the second shows it once they are done.
    FitOffThread(
        "ETAS standard errors", P, kTpsRun,
        [runs, nMC, smoothing, path](QZ_SelfExcite_Ext& m) {
          return double(m.SimulateStandardErrors(nMC, smoothing, runs.get(), path));
        },
        [this, runs, P, nMC](double ok) {
          // Zero reports that nothing was simulated, so the table is not shown.
          if (!ok) {
            SetCellText(P, kTpsRun, 2, "Too few events");
            return;
          }
          // The seed with the result: the same settings give the same runs.
          SetCellText(P, kTpsRun, 2,
                      QString::asprintf("nMC=%d done, seed=%llu", nMC,
                                        static_cast<unsigned long long>(etas_->rec.seedUsed))
                          .toStdString());
          owner_->ShowTable(*runs);
        },
        2);
  } else if (choice == 0) {
    // The map's simulated-events layer takes the catalogue and this model.
    if (QZ_Frame* f = OwnerFrame()) f->OpenEqStatistics(96);
  }
}

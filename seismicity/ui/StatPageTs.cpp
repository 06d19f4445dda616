// The " TS " page of the statistics sheet: a test window of events on which
// the b-value and the temporal ETAS model are tried, then the moving-window
// scan over the whole series.
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity/Etas.h"
#include "seismicity/Fract.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/SLCluster.h"
#include "seismicity/SelfExciteExt.h"
#include "app/SpaceTimeView.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

namespace {
// The scan statistics of rows 68 onward, in order; the last one has no row
// of its own (row 91 holds "indMain").
const char* const kStatItems[24] = {"n",     "V_AQ",  "B_ML",    "B_LS",  "TR_ML", "TR_LS",
                                    "NTF_Q", "SE_S",  "SE_RND",  "ES_P0", "ES_K0", "ES_Alf",
                                    "ES_C",  "ES_P",  "SCL",     "D1_2",  "D1_15", "D1_2_15",
                                    "D3_2",  "D3_15", "D3_2_15", "RTL",   "p_tid", "LURR"};

// Restores the cursor when a command ends, also on early returns.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so these objects may nest: RunTS holds one while
  // RunClustering makes another, and each destructor removes just the one its constructor pushed.
  WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The format must take exactly one double; an integer conversion such as %d would be undefined
// here, so integers go through QString::asprintf directly.
QString Fmt(const char* f, double v) { return QString::asprintf(f, v); }
}  // namespace

// Up to kAskFitEvents events the answer is yes without a question. Above that the second button,
// No, is the default, so pressing Enter by habit does not start a long fit. The callers write
// their own "Fit not run" text when this returns false.
bool QZ_GridEQ::ConfirmLongFit(int events) {
  if (events <= kAskFitEvents) return true;
  const int answer = platform::MessageBox::Format(
      platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2,
      "The fit of %d events evaluates every pair of events many times and may take several "
      "minutes; its progress shows in the status bar, where Stop ends it. Fit them?",
      events);
  return answer == platform::IDYES;
}

QWidget* QZ_GridEQ::TsButton(int row, int col, const char* text) {
  return Button(kPageTs, row, col, text);
}

// The button is a cell of the page's grid, not a widget of its own, so both paths return null. A
// row beyond the present end makes the grid grow first, which lets the builders place buttons
// without counting rows.
QWidget* QZ_GridEQ::Button(int page, int row, int col, const char* text) {
  if (QZ_GridTPS* g = Grid(page)) {
    if (row >= g->GetNumberRows()) g->SetRowCount(row + 1);
    g->SetCellEditable(col, row, 0);
    g->SetButtonCell(col, row, text);
    return nullptr;
  }
  return nullptr;
}

// The list position is the column index itself, while the label counts from one: column 0 reads
// "01:" and its name. OnTsChoice therefore stores k unchanged as the time or magnitude column.
void QZ_GridEQ::BuildTsAxisRows() {
  const int page = kPageTs, nc = s_->GetColumnCount();
  // BuildTsHeader calls this while it is filling the page itself. Putting back the former value,
  // not false, keeps the caller's guard in force for the cells it still has to write.
  const bool was = tsFilling_;
  tsFilling_ = true;
  for (int r = kTsTAxis; r <= kTsSAxis; ++r) {
    SetCellText(page, r, 0, r == kTsTAxis ? "T-Axis" : "S-Axis");
    QStringList lines;
    for (int k = 0; k < nc; ++k) lines << QString::asprintf("%02d:%s", k + 1, s_->names[k].c_str());
    Choice(page, r, 1, lines, r == kTsTAxis ? s_->timeColumn : s_->magnitudeColumn);
  }
  tsFilling_ = was;
}

// Builds the short first state of the page: axes, window and step buttons. It sets etas_ and ts_,
// which the other methods of the page use without a check, so it has to come before them. The
// statistics rows follow later, when RunTS handles the first click in the step row.
void QZ_GridEQ::BuildTsHeader() {
  etas_ = s_->GetEtas();
  ts_ = new QZ_GridTPS(this, kPageTs, this);
  // Five columns: the fifth holds the rows' help texts.
  ts_->ResetPage(7, 5);
  ts_->SetColWidth(3, 200);
  // Marks the cell changes that follow as the program's own. OnTsCheck, for one, ignores changes
  // while the flag is set.
  tsFilling_ = true;
  const int page = kPageTs;
  ts_->SetPageTitle(0, "Time-domain statistics");
  ts_->SetPageTitle(1,
                    "Before to scan temporal variation of selected statistics, try every "
                    "statistic model using a test window");
  BuildTsAxisRows();
  SetCellText(page, kTsCount, 0, " ");
  SetCellText(page, kTsCount, 1, QString::asprintf("N=%d", s_->GetRowCount()).toStdString());
  TsButton(kTsCount, kTsSaveColumn, "Save selected..");
  SetCellText(page, kTsCount, 3, " ");
  // The first window is at most 200 events and the step a quarter of it: 1000 events give nW=200
  // and nS=50, while 3 events give nW=3 and nS=0. TsScan raises a zero step to 1.
  const int nW = std::min(s_->GetRowCount(), 200);
  SetCellText(page, kTsWindow, 0, "Step 4");
  // The cells hold the label together with the number, as in "i0=0"; RunTS reads the number back
  // with CellInt and writes the cell in the same form.
  SetCellText(page, kTsWindow, 1, "i0=0");
  SetCellText(page, kTsWindow, 2, QString::asprintf("nW=%d", nW).toStdString());
  SetCellText(page, kTsWindow, 3, QString::asprintf("nS=%d", nW / 4).toStdString());
  SetCellText(page, kTsStep, 0, "Step 5");
  TsButton(kTsStep, 1, "Set..");
  TsButton(kTsStep, 2, "Prev..");
  TsButton(kTsStep, 3, "Next..");
  tsFilling_ = false;
  tabs_->addTab(ts_, " TS ");
}

// Takes a choice made in one of the page's list cells, k being the position in the list and
// negative when nothing is chosen. The fractal list sits in column 2 and is handled first, because
// the rest of the method accepts column 1 alone.
void QZ_GridEQ::OnTsChoice(int row, int col, int k) {
  if (k >= 0 && row == kTsFractalQ && col == 2) {
    // "2: 2D(XY)": epicentral distances.
    s_->GetFract3D()->horizontalOnly = k == 1 ? 1 : 0;
    fractalDirty = 1;
    return;
  }
  if (k < 0 || col != 1) return;
  if (row == kTsTAxis || row == kTsSAxis) {
    // The position becomes an index into the series' columns, so one past the last column is
    // dropped before it is stored.
    if (k >= s_->GetColumnCount()) return;
    (row == kTsTAxis ? s_->timeColumn : s_->magnitudeColumn) = k;
  } else if (row == kTsEtasModel) {
    // Choosing the present type again changes nothing, which spares the rebuild of the parameter
    // rows on both pages.
    if (k == etas_->rec.type) return;
    etas_->rec.type = k;
    ShowFitResult();
    // ShowFitResult writes values only into rows the new type uses. This call then blanks the rows
    // of the former type, opens the cells that may be edited and places the buttons.
    BuildETASSection();
  } else if (row == kTsMinAIC) {
    // The optimiser codes have gaps, so the list position is translated: positions 0 to 3 are
    // their own codes, position 4 gives 5 and position 5 gives 9. The table must keep the order of
    // the list filled in BuildTsStatistics, whose labels begin with the same codes.
    static const int kOptimisers[] = {0, 1, 2, 3, 5, 9};
    if (k < 6) etas_->optimiser = kOptimisers[k];
  } else if (row == kTsClusterWeight) {
    // Without a clustering the weighting counts as 1, the same default BuildTsStatistics shows.
    // Clustering is costly, so it runs again only when the weighting differs.
    const int current = s_->GetCluster() ? s_->GetCluster()->weightOption : 1;
    if (k != current) RunClustering(false, k);
  }
}

// The tidal statistic needs phases in the series. Without them the tick is taken back after the
// message, so TsScan does not find the item switched on.
void QZ_GridEQ::OnTsCheck(int row, int col, bool on) {
  if (tsFilling_ || col != 0 || row != kTsTidal) return;
  if (on && !s_->hasTidalPhase) {
    platform::MessageBox::Show(
        "Tidal data are invalid yet! Click <+Tide> then <Init> from [EQ_set]");
    ts_->SetCheckCell(0, kTsTidal, kStatItems[kTsTidal - kTsFirstItem], 0);
  }
}

// SpinCell gets the range 0 to tsLinkMax_, and the number it returns goes to HighlightLink, which
// clamps it again to the links that exist. Before the first clustering the range is just 0.
void QZ_GridEQ::OnTsSpin(int row, int col, long msg) {
  if (row != kTsClusterLink || col != 1) return;
  HighlightLink(ts_->SpinCell(col, row, msg, 0, tsLinkMax_));
}

int QZ_GridEQ::TsLinkMax() const { return tsLinkMax_; }

// Fills the rows below the header, once, on the first use of the step row. Start values come from
// the M-F object, the ETAS record and the scan items; the others are fixed texts that the commands
// read back from the cells when they run.
void QZ_GridEQ::BuildTsStatistics() {
  const int page = kPageTs;
  tsFilling_ = true;
  // The header made 7 rows, so on the first call the grid grows to 110. That also satisfies the
  // "more than 30 rows" test in ShowFitResult and BuildETASSection.
  if (ts_->GetNumberRows() < 10) ts_->SetRowCount(110);
  QZ_MFdist* mf = s_->GetMFdist();
  auto title = [&](int r, const char* t) {
    ts_->SetPageTitle(r, t);
    ts_->SetRowHeight(r, 40);
  };
  title(8,
        "G-R distribution and b-value; \nNonextensive models and q-value. Click the head ? for "
        "more details");
  SetCellText(page, kTsBValue, 0, "dM, Mc, Mtr");
  SetCellText(page, kTsBValue, 1, Fmt("%g", s_->dMSetting).toStdString());
  // Mc: a number typed, or "Mc=Auto" (goodness of fit, 90 %).
  SetCellText(page, kTsBValue, 2, Fmt("Mc=%4.1f", mf->Mc).toStdString());
  SetCellText(page, kTsBValue, 3, Fmt("%g", mf->Mtr).toStdString());
  SetCellText(page, kTsMagnitudes, 0, "M0, M1, dM");
  SetCellText(page, kTsMagnitudes, 1, Fmt("%g", mf->M0).toStdString());
  SetCellText(page, kTsMagnitudes, 2, Fmt("%g", mf->M1).toStdString());
  SetCellText(page, kTsMagnitudes, 3, Fmt("%g", mf->dM).toStdString());
  TsButton(kTsGR, 0, "G-R(N-m)..");
  SetCellText(page, kTsGR, 1, "0");
  SetCellText(page, kTsGR, 2, "5");
  SetCellText(page, kTsGR, 3, " ");

  title(21,
        "Point process: ETAS modeling, R(t) = R0(t) + sum{K*exp[alfa(M-mc)]/(t+c)^(p)}\n"
        "Ogata (1988), J. Am. Stat. Assoc. 83, 9-27");
  TsButton(kTsEtasIndex, 0, "indS,indE..");
  TsButton(kTsEtasIndex, 3, "T.Backward");
  SetCellText(page, kTsEtasModel, 0, "Model");
  {
    QStringList types;
    for (int t = 0; t < QZ_ETASPar::kTypeCount; ++t) types << QZ_ETASPar::TypeName(t);
    Choice(page, kTsEtasModel, 1, types,
           std::clamp(etas_->rec.type, 0, QZ_ETASPar::kTypeCount - 1));
    ts_->JoinCells(1, kTsEtasModel, 3, kTsEtasModel);
  }
  TsButton(kTsAIC, 0, "AIC=");
  TsButton(kTsMinAIC, 0, "minAIC..");
  // The model and the list must start alike: code 1 is also list position 1, "1:Powell". From then
  // on OnTsChoice keeps the two in step.
  etas_->optimiser = 1;
  Choice(page, kTsMinAIC, 1,
         {"0:DFP", "1:Powell", "2:Hooke", "3:SPSA", "5:SPSA+Powell", "9:Grid Search"}, 1);
  SetCellText(page, kTsMinAIC, 2, QString::asprintf("eps=%g", etas_->rec.eps).toStdString());

  title(42, "m-dimensional correlation");
  SetCellText(page, kTsEmbedding, 0, "m,dt,nt");
  SetCellText(page, kTsEmbedding, 1, "5");
  SetCellText(page, kTsEmbedding, 2, "0.01");
  SetCellText(page, kTsEmbedding, 3, "100");
  SetCellText(page, kTsEmbeddingDo, 0, " ");
  TsButton(kTsEmbeddingDo, 1, "Do");
  TsButton(kTsEmbeddingDo, 2, "Refresh");
  SetCellText(page, kTsEmbeddingDo, 3, "");

  title(46,
        "Single Link Cluster\n"
        "Frohlich and Davis (1990), Geophys. J. Int. 100, 19-32");
  SetCellText(page, kTsClusterWeight, 0, "Weight");
  Choice(page, kTsClusterWeight, 1,
         QString(QZ_SLCluster::kWeightNames).split('\n', Qt::SkipEmptyParts),
         s_->GetCluster() ? s_->GetCluster()->weightOption : 1);
  SetCellText(page, kTsClusterRange, 0, "Lmax, nL");
  SetCellText(page, kTsClusterRange, 1, "50");
  SetCellText(page, kTsClusterRange, 2, "50");
  SetCellText(page, kTsClusterRange, 3, "-");
  SetCellText(page, kTsClusterLink, 0, "Hilight Lnk");
  // The highlighted link: a spin cell over the links of the last clustering.
  tsLinkMax_ = 0;
  ts_->SetCellEditable(1, kTsClusterLink, 0);
  ts_->QuickSetText(1, kTsClusterLink, "0");
  ts_->QuickSetCellType(1, kTsClusterLink, platform::kGridSpin);
  TsButton(kTsClusterLink, 2, "Do...");
  SetCellText(page, kTsClusterLink, 3, " ");

  title(65,
        "?-T plots. Temporal variation of b-value, CL, D2, D5 etc.\n"
        "Wiemer and Wyss (1997), J. Geophys. Res. 102, 15115-15128");
  SetCellText(page, kTsEnergy, 0, "a, q");
  SetCellText(page, kTsEnergy, 1, Fmt("%g", mf->a).toStdString());
  SetCellText(page, kTsEnergy, 2, Fmt("%g", mf->q).toStdString());
  SetCellText(page, kTsEnergy, 3, "-");
  const char* heads[] = {"Fun(t)", "Mean..", "min", "max"};
  for (int c = 0; c < 4; ++c) SetCellText(page, 67, c, heads[c]);
  // Item k of kStatItems, of s_->statItems and of the page row kTsFirstItem + k belong together,
  // and TsScan and OnTsEdit use the same offset. Inserting a name in the list therefore moves the
  // rows and the item numbers used in the scan's mask.
  for (int k = 0; k < 23; ++k) {
    const int r = kTsFirstItem + k;
    ts_->SetCheckCell(0, r, kStatItems[k], k == 2 ? 1 : 0);  // B_ML
    SetCellText(page, r, 1, " ");
    SetCellText(page, r, 2, Fmt("%g", s_->statItems[k].min).toStdString());
    SetCellText(page, r, 3, Fmt("%g", s_->statItems[k].max).toStdString());
  }
  TsButton(kTsMain, 0, "indMain");
  for (int c = 1; c <= 3; ++c) SetCellText(page, kTsMain, c, "0");
  SetCellText(page, kTsAction, 0, "Action");
  TsButton(kTsAction, 1, "Scan");
  TsButton(kTsAction, 2, "Refresh ");
  TsButton(kTsAction, kTsTableColumn, "Table..");
  BuildTsAnalysisRows();
  // Cleared before the calls below because ShowFitResult and BuildETASSection set the flag
  // themselves and leave it false, without restoring a former value. Calling them in the middle of
  // another fill would end that fill's guard early.
  tsFilling_ = false;
  // State 2 means that the statistics rows exist. RunTS refuses its other commands below this
  // state, and TsWindowBValue writes its result cell only from here on.
  buildState = 2;
  ShowFitResult();
  BuildETASSection();
  // Comes last, since a help text is given only to rows whose first cell is already filled.
  ShowRowHelps(kPageTs);
}

namespace {
// Which of the seven parameter rows a model type has (row k from the
// first): 0 p0 (all), 1 the trend (1, 4, 5, 14), 2 the self-exciting terms
// (2 to 5), 3 and 4 the ETAS terms (6 on), 5 the grid over c (6 to 11) or
// the spline's window (15), 6 the spline's dimension (15) or the forcing
// rate's half window (16 to 18).
bool EtasRowOf(int m, int k) {
  // For example, type 5 has rows 0, 1 and 2, type 14 has rows 0, 1, 3 and 4, and type 16 has rows
  // 0, 3, 4 and 6. ShowFitResult and BuildETASSection both ask here for the rows 1 to 3, so a new
  // type has to be entered here first.
  switch (k) {
    case 0: return true;
    case 1: return m == 1 || m == 4 || m == 5 || m == 14;
    case 2: return m >= 2 && m <= 5;
    case 3:
    case 4: return m >= 6;
    case 5: return (m >= 6 && m <= 11) || m == 15;
    case 6: return m >= 15 && m <= 18;
    default: return false;
  }
}
}  // namespace

// The parameter rows of the model type: rows 24-30 of the " TS " page and
// 14-20 of the " TPS/Decluster " page. A row the type has no use for shows
// "-" and takes no edits.
void QZ_GridEQ::ShowFitResult(int flag) {
  // A nonzero flag turns the call into nothing, as does a series without events.
  if (flag || !s_ || s_->GetRowCount() < 1) return;
  const QZ_ETASPar& r = etas_->rec;
  const int m = r.type;
  tsFilling_ = true;
  struct Target {
    int page, first, index;
    bool built;
  } targets[] = {
      {kPageTs, kTsEtasFirstPar, kTsEtasIndex, buildState >= 2 || ts_->GetNumberRows() > 30},
      {kPageTps, kTpsEtasFirstPar, kTpsEtasIndex, tps_ != nullptr}};
  for (const Target& t : targets) {
    if (!t.built) continue;
    const int page = t.page, r0 = t.first;
    auto put = [&](int k, int col, const QString& v) {
      SetCellText(page, r0 + k, col, v.toStdString());
    };
    put(0, 1, Fmt("p0=%g", r.p0));
    put(0, 2, Fmt("%.1f%%", r.fs));
    // The percentage is worked out by the fit, not set by the user, so its cell stays closed.
    if (QZ_GridTPS* g = Grid(page)) g->SetCellEditable(2, r0, 0);
    // Rows the type does not have are passed over, not blanked: the "-" in them comes from
    // BuildETASSection. This method renews numbers after a fit, the other one renews the layout
    // after a change of type.
    if (EtasRowOf(m, 1))
      put(1, 1, Fmt("p1=%g", r.p1)), put(1, 2, Fmt("p2=%g", r.p2)), put(1, 3, Fmt("p3=%g", r.p3));
    if (EtasRowOf(m, 2))
      put(2, 1, Fmt("a0=%g", r.a0)), put(2, 2, Fmt("a1=%g", r.a1)), put(2, 3, Fmt("b=%g", r.beta));
    if (EtasRowOf(m, 3)) {
      put(3, 1, Fmt("Mc=%.2f", r.Mc));
      put(3, 2, Fmt("alfa=%g", r.alfa));
      put(4, 1, Fmt("K=%g", r.K0)), put(4, 2, Fmt("c=%g", r.c)), put(4, 3, Fmt("p=%g", r.p));
    }
    // The indices are read back from the model, which puts the window it really uses into the
    // cells. The fits take their window from these same cells.
    SetCellText(page, t.index, 1, QString::number(etas_->WindowFirst()).toStdString());
    SetCellText(page, t.index, 2, QString::number(etas_->WindowLast()).toStdString());
  }
  tsFilling_ = false;
}

// Lays out the seven parameter rows for the present model type on both pages. It works in two
// passes: first each cell becomes a closed "-", then the rows that the type uses are written over
// it, so nothing of the former type is left.
void QZ_GridEQ::BuildETASSection() {
  const QZ_ETASPar& r = etas_->rec;
  const int m = r.type;
  tsFilling_ = true;
  struct Target {
    int page, first;
    bool built;
  } targets[] = {{kPageTs, kTsEtasFirstPar, buildState >= 2 || ts_->GetNumberRows() > 30},
                 {kPageTps, kTpsEtasFirstPar, tps_ != nullptr}};
  for (const Target& t : targets) {
    if (!t.built) continue;
    QZ_GridTPS* g = Grid(t.page);
    if (!g) continue;
    if (g->GetNumberRows() < t.first + 7) g->SetRowCount(t.first + 7);
    // Every row first "-" and closed to edits.
    for (int k = 0; k <= 6; ++k) {
      for (int c = 0; c < 4; ++c) {
        // Turns a button cell back into text. "Reset" and "AIC(c).." belong to certain types and
        // would otherwise stay when the type changes.
        g->SetTextCell(c, t.first + k);
        SetCellText(t.page, t.first + k, c, "-");
        g->SetCellEditable(c, t.first + k, 0);
      }
      SetCellText(t.page, t.first + k, 4, " ");
      g->SetCellEditable(4, t.first + k, 0);
    }
    auto row = [&](int k, const char* name, const QString& a, const QString& b, const QString& c,
                   const char* help) {
      const int rr = t.first + k;
      SetCellText(t.page, rr, 0, name);
      g->SetCellEditable(0, rr, 0);
      const QString v[3] = {a, b, c};
      for (int col = 1; col <= 3; ++col) {
        SetCellText(t.page, rr, col, v[col - 1].toStdString());
        // A "-" stands for a value the model does not have, so that cell stays closed; other
        // texts, even an empty one, leave the cell open for typing.
        g->SetCellEditable(col, rr, v[col - 1] == "-" ? 0 : 1);
      }
      SetCellText(t.page, rr, 4, help);
      g->SetCellEditable(4, rr, 0);
    };
    row(0, "p0 | %", Fmt("p0=%g", r.p0), Fmt("%.1f%%", r.fs), "-",
        "Random component and it's percentage");
    // The row helper has just opened this cell because its text is not "-", so closing it must
    // come after the helper.
    g->SetCellEditable(2, t.first, 0);  // the percentage is the fit's
    if (EtasRowOf(m, 1))
      row(1, "p1,p2,p3", Fmt("p1=%g", r.p1), Fmt("p2=%g", r.p2), Fmt("p3=%g", r.p3),
          "Trend components");
    if (EtasRowOf(m, 2))
      row(2, "a0,a1,beta", Fmt("a0=%g", r.a0), Fmt("a1=%g", r.a1), Fmt("b=%g", r.beta),
          "S.E. components");
    if (EtasRowOf(m, 3)) {
      row(3, "Mc, Alfa", Fmt("Mc=%.2f", r.Mc), Fmt("alfa=%g", r.alfa), "-", "ETAS components");
      // Placed after the row is written, since the helper fills column 3 with "-" and would
      // overwrite a button set earlier.
      Button(t.page, t.first + 3, 3, "Reset");
      row(4, "K, c, p", Fmt("K=%g", r.K0), Fmt("c=%g", r.c), Fmt("p=%g", r.p), "ETAS components");
    }
    if (m >= 6 && m <= 11) {
      // c is held by these types: the grid search over c fits the others.
      row(5, "AIC(c)..", "-", "c=0.0001, 1, *=1.5", "", "calculate AIC as a function of c");
      Button(t.page, t.first + 5, 0, "AIC(c)..");
    } else if (m == 15) {
      // Both numbers are read again by EtasForcingFit when the fit starts. OnTsEdit does not take
      // edits of this row into the model.
      row(5, "ne_2,oder", QString::asprintf("ne_2_opt=%d", r.ne_2_opt),
          QString::asprintf("order=%d", r.order), "", "smooth window and order of SPLINE");
      // The proposed range of dimensions begins at the spline's order, so an order of 3 gives "=3,
      // 5, +=1". Column 1 holds the single dimension used when the model is evaluated without a
      // search.
      row(6, "dim", "3", QString::asprintf("=%d, 5, +=1", r.order), "", "Dimension of the SPLINE");
    } else if (m >= 16 && m <= 18) {
      row(6, "ne_2", "20", "=2, 16, *=2", "",
          "half window in event number for smoothing forcing rate");
    }
  }
  tsFilling_ = false;
}

// Takes the window from the page, puts the parameters back to their start values and shows what
// likelihood these give. The rows are rebuilt before the evaluation, so the page already shows the
// new values. The one evaluation runs directly, not as a background job.
void QZ_GridEQ::EtasResetParameters(int page) {
  const bool ts = page == kPageTs;
  const int index = ts ? int(kTsEtasIndex) : int(kTpsEtasIndex);
  const int aicRow = ts ? int(kTsAIC) : int(kTpsAIC);
  if (etas_->Count() < 2) {
    SetCellText(page, aicRow, 3, "Set.. the data first");
    return;
  }
  etas_->SetTargetWindow(CellInt(page, index, 1), CellInt(page, index, 2));
  etas_->InitParameters();
  BuildETASSection();
  // The likelihood at the start values, without optimisation.
  const double aic = etas_->FitML(0, 1);
  etas_->rec.AIC = aic;
  SetCellText(page, aicRow, 1, QString::asprintf("%.2f", aic).toStdString());
  SetCellText(page, aicRow, 3, EtasFitOutcomeText());
}

namespace {
// The numbers are grid rows, so a row that moves needs its entry changed as well. The ETAS block
// lies ten rows higher on the second page: the index row is 22 in the first table and 12 in the
// second, minAIC is 32 and 22.
struct RowHelp {
  int row;
  const char* text;
};
// The help texts of the " TS " and " TPS/Decluster " rows (the ETAS
// parameter rows get theirs with the model type).
const RowHelp kTsHelps[] = {
    {9, "Parameters for calculation of b-value"},
    {10, "Parameters for M-F distribution"},
    {11, "G-R relation, b-value and q-value: N(>m), N(>m)/N vs. m"},
    {14, "Select a method and click <Do..>"},
    {15, "Gives q range for calculation"},
    {16, "Range of interevent time"},
    {17, "Rmin, Rmax, Rmin, Rmax; ranges for fitting"},
    {18, "Y-axis range for plotting"},
    {19, "Refresh the plot without re-calculation"},
    {22, "Starting, Ending index for fitting"},
    {23, "Select a model of point process"},
    {31, "<AIC> calcualte AIC for the given model and parameters"},
    {32, "<minAIC>: estimation of optimal parameters taht minimize AIC"},
    {33, "Range G-function for plot"},
    {34, "Range of Evt#, Trans T., and Log(Lamda) for plot"},
    {38, "E=a*10^(q*S), convert Size(e.g. magnitude) to Energy"},
    {39, "Calculate and fit the power spectrum"},
    {40, "Refresh the plot without re-calculation"},
    {43, "m: dimension"},
    {44, "Refresh the plot without re-calculation"},
    {47, "Method for the calculation of the center of a link of 2 clusters"},
    {48, "Maximum distance & grid number for the calculation of PDF"},
    {49, "Number of link to hilight"},
    {52, "Select 3D/2D; Gives q range for calculation"},
    {53, "Rmin, Rmax and nR for callculation"},
    {54, "Rmin, Rmax, Rmin, Rmax; ranges for fitting"},
    {55, "Calculates/redraw the generalized correlation"},
    {58, " "},
    {59, "Normalized RTL value"},
    {60, "Calculates RTL or refresh the graph"},
    {66, "E=a*10^(q*S), a, q for calculation of energy"},
    {67, "Mean value for the selected data, Min-Max for drwing"},
    {91, "Index or M=# of main event(s), for seperating foreshocks and aftershocks "},
    {92, "Make calculation; Refresh the plot area"},
};
const RowHelp kTpsHelps[] = {
    {1, "Window of event, and dimension (2: ignoring Z)"},
    {2, "Flag(-1/0/1) & Mc for main events"},
    {3, "Flag(-1/0/1) & Mc for after events"},
    {4, "Set data for following processings"},
    {6, "Define grid values for distance"},
    {7, "Define grid value for time"},
    {8, "Define grid values for magnitude and N"},
    {9, "b and max. magnitude for simulation"},
    {12, "Starting, Ending index for fitting"},
    {13, "Select a model of point process"},
    {21, "<AIC> calcualte AIC for the given model and parameters"},
    {22, "<minAIC>: estimation of optimal parameters taht minimize AIC"},
    {23, "Ranges of G-function for plot"},
    {24, "Ranges of Evt#, Tran T. and Log(Lamda) for plot"},
    {25, "Utility to do or Function (kernel) to be plotted"},
    {26, "Function (derived) to be plotted"},
    {27, "Go [SimEQs] for Monte Carlo simulation"},
    {31, "Perform inital processing"},
    {32, "Descretization of distance"},
    {33, "Descretization of time"},
    {34, "Descretization of magnitude"},
    {35, "Select an initial kernel"},
    {36, "Maximum number of iteration and convergence criterion"},
    {37, "Utility to do or Function (kernel) to be plotted"},
    {40, "xk, rfact(number of radius for dependent events)"},
    {41, "look ahead time for not-clustered/clustered events"},
    {42, "P confident observing the next event in the sequence"},
    {43, "Do declustering with given parameters"},
    {46, "Grid values for distance"},
    {48, "Number of reshuffled catalogues"},
    {49, "Perform inital processing"},
    {53, "Maximum distance and number of grids"},
    {54, "Maximum delay and number of grids"},
    {56, "Calculate N(r,t) and other functions"},
    {57, "Function to be plotted"},
    {59, "Base correlation function"},
    {60, "Core correlation function"},
    {61, "Green function"},
    {62, "N(r) function"},
    {63, "N(t) function"},
    {64, "R(t) function"},
};
}  // namespace

// Writes the help texts into the fifth column and closes those cells. It may be called at any
// stage of building, because rows beyond the grid or with an empty first cell are passed over; a
// page with fewer than five columns gets nothing.
void QZ_GridEQ::ShowRowHelps(int page) {
  QZ_GridTPS* g = Grid(page);
  if (!g || g->GetNumberCols() < 5) return;
  const bool ts = page == kPageTs;
  const RowHelp* first = ts ? kTsHelps : kTpsHelps;
  const std::size_t n = ts ? std::size(kTsHelps) : std::size(kTpsHelps);
  const bool was = tsFilling_;
  tsFilling_ = true;
  for (std::size_t k = 0; k < n; ++k) {
    const int row = first[k].row;
    // Only rows that are built carry their help.
    if (row >= g->GetNumberRows() || CellText(page, row, 0).empty()) continue;
    SetCellText(page, row, 4, first[k].text);
    g->SetCellEditable(4, row, 0);
  }
  // This text contains the series' distance unit, so it cannot stand in the fixed table. It is
  // written only while the row carries the label "Time".
  if (!ts && CellText(page, kTpsLenTime, 0) == "Time") {
    SetCellText(page, kTpsLenTime, 4, s_->spaceUnit + ", delay or delay range");
    g->SetCellEditable(4, kTpsLenTime, 0);
  }
  tsFilling_ = was;
}

std::string QZ_GridEQ::EtasFitOutcomeText() const {
  // A fit that ran to its tolerance says so; an evaluation leaves the cell blank.
  if (etas_->LastFitStatus() == EtasFitStatus::Converged) return "Converged";
  const char* t = EtasFitStatusText(etas_->LastFitStatus());
  // A status without a text gives one space, which overwrites an older outcome left in the cell.
  return *t ? std::string(t) : std::string(" ");
}

// Runs a fit for the c values of the range in the background and shows the resulting table.
// Window, event count and consent are settled here first; each refusal leaves its reason in the
// AIC row and starts no job.
void QZ_GridEQ::EtasGridSearchC(int page) {
  const bool ts = page == kPageTs;
  const int row = ts ? int(kTsAicC) : int(kTpsAicC), aicRow = ts ? int(kTsAIC) : int(kTpsAIC);
  const int index = ts ? int(kTsEtasIndex) : int(kTpsEtasIndex);
  if (etas_->rec.type < 6 || etas_->rec.type > 11) return;
  // The window must be set before WindowCount is asked, because the count and the question about a
  // long fit refer to it.
  etas_->SetTargetWindow(CellInt(page, index, 1), CellInt(page, index, 2));
  if (etas_->WindowCount() < 2) {
    SetCellText(page, aicRow, 3, "No events at or above Mc in the window");
    return;
  }
  if (!ConfirmLongFit(etas_->WindowCount())) {
    SetCellText(page, aicRow, 3, "Fit not run: reduce the window (indS,indE)");
    return;
  }
  // Shared by the two functions below, which both run after this method may have returned: the
  // first fills the table, the second shows it.
  auto table = std::make_shared<QZ_MultiVarObj>();
  // Read here, in the user interface, so that the function doing the work needs no access to the
  // grid.
  const std::string range = CellText(page, row, 2);
  FitOffThread(
      "ETAS grid search of c", page, aicRow,
      [table, range](QZ_SelfExcite_Ext& e) { return double(e.GridSearchC(range, table.get())); },
      [this, table, page, row, aicRow](double count) {
        // The job hands over its result as a double, so the number of c values tried comes back in
        // that form and is turned into an integer again.
        const int n = int(count);
        if (n == 0) {
          SetCellText(page, row, 3, "No c values in the range");
          return;
        }
        SetCellText(page, aicRow, 1, QString::asprintf("%.2f", etas_->rec.AIC).toStdString());
        SetCellText(page, aicRow, 3, EtasFitOutcomeText());
        // Fits that failed take precedence in the cell: 2 failures among 20 values give "2 of 20
        // fits did not converge", and the best c is named only when there was none.
        const int failed = etas_->LastGridFailures();
        SetCellText(
            page, row, 3,
            failed ? QString::asprintf("%d of %d fits did not converge", failed, n).toStdString()
                   : QString::asprintf("best c=%g of %d", etas_->rec.c, n).toStdString());
        ShowFitResult();
        owner_->ShowTable(*table);
        owner_->SetTpsMode(kPlotSpaceTime);
      });
}

// Serves types 15 to 18, where TsEtasFit sends both "AIC=" and "minAIC..". With optimise the range
// in column 2 of the smoothing row is searched; without it the one value in column 1 is used. The
// caller sets the target window beforehand, and after runs only at the end of the step that shows
// the result.
void QZ_GridEQ::EtasForcingFit(int page, bool optimise, std::function<void()> after) {
  const bool ts = page == kPageTs;
  const int first = ts ? int(kTsEtasFirstPar) : int(kTpsEtasFirstPar);
  const int aicRow = ts ? int(kTsAIC) : int(kTpsAIC), smooth = first + 6;
  QZ_ETASPar& r = etas_->rec;
  const int n = etas_->WindowCount();
  if (n < 3) {
    SetCellText(page, aicRow, 3, "No events at or above Mc in the window");
    return;
  }
  if (r.type == 15) {
    // The spline's window half width and order from the row above.
    const int ne = CellInt(page, first + 5, 1), order = CellInt(page, first + 5, 2);
    // The window of 2 * ne + 2 events must be smaller than the event count: with 100 events ne may
    // be at most 48. A value outside the limits leaves the former one in the model.
    if (ne >= 0 && 2 * ne + 2 < n) r.ne_2_opt = ne;
    if (order >= 1 && order <= 10) r.order = order;
  }
  if (!ConfirmLongFit(n)) {
    SetCellText(page, aicRow, 3, "Fit not run: reduce the window (indS,indE)");
    return;
  }
  const int v = CellInt(page, smooth, 1);
  // A search does not use v, so the check is for the single evaluation. With n = 100 the largest
  // value is 49, as 2 * 49 + 1 = 99 is still below 100, and the message's (100 - 2) / 2 gives the
  // same 49.
  if (!optimise && (v < 1 || 2 * v + 1 >= n)) {
    SetCellText(page, aicRow, 3,
                QString::asprintf("The smoothing value must be 1 to %d", (n - 2) / 2).toStdString());
    return;
  }
  auto table = std::make_shared<QZ_MultiVarObj>();
  const std::string range = CellText(page, smooth, 2);
  FitOffThread(
      "ETAS forcing-rate fit", page, aicRow,
      [table, optimise, range, v](QZ_SelfExcite_Ext& e) {
        return optimise ? double(e.FitForcingRate(table.get(), range))
                        : e.ForcingRateSeries(table.get(), v);
      },
      [this, table, optimise, page, smooth, aicRow, after](double value) {
        const QZ_ETASPar& r = etas_->rec;
        if (optimise)
          SetCellText(page, smooth, 1,
                      QString::asprintf(r.type == 15 ? "nDim_opt=%d" : "ne_2_opt=%d", int(value))
                          .toStdString());
        SetCellText(page, aicRow, 1, QString::asprintf("%.2f", r.AIC).toStdString());
        SetCellText(page, aicRow, 2, "-");
        SetCellText(page, aicRow, 3, EtasFitOutcomeText());
        ShowFitResult();
        owner_->ShowTable(*table);
        if (after) after();
      });
}

// Moves one edited parameter row into the model. The row is counted from first, so the same code
// serves both pages. The whole row is read, not just the edited cell, and the labels in the cells,
// such as "p0=", are left to CellValue.
void QZ_GridEQ::ReadEtasParameters(int page, int row, int first) {
  QZ_ETASPar& r = etas_->rec;
  const double a = CellValue(page, row, 1), b = CellValue(page, row, 2),
               c = CellValue(page, row, 3);
  switch (row - first) {
    case 0: r.p0 = a; break;
    case 1: r.p1 = a, r.p2 = b, r.p3 = c; break;
    case 2: r.a0 = a, r.a1 = b, r.beta = c; break;
    // This cut-off holds until the next LoadEtasWindow, which replaces it with the Mc of the M-F
    // object.
    case 3: r.Mc = float(a), r.alfa = b; break;
    case 4:
      // A kernel the likelihood cannot evaluate stays as it was.
      if (a >= 0 && b > 0 && c > 0) r.K0 = a, r.c = b, r.p = c;
      break;
    default: break;
  }
}

// Takes a typed cell into the object that owns the value. Where input is refused with a message,
// the stored value is written back under tsFilling_, so that page and object agree again.
void QZ_GridEQ::OnTsEdit(int row, int col) {
  QZ_MFdist* mf = s_->GetMFdist();
  const int page = kPageTs;
  if (row == kTsClusterLink && col == 1) {
    // A link number put into the spin cell: highlighted within the links.
    const int v = std::clamp(CellInt(page, row, 1), 0, tsLinkMax_);
    tsFilling_ = true;
    SetCellText(page, row, 1, std::to_string(v));
    tsFilling_ = false;
    HighlightLink(v);
    return;
  }
  // The inter-event time settings (q1, q2; the time range) and the
  // multifractal ones (q1, q2; Rmin, Rmax, nR).
  if (row == 15 || row == 16) interEventDirty = 1;
  if ((row == 52 || row == 53) && col >= 1) fractalDirty = 1;
  if (row == kTsBValue) {
    if (col == 1 && CellValue(page, row, 1) > 0) s_->dMSetting = float(CellValue(page, row, 1));
    if (col == 3) mf->Mtr = float(CellValue(page, row, 3));
  } else if (row == kTsMagnitudes) {
    const double m0 = CellValue(page, row, 1), m1 = CellValue(page, row, 2),
                 dm = CellValue(page, row, 3);
    // An empty or reversed grid is refused: the M-F object keeps its own.
    if (m1 > m0 && dm > 0 && (m1 - m0) / dm <= QZ_MFdist::kBins) {
      mf->M0 = float(m0), mf->M1 = float(m1), mf->dM = float(dm);
      // The cut-off may not lie below the start of the magnitude grid, so raising M0 raises Mc
      // too.
      if (mf->Mc < mf->M0) {
        mf->Mc = mf->M0;
        // A cell in automatic mode keeps its text, because TsWindowBValue recognises the mode by
        // the word "Auto"; a number written here would switch it off.
        if (CellText(page, kTsBValue, 2).find("Auto") == std::string::npos) {
          const bool was = tsFilling_;
          tsFilling_ = true;
          SetCellText(page, kTsBValue, 2, Fmt("Mc=%4.1f", mf->Mc).toStdString());
          tsFilling_ = was;
        }
      }
    }
  } else if (row >= kTsEtasFirstPar && row < kTsEtasFirstPar + 5) {
    ReadEtasParameters(kPageTs, row, kTsEtasFirstPar);
  } else if (row == kTsEnergy || row == kTsNaturalEnergy) {
    mf->a = float(CellValue(page, row, 1));
    mf->q = float(CellValue(page, row, 2));
  } else if (row == kTsRtlRange && (col == 2 || col == 3)) {
    // Item 21 is "RTL", whose own scan row is 68 + 21 = 89. The limits typed here and there are
    // therefore the same two numbers.
    QZ_StatItem& it = s_->statItems[21];
    float v[6];
    if (QZ_GridTPS::ParseCellNumbers(CellText(page, row, col), v) == 1) {
      (col == 2 ? it.min : it.max) = v[0];
    } else {
      platform::MessageBox::Show("The RTL display minimum or maximum is one number.");
      const bool was = tsFilling_;
      tsFilling_ = true;
      SetCellText(page, row, col, Fmt("%g", col == 2 ? it.min : it.max).toStdString());
      tsFilling_ = was;
    }
  } else if (row == kTsGR && col == 2) {
    // The M-F plot's fixed height in decades (0: as the counts need).
    float v[6];
    const int got = QZ_GridTPS::ParseCellNumbers(CellText(page, row, 2), v);
    // Exactly one whole number from 0 to 20 passes: 5 is taken, while 2.5 fails because its floor
    // is 2, and two numbers fail on the count.
    if (got == 1 && v[0] >= 0 && v[0] <= 20 && v[0] == std::floor(v[0])) {
      mf->fixedDecades = int(v[0]);
      owner_->Redraw();
    } else {
      platform::MessageBox::Show(
          "The height of the M-F plot is a whole number of decades, 0 (as the counts need) to 20.");
      const bool was = tsFilling_;
      tsFilling_ = true;
      SetCellText(page, row, 2, std::to_string(mf->fixedDecades));
      tsFilling_ = was;
    }
  } else if (row >= kTsFirstItem && row < kTsMain && (col == 2 || col == 3)) {
    // The display range of a scan statistic (row 91 holds "indMain").
    QZ_StatItem& it = s_->statItems[row - kTsFirstItem];
    float v[6];
    if (QZ_GridTPS::ParseCellNumbers(CellText(page, row, col), v) == 1) {
      (col == 2 ? it.min : it.max) = v[0];
    } else {
      platform::MessageBox::Show("A display minimum or maximum is one number.");
      const bool was = tsFilling_;
      tsFilling_ = true;
      SetCellText(page, row, col, Fmt("%g", col == 2 ? it.min : it.max).toStdString());
      tsFilling_ = was;
    }
  }
}

// The b-value of events i0 .. i0 + nW - 1 into the series' M-F object; the
// Mc cell is either a number or "Mc=Auto" (goodness of fit, 90 %).
void QZ_GridEQ::TsWindowBValue(int i0, int nW) {
  QZ_MFdist* mf = s_->GetMFdist();
  const double* m = s_->GetColumn(s_->magnitudeColumn);
  // A window outside the series, or an empty one, changes nothing, so the pointer arithmetic below
  // stays within the column.
  if (!m || nW < 1 || i0 < 0 || i0 + nW > s_->GetRowCount()) return;
  const std::string mcText = CellText(kPageTs, kTsBValue, 2);
  // A bin width that is not positive falls back to 0.1 for the goodness-of-fit search.
  const double dm = s_->dMSetting > 0 ? s_->dMSetting : 0.1;
  if (mcText.find("Auto") != std::string::npos) {
    mf->Mc = float(QZ_MFdist::McGoodnessOfFit(m + i0, nW, dm, 90));
  } else if (mcText.find('=') != std::string::npos) {
    const size_t eq = mcText.find('=');
    char* end = nullptr;
    const double v = platform::StrToDouble(mcText.c_str() + eq + 1, &end);
    // When no number follows the "=", the end pointer stays at the start of the text and the
    // former Mc is kept. Infinite values and NaN are kept out as well.
    if (end != mcText.c_str() + eq + 1 && std::isfinite(v)) mf->Mc = float(v);
  }
  // The summary record of the range too (ten events and more).
  if (!s_->RangeBValue(i0, i0 + nW - 1)) mf->Compute(m + i0, nW);
  if (buildState >= 2)
    SetCellText(kPageTs, kTsGR, 3,
                QString::asprintf("b=%.3f(%.3f), Mc=%.2f, N=%d", mf->bML, mf->seML, mf->Mc, mf->nML)
                    .toStdString());
}

// The events of rows i0 .. i0 + nW - 1 go to the ETAS model (those at or
// above the b-value Mc), with the start time and span of the window.
void QZ_GridEQ::LoadEtasWindow(int i0, int nW, bool depths) {
  const double* t = s_->GetColumn(s_->timeColumn);
  const double* m = s_->GetColumn(s_->magnitudeColumn);
  if (!t || !m || nW < 1 || i0 < 0 || i0 + nW > s_->GetRowCount()) return;
  // The model now holds events of the catalogue, so it no longer counts as filled by a simulation.
  etasSimulated_ = false;
  EtasEventSeries ev;
  ev.times.assign(t + i0, t + i0 + nW);
  ev.magnitudes.assign(m + i0, m + i0 + nW);
  // Set before the load, so that the model has the current cut-off when the events come in.
  etas_->rec.Mc = s_->GetMFdist()->Mc;
  etas_->timeUnitText = s_->timeUnit;
  etas_->spaceUnitText = s_->spaceUnit;
  // The positions go with the events for the distance tables.
  const double* x = s_->GetColumn(s_->xColumn);
  const double* y = s_->GetColumn(s_->yColumn);
  const double* z = depths ? s_->GetColumn(s_->zColumn) : nullptr;
  if (x && y) ev.x.assign(x + i0, x + i0 + nW), ev.y.assign(y + i0, y + i0 + nW);
  etas_->LoadEventsWithPositions(s_->timeOrigin, s_->timeScale, ev, z ? z + i0 : nullptr, 0, 0, 1);
  etasRowOffset_ = i0;
  // Searches for the earliest and the latest time and does not rely on the rows being in time
  // order. The check for nW at the top guarantees at least one element, so both iterators can be
  // read.
  const auto [lo, hi] = std::minmax_element(ev.times.begin(), ev.times.end());
  // The time scale turns the column's unit into seconds, and 86400 turns those into days: with a
  // scale of 3600 a time of 48 becomes 2 days after the origin. The span is a difference, so the
  // origin drops out of it.
  etas_->rec.Tstart = *lo * s_->timeScale / 86400 + s_->timeOrigin;
  etas_->rec.Tspan = (*hi - *lo) * s_->timeScale / 86400;
}

// Serves both buttons: optimise false evaluates the likelihood for the shown parameters, true
// searches for the best ones. The fit is handed to FitOffThread, so the work that needs its result
// belongs in the second function given there.
void QZ_GridEQ::TsEtasFit(bool optimise) {
  const int s = CellInt(kPageTs, kTsEtasIndex, 1), e = CellInt(kPageTs, kTsEtasIndex, 2);
  etas_->SetTargetWindow(s, e);
  if (etas_->WindowCount() < 2) {
    SetCellText(kPageTs, kTsAIC, 3, "No events at or above Mc in the window");
    return;
  }
  if (etas_->rec.type >= 15 && etas_->rec.type <= 18) {
    // No likelihood of its own: the forcing rate and the triggering are
    // fitted in turn.
    EtasForcingFit(kPageTs, optimise, [this] {
      owner_->SetTpsMode(kPlotSpaceTime);
      owner_->Redraw();
    });
    return;
  }
  // A single evaluation starts without the question; only the search repeats the pair sums many
  // times.
  if (optimise && !ConfirmLongFit(etas_->WindowCount())) {
    SetCellText(kPageTs, kTsAIC, 3, "Fit not run: reduce the window (indS,indE)");
    return;
  }
  FitOffThread(
      "ETAS fit", kPageTs, kTsAIC,
      [optimise](QZ_SelfExcite_Ext& e) { return e.FitML(optimise ? 1 : 0, 1); },
      [this, optimise](double aic) {
        etas_->rec.AIC = aic;
        SetCellText(kPageTs, kTsAIC, 1, QString::asprintf("%.2f", aic).toStdString());
        SetCellText(kPageTs, kTsAIC, 2, "-");
        SetCellText(kPageTs, kTsAIC, 3, EtasFitOutcomeText());
        // An evaluation leaves the parameters as they were, so the rows need renewing only after a
        // search.
        if (optimise) ShowFitResult();
        owner_->SetTpsMode(kPlotSpaceTime);
        owner_->Redraw();
      });
}

// "indMain": cells holding "M=" (or "m=") become the index of the first event
// at or above that magnitude after the previous cell's event; -1 ends.
void QZ_GridEQ::TsMainEvents() {
  const double* m = s_->GetColumn(s_->magnitudeColumn);
  if (!m) return;
  // The next search starts behind the event found last. With magnitudes 5, 6, 7 and the cells
  // "M=6", "M=6", the first becomes 1 and the second 2, not 1 again.
  int from = 0;
  for (int c = 1; c <= 3; ++c) {
    const std::string t = CellText(kPageTs, kTsMain, c);
    if (t.find("M=") == std::string::npos && t.find("m=") == std::string::npos) continue;
    const double mag = CellValue(kPageTs, kTsMain, c);
    int found = -1;
    for (int i = from; i < s_->GetRowCount(); ++i)
      if (m[i] >= mag) {
        found = i;
        break;
      }
    // A search without success leaves -1, which TsScan raises to 0, the mark that ends its list of
    // segment starts.
    SetCellText(kPageTs, kTsMain, c, std::to_string(found));
    if (found < 0) break;
    from = found + 1;
  }
}

// Reads the settings from the page, lets a copy of the series compute in the background and takes
// the results over when the job has ended. The series itself is not touched by the worker, and the
// function given as then runs only after a complete scan.
void QZ_GridEQ::TsScan(std::function<void()> then) {
  const int nW = CellInt(kPageTs, kTsWindow, 2), nS = CellInt(kPageTs, kTsWindow, 3);
  // The statistics checked in rows 68 onward are computed and tabulated.
  for (int k = 0; k < 24; ++k)
    s_->statItems[k].on = k < kTsMain - kTsFirstItem && ts_->Checked(0, kTsFirstItem + k) ? 1 : 0;
  const QZ_StatItem* it = s_->statItems;
  // A group is computed when any of its statistics is on.
  auto any = [&](int a, int b) {
    for (int k = a; k <= b; ++k)
      if (it[k].on) return true;
    return false;
  };
  // Bit 1 is part of each scan, and the others add the groups of statistics. With "D1_2" (item 15)
  // and "ES_P" (item 13) checked the mask is 1 + 2 + 16 = 19.
  const int mask = 1 | (any(15, 17) ? 2 : 0) | (any(18, 20) ? 4 : 0) | (it[14].on ? 8 : 0) |
                   (any(8, 13) ? 16 : 0) | (it[22].on ? 64 : 0) | (it[23].on ? 128 : 0);
  // Segment starts: the event indices of row 91 (0 ends the list).
  for (int c = 1; c <= 3; ++c) s_->segmentStarts[c - 1] = std::max(0, CellInt(kPageTs, kTsMain, c));
  // A window has at least 2 events and moves on by at least 1, so a step cell of 0 or less cannot
  // hold the scan at one place.
  const int size = std::max(nW, 2), step = std::max(nS, 1);
  double r0 = 0, t0 = 0, p = 0;
  const bool rtl = it[21].on != 0;
  if (rtl) {
    r0 = CellValue(kPageTs, kTsRtlParams, 1), t0 = CellValue(kPageTs, kTsRtlParams, 2);
    p = CellValue(kPageTs, kTsRtlParams, 3);
  }
  // The scan runs on the worker thread over a copy of the series' columns
  // and settings (a large catalogue takes seconds), Stop in the status bar.
  std::shared_ptr<QZ_PSdata> scan(s_->CloneForScan().release());
  // Becomes null when the dialog is destroyed while the job runs; the closing function then leaves
  // without touching it.
  QPointer<QZ_GridEQ> self(this);
  const bool started = platform::BackgroundJob::Start(
      "Moving-window scan",
      [scan, size, step, mask, rtl, r0, t0, p](platform::JobControl& c) {
        scan->control = &c;
        c.SetText("Windows");
        // The first cell decides: with 0 there the windows run over the series without segments,
        // whatever the other two hold.
        if (scan->segmentStarts[0] >= 1)
          scan->MovingWindowsSegments(scan->segmentStarts, size, step, mask);
        else
          scan->MovingWindows(size, step, mask);
        // RTL needs all three of its parameters above zero; otherwise the scan leaves it out and
        // the windows are still computed.
        if (rtl && r0 > 0 && t0 > 0 && p > 0)
          scan->ComputeRTL(size, step, float(r0), float(t0), float(p), 1);
        // The copy outlives this function, the control object is the job's own, so the pointer to
        // it is removed before the copy is handed on.
        scan->control = nullptr;
      },
      [self, scan, then](const platform::JobOutcome& o) {
        if (!self) return;
        QZ_GridEQ& g = *self;
        if (o.stopped || !o.error.empty()) {
          g.SetCellText(kPageTs, kTsAction, 4,
                        o.stopped ? "Stopped by the user: the windows are kept"
                                  : "Scan failed: " + o.error);
          // Leaves before AdoptScan, so the series keeps the results it had before and the plot is
          // not switched.
          return;
        }
        // The order matters: TsShowScan reads the windows from the series, so they have to be
        // adopted first, and the caller's plot comes last.
        g.s_->AdoptScan(*scan);
        g.TsShowScan();
        if (then) then();
      },
      this);
  // The fifth cell normally holds the row's help and serves as the status line during the scan;
  // TsShowScan puts the help text back.
  if (started) SetCellText(kPageTs, kTsAction, 4, "Scanning: Stop (status bar) ends it");
}

void QZ_GridEQ::TsShowScan() {
  // Selects the last link, numbered one below the count because links start at 0.
  if (QZ_SLCluster* c = s_->GetCluster(); c && c->MergeCount() > 0)
    c->selectedMerge = c->MergeCount() - 1;
  const int n = int(s_->Windows().size());
  windows_->setRowCount(n);
  for (int i = 0; i < n; ++i) {
    const QZ_WindowStat& w = s_->Windows()[i];
    // The values stand in the order of the table's seven columns, so a change here needs the same
    // change where the table's headings are made.
    const double vals[] = {w.tMean, w.tStart, w.tEnd, w.rate, w.meanM, w.b, w.sigmaB};
    for (int c = 0; c < 7; ++c)
      windows_->setItem(i, c, new QTableWidgetItem(QString::number(vals[c], 'g', 6)));
  }
  // Mean of the B_ML windows in the item's "Mean.." cell.
  double sum = 0;
  int k = 0;
  // Windows without a b-value are left out of the mean: 1.0, 0 and 0.8 give 0.9, not 0.6.
  for (const QZ_WindowStat& w : s_->Windows())
    if (w.b > 0) sum += w.b, ++k;
  SetCellText(kPageTs, kTsFirstItem + 2, 1,
              k ? QString::asprintf("%.3f", sum / k).toStdString() : std::string("-"));
  SetCellText(kPageTs, kTsFirstItem, 1, std::to_string(int(s_->windowList.size())));
  SetCellText(kPageTs, kTsAction, 4, "Make calculation; Refresh the plot area");
  if (n == 0) platform::MessageBox::Show("Too few events in the time selection for one window.");
}

// Asks the layers_ function for the target layer and the map projection, which it returns through
// its reference arguments. The cast gives null for a layer that holds no earthquake catalogue, and
// this ends in the same message as no layer at all. Returns the number of events saved.
int QZ_GridEQ::TsSaveSelected() {
  QZ_GmapPs_* target = nullptr;
  QZ_GmapPs_* cause = nullptr;
  QZ_GeoProj* proj = nullptr;
  auto* layer =
      layers_ && layers_(target, cause, proj) ? dynamic_cast<QZ_GmapPs_EQ*>(target) : nullptr;
  if (!layer) {
    platform::MessageBox::Show("No target catalogue layer to save events of.");
    return 0;
  }
  // The events of the map's region and polygon (a catalogue frame has none).
  const int n = layer->SaveSelected(proj, proj ? &proj->GetPolygon() : nullptr);
  SetCellText(kPageTs, kTsCount, 3, n > 0 ? QString::asprintf("%d saved", n).toStdString() : " ");
  return n;
}

// Puts the window statistics into the document's table and shows it. Returns false, after a
// message, when there has been no scan or the table cannot hold the result.
bool QZ_GridEQ::TsWindowStatsTable() {
  QZ_MultiVarObj* table = owner_->DocTable();
  if (s_->windowList.empty()) {
    platform::MessageBox::Show("No window statistics yet: click \"Scan\" first.");
    return false;
  }
  if (!s_->WindowStatsTable(table)) {
    platform::MessageBox::Show("The window statistics do not fit into a table.");
    return false;
  }
  owner_->ShowDocTable();
  return true;
}

// Clusters either the test window or, with both limits left at 0, the time selection. The limits
// are inclusive: i0=100 and nW=200 give 100 to 299. A change of weighting comes here with
// testWindow false and leaves the plot as it is.
void QZ_GridEQ::RunClustering(bool testWindow, int weighting) {
  const int page = kPageTs;
  int first = 0, last = 0;  // the time selection
  if (testWindow) {
    first = std::max(0, CellInt(page, kTsWindow, 1));
    last = first + CellInt(page, kTsWindow, 2) - 1;
  }
  const double dmax = CellValue(page, kTsClusterRange, 1);
  const int bins = std::clamp(CellInt(page, kTsClusterRange, 2), 1, 100000);
  // The pair search is cubic in the events: the wait cursor shows it.
  WaitCursor wait;
  // Written as a negation so that NaN from the cell is refused together with zero and negative
  // distances.
  if (!(dmax > 0) || !s_->ClusterWindow(float(dmax), bins, first, last, weighting)) {
    SetCellText(page, kTsClusterLink, 3,
                "Clustering needs more than 10 events and a positive Lmax");
    return;
  }
  QZ_SLCluster* c = s_->GetCluster();
  const int lastLink = std::max(0, c->MergeCount() - 1);
  // The last link is selected, and the limit and text of the spin cell are set to match, so cell
  // and cluster object name the same link from the start.
  c->selectedMerge = lastLink;
  tsLinkMax_ = lastLink;
  {
    const bool was = tsFilling_;
    tsFilling_ = true;
    SetCellText(page, kTsClusterLink, 1, std::to_string(lastLink));
    tsFilling_ = was;
  }
  SetCellText(page, kTsClusterLink, 3,
              QString::asprintf("%d links", c->MergeCount()).toStdString());
  SetCellText(page, kTsClusterMedian, 1,
              QString::asprintf("%g", c->CorrelationLength(0.5f)).toStdString());
  if (testWindow) owner_->SetTpsMode(kPlotClusters);
}

bool QZ_GridEQ::TsEmbeddingCorrelation(int i0, int nW) {
  const int page = kPageTs, N = s_->GetRowCount();
  const int m = CellInt(page, kTsEmbedding, 1), nt = CellInt(page, kTsEmbedding, 3);
  const double dt = CellValue(page, kTsEmbedding, 2);
  // The start is brought into the series first, then the length is cut to what is left: 1000
  // events, i0=950 and nW=200 give a window of 50. An empty series leaves nW at 0 or less, which
  // the check below refuses.
  i0 = std::clamp(i0, 0, std::max(N - 1, 0));
  nW = std::min(nW, N - i0);
  // Each radius step counts all pairs of the window: the table holds nt rows.
  if (m < 1 || nW < m || nt < 1 || nt > 100000 || !(dt > 0)) {
    platform::MessageBox::Show(
        "m-dimensional correlation: give m >= 1 (at most the window's events), dt > 0 and "
        "1 <= nt <= 100000.");
    return false;
  }
  QZ_MultiVarObj* table = owner_->DocTable();
  // The document's table is filled directly; if the calculation fails, the view is not switched to
  // it.
  if (!s_->EmbeddingCorrelation(table, m, float(dt), nt, i0, i0 + nW - 1)) return false;
  owner_->ShowDocTable();
  return true;
}

// Reached from the spin arrows and from typed numbers. Without links, or when the link is already
// selected, it returns early and spares a new plot.
void QZ_GridEQ::HighlightLink(int link) {
  QZ_SLCluster* c = s_->GetCluster();
  if (!c || c->MergeCount() < 1) return;
  link = std::clamp(link, 0, c->MergeCount() - 1);
  if (link == c->selectedMerge) return;
  c->selectedMerge = link;
  owner_->SetTpsMode(kPlotClusters);
}

// Carries out the page's buttons, row and column naming the cell clicked. The step row comes first
// because it builds the statistics rows and loads the window; the commands in the switch work with
// what it has prepared.
void QZ_GridEQ::RunTS(int row, int col) {
  // The page waits for the running computation (which may be fitting its model).
  if (platform::BackgroundJob::Refuse()) return;
  // Saving works on the map layer, not on the series, so it is handled before the test for an
  // empty series.
  if (row == kTsCount && col == kTsSaveColumn) {
    TsSaveSelected();
    return;
  }
  if (!s_ || s_->GetRowCount() == 0) return;
  const int page = kPageTs;
  const int N = s_->GetRowCount();
  int i0 = CellInt(page, kTsWindow, 1), nW = CellInt(page, kTsWindow, 2),
      nS = CellInt(page, kTsWindow, 3);
  if (row == kTsStep) {
    if (i0 < 0) i0 = 0;
    if (nW < 2) nW = std::min(N, 200);  // a window of no events is reset
    // A window that does not fit is corrected in the cells and nothing is computed, so the user
    // sees the new values before clicking again. With 1000 events, i0=900 and nW=200 become i0=0
    // and nW=200; with 150 events nW becomes 150.
    if (N < i0 + nW) {
      if (N < nW) nW = N;
      if (N < i0 + nW) i0 = 0;
      SetCellText(page, kTsWindow, 1, QString::asprintf("i0=%d", i0).toStdString());
      SetCellText(page, kTsWindow, 2, QString::asprintf("nW=%d", nW).toStdString());
      return;
    }
    WaitCursor wait;
    if (col == 2) i0 = std::max(0, i0 - nS);
    // The last window is kept full: with 1000 events, nW=200 and nS=50, Next from 780 goes to 800
    // and not to 830.
    if (col == 3) i0 = std::min(i0 + std::max(nS, 0), N - nW);
    SetCellText(page, kTsWindow, 1, QString::asprintf("i0=%d", i0).toStdString());
    SetCellText(page, kTsWindow, 2, QString::asprintf("nW=%d", nW).toStdString());
    SetCellText(page, kTsWindow, 3, QString::asprintf("nS=%d", nS).toStdString());
    // Must precede the calls below, because TsWindowBValue reads the Mc cell and writes its result
    // to rows made here.
    if (buildState < 2) BuildTsStatistics();
    LoadEtasWindow(i0, nW);
    ShowFitResult();
    // The window's hypocentres, b-value summary and times.
    s_->Fractal3D(i0, i0 + nW - 1);
    TsWindowBValue(i0, nW);
    s_->Fractal1D(i0, i0 + nW - 1);
    // The window has moved, so earlier fractal and inter-event results no longer belong to it and
    // have to be recomputed.
    fractalDirty = 1;
    interEventDirty = 1;
    owner_->SetTpsMode(kPlotMagnitudeFrequency);
    return;
  }
  // The commands below read cells of the statistics rows, which do not exist until the step row
  // has been used.
  if (buildState < 2) return;
  WaitCursor wait;
  switch (row) {
    case kTsClusterLink:
      if (col == 2) RunClustering(true, s_->GetCluster() ? s_->GetCluster()->weightOption : 1);
      break;
    case kTsGR:
      // The window cells can be edited without a click on the step row, so start and length are
      // limited again before the b-value is computed.
      TsWindowBValue(std::clamp(i0, 0, N - 1), std::min(nW, N - std::clamp(i0, 0, N - 1)));
      owner_->SetTpsMode(kPlotMagnitudeFrequency);
      break;
    case kTsEtasIndex:
      if (col == 3) {
        etas_->ReverseTime();
      } else {
        int s = CellInt(page, row, 1), e = CellInt(page, row, 2);
        // Indices outside the loaded events fall back to the first and the last one: with 120
        // events an end of 500 becomes 119. With no events both are 0.
        if (s < 0 || s >= etas_->Count()) s = 0;
        if (e < 0 || e >= etas_->Count()) e = std::max(etas_->Count() - 1, 0);
        etas_->SetTargetWindow(s, e);
      }
      ShowFitResult();
      break;
    case kTsAicC:
      if (col == 0) EtasGridSearchC(kPageTs);
      break;
    case kTsEtasFirstPar + 3:
      if (col == 3 && etas_->rec.type >= 6) EtasResetParameters(kPageTs);
      break;
    case kTsEmbeddingDo:
      if (col == 1) TsEmbeddingCorrelation(i0, nW);
      // Refresh shows the document's table as it stands, whichever command filled it last, and
      // does nothing while it has no columns.
      if (col == 2 && owner_->DocTable()->columnCount > 0) owner_->ShowDocTable();
      break;
    case kTsInterEvent:
      if (col == 0) TsInterEvent(true, i0, nW);
      break;
    case kTsInterEventRefresh:
      if (col == 1) TsInterEvent(interEventDirty != 0, i0, nW);
      break;
    case kTsEtasPlotRange:
      if (col == 0) {
        const double* t = s_->GetColumn(s_->timeColumn);
        if (t && etas_->Count() > 0) {
          // Start and span are taken anew from the window cells, with the same conversion to days
          // as in LoadEtasWindow.
          const auto [lo, hi] = std::minmax_element(t + std::clamp(i0, 0, N - 1),
                                                    t + std::min(N, std::max(i0, 0) + nW));
          etas_->rec.Tstart = *lo * s_->timeScale / 86400 + s_->timeOrigin;
          etas_->rec.Tspan = (*hi - *lo) * s_->timeScale / 86400;
        }
        owner_->SetTpsMode(kPlotEtasCount);
      }
      break;
    case kTsNaturalDo:
      if (col == 1 || col == 2) TsNaturalTime(i0, nW);
      break;
    case kTsFractalDo:
      if (col == 0 || col == 2) TsMultifractal(col == 0);
      break;
    case kTsRtlDo:
      if (col == 1 || col == 2) TsRtl(col == 1, nW, nS);
      break;
    case kTsAIC: TsEtasFit(false); break;
    case kTsMinAIC: TsEtasFit(true); break;
    case kTsMain: TsMainEvents(); break;
    case kTsAction:
      if (col == 1) {
        // The time plot with the panels of the scan, once it has ended.
        TsScan([this] {
          owner_->SetTpsMode(kPlotPointPlot);
          owner_->Redraw();
        });
        break;
      }
      if (col == kTsTableColumn) TsWindowStatsTable();
      if (col == 2) owner_->SetTpsMode(kPlotPointPlot);
      owner_->Redraw();
      break;
    default: break;
  }
  owner_->Redraw();
}
